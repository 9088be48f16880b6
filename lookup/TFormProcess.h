#pragma once
// The window in which one correction action of a lookup document runs: adjust, undo, preview or
// return to backup. The action is one job on the bus (TDocLookup::StartOperation); the window
// follows it by its report and stays responsive meanwhile: a bar runs back and forth, the charts
// show the instrument's table before and after with their deviation each time the document
// changes, and closing is refused while the step runs. When the step has ended the window shows
// the completion box only when the action succeeded (the document has shown its failure box
// otherwise) and closes after adjust, undo and return to backup; a preview stays open.
//
// Use: make it for the document and the bus, call one Start function, show it (modally or not);
// actionEnded tells the outcome once the step has ended and its boxes were answered.

#include "TLookupOperation.h"

#include <QDialog>

class IBus;
class QChart;
class QChartView;
class QLineSeries;
class QProgressBar;
class QSplitter;
class QTimer;
class QValueAxis;
class TDocLookup;

class TFormProcess : public QDialog
{
    Q_OBJECT
public:
    enum class State { Idle, Running, Done, Failed };

    // document: not owned; the window is its view while it exists.
    TFormProcess(TDocLookup* document, IBus* bus, QWidget* parent = nullptr);
    ~TFormProcess() override;

    // Each starts its action at once; false when it could not start (another one runs, or the
    // list could not be saved first: that is reported).
    bool StartAdjust();
    bool StartUndo();
    bool StartPreview();
    bool StartReturnToBackup();

    virtual void SetLanguageTexts();
    // Draws the document's tables (the answer to WM_DOC_CHANGED).
    void UpdateCharts();

    State GetState() const { return state; }
    bool IsRunning() const { return state == State::Running; }
    const TLookupOutcome& Outcome() const { return outcome; }
    int ProgressPosition() const { return position; }

    QProgressBar* PgBLoad = nullptr;
    QSplitter* Panel1 = nullptr;
    QChartView* Chart1 = nullptr;
    QChartView* Chart2 = nullptr;
    QLineSeries* Series1 = nullptr;         // after (Vireo)
    QLineSeries* Series2 = nullptr;         // before (Vireo)
    QLineSeries* OstraBefore = nullptr;     // before (Ostra)
    QLineSeries* OstraAfter = nullptr;      // after (Ostra)
    QLineSeries* FastLineSeries1 = nullptr; // the deviation in percent
    QValueAxis* DeviationAxis = nullptr;
    QTimer* Timer1 = nullptr;

signals:
    // The action has ended (its boxes answered); the outcome tells how.
    void actionEnded(const TLookupOutcome& outcome);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    bool Start(TLookupAction action);
    void OnTimer();
    void Ended(const TLookupOutcome& result);

    TDocLookup* document;
    bool shownOnce = false;
    IBus* bus;
    TLookupAction requested = TLookupAction::Preview;
    State state = State::Idle;
    TLookupOutcome outcome;
    int position = 0;
    int direction = 0;
};
