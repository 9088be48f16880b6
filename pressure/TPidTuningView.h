#pragma once
// What the flow and the pressure tuning view share below the chart: the list of the five PID sets,
// the sliders and edits of P, I, D and N with the write button, and the way both reach the
// instrument. They read the instrument at opening (the active set's values, pidtuning::openSet); the
// flow view then sends back the set and the control mode it read as the user's choice of them would.
// Every write (a set chosen, the write button, the flow view's control mode) is one bus job inside
// the recording's hold on the bus
// (TDocDataPresureLogger::RunWhileHeld: while no engine samples, a plain bus job), and a write the
// instrument refuses is told the user with what it took before the refusal and what not, and not
// shown as done.
//
// A term that the user did not touch since it was read goes back as the text the instrument gave,
// so writing a set never changes a value nobody changed.
//
// GUI thread only; the jobs find the instrument by serial number on the bus.

#include "TPidTuning.h"
#include "TView.h"

#include <QString>

#include <functional>

class IBus;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class TDocDataPresureLogger;
class TRecordingFrame;
struct TBusOutcome;

class TPidTuningView : public TView
{
    Q_OBJECT
public:
    ~TPidTuningView() override;

    // Reads the instrument and fills the view (the recording has been set up by the window).
    virtual void InitFromDevice() = 0;
    // The window closes: nothing more is asked of the instrument.
    void CloseView();
    void UpdateView() override {}
    void SetLanguageTexts() override;

    // The shown number of a term (pidtuning::kTermP ...).
    int Value(int term) const { return m_shown[term]; }
    int PidSet() const { return m_set; }
    // A job of the view is on its way (asked for the hold or running).
    bool IsBusy() const { return m_busy > 0; }
    // The opening read has been shown.
    bool IsOpened() const { return m_opened; }
    const QString &Firmware() const { return m_firmware; }

    // ---- controls ----
    QComboBox *PIDBox = nullptr;
    QLabel *LabelPidSet = nullptr;
    QPushButton *ButtonChangePID = nullptr;
    struct TTermRow {
        QLabel *label = nullptr;
        QLineEdit *edit = nullptr;
        QSlider *slider = nullptr;
        QLabel *minText = nullptr;
        QLabel *maxText = nullptr;
    };
    TTermRow Rows[pidtuning::kTerms];

protected:
    TPidTuningView(QWidget *owner, IBus &bus, TDocDataPresureLogger *project, const QString &serialNumber,
                   const pidtuning::TPidRegisters &registers);

    // Fills list with the language texts first to last, keeping its selection.
    static void FillTexts(QComboBox *list, int first, int last);
    // Runs job (given the instrument) on the bus as the opening read: no hold, one job (so no sample
    // comes between the access registers' change and their restore).
    void ReadOnBus(std::function<void(CDeviceNew *)> job, std::function<void()> shown);
    // Runs job (given the instrument) inside the recording's hold; done gets the outcome.
    void RunHeld(std::function<void(CDeviceNew *)> job, std::function<void(const TBusOutcome &)> done);
    // Tells the user that what (a language text) failed, with the outcome's text.
    void Report(int what, const TBusOutcome &outcome);

    // The sliders of this firmware, and the rule of each term.
    void ApplySliderRanges(const pidtuning::TSliderRanges &ranges);
    virtual pidtuning::TTermRule TermRule(int term) const = 0;
    // Shows a set read from the instrument (unknown values: the rows stay disabled and empty).
    void ShowSet(const pidtuning::TPidSetValues &values);
    // Only these device types have PID sets that the view switches and writes.
    bool WritesPid() const { return m_deviceType >= 4 && m_deviceType <= 6; }
    // Whether choosing the set already shown switches it again.
    virtual bool SwitchesSameSet() const { return true; }
    // The set chosen in the list (index 0 to 4) is made the instrument's active one inside the
    // recording's hold, and its values are read.
    void PIDBoxActivated(int index);

    QGridLayout *PidGrid = nullptr;
    IBus &m_bus;
    TDocDataPresureLogger *m_project;
    QString m_serial;
    pidtuning::TPidRegisters m_registers;
    QString m_firmware;
    int m_deviceType = 0;
    bool m_opened = false;
    bool m_closed = false;

private:
    void ButtonChangePIDClick();
    void SliderMoved(int term, int position);
    void EditChanged(int term, const QString &text);
    void SetShown(int term, int value, bool fromSlider);

    int m_set = -1;
    int m_busy = 0;
    bool m_filling = false;
    int m_shown[pidtuning::kTerms] = {};
    // What was read: the instrument's text and its shown number; a term still showing that number
    // is written back as that text.
    QString m_readText[pidtuning::kTerms];
    int m_readShown[pidtuning::kTerms] = {};
};
