#pragma once
// The filter page: the instrument's measurement filter and display filter set with two sliders or
// as the six coefficients behind them, the unfiltered and the filtered flow shown live in two small
// scrolling graphs, and for controllers two step set-points to provoke a step response. There is no
// Apply: a coefficient goes to the instrument when the user confirms its field (Enter or leaving
// it) or moves a slider, a step set-point when its button is clicked. Every exchange runs on the bus.

#include "TParamBaseOption.h"

#include <array>

class QChartView;
class QLineEdit;
class QLineSeries;
class QRadioButton;
class QSlider;

class TParamFilter : public TParamBaseOption
{
    Q_OBJECT
public:
    TParamFilter(QWidget* owner, const TParamPageHost& host);

    static constexpr int kFields = 6; // parameters 119 to 124
    // The slider position of a tick filter value (1, 2, 4, 8, 16; anything else 0) and of a value
    // of parameter 120 (the first preset with it; none: the last position).
    static int TickPosition(int tickFilter);
    static int PresetPosition(int measureFilter);
    // The values of 120 to 124 of a display filter position.
    static std::array<int, 5> Preset(int position);
    // Whether a field's text may be written: not empty, within the field's limits, an integer
    // where the field takes one. index 0 to 5 for 119 to 124.
    static bool IsValidField(int index, const QString& text);
    // One point of a live graph: the running mean moves halfway to x; the point shows how far x
    // lies from it, scaled by the decimals that the mean's size needs (given back in *digits).
    static int GraphPoint(double& mean, double x, int* digits);

    void ReadFromDevice() override;
    void HidePage() override;
    void SetLanguageTexts() override;
    // The graphs drawn from the instrument shown before go with its values.
    void ClearReading() override;

    // Handlers.
    void OnTimer();
    void OnChangeMesswertFilter();
    void OnChangeAnzeigeFilter();
    void FieldConfirmed(int index);
    void RadioLevel1Click();
    void RadioLevel2Click();
    void CheckExpertClick();

    QString LastWritten(int index) const { return m_lastWritten[size_t(index)]; }
    bool ValuesRead() const { return m_valuesRead; }
    int GraphPoints(int graph) const;

    QSlider* TrackMesswertFilter = nullptr;
    QSlider* TrackAnzeigefilter = nullptr;
    QChartView* PerformanceGraph1 = nullptr;
    QChartView* PerformanceGraph2 = nullptr;
    QLineEdit* EditSimulation = nullptr;
    QLineEdit* EditFilter2 = nullptr;
    std::array<QLineEdit*, kFields> Fields{};
    std::array<QLabel*, kFields> FieldLabels{};
    QWidget* GroupMessung = nullptr;
    QLabel* Label1 = nullptr;
    QRadioButton* RadioLevel1 = nullptr;
    QRadioButton* RadioLevel2 = nullptr;
    QLineEdit* EditLevel1 = nullptr;
    QLineEdit* EditLevel2 = nullptr;
    QLabel* PanelFilterNotSupportedByVireo3 = nullptr;
    QWidget* Content = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label7 = nullptr;
    QList<QLabel*> MeasureLabels; // positions 0 to 4
    QList<QLabel*> DisplayLabels; // positions 0 to 5
    QTimer* Timer1 = nullptr;

private:
    void WriteFields(const QList<int>& indexes);
    void StepSetpoint(QLineEdit* level);
    void AddPoint(QLineSeries* series, int& x, int point);

    std::array<QString, kFields> m_lastWritten;
    double m_range = 0;
    bool m_valuesRead = false;
    bool m_wanted = false; // shown by the frame and not hidden since
    bool m_filling = false;
    bool m_liveInFlight = false;
    QLineSeries* m_series1 = nullptr;
    QLineSeries* m_series2 = nullptr;
    int m_x1 = 0, m_x2 = 0;
};
