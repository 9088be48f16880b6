#pragma once
// The flow loop's tuning view below the flow recording: the PID set and its values, the control
// mode of the instrument, and the flow set-point (or, in valve mode, the valve output) handed to the
// recording, which writes it at its next sample. For a flow meter without the controller function
// the view shows nothing and reads nothing more.
//
// GUI thread only.

#include "TPidTuningView.h"

class QListWidget;
class QToolButton;
class QGroupBox;
class TPressureView;

class TPidSettingsView : public TPidTuningView
{
    Q_OBJECT
public:
    TPidSettingsView(QWidget *owner, IBus &bus, TDocDataPresureLogger *project, TPressureView *frame,
                     const QString &serialNumber);

    void InitFromDevice() override;
    void SetLanguageTexts() override;

    // Applies EditSollwert (the Apply button, Enter): a flow set-point, or the valve output.
    void ButtonSollOkClick();
    void SpinClick(bool up);
    void SetListClick(int row);
    // A key let go in EditSollwert, by its virtual key code: after a value key (digits, the numeric
    // pad's signs and point, the space bar, the codes 43 to 46) a text below 0 is refused and the edit
    // put back to 0; any other letter or digit key is refused; other keys do nothing.
    void EditSollwertKeyUp(int virtualKey);
    // The mode list opens.
    void ComboBoxRegelModusDropDown();

    bool IsController() const { return m_controller; }
    bool IsValveMode() const { return m_valveMode; }
    int ControlMode() const { return m_controlMode; }
    float FullScale() const { return m_fullScale; }

    QGroupBox *ReglerBox = nullptr;
    QComboBox *ComboBoxRegelModus = nullptr;
    QLabel *Label2 = nullptr;
    QListWidget *SetList = nullptr;
    QLabel *LabelSetpointSetting = nullptr;
    QLabel *LabelSollwert = nullptr;
    QLineEdit *EditSollwert = nullptr;
    QToolButton *SpinUp = nullptr;
    QToolButton *SpinDown = nullptr;
    QLabel *lbUnit = nullptr;
    QPushButton *ButtonSollOk = nullptr;

protected:
    pidtuning::TTermRule TermRule(int term) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillSetpointList();
    void ComboBoxRegelModusActivated(int index);
    void ApplyControlModeUi(int mode);
    void ShowPressureModeNotice();

    TPressureView *m_frame;
    bool m_controller = false;
    bool m_valveMode = false;
    QString m_flowUnit;
    float m_fullScale = 0;
    int m_limitDivisor = 0;
    int m_controlMode = -1;
};
