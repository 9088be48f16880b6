#pragma once
// The recording frames of the tuning window: the data logger's channel view (chart or table, legend,
// copies, picture export, enlarged copy) of the pressure logger project's first channel,
// the latest actual flow, valve load (and, in the pressure frame, pressure) with the time of the
// latest sample, and Start, Pause and Stop of the recording. They are also the tuning window's road
// to the project: set-points, the run mode and the pending write pass through them.
//
// TPressureView serves flow instruments, TPressurePIDControllerView pressure controllers. GUI thread
// only; what they show of the instrument was read on the bus by their owner (TRecordingDevice).

#include "TView.h"

#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDocDataPresureLogger;
class TViewChannelLogger;
struct TPendingWrite;

// What a recording frame shows of its instrument, read on the bus before the frame is prepared.
struct TRecordingDevice {
    QString serialNumber;
    QString flowUnit;             // parameter 21
    QString pressureUnit;         // parameter 188
    bool controller = false;      // function 2
    bool pressureControl = false; // function 4
    int controlMode = 0;          // parameter 39
};

// A read-only value with its caption above it.
struct TLabeledEdit {
    QLabel *label = nullptr;
    QLineEdit *edit = nullptr;
    QWidget *box = nullptr;
};

class TRecordingFrame : public TView
{
    Q_OBJECT
public:
    ~TRecordingFrame() override;

    TDocDataPresureLogger *Project() const;

    void SetDocument(TDocument *document) override;
    void SetLanguageTexts() override {}
    void UpdateView() override = 0;
    // Replaces the channel view (the data logger's channel logger view) by a new one of the
    // project's first channel.
    virtual void BuildChartView();
    virtual void ShowTick();
    void UpdateButtons();
    // Hides the frame and stops the recording (the tuning window closes).
    void StopAndHide();

    void BtnStartClick();
    void BtnPauseClick();
    void BtnStopClick();

    QGroupBox *GroupBox1 = nullptr;
    QPushButton *BtnStop = nullptr;
    QPushButton *BtnPause = nullptr;
    QPushButton *BtnStart = nullptr;
    TLabeledEdit LabeledEditGasFlow;
    TLabeledEdit PWMEdit;
    TLabeledEdit LabeledEdit1;
    QToolButton *SpeedButton1 = nullptr;
    QWidget *Panel2 = nullptr;
    TViewChannelLogger *ChartView() const { return m_chart; }

protected:
    TRecordingFrame(QWidget *owner, TDocDataPresureLogger *document);
    void Dispatch(TMessage &message) override;
    // Adds a value edit to the bottom row.
    TLabeledEdit AddValueEdit(const QString &objectName, const QString &caption, const QColor &colour, bool bold);
    // The latest sample's value of key into edit (an absent key gives an empty text).
    void ShowValue(const TLabeledEdit &edit, const QString &key);

    QString m_flowUnit;
    TViewChannelLogger *m_chart = nullptr;

private:
    void AskForName();
};

class TPressureView : public TRecordingFrame
{
    Q_OBJECT
public:
    TPressureView(QWidget *owner, TDocDataPresureLogger *document);

    void PrepareForDevice(const TRecordingDevice &device);
    void UpdateView() override;
    void ShowTick() override;

    // The flow set-point for the next sample; a pending pressure set-point is dropped.
    void SetFlowSetpoint(float value);
    void SetRunMode(int mode);
    int GetRunMode() const;
    void SetPendingWrite(const TPendingWrite &write);
};

class TPressurePIDControllerView : public TRecordingFrame
{
    Q_OBJECT
public:
    TPressurePIDControllerView(QWidget *owner, TDocDataPresureLogger *document);

    void PrepareForDevice(const TRecordingDevice &device);
    void UpdateView() override;
    void ShowTick() override;

    // The pressure set-point for the next sample; the pending flow set-point stays.
    void SetPressureSetpoint(float value);

    TLabeledEdit PressureEdit;

private:
    QString m_pressureUnit;
};
