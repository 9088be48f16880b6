#pragma once
// The pressure controller's settings: the scaling of its pressure sensor and its unit, the control
// mode, the direction of action, the filter width of the pressure reading, the controller's k0 and
// k1, and five controller parameter sets (Kp, Ki, Kd) of which one is made the active set. A set is
// read from the instrument when it is first chosen. Save unlocks the instrument and writes only what
// the user changed, each set only when it is complete; a save that fails part way tells what was
// written and what was not, and the dialog stays open. Every exchange is a job on the bus.

#include "IBus.h"
#include "SLanguageManager.h"
#include "TParamPageJobs.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class CDeviceNew;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TFormAnalogNullpunktVerschiebung;

// One controller parameter set.
class TPressContSetup : public QWidget
{
    Q_OBJECT
public:
    TPressContSetup(QWidget* owner, int setIndex);

    int SetIndex() const { return m_setIndex; }
    bool Changed() const { return m_changed; }
    bool Loaded() const { return m_loaded; }
    // The set's values as read from the instrument.
    void Fill(const QString& kp, const QString& ki, const QString& kd);
    // What Save writes of the set: its three values when the user changed it and none is empty.
    bool ToBeSaved() const;
    void Saved() { m_changed = false; }
    // What the instrument holds may have changed: an untouched set is read again when next shown.
    void Forget()
    {
        if (!m_changed)
            m_loaded = false;
    }

    QLineEdit* EditKp = nullptr;
    QLineEdit* EditKi = nullptr;
    QLineEdit* EditKd = nullptr;
    QLineEdit* EditN = nullptr;

private:
    int m_setIndex;
    bool m_changed = true;
    bool m_loaded = false;
};

class TFormPressureControllerForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kSets = 5;

    // openGraph: the pressure graph window of the instrument, shown modally (empty: the dialog
    // offers none).
    TFormPressureControllerForm(QWidget* owner, IBus* bus, const QString& deviceName,
                                std::function<void()> openGraph = {});

    void SetLanguageTexts();
    // Reads everything (and the chosen set) from the instrument.
    void LoadFromDevice();
    bool CheckInputs();

    // Handlers.
    void FormShow();
    void btnSaveClick();
    void ComboBoxReglerParaChange();
    void Timer1Timer();
    void BalloonHintErrrorClose();
    void ButtonNullpunktVerschiebungClick();
    void ButtonShowPressureGraphClick();
    // The user changed an entry since the dialog read the instrument.
    bool HasUserChanges() const;

    // What the dialog read: Save compares the controls with it.
    struct TLoaded {
        QString k0, k1, scaleMin, scaleMax, unit, filter;
        int workMode = 0;
        int controlMode = -1;
        int pidSelect = 0;
    };
    const TLoaded& Loaded() const { return m_loaded; }
    bool JobInFlight() const { return m_jobs.inFlight(); }
    TPressContSetup* Set(int index) const { return m_sets.value(index); }
    // The zero-shift dialog while it is open.
    TFormAnalogNullpunktVerschiebung* ZeroShiftDialog() const;

    QGroupBox* gbxPControlPMRange = nullptr;
    QLabel* lblPControlMiScale = nullptr;
    QLineEdit* txtPControlScaleMin = nullptr;
    QLabel* LabelUnitNullpunkt = nullptr;
    QLabel* lblPControlMaScale = nullptr;
    QLineEdit* txtPControlScaleMax = nullptr;
    QLabel* LabelUnitEndwert = nullptr;
    QLabel* lblPControlPUnit = nullptr;
    QLineEdit* txtPControlPUnit = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* cmbControlMode = nullptr;
    QLabel* Label5 = nullptr;
    QCheckBox* chkPControlFInvert = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* EditAnalogFilterIn = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* btnAbort = nullptr;
    QPushButton* btnSave = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    QLabel* lblk0Pressure = nullptr;
    QLineEdit* txtk0Pressure = nullptr;
    QLabel* lblk1Pressure = nullptr;
    QLineEdit* txtk1Pressure = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label9 = nullptr;
    QComboBox* ComboBoxReglerPara = nullptr;
    QGroupBox* GroupBoxControllerSets = nullptr;
    QLabel* LabelGraph = nullptr;
    QPushButton* ButtonShowPressureGraph = nullptr;
    QLabel* LabelAnalogEingangKalib = nullptr;
    QPushButton* ButtonNullpunktVerschiebung = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    using TDeviceJob = std::function<void(CDeviceNew*)>;
    bool RunOnBus(TDeviceJob job, std::function<void(const TBusOutcome&)> done);
    void ShowLoaded(const TLoaded& loaded, const QStringList& set);
    // Reads the set when it is shown the first time.
    void ShowSet(int index);
    void ShowError(QLineEdit* edit, TTextNo text);

    TLoaded m_loaded;
    QList<TPressContSetup*> m_sets;
    int m_pendingHint = -1;
    parampage::TDeviceJobRunner m_jobs;
    QPointer<QWidget> m_zeroShift;
    std::function<void()> m_openGraph;
};
