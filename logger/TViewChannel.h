#pragma once
// One channel of a data-logger project as a chart of its signals against time, or as a table of its
// samples, with one switch per signal action (a reference line at the action's value in the chart)
// that opens the action's dialog, a legend in three steps whose entries hide and show single curves
// when clicked, the value under the mouse, horizontal pan and zoom, copies of the table and the chart
// and an export of the chart as a picture. The enlarged copy shows the same channel, and the same
// curves, in a window of its own; it belongs to this view and goes with it.
//
// Every sample of the channel stays a point of its curve and a row of the table; what is drawn is
// thinned to the points a pixel column can show, so a day-long run redraws within a frame.

#include "TChannelViewRules.h"
#include "TDataLogValue.h"
#include "TIDTransformer.h"
#include "TView.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

class IBus;
class QAbstractAxis;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QMenu;
class QAction;
class QStackedWidget;
class QTableView;
class QTimer;
class QToolButton;
class QValueAxis;
class QGroupBox;
class QWidget;
class TChannelTableModel;
class TDocDataLogger;
class TImageSwitch;

class TViewChannel : public TView
{
    Q_OBJECT
public:
    explicit TViewChannel(QWidget *owner = nullptr);
    ~TViewChannel() override;

    void SetDocument(TDocument *document) override;
    TDocument *GetDocument() const override;
    // The hints and menus; in a view built in another language also the legend and the table's heads,
    // built again from the channel; the enlarged copy follows.
    void SetLanguageTexts() override;
    // The axes' current ranges and units become the signals' scale settings.
    void Apply() override;
    // Re-reads every sample of the channel.
    void UpdateView() override;
    void ShowView() override;
    void Dispatch(TMessage &message) override;

    // Builds chart, axes, table and action switches from the channel; once per view.
    void BuildView();
    bool GetChannelOnOff() const { return ChannelOnOff; }
    // The channel's newest sample joins curves and table.
    void AddNewSample();
    void CycleLegend();
    // A click on the legend entry of series index: its curve is hidden, or shown again, here and in
    // the enlarged copy; the entry and the table column stay.
    void LegendMarkerClick(int index);
    void AddActionButton();
    void RemoveLastActionButton();
    void RemoveAllActionButtons();
    QValueAxis *FindAxisOfSignal(const QString &key) const;
    QColor FindColourOfSignal(const QString &key) const;
    // The layout of the enlarged copy (false): no zoom switch, no action switches, a labelled time axis;
    // of a view in the panel (true): the zoom switch, and no time axis until the panel styles it.
    void SetZoomLayout(bool normal);
    // The time axis with readable labels (the lowest view of a panel) or with tiny ones.
    void SetTimeAxisLabelled(bool labelled);
    // The time between two labels of the time axis in days (0: the chart chooses); where the labels
    // would not fit, a whole number of it.
    void SetTimeAxisIncrement(double days);
    double timeAxisIncrement() const { return m_timeIncrement; }
    // Draws the curves of the time window shown now (thinned to the plot's width).
    void RefreshChart();

    // ---- handlers ----
    void SpeedZoomClick();
    void SpeedDiagramClick();
    void SpeedListeClick();
    void SpeedButtonShowLegendClick() { CycleLegend(); }
    void SpeedButtonOldVisioModeClick();
    void MessdatenindieZwischenablagespeichern1Click();
    void mnuCopyDiagrammToClipboardClick();
    void DiagramminBildexportieren1Click();
    void ButtonClick(TImageSwitch *button);

    // ---- what the view shows (for its container and tests) ----
    QGroupBox *GroupBox2 = nullptr;
    QLabel *Panel1 = nullptr;
    QWidget *Panel2 = nullptr; // the action switches
    QChartView *Chart2 = nullptr;
    QLabel *LabelShowSeriesData = nullptr;
    QToolButton *SpeedZoom = nullptr;
    QToolButton *SpeedDiagram = nullptr;
    QToolButton *SpeedListe = nullptr;
    QToolButton *SpeedButtonShowLegend = nullptr;
    QToolButton *SpeedButtonOldVisioMode = nullptr;
    QTableView *StringGrid1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *MessdatenindieZwischenablagespeichern1 = nullptr;
    QAction *DiagramminBildexportieren1 = nullptr;
    QAction *mnuCopyDiagrammToClipboard = nullptr;

    QChart *chart() const { return m_chart; }
    QList<QLineSeries *> series() const { return m_series; }
    // The axis of series i: 0 right, 1 left, 1 + k the k-th further one; -1 for a hidden signal.
    std::vector<int> axisSlots() const { return m_axisSlots; }
    QList<QValueAxis *> valueAxes() const { return m_axes; }
    QDateTimeAxis *timeAxis() const { return m_timeAxis; }
    channelview::TTimeRange timeRange() const { return m_timeRange; }
    QList<TImageSwitch *> actionButtons() const { return ActionButtons; }
    QList<QLineSeries *> referenceLines() const { return m_referenceLines; }
    TChannelTableModel *tableModel() const { return m_table; }
    int legendState() const { return LegendState; }
    // The user hid the curve of series index in the legend.
    bool curveHidden(int index) const;
    bool oldVisioMode() const { return OldVisioMode; }
    TViewChannel *zoomCopy() const { return ZoomCopy; }
    QWidget *zoomWindow() const { return ZoomWindow; }
    bool zoomShown() const { return ZoomShown; }
    // The table's columns as wide as their headings, the time column as a whole time stamp.
    void FitTableColumns();
    bool showsTable() const;
    int pointsDrawn() const;
    // The samples with a time stamp that the curves take from the channel.
    int pointsKept() const { return m_pointsKept; }
    void setXWindowWidthForTest(double days) { s_xWindowWidth = days; }

signals:
    // The instrument values the view asked of the bus have come (the outcome's kind; done: the view
    // was built again with them).
    void deviceTextsAnswered(int outcomeKind);

protected:
    // The channel logger view (no actions, no legend switch) shares everything else.
    struct TVariant {
        bool actions = true;
        bool legendButton = true;
        // The channel's number in large grey figures left of the chart.
        bool channelNumber = true;
        // A view in the run panel takes no sample while the run is paused (its enlarged copy does).
        bool restsWhilePaused = true;
        bool legendAtBuild = false;
        // The chart keeps the width its legend needs in one row over the plot (the window grows to it).
        bool legendWhole = false;
        bool scaleToSetup = false; // the signals' scale settings follow the ranges at build
        // An analog input's range and unit follow the instrument's voltage-input switch; else the
        // catalogue's rule stands for it as for every signal.
        bool analogInputSwitch = true;
        // Each vertical axis has its labels and title in the colour of the first curve drawn on it.
        bool axisColours = false;
        // The chart's keys copy it: Ctrl+C when the key goes down and again when it comes up, a
        // typed capital C once. The other views' charts take no key for it.
        bool copyKeys = false;
    };
    TViewChannel(QWidget *owner, const TVariant &variant);
    virtual TViewChannel *MakeCopy(QWidget *window);
    // The bus on which the view reads its instrument's values: its data-logger project's (nullptr:
    // none). A view of another kind of project names that project's bus.
    virtual IBus *ChannelBus() const;

    TDocDataLogger *Channel() const { return m_channel; }
    TDocument *Project() const;
    bool isCopy = false;

    // The instrument's value as the bus answered it; nothing for a value not known (not asked yet,
    // or its read brought no value).
    std::optional<QString> DeviceText(int parameterId) const;
    // The legend's left edge in a chart of the given width (pixels; it stands at the chart's top, and
    // never left of the plot, beside which the axes stand), and its font size in points (0: the
    // chart's own).
    virtual double LegendLeft(double chartWidth) const;
    virtual int LegendFontSize() const;

private:
    // A signal's range and unit (the recorder's rule, with the analog input's switch where the view
    // follows it), and the instrument values they are read from.
    TMinMax RangeOf(const TSignalSetup &signal) const;
    QString UnitOf(const TSignalSetup &signal) const;
    QList<int> DeviceParameters() const;
    void BuildForm();
    void ResetChart();
    void SetLegendLook();
    // Places, sizes and sets the font of the legend; again whenever the chart's size changes.
    void PlaceLegend();
    // The time axis's tick count for its increment, its range and the plot's width.
    void ApplyTimeTicks();
    void UpdateLegendNames();
    // The legend entry of series index as its curve is drawn or hidden.
    void MarkCurveInLegend(int index);
    void ShowCurve(const QString &key, bool shown);
    void PlaceReferenceLine(int index);
    void ApplyTimeRange();
    void ScheduleRefresh();
    void ShowTable(bool shown);
    void CopyChart();
    // The ranges and units come from instrument values that the GUI thread never reads from the
    // line: they are asked of the main window's bus once, and the view is built again when they come.
    void AskDeviceTexts();
    void ShowError();

    TVariant m_variant;
    TDocDataLogger *m_channel = nullptr;
    QChart *m_chart = nullptr;
    QDateTimeAxis *m_timeAxis = nullptr;
    QList<QValueAxis *> m_axes; // 0 right, 1 left, further ones after
    QList<QLineSeries *> m_series;
    std::vector<int> m_axisSlots;
    QList<TMinMax> Ranges;
    QList<TImageSwitch *> ActionButtons;
    QList<QLineSeries *> m_referenceLines;
    QStringList m_signalKeys;
    TChannelTableModel *m_table = nullptr;
    QStackedWidget *m_stack = nullptr;
    // The thinned curves of the whole run, one per series, kept from one redraw to the next.
    std::vector<channelview::TColumnThinning> m_thinning;

    // The curves draw the channel's first m_shownRows samples straight from its store (those without
    // time stamp left out); the chart's series hold only the thinned points of the window shown.
    int m_shownRows = 0;
    int m_pointsKept = 0;
    platform::TDateTime m_firstX = 0; // the first and the last time stamp shown
    platform::TDateTime m_lastX = 0;
    QList<double> m_lastValues;

    channelview::TTimeRange m_timeRange;
    double m_timeIncrement = 0;
    bool m_settingRange = false;
    bool m_timeRangeDirty = false;
    bool ChannelOnOff = false;
    bool ZoomShown = false;
    int LegendState = 0;
    bool OldVisioMode = false;
    QHash<int, QString> m_deviceTexts;
    bool m_deviceTextsAsked = false;
    QPointer<QWidget> ZoomWindow;
    QPointer<TViewChannel> ZoomCopy;
    QPointer<TViewChannel> m_original; // the view whose enlarged copy this is
    // The language the legend and the table's heads were last named in.
    QString m_namedIn;
    // The signals whose curves the user hid in the legend; they stay hidden when the view is built
    // again.
    QSet<QString> m_hiddenCurves;

    static double s_xWindowWidth;
};
