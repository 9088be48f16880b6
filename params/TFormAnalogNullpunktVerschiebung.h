#pragma once
// The zero shift of a pressure controller's analogue input: the raw input and the measured pressure
// twice a second, and the shift, typed or moved with a slider around its value. The instrument keeps
// the shift of its voltage input or of its current input, as it reports when the dialog opens. The
// slider writes when it is let go (not on every move); Save writes a typed value. Cancel, Escape and
// the close button only close: what was written stays on the instrument. Every exchange is a job
// on the bus.

#include "IBus.h"
#include "TParamPageJobs.h"

#include <QDialog>
#include <QString>

#include <functional>

class CDeviceNew;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

class TFormAnalogNullpunktVerschiebung : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kSliderReach = 150;

    TFormAnalogNullpunktVerschiebung(QWidget* owner, IBus* bus, const QString& deviceName);

    void SetLanguageTexts();
    // The slider's range around a value, its ticks and its position.
    void SetupSlider(int value);
    // The same around a shift as the instrument gave it: the slider stands at the nearest whole
    // number and each of its steps moves the shift by one from the shift itself, so that one step
    // from 20.5 is 21.5 or 19.5.
    void SetupSliderAround(const QString& shift);
    // The shift the slider's position stands for, as it is written.
    QString ShiftAt(int position) const;
    bool ValidateInput();

    // Handlers.
    void btnSaveClick();
    void JvxSliderNullPunktChanged(int position);
    void SliderReleased();
    void EditAnalogNullpunktVerschiebungKeyUp(int key);
    void ButtonCancelClick();
    void TimerNullpunktVerschiebungTimer();
    void BalloonHintErrorClose();
    bool UseVoltageInput() const { return m_voltage; }
    bool JobInFlight() const { return m_jobs.inFlight(); }

    QLabel* LabelAnalogEingang = nullptr;
    QLineEdit* EditAnalogEingang = nullptr;
    QLabel* lblPControlPLabel = nullptr;
    QLineEdit* EditPressure = nullptr;
    QLabel* lblPressureUnit = nullptr;
    QLabel* LabelNullpunktverschiebung = nullptr;
    QLineEdit* EditAnalogNullpunktVerschiebung = nullptr;
    QSlider* JvxSliderNullPunkt = nullptr;
    QLabel* LabelMin = nullptr;
    QLabel* LabelMax = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QTimer* TimerNullpunktVerschiebung = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using TDeviceJob = std::function<void(CDeviceNew*)>;
    bool RunOnBus(TDeviceJob job, std::function<void(const TBusOutcome&)> done);
    void Load();
    // Writes the shift. Save writes after the instrument's write unlock and sends the voltage input's
    // shift once more past the parameter store, so that it reaches the instrument even where the
    // store held it; its failure is told with a box. The slider's write has neither, and its failure
    // goes to the handler of uncaught errors.
    void WriteShift(const QString& text, bool save, std::function<void(bool taken)> after);
    int ShiftId() const;

    bool m_voltage = false;
    QString m_sliderBase = QStringLiteral("0"); // the shift at the slider's centre
    int m_sliderCentre = 0;
    parampage::TDeviceJobRunner m_jobs;
    bool m_liveInFlight = false;
};
