#pragma once
// The backup page: whole parameter sets of the active instrument. It reads every parameter of the
// instrument into a new set, opens a parameter file (*.tprm) into one, saves the active set as a
// parameter file and writes it back to the instrument; for generation 6 it also restores the
// factory setting or makes the current setting the new one. Reading and writing take minutes: they
// run as one job on the bus with the polling paused, the tab, the device list and the frame's
// option tabs locked, and their progress reaches the page by queued calls; the lock and the pause
// end on every path, also after a failure.

#include "TParamBaseOption.h"

#include "TDeviceListEntry.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QTimer;
class QPushButton;
class QGroupBox;
class TDocParamBackupCompare;
class TDocParamDump;
class TParamBackupCompareGrid;

class TParamBackupCompare : public TParamBaseOption
{
    Q_OBJECT
public:
    TParamBackupCompare(QWidget* owner, const TParamPageHost& host);
    ~TParamBackupCompare() override;

    void ReadFromDevice() override;
    void SetLanguageTexts() override;
    void Dispatch(TMessage& message) override;

    virtual void OnProgress(int percent);
    virtual void SetTaskState(int state);
    int GetTaskState() const { return m_taskState; }

    // Handlers.
    void ButtAuslesenClick();
    void btnOpenClick();
    void ButtSpeichernClick();
    void ButtSchreibenClick();
    void ButtonBackupClick();
    void ButtonRestoreClick();

    // Whether a set may be written to the instrument as far as bus addresses go: the set's own
    // address (parameter 16 as the set holds it) equals the instrument's, or the user agrees.
    bool CheckBusAddress(TDocParamDump* dump, int instrumentAddress);
    // After a pause of 1000 ms the bar steps down from 99 to 0, 4 ms a step from 99 to 50 and 2 ms
    // a step below; a new operation stops it.
    void FadeOutProgress();
    // The fade's timer (active while a fade is pending or running).
    const QTimer* FadeTimer() const { return m_fadeTimer; }

    // The frame's option tabs, locked during a long operation (filled by the frame).
    void SetOptionTabsSwitch(std::function<void(bool enabled)> setEnabled) { m_optionTabs = std::move(setEnabled); }
    void DisableOptionTabs();
    void EnableOptionTabs();

    TDocParamBackupCompare* GetCompareDocument() const { return m_compare.get(); }
    QString GetLastOpenedFile() const { return m_lastOpenedFile; }
    // The view of the active set (none before the first read or open).
    TParamBackupCompareGrid* ActiveGrid() const;
    // A read or write is on the bus.
    bool OperationRuns() const { return m_taskState >= 1 && m_taskState <= 4; }

    QLabel* Label4 = nullptr;
    QPushButton* ButtAuslesen = nullptr;
    QPushButton* ButtSpeichern = nullptr;
    QLabel* Label7 = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* ButtSchreiben = nullptr;
    QLabel* lblTask = nullptr;
    QProgressBar* AdvSmoothProgressBar1 = nullptr;
    QGroupBox* GroupBoxVireo6Backup = nullptr;
    QPushButton* ButtonBackup = nullptr;
    QPushButton* ButtonRestore = nullptr;
    QWidget* DumpViewArea = nullptr;

private:
    void FadeOutStep();

    QTimer* m_fadeTimer = nullptr;
    int m_fadeNext = -1; // the position of the fade's next step

    // The lock of a long operation, and its end.
    void BeginOperation(int state, bool pausePolling);
    void EndOperation();
    // The view of a set, made once and placed on the page.
    TParamBackupCompareGrid* GridOf(TDocParamDump* dump);
    void MakeActive(TDocParamDump* dump);
    // The set the page shows for the bound instrument: the one last active for it, or none. A set
    // of another instrument is never shown, saved or written while this one is bound.
    void ShowSetOfBoundInstrument();
    // The bound instrument as the device list knows it (its name empty when it left the list).
    TDeviceListEntry BoundEntry() const;
    // The active set when it belongs to the bound instrument, else none.
    TDocParamDump* ActiveSetOfBoundInstrument() const;
    // Runs a whole-set job on the bus with the documents' views taken off meanwhile (so that the
    // bus never waits for the GUI thread) and the progress passed on by queued calls.
    void RunSetJob(std::function<void(CDeviceNew*)> job, std::function<void(const TBusOutcome&)> done);
    void FactorySetting(TTextNo question, double value, bool secondWait);

    std::unique_ptr<TDocParamBackupCompare> m_compare;
    QString m_lastOpenedFile;
    int m_taskState = 5;
    bool m_pausedPolling = false;
    std::function<void(bool)> m_optionTabs;
    // The set last active for each instrument, by its name.
    QHash<QString, int> m_activeOf;
};
