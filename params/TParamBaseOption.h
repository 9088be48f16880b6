#pragma once
// The base of every page of the parameter frame: a title and a description at the right, Apply,
// Undo and the Expert check box at the bottom, the dirty flag that the user's edits set and a
// timer mirrors into Apply, the undo of the last applied change through the instrument's parameter
// store, and the balloon that tells of a wrong entry. A page binds the active instrument when it is
// shown and reaches it only by name on the bus: every exchange runs as a job there, never on the
// GUI thread, and the page shows the job's outcome when it reports back.

#include "SLanguageManager.h"
#include "TBaseFrame.h"
#include "TParamPageHost.h"
#include "TParamUndo.h"
#include "TView.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>

class CDeviceNew;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMouseEvent;
class QPoint;
class QPushButton;
class QShowEvent;
class QTimer;

class TParamBaseOption : public TView
{
    Q_OBJECT
public:
    using TDeviceJob = std::function<void(CDeviceNew* device)>;

    TParamBaseOption(QWidget* owner, const TParamPageHost& host);

    // The page's show operation: binds the active instrument, fills the page and ends with ShowPage.
    // The base only binds and shows.
    virtual void ReadFromDevice();
    // The page's hide operation; the base hides the view.
    virtual void HidePage();
    // The frame has left the page for another one (or none): a read of its show operation that is
    // still on the bus fills it but does not show it again.
    void NotePageLeft();

    void ShowPage();
    void SetLanguageTexts() override;
    void SetDirtyValue(bool dirty) { m_dirty = dirty; }
    bool IsDirty() const { return m_dirty; }

    // Handlers.
    void SetDirty() { m_dirty = true; }
    // The Expert box's key-up: only Enter makes the page dirty.
    void SetDirtyFlag(int key);
    void Timer2Timer();
    void BtnApplyClick();
    // Puts back what the last Apply of this page changed on the bound instrument, then restarts
    // it; with nothing to put back it says so and sends nothing.
    void BtnUndoClick();
    // What Undo would put back on the bound instrument (empty: Undo is not offered).
    QList<TParamUndoStep> UndoSteps() const { return m_undo.value(m_deviceName); }

    // The bound instrument's name (empty before the first show or without an active instrument),
    // and the listed instrument of that name (none once it left the list).
    QString DeviceName() const { return m_deviceName; }
    CDeviceNew* Device() const;
    // The bound instrument is the one chosen in the main window. A page bound to another shows
    // nothing of it and writes nothing until its show operation binds the chosen one.
    bool BoundToChosen() const;
    // A page's own job or Apply/Undo is on the bus.
    bool JobInFlight() const { return m_jobsInFlight > 0; }
    // The page shows what it read of the bound instrument. From the moment its read starts until
    // that read has succeeded a page that reads on show offers no write (no input, no Apply, no
    // Undo, no job of its own on the bus); when the page held another instrument's values they are
    // cleared and its controls hidden meanwhile. A page that reads nothing on show always counts
    // as shown.
    bool ReadingShown() const { return !m_readMissing; }

    // A wrong entry: a balloon at the control (header and text by number, 5000 ms) and the control
    // red until the balloon closes. The write does not take place.
    void ShowEntryError(QWidget* control, TTextNo header, TTextNo text);
    // The same with a text made from language texts and values.
    void ShowEntryError(QWidget* control, TTextNo header, const QString& text);
    // The same with a header made from language texts and the entry.
    void ShowEntryError(QWidget* control, const QString& header, const QString& text);
    // Several wrong entries of one check: each control red, the balloon at the last one.
    void ShowEntryErrors(const QList<QWidget*>& controls, TTextNo header, TTextNo text);

    // The balloon closed: the marked control is white again.
    void BalloonClosed();
    QWidget* MarkedControl() const { return m_marked; }

    // Tells the user why a job did not end as done (the instrument's refusal, the lost port); a job
    // that the stopped bus did not run has nothing to tell.
    static void ShowBusFailure(const TBusOutcome& outcome);

    QWidget* Panel2 = nullptr;
    QWidget* Shape2 = nullptr;
    QLabel* LabelHeaderLine = nullptr;
    QLabel* LabelDescription = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QPushButton* BtnUndo = nullptr;
    QPushButton* BtnApply = nullptr;
    QCheckBox* CheckExpert = nullptr;
    QTimer* Timer2 = nullptr;
    TFileDialogOptions SaveDialog1;
    TFileDialogOptions OpenDialog1;
    // Where a page lays out its own controls (left of the title).
    QWidget* PageArea = nullptr;

protected:
    // Runs job with the bound instrument on the bus (looked up there by name: an instrument that
    // left the list refuses the job) and done with its outcome on the GUI thread. Without a bus or
    // a bound instrument, while the page shows no read of it (ReadingShown) or while another
    // instrument is chosen (BoundToChosen), nothing runs and false is returned.
    bool RunOnBus(TDeviceJob job, std::function<void(const TBusOutcome&)> done);
    // The same for a job that only reads what the page shows live (it runs also before the page's
    // read has succeeded, never while another instrument is chosen).
    bool ReadLiveOnBus(TDeviceJob job, std::function<void(const TBusOutcome&)> done);
    // A page's show operation: read runs on the bus, show fills the page with what it read when the
    // read ended as done (else the user is told why), and the page is shown in every case.
    void ReadOnBusAndShow(TDeviceJob read, std::function<void()> show);
    // The read of a page's show operation (ReadOnBusAndShow uses it): the page offers no write from
    // here until NoteReadShown. done runs with the outcome while the page is bound to the instrument
    // read; the read of one chosen before another reports nothing.
    bool RunPageRead(TDeviceJob read, std::function<void(const TBusOutcome&)> done);
    // The page has filled its controls with the read of the bound instrument: it offers its input
    // and writes again.
    void NoteReadShown();
    // Clears what the page shows of an instrument: the base empties every field, list and choice
    // of PageArea and those a page put beside Apply; a page adds what it keeps elsewhere (units in
    // labels, remembered readings).
    virtual void ClearReading();
    // The page's write, asked in the GUI thread when Apply is pressed: it reads its controls and
    // answers the job that writes them on the bus, or nothing when an entry is wrong (the page has
    // then shown why). The base takes the edits as the view's Apply does and writes nothing.
    virtual TDeviceJob ApplyJob();
    // After an Apply or Undo that the instrument took (the base reads nothing again).
    virtual void AfterApply() {}
    // What a page reads back when Undo has put its values back: read runs on the bus right after
    // the Undo's writes, before the restart that follows them (a restarting instrument answers
    // nothing for a while), and show fills the page with it once the Undo has reported. A page
    // without one (the base) runs AfterApply after an Undo the instrument took.
    struct TReadBack {
        TDeviceJob read;
        std::function<void()> show;
    };
    virtual TReadBack UndoReadBack() { return {}; }
    // Whether Undo puts back the page's last Apply (a page may give the button another command).
    virtual bool UndoRestoresApply() const { return true; }
    // Whether the page offers Apply now: a page that shows no read of the bound instrument has
    // nothing to write.
    virtual bool ApplyOffered() const { return true; }
    // Undo is offered exactly while the bound instrument has an Apply of this page to put back.
    void RefreshUndo();

    bool eventFilter(QObject* watched, QEvent* event) override;
    // A page shown (also with the frame) while another instrument is chosen withdraws what it showed.
    void showEvent(QShowEvent* event) override;
    // A click on the page's background makes the page dirty.
    void mouseReleaseEvent(QMouseEvent* event) override;

    const TParamPageHost& Host() const { return m_host; }
    void BindActiveDevice();

private:
    bool SubmitOnBus(TDeviceJob job, std::function<void(const TBusOutcome&)> done);
    // The bound instrument is no longer the chosen one: the page's controls are emptied, disabled
    // and hidden until it is bound again.
    void WithdrawIfStale();
    // The page's controls take input and its writes are offered again.
    void OfferReading();
    // The page's own controls: those of PageArea, and those it put in GroupBox3 beside Apply, Undo
    // and the Expert box.
    QList<QWidget*> PageControls() const;
    // The page no longer shows a reading it may write from; clear: its controls are emptied (and
    // hidden while they would show another instrument).
    void WithdrawReading(bool clear);
    // Whether a click at pos of the background widget w (the page, Panel2 or PageArea) landed on the
    // background itself, not on a control or label lying on it.
    bool IsBackgroundClick(QWidget* w, const QPoint& pos) const;

    TParamPageHost m_host;
    QString m_deviceName;
    // The instrument whose read fills the controls, or filled them until they were emptied when it was
    // no longer chosen (empty: none).
    QString m_shownOf;
    bool m_readMissing = false;
    bool m_stale = false;  // withdrawn as bound to an instrument no longer chosen
    int m_showRequest = 0; // the show operation whose read may still show the page
    // The page's controls beside Apply that were disabled with the reading, enabled with the next.
    QList<QPointer<QWidget>> m_heldOff;
    bool m_dirty = false;
    int m_jobsInFlight = 0;
    QPointer<QWidget> m_marked;
    // controls marked red with m_marked by one check
    QList<QPointer<QWidget>> m_alsoMarked;
    // What the last Apply changed, for each instrument (by name) this page applied to.
    QHash<QString, QList<TParamUndoStep>> m_undo;
};
