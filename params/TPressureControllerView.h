#pragma once
// The page "Druckregler" of the parameter frame: the pressure set-point of the active pressure
// controller, written at once (typed, or by the step buttons), its live pressure, flow and valve
// load, and the settings that the page's own Apply writes: the tag name, the flow limit, and on
// newer controllers the start-up set-point and the choice between flow and pressure control. Apply
// writes only what the user changed since the page was read. While the page is shown it holds the
// bus for two of every three ticks of its 500 ms timer, reading the live values, and lets the
// polling have the third. Every exchange is a job on the bus.

#include "TParamBaseOption.h"

#include <QPointer>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TFormPressureControllerForm;

class TPressureControllerView : public TParamBaseOption
{
    Q_OBJECT
public:
    TPressureControllerView(QWidget* owner, const TParamPageHost& host);
    ~TPressureControllerView() override;

    void ReadFromDevice() override;
    void HidePage() override;
    void SetLanguageTexts() override;
    void Apply() override {}
    void UpdateView() override {}

    // Handlers.
    void Timer2Timer();
    void Button1Click();
    void CSpinButtonSollwertUpClick();
    void CSpinButtonSollwertDownClick();
    // key: the Qt key let go; typed: the text it typed (none for editing keys and shortcuts).
    void EditSollWertKeyUp(int key, const QString& typed);
    void chkPControlFLimitClick();
    void CheckBoxDruckAufstartSollwertAktivClick();
    void RadioGroupReglerVerhaltenClick();
    void btnSavePressClick();
    void btnPressSettingsClick();
    void ButtonGraphToolClick();

    // Writes the set-point text when it lies within the instrument's scale; else the balloon and the
    // limit in the edit.
    void WriteSetpoint(const QString& text);

    // What the page showed when it was read: Apply compares the controls with it.
    struct TShown {
        QString setpoint, unit, tagName, flowUnit, flowLimit, startUpSetpoint, firmware;
        int workMode = 0;
        int controlMode = -1;
        int powerUp = 0;
        bool controller = false;
        bool extended = false;
    };
    const TShown& Shown() const { return m_shown; }
    // The page shows a read of the bound instrument: until the first read of the chosen instrument
    // has come, the page shows nothing of any instrument, and nothing on it can be written.
    bool ReadShown() const { return m_readShown; }
    bool LiveReading() const { return m_liveRead; }
    int TickCount() const { return m_tickCount; }
    int ControlModeToWrite() const { return m_controlModeToWrite; }
    // The settings dialog made by the last confirmed settings click (none before).
    TFormPressureControllerForm* SettingsDialog() const;

    QWidget* GroupBox1 = nullptr;
    QLabel* lblMessstellenbezeichnung = nullptr;
    QLineEdit* txtPControlPTagName = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* EditSollWert = nullptr;
    QToolButton* CSpinButtonSollwertUp = nullptr;
    QToolButton* CSpinButtonSollwertDown = nullptr;
    QLabel* lblPControlSUnit = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* lblPControlPLabel = nullptr;
    QLineEdit* EditPressure = nullptr;
    QLabel* lblPressureUnit = nullptr;
    QLabel* lblPControlFLabel = nullptr;
    QLineEdit* EditFlow = nullptr;
    QLabel* lblFlowUnit = nullptr;
    QLabel* lblPControlVLabel = nullptr;
    QLineEdit* EditValveUtil = nullptr;
    QLabel* lblValveLoadUnit = nullptr;
    QPushButton* ButtonGraphTool = nullptr;
    QWidget* RadioGroupReglerVerhalten = nullptr;
    QRadioButton* RadioFlowControl = nullptr;
    QRadioButton* RadioPressureControl = nullptr;
    QCheckBox* chkPControlFLimit = nullptr;
    QLabel* LabelWertDurchflussbegrenzung = nullptr;
    QLineEdit* txtPControlFLimit = nullptr;
    QLabel* lblPControlFLimit = nullptr;
    QCheckBox* CheckBoxDruckAufstartSollwertAktiv = nullptr;
    QLabel* LabelDruckAufstartSollwert = nullptr;
    QLineEdit* EditDruckaufstartSollwertWert = nullptr;
    QLabel* LabelDruckAufstartSollwertEinheit = nullptr;
    QPushButton* btnSavePress = nullptr;
    QPushButton* btnPressSettings = nullptr;

protected:
    bool ApplyOffered() const override { return m_readShown; }

private:
    void Show(const TShown& shown);
    // No value shown and no control to change: the page holds nothing of any instrument.
    void ShowNothing();
    // The controls that change or write the instrument's settings, on or off.
    void EnableSettings(bool on);
    // The start-up set-point's label, field and unit shown or hidden.
    void ShowStartUpValue(bool on);
    void HoldBus(bool hold);
    void UpdateLiveValues();
    // The selected item of the control choice (-1: none).
    int BehaviourItem() const;
    void SelectBehaviourItem(int item);
    void StartTimer();

    TShown m_shown;
    bool m_readShown = false;
    bool m_liveRead = false;
    int m_tickCount = 0;
    int m_controlModeToWrite = 0;
    bool m_holding = false;
    bool m_chosen = false; // chosen in the frame and not hidden since
    bool m_liveInFlight = false;
    QButtonGroup* m_behaviour = nullptr;
    QPointer<QWidget> m_settings;
};
