#pragma once
// The page "Alarm": the instrument's alarms as lamps in three groups (sensor alarms, reverse-flow
// detector, controller alarms), the two event counters, and the settings around them: the alarm
// delay, the reverse-flow threshold, the detector behaviour and, on newer generation-6 instruments,
// the instrument's own alarm LED. Its Undo button resets the instrument's hardware errors.
// The page reads no alarm word itself: the main window's polling hands it the polled words
// (ShowStatusLeds, CountAlarmEvents) as long as the page exists, also while it is hidden.

#include "TParamBaseOption.h"

#include <QList>
#include <QPixmap>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct TPollResult;

class TParamViewAlarm : public TParamBaseOption
{
    Q_OBJECT
public:
    TParamViewAlarm(QWidget* owner, const TParamPageHost& host);

    void ReadFromDevice() override;
    void SetLanguageTexts() override;

    // The hardware-error word (parameter 37) on the lamps.
    void ShowStatusLeds(int statusWord);
    // The alarm word (parameter 36) on its two lamps, with the device's counts as the poll left them.
    void CountAlarmEvents(int alarmWord, int negativeFlowCount, int thresholdCount);
    // What a status step of the polling brought for the selected instrument.
    void ShowPolled(const TPollResult& result);

    bool ValidateInput();
    // The reset of the hardware errors (the page's Undo button).
    void BtnUndoClick();
    void JvgExtSpeedButton1Click();
    void JvgExtSpeedButton2Click();
    void ImageDiagrammClick();
    void ImageHelpAlarmLEDClick();

    // The lamp's state as last drawn: 1 alarm, 2 no alarm.
    static int LedState(const QLabel* led);
    // Image 1: alarm active; image 2: no alarm (index 0 is unused).
    QList<QPixmap> ImageList1;

    QGroupBox* GroupBoxSensorAlarm = nullptr;
    QGroupBox* GroupBoxControllerAlarms = nullptr;
    QGroupBox* GroupBoxMeterAlarm = nullptr;
    QGroupBox* GroupBoxReverseFlow = nullptr;
    QGroupBox* GroupBoxDetektorVerhalten = nullptr;
    QGroupBox* GroupBoxAlarmLEDOff = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* JvLEDCommunicationError = nullptr;
    QLabel* JvLEDRAMWriteError = nullptr;
    QLabel* JvLEDEEPROMAccessError = nullptr;
    QLabel* JvLEDTotalisatorLost = nullptr;
    QLabel* JvLEDPowerUpAlarm = nullptr;
    QLabel* JvLEDNoParameters = nullptr;
    QLabel* JvLEDPWM = nullptr;
    QLabel* JvLEDSW = nullptr;
    QLabel* JvLEDNoFlowChange = nullptr;
    QLabel* JvLEDAnalogCoilAlarm = nullptr;
    QLabel* JvLEDCurrentAlarm = nullptr;
    QLabel* JvLEDNegativeFlow = nullptr;
    QLabel* JvLEDThresholdExceedsFlow = nullptr;
    QLabel* LabelCommunicationError = nullptr;
    QLabel* LabelRAMWriteError = nullptr;
    QLabel* LabelEEPROMAccessError = nullptr;
    QLabel* LabelTotalisatorLost = nullptr;
    QLabel* LabelPowerUpAlarm = nullptr;
    QLabel* LabelNoParameters = nullptr;
    QLabel* LabelPWM = nullptr;
    QLabel* LabelSW = nullptr;
    QLabel* LabelNoFlowChange = nullptr;
    QLabel* LabelAnalogCoilAlarm = nullptr;
    QLabel* LabelCurrentAlarm = nullptr;
    QLabel* LabelNegativeFlow = nullptr;
    QLabel* LabelThresholdExceedsFlow = nullptr;
    QLineEdit* EditNegFlowCounter = nullptr;
    QLineEdit* EditNegThresholdCounter = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLineEdit* ReverseFlowEdit = nullptr;
    QLabel* ReverseFlowLabel = nullptr;
    QLineEdit* Verzug = nullptr;
    QLabel* VerzugLabel = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* CheckboxDectorSet = nullptr;
    QLabel* LabelDetektorVerhalten = nullptr;
    QCheckBox* CheckBoxAlarmLed = nullptr;
    QLabel* ImageHelpAlarmLED = nullptr;
    QLabel* ImageDiagramm = nullptr;

    bool DetectorState() const { return m_detectorState; }

protected:
    TDeviceJob ApplyJob() override;
    void AfterApply() override { ReadFromDevice(); }
    // Undo is the reset of the hardware errors here.
    bool UndoRestoresApply() const override { return false; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TRead;
    void ShowRead(const TRead& read);
    void SetLed(QLabel* led, bool on);

    bool m_detectorState = false;
    QString m_lastReverseFlowText;
};
