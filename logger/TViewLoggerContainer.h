#pragma once
// The run panel of a data-logger project: Start, Pause and Stop, the time of the latest sample, the
// run's progress, one alarm switch per signal-action column and the channel views stacked in a
// scroll area. It turns the buttons into run-state changes of the project and follows the engine's
// notifications; a frame hosts it, and the main window asks it about a run and hands it set-points.

#include "TView.h"

#include <QList>
#include <QPointer>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QWidget;
class TDocDataLoggerProject;
class TImageSwitch;
class TViewChannel;

class TViewLoggerContainer : public TView
{
    Q_OBJECT
public:
    explicit TViewLoggerContainer(QWidget *owner = nullptr);
    ~TViewLoggerContainer() override;

    void SetLanguageTexts() override;
    void UpdateView() override;
    void Dispatch(TMessage &message) override;

    // RUN_STATE_STOPPED without a data-logger project.
    int GetRunState() const;
    void SetPendingSetpoint(const QString &serialNumber, const QString &value, int parameterId);

    void RebuildChannelViews();
    void ArrangeChannelViews();
    // Every channel view's time labels a fifth of the project's time window apart.
    void ApplyTimeIncrement();
    void UpdateButtons();
    void OnEngineTick();
    void AddAlarmSwitch();
    void RemoveAlarmSwitch();
    // Puts the alarm switches under the rule buttons of the channel views: Panel3 as far left as the
    // first shown view's Panel2, so that switch n stands under rule button n.
    void PlaceAlarmPanel();

    virtual void BtnStartClick();
    virtual void BtnPauseClick();
    virtual void BtnStopClick();
    void OnHuge();
    void SpeedButton2Click();

    QLabel *Label2 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label4 = nullptr;
    QPushButton *BtnStart = nullptr;
    QPushButton *BtnPause = nullptr;
    QPushButton *BtnStop = nullptr;
    QLabel *LabeledEdit1Label = nullptr;
    QLineEdit *LabeledEdit1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QWidget *Panel3 = nullptr;
    QLabel *Label1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QScrollArea *ScrollBoxViewContainer = nullptr;

    QList<TViewChannel *> channelViews() const;
    QList<TImageSwitch *> alarmSwitches() const { return m_alarmSwitches; }
    TViewLoggerContainer *zoomContainer() const { return m_zoomContainer; }
    QWidget *zoomWindow() const { return m_zoomWindow; }
    int visibleViews() const { return m_visibleViews; }

    static constexpr int kMinimumViewHeight = 125;

protected:
    // The channel view of the panel's kind, in host.
    virtual TViewChannel *NewChannelView(QWidget *host);
    // The panel of the zoom window.
    virtual TViewLoggerContainer *NewZoomContainer(QWidget *window);
    TDocDataLoggerProject *Project() const;
    // An engine notification is being handled: the engine waits for it.
    bool InEngineNotification() const { return m_inEngineNotification; }
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The run controls' box at the bottom (the alarm switches' row over the run controls' row).
    QWidget *GroupBox1 = nullptr;
    // The run controls' row: Start, Pause, Stop, the time of the latest sample, the progress.
    QHBoxLayout *ControlsRow = nullptr;
    int MinimumViewHeight = kMinimumViewHeight;
    // Every visible channel view labels its time axis, not only the lowest.
    bool LabelEveryTimeAxis = false;

private:
    void PlayAlarms();

    // The row of Label1 and Panel3, placed by PlaceAlarmPanel.
    QWidget *m_alarmRow = nullptr;
    QWidget *m_viewHost = nullptr;
    QVBoxLayout *m_viewLayout = nullptr;
    QList<QPointer<TViewChannel>> m_channelViews;
    QList<TImageSwitch *> m_alarmSwitches;
    QPointer<QWidget> m_zoomWindow;
    QPointer<TViewLoggerContainer> m_zoomContainer;
    bool m_zoomShown = false;
    int m_visibleViews = 0;
    // Set while an engine notification is handled: the engine waits for it, so a stop asked for then
    // is posted rather than run inside (the stop waits for the engine).
    bool m_inEngineNotification = false;
    // Runs a stop asked for inside an event handler from the event loop's top: a stop waits for the
    // engine while the pump turns, and a pump turned inside a posted event's handler holds back what
    // the engine posts meanwhile (its blocking tick), so engine and panel would wait for each other.
    QTimer *m_stopTimer = nullptr;
    bool m_rebuildPosted = false;
    bool m_alarmPlacePosted = false;
};
