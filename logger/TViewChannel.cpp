#include "TViewChannel.h"

#include "TValueAxis.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "DateTime.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TButtonGlyph.h"
#include "TChannelTableModel.h"
#include "TChannelViewRules.h"
#include "TChartLook.h"
#include "TDlgBoolSigAction.h"
#include "TDocDataLogger.h"
#include "TDocDataLoggerProject.h"
#include "TDocMessages.h"
#include "TImageSwitch.h"
#include "TSampleStore.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

double TViewChannel::s_xWindowWidth = 0.001;

namespace {

// One refresh for all channel views: a view with new samples waits its turn, and the views due are
// redrawn one at a time, each in an event of its own, so that an event posted meanwhile (a click, the
// window system's repaint) waits for one chart, not for all of them. The pause before the next turn
// is a multiple of what the last one took, its chart's painting included, so redrawing keeps to a
// bounded share of the GUI thread however many views and points there are.
class TChartRefresh : public QObject
{
public:
    static TChartRefresh &instance()
    {
        static QPointer<TChartRefresh> pacer;
        if (!pacer)
            pacer = new TChartRefresh(QCoreApplication::instance());
        return *pacer;
    }
    void schedule(TViewChannel *view)
    {
        if (!m_due.contains(view))
            m_due.append(view);
        if (!m_timer.isActive())
            m_timer.start(m_pauseMs);
    }
    void cancel(TViewChannel *view) { m_due.removeAll(view); }
    // A chart was painted: its time counts to the turn that asked for it.
    void painted(qint64 ns) { m_paintNs += ns; }

private:
    static constexpr int kShortestPauseMs = 10;
    static constexpr int kPausePerBusyMs = 8;

    explicit TChartRefresh(QObject *parent) : QObject(parent)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { turn(); });
    }
    void turn()
    {
        // what the last turn's chart took to paint, which it did after its turn had ended
        const qint64 lastPaintNs = std::exchange(m_paintNs, 0);
        QElapsedTimer took;
        took.start();
        while (!m_due.isEmpty()) {
            const QPointer<TViewChannel> view = m_due.takeFirst();
            if (view) {
                view->RefreshChart();
                break;
            }
        }
        const qint64 busyMs = (took.nsecsElapsed() + lastPaintNs) / 1000000;
        m_pauseMs = std::max(kShortestPauseMs, int(busyMs) * kPausePerBusyMs);
        if (!m_due.isEmpty() && !m_timer.isActive())
            m_timer.start(m_pauseMs);
    }

    QTimer m_timer;
    QList<QPointer<TViewChannel>> m_due;
    int m_pauseMs = kShortestPauseMs;
    qint64 m_paintNs = 0;
};

// The chart of a channel: a rubber band zooms the time axis, the wheel and the arrow keys pan it;
// where asked, Ctrl+C and a typed capital C copy the picture.
class TChannelChartView : public QChartView
{
public:
    TChannelChartView(QChart *chart, QWidget *parent, std::function<void()> copy, bool copyKeys)
        : QChartView(chart, parent), m_copy(std::move(copy)), m_copyKeys(copyKeys)
    {
        setRubberBand(QChartView::HorizontalRubberBand);
        setRenderHint(QPainter::Antialiasing, false);
        setCursor(Qt::CrossCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // A press on a legend entry belongs to the legend (a click hides or shows the curve), also
        // where the legend lies over the plot, in which a press starts the zoom's rubber band.
        const QLegend *legend = chart()->legend();
        if (legend->isVisible())
            for (const QGraphicsItem *item : items(event->pos()))
                if (legend->isAncestorOf(item)) {
                    QGraphicsView::mousePressEvent(event);
                    return;
                }
        QChartView::mousePressEvent(event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        QElapsedTimer took;
        took.start();
        QChartView::paintEvent(event);
        TChartRefresh::instance().painted(took.nsecsElapsed());
    }
    void wheelEvent(QWheelEvent *event) override
    {
        const int steps = event->angleDelta().y() / 120;
        if (steps == 0)
            return;
        // With or without Ctrl: the rubber band is the one way to zoom.
        chart()->scroll(-steps * chart()->plotArea().width() / 10, 0);
        event->accept();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_copyKeys && isCtrlC(event)) {
            m_copy();
            return;
        }
        if (m_copyKeys && event->text() == QLatin1String("C")) {
            m_copy();
            return;
        }
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            const double step = chart()->plotArea().width() / 10;
            chart()->scroll(event->key() == Qt::Key_Left ? -step : step, 0);
            return;
        }
        QChartView::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (m_copyKeys && isCtrlC(event) && !event->isAutoRepeat()) {
            m_copy();
            return;
        }
        QChartView::keyReleaseEvent(event);
    }

private:
    static bool isCtrlC(const QKeyEvent *event)
    {
        return event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier);
    }

    std::function<void()> m_copy;
    bool m_copyKeys;
};

qint64 toMs(platform::TDateTime x) { return platform::fromDateTime(x).toMSecsSinceEpoch(); }

// The voltage-input switch of an analog input: "0" current (mA), else voltage (V).
constexpr int kVoltageInActive = 102;

QColor colourOf(std::int32_t colour)
{
    // the colour values of the project file: 0x00BBGGRR
    if (colour == TSignalSetup::NoColour)
        return QColor(Qt::black);
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

QToolButton *speedButton(QWidget *parent, const QString &text)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setFixedWidth(25);
    return button;
}

QIcon glyph(const QString &relative) { return ButtonGlyph(relative); }

// The legend switch's hint names the step a click takes next.
QString LegendHint(int state)
{
    switch (state) {
    case 1: return SLanguageManager::getText(983);
    case 2: return SLanguageManager::getText(984);
    default: return SLanguageManager::getText(982);
    }
}

} // namespace

TViewChannel::TViewChannel(QWidget *owner) : TViewChannel(owner, TVariant()) {}

TViewChannel::TViewChannel(QWidget *owner, const TVariant &variant) : TView(owner), m_variant(variant)
{
    s_xWindowWidth = 0.001;
    BuildForm();
}

TViewChannel::~TViewChannel()
{
    // the enlarged copy's window is a child of this view and goes with it
    RemoveAllActionButtons();
}

void TViewChannel::BuildForm()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GroupBox2 = new QGroupBox(this);
    GroupBox2->setMinimumHeight(52);
    // the frame of the view is white, as the chart within it
    QPalette white = GroupBox2->palette();
    white.setColor(QPalette::Window, Qt::white);
    GroupBox2->setPalette(white);
    GroupBox2->setAutoFillBackground(true);
    outer->addWidget(GroupBox2);
    auto *row = new QHBoxLayout(GroupBox2);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);

    Panel1 = new QLabel(GroupBox2);
    Panel1->setFixedWidth(32);
    QFont big = Panel1->font();
    big.setPixelSize(27);
    Panel1->setFont(big);
    Panel1->setStyleSheet(QStringLiteral("color: grey"));
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setVisible(m_variant.channelNumber);
    row->addWidget(Panel1);

    Panel2 = new QWidget(GroupBox2);
    auto *switches = new QHBoxLayout(Panel2);
    switches->setContentsMargins(0, 0, 0, 0);
    switches->setSpacing(0);
    Panel2->setFixedWidth(0);
    row->addWidget(Panel2);

    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setBackgroundRoundness(0);
    m_chart->setMargins(QMargins(5, 2, 5, 2));
    Chart2 = new TChannelChartView(
        m_chart, GroupBox2, [this] { mnuCopyDiagrammToClipboardClick(); }, m_variant.copyKeys);
    LabelShowSeriesData = new QLabel(Chart2);
    LabelShowSeriesData->move(4, 2);
    LabelShowSeriesData->resize(160, 16);

    m_table = new TChannelTableModel(this);
    StringGrid1 = new QTableView(GroupBox2);
    StringGrid1->horizontalHeader()->setDefaultSectionSize(130);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->verticalHeader()->setDefaultSectionSize(18);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);

    m_stack = new QStackedWidget(GroupBox2);
    m_stack->addWidget(Chart2);
    m_stack->addWidget(StringGrid1);
    row->addWidget(m_stack, 1);

    auto *buttons = new QWidget(GroupBox2);
    auto *column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    SpeedZoom = speedButton(buttons, QStringLiteral("+"));
    SpeedZoom->setCheckable(true);
    SpeedDiagram = speedButton(buttons, QStringLiteral("D"));
    SpeedListe = speedButton(buttons, QStringLiteral("L"));
    SpeedDiagram->setCheckable(true);
    SpeedListe->setCheckable(true);
    SpeedButtonShowLegend = speedButton(buttons, QStringLiteral("i"));
    SpeedButtonOldVisioMode = speedButton(buttons, QStringLiteral("t"));
    for (QToolButton *b : {SpeedZoom, SpeedDiagram, SpeedListe, SpeedButtonShowLegend, SpeedButtonOldVisioMode})
        column->addWidget(b);
    column->addStretch();
    SpeedButtonShowLegend->setVisible(m_variant.legendButton);
    SpeedZoom->setIcon(glyph(QStringLiteral("Resources/Images/buttonZoom_inactive.bmp")));
    SpeedDiagram->setIcon(glyph(QStringLiteral("Resources/Images/buttonDiagram.bmp")));
    SpeedListe->setIcon(glyph(QStringLiteral("Resources/Images/buttonList.bmp")));
    SpeedButtonShowLegend->setIcon(glyph(QStringLiteral("Resources/Images/Legend1.bmp")));
    SpeedButtonOldVisioMode->setIcon(glyph(QStringLiteral("Resources/Images/diagrammMode.bmp")));
    row->addWidget(buttons);

    PopupMenu1 = new QMenu(this);
    MessdatenindieZwischenablagespeichern1 = PopupMenu1->addAction(QString());
    DiagramminBildexportieren1 = PopupMenu1->addAction(QString());
    mnuCopyDiagrammToClipboard = PopupMenu1->addAction(QString());
    connect(MessdatenindieZwischenablagespeichern1, &QAction::triggered, this,
            &TViewChannel::MessdatenindieZwischenablagespeichern1Click);
    connect(DiagramminBildexportieren1, &QAction::triggered, this, &TViewChannel::DiagramminBildexportieren1Click);
    connect(mnuCopyDiagrammToClipboard, &QAction::triggered, this, &TViewChannel::mnuCopyDiagrammToClipboardClick);
    setContextMenuPolicy(Qt::CustomContextMenu);
    Chart2->setContextMenuPolicy(Qt::NoContextMenu);
    const auto popup = [this](const QPoint &) { PopupMenu1->popup(QCursor::pos()); };
    connect(this, &QWidget::customContextMenuRequested, this, popup);
    connect(StringGrid1, &QWidget::customContextMenuRequested, this, popup);

    connect(SpeedZoom, &QToolButton::clicked, this, &TViewChannel::SpeedZoomClick);
    connect(SpeedDiagram, &QToolButton::clicked, this, &TViewChannel::SpeedDiagramClick);
    connect(SpeedListe, &QToolButton::clicked, this, &TViewChannel::SpeedListeClick);
    connect(SpeedButtonShowLegend, &QToolButton::clicked, this, &TViewChannel::SpeedButtonShowLegendClick);
    connect(SpeedButtonOldVisioMode, &QToolButton::clicked, this, &TViewChannel::SpeedButtonOldVisioModeClick);

    m_timeAxis = new QDateTimeAxis(m_chart);
    m_timeAxis->setFormat(QStringLiteral("hh:mm:ss"));
    m_timeAxis->setTruncateLabels(false);
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    connect(m_timeAxis, &QDateTimeAxis::rangeChanged, this, [this] {
        ApplyTimeTicks();
        if (!m_settingRange)
            ScheduleRefresh();
    });
    SetTimeAxisLabelled(false);
    // The legend keeps its place, and the time labels their spacing, as the chart is resized.
    connect(m_chart, &QGraphicsWidget::geometryChanged, this, [this] {
        PlaceLegend();
        ApplyTimeTicks();
    });
    // Axes added or given wider labels move the plot's edges, which the legend keeps within.
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { PlaceLegend(); });
}

void TViewChannel::SetDocument(TDocument *document)
{
    TView::SetDocument(document);
    m_channel = dynamic_cast<TDocDataLogger *>(document);
}

TDocument *TViewChannel::GetDocument() const { return Document; }

TDocument *TViewChannel::Project() const { return m_channel ? m_channel->GetParent() : nullptr; }

void TViewChannel::SetLanguageTexts()
{
    SpeedZoom->setToolTip(ZoomShown ? SLanguageManager::getText(977) : SLanguageManager::getText(411));
    SpeedDiagram->setToolTip(SLanguageManager::getText(412));
    SpeedListe->setToolTip(SLanguageManager::getText(413));
    SpeedButtonOldVisioMode->setToolTip(
        (OldVisioMode ? SLanguageManager::getText(946) : SLanguageManager::getText(947)));
    StringGrid1->setToolTip(SLanguageManager::getText(415));
    SpeedButtonShowLegend->setToolTip(LegendHint(LegendState));
    MessdatenindieZwischenablagespeichern1->setText(SLanguageManager::getText(623));
    DiagramminBildexportieren1->setText(SLanguageManager::getText(624));
    mnuCopyDiagrammToClipboard->setText(SLanguageManager::getText(945));
    // A view built in another language names its curves and columns again from the channel.
    if (m_channel && !m_namedIn.isEmpty() && m_namedIn != SLanguageManager::getLanguage()) {
        BuildView();
        UpdateView();
    }
    if (ZoomCopy)
        ZoomCopy->SetLanguageTexts();
}

void TViewChannel::SetTimeAxisLabelled(bool labelled)
{
    QFont font = m_timeAxis->labelsFont();
    font.setPointSize(labelled ? 8 : 1);
    m_timeAxis->setLabelsFont(font);
    m_timeAxis->setLabelsColor(Qt::black);
    m_timeAxis->setVisible(true);
    ApplyTimeTicks();
}

void TViewChannel::SetTimeAxisIncrement(double days)
{
    m_timeIncrement = days > 0 ? days : 0;
    ApplyTimeTicks();
}

void TViewChannel::ApplyTimeTicks()
{
    if (m_timeIncrement <= 0)
        return;
    const double span = platform::toDateTime(m_timeAxis->max()) - platform::toDateTime(m_timeAxis->min());
    const QFontMetrics metrics(m_timeAxis->labelsFont());
    const int label = metrics.horizontalAdvance(QStringLiteral("00:00:00")) + metrics.averageCharWidth() * 2;
    const int pixels = int(m_chart->plotArea().width());
    const int ticks = channelview::TimeTickCount(span, m_timeIncrement, pixels, label);
    if (ticks > 0 && ticks != m_timeAxis->tickCount())
        m_timeAxis->setTickCount(ticks);
}

void TViewChannel::ResetChart()
{
    for (QLineSeries *line : std::as_const(m_referenceLines))
        m_chart->removeSeries(line), delete line;
    m_referenceLines.clear();
    m_chart->removeAllSeries();
    m_series.clear();
    for (QValueAxis *axis : std::as_const(m_axes)) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    m_axes.clear();
    m_chart->legend()->hide();
    m_chart->setMargins(QMargins(5, 2, 5, 2));
    m_shownRows = 0;
    m_pointsKept = 0;
    m_firstX = m_lastX = 0;
    m_lastValues.clear();
    m_thinning.clear();
    m_axisSlots.clear();
    Ranges.clear();
    m_signalKeys.clear();
}

// The instrument values a view needs for its ranges and units: the voltage-input switch of an analog
// input (where the view follows it), the parameters that bound a signal's range and the parameter
// that holds its unit.
QList<int> TViewChannel::DeviceParameters() const
{
    QList<int> ids;
    for (int i = 0; m_channel && i < m_channel->GetSignalCount(); ++i) {
        const QString name = m_channel->GetSignal(i)->SignalName;
        const QList<int> needed = m_variant.analogInputSwitch && name == QLatin1String("AnalogInput")
                                      ? QList<int>{kVoltageInActive}
                                      : channelview::SignalDeviceParameters(name);
        for (int id : needed)
            if (!ids.contains(id))
                ids << id;
    }
    return ids;
}

std::optional<QString> TViewChannel::DeviceText(int parameterId) const
{
    const auto found = m_deviceTexts.constFind(parameterId);
    if (found == m_deviceTexts.cend())
        return std::nullopt;
    return *found;
}

void TViewChannel::AskDeviceTexts()
{
    // The instrument's values are read on the project's bus only: the device objects are the bus
    // thread's. Without a running bus (a channel taken out of its project, a view on its own, the
    // bus not started or already stopped) the texts stay unknown and are asked at the next build.
    IBus *comm = ChannelBus();
    if (!comm || !comm->busRuns())
        return;
    const QList<int> ids = DeviceParameters();
    if (ids.isEmpty())
        return;
    if (m_deviceTextsAsked)
        return;
    m_deviceTextsAsked = true;
    // The reads run as one job on the main window's bus; the view is built again with their answers
    // (the controller drops the answer of a view deleted meanwhile).
    const QString serial = m_channel->GetPropertyText(QStringLiteral("SerialNumber"));
    auto answers = std::make_shared<QHash<int, QString>>();
    comm->submit(
        [serial, ids, answers] {
            CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(serial);
            if (!device)
                throw CRefusal(serial); // not listed: nothing to read
            // a read that brings no value leaves its text out
            for (int id : ids)
                try {
                    answers->insert(id, device->getValueAsString(enumOrderID(id), kReport));
                } catch (const CReadFailed &) {
                }
        },
        this,
        [this, answers](const TBusOutcome &outcome) {
            // A lost port or an unlisted instrument leaves what the view shows.
            if (outcome.kind == TBusOutcome::Kind::Done) {
                m_deviceTexts = *answers;
                BuildView();
            }
            emit deviceTextsAnswered(int(outcome.kind));
        });
}

TMinMax TViewChannel::RangeOf(const TSignalSetup &signal) const
{
    // The analog input measures current (0 to 20 mA) while its voltage switch reads 0; while the
    // switch is not known, the catalogue's range stands.
    if (m_variant.analogInputSwitch && signal.SignalName == QLatin1String("AnalogInput"))
        if (const std::optional<QString> voltage = DeviceText(kVoltageInActive))
            return *voltage == QLatin1String("0") ? TMinMax(0, 0, 20) : TMinMax(0, 0, 10);
    return channelview::SignalRange(signal.SignalName, [this](int id) { return DeviceText(id); });
}

QString TViewChannel::UnitOf(const TSignalSetup &signal) const
{
    if (m_variant.analogInputSwitch && signal.SignalName == QLatin1String("AnalogInput")) {
        const std::optional<QString> voltage = DeviceText(kVoltageInActive);
        if (!voltage)
            return QString();
        return *voltage == QLatin1String("0") ? QStringLiteral("mA") : QStringLiteral("V");
    }
    return channelview::SignalUnit(signal.SignalName, [this](int id) { return DeviceText(id); });
}

void TViewChannel::BuildView()
{
    if (!m_channel)
        return;
    const int n = m_channel->GetPropertyByName(QStringLiteral("ChannelIndex")).toInt() + 1;
    Panel1->setText(QString::number(n));
    GroupBox2->setTitle(
        QStringLiteral("CH %1: %2").arg(n).arg(m_channel->GetPropertyText(QStringLiteral("SerialNumber"))));
    ChannelOnOff = m_channel->GetPropertyByName(QStringLiteral("ChannelOnOff")).toBool();
    m_namedIn = SLanguageManager::getLanguage();
    AskDeviceTexts();

    ResetChart();
    const int count = m_channel->GetSignalCount();
    QStringList units;
    QList<bool> visible;
    QStringList headings;
    for (int i = 0; i < count; ++i) {
        const TSignalSetup signal = *m_channel->GetSignal(i);
        m_signalKeys << signal.SignalName;
        Ranges << RangeOf(signal);
        visible << signal.Visible;
        units << (signal.Visible ? UnitOf(signal) : QString());
        headings << IDTransformer.GetDisplayName(signal.SignalName);
    }
    m_axisSlots = channelview::AssignAxes(units, visible);
    const int custom = channelview::CustomAxisCount(m_axisSlots);
    for (int a = 0; a < 2 + custom; ++a) {
        auto *axis = new TValueAxis(m_chart);
        // The chart gives its axes the room their labels need; a label cut to "…" tells nothing.
        axis->setTruncateLabels(false);
        axis->setVisible(false);
        m_chart->addAxis(axis, a == 0 ? Qt::AlignRight : Qt::AlignLeft);
        m_axes << axis;
    }
    m_chart->setMargins(QMargins(channelview::LeftMargin(custom), 2, 5, 2));
    const int lineWidth = chartlook::current().lineWidth;
    std::vector<bool> axisColoured(std::size_t(m_axes.size()), false);
    for (int i = 0; i < count; ++i) {
        const TSignalSetup signal = *m_channel->GetSignal(i);
        auto *line = new QLineSeries(m_chart);
        line->setName(headings.at(i));
        QPen pen(colourOf(signal.Colour));
        pen.setWidth(lineWidth);
        line->setPen(pen);
        m_chart->addSeries(line);
        line->attachAxis(m_timeAxis);
        const int slot = m_axisSlots[std::size_t(i)];
        QValueAxis *axis = m_axes.at(slot < 0 ? 0 : slot);
        line->attachAxis(axis);
        line->setVisible(slot >= 0 && !m_hiddenCurves.contains(signal.SignalName));
        connect(line, &QLineSeries::hovered, this, [this, line](const QPointF &point, bool inside) {
            if (!inside) {
                LabelShowSeriesData->clear();
                return;
            }
            // the curve's own value at the mouse (its point nearest in time), not the height of the
            // mouse, which lies up to a pen's width off the line
            const QList<QPointF> points = line->points();
            if (points.isEmpty())
                return;
            auto next = std::lower_bound(points.cbegin(), points.cend(), point.x(),
                                         [](const QPointF &p, double x) { return p.x() < x; });
            if (next == points.cend())
                --next;
            else if (next != points.cbegin() && point.x() - (next - 1)->x() < next->x() - point.x())
                --next;
            LabelShowSeriesData->setStyleSheet(QStringLiteral("color: %1").arg(line->color().name()));
            LabelShowSeriesData->setText(QStringLiteral("Y=") + channelview::ChartValueText(next->y()));
        });
        m_series << line;
        m_lastValues << 0.0;
        if (slot < 0)
            continue;
        axis->setVisible(true);
        axis->setTitleText(units.at(i));
        const TMinMax &range = Ranges.at(i);
        if (range.Mode != 2)
            axis->setRange(range.Min, range.Max * 1.1);
        else
            axis->setRange(range.Min, range.Min + 1);
        if (m_variant.scaleToSetup) {
            m_channel->GetSignal(i)->SetScaleYMin(range.Min);
            m_channel->GetSignal(i)->SetScaleYMax(range.Max * 1.1);
        }
        // a later curve sharing the axis leaves it the colour of the first
        if (m_variant.axisColours && !axisColoured[std::size_t(slot)]) {
            axisColoured[std::size_t(slot)] = true;
            axis->setLabelsColor(colourOf(signal.Colour));
            axis->setTitleBrush(colourOf(signal.Colour));
        }
    }
    // A click on a curve's legend entry hides the curve or shows it again.
    for (int i = 0; i < m_series.size(); ++i)
        for (QLegendMarker *marker : m_chart->legend()->markers(m_series.at(i)))
            connect(marker, &QLegendMarker::clicked, this, [this, i] { LegendMarkerClick(i); });
    SetLegendLook();

    QList<bool> actionsActive;
    if (m_variant.actions) {
        RemoveAllActionButtons();
        for (int m = 0; m < m_channel->GetSigActions().size(); ++m) {
            AddActionButton();
            actionsActive << m_channel->GetSigActions().at(m).IsActive();
        }
    }
    m_table->SetColumns(m_channel, SLanguageManager::getText(416), m_signalKeys, headings, actionsActive);
    FitTableColumns();

    const int mode = m_channel->GetPropertyByName(QStringLiteral("ViewMode")).toInt();
    SpeedDiagram->setChecked(mode == 0);
    SpeedListe->setChecked(mode == 1);
    if (mode == 1)
        SpeedListeClick();
    else
        ShowTable(false);
    Apply();
    if (!Document->GetViews().contains(this))
        Document->AddView(this);
    UpdateView();
}

void TViewChannel::Apply()
{
    if (!m_channel)
        return;
    for (int i = 0; i < m_series.size() && i < m_channel->GetSignalCount(); ++i) {
        const int slot = m_axisSlots[std::size_t(i)];
        QValueAxis *axis = m_axes.value(slot < 0 ? 0 : slot);
        if (!axis)
            continue;
        TSignalSetup *signal = m_channel->GetSignal(i);
        signal->SetScaleYMin(axis->min());
        signal->SetScaleYMax(axis->max());
        signal->SetScaleYUnit(axis->titleText());
    }
}

void TViewChannel::SetLegendLook()
{
    QLegend *legend = m_chart->legend();
    legend->setAlignment(Qt::AlignTop);
    legend->setVisible(LegendState != 0 || m_variant.legendAtBuild);
    for (QLegendMarker *marker : legend->markers()) {
        auto *line = qobject_cast<QLineSeries *>(marker->series());
        if (line && m_referenceLines.contains(line))
            marker->setVisible(false);
    }
    for (int i = 0; i < m_series.size(); ++i)
        MarkCurveInLegend(i);
    UpdateLegendNames();
    PlaceLegend();
}

double TViewChannel::LegendLeft(double chartWidth) const { return double(int(chartWidth) / 2); }

int TViewChannel::LegendFontSize() const { return chartlook::current().loggerLegendSize; }

void TViewChannel::PlaceLegend()
{
    QLegend *legend = m_chart->legend();
    QFont font = legend->font();
    if (const int size = LegendFontSize(); size > 0 && font.pointSize() != size) {
        font.setPointSize(size);
        legend->setFont(font);
    }
    // It stands over the plot at the chart's top, from its left edge to the plot's right. The axes'
    // labels and titles lie beside the plot: where its left edge would fall among them (axes of
    // several units on the left), it begins where the plot does, so that no text lies over another.
    const QRectF area = m_chart->geometry();
    const QRectF plot = m_chart->plotArea();
    const double right = plot.width() > 0 ? plot.right() : area.width();
    const double left = std::min(std::max(LegendLeft(area.width()), plot.width() > 0 ? plot.left() : 0.0),
                                 std::max(0.0, right - 1));
    if (legend->isAttachedToChart())
        legend->detachFromChart();
    legend->setBackgroundVisible(false);
    // A detached legend is laid out by itself only: entries shown or hidden, or renamed, since the
    // last time need its size measured and its entries placed again.
    QGraphicsLayout *entries = legend->layout();
    if (entries)
        entries->invalidate();
    const double width = std::max(1.0, right - left);
    const QSizeF wanted = legend->effectiveSizeHint(Qt::PreferredSize, QSizeF(width, -1));
    legend->setGeometry(QRectF(left, 0, width, wanted.height()));
    if (entries)
        entries->activate();
    legend->update();
    // Entries beyond the plot's right edge would be cut there: the chart asks for the width they need.
    if (m_variant.legendWhole && legend->isVisible() && plot.width() > 0) {
        double end = 0;
        for (const QGraphicsItem *item : m_chart->scene() ? m_chart->scene()->items() : QList<QGraphicsItem *>())
            if (item->isVisible() && legend->isAncestorOf(item) && dynamic_cast<const QGraphicsTextItem *>(item))
                end = std::max(end, legend->mapRectFromItem(item, item->boundingRect()).right());
        if (end > width + 0.5)
            Chart2->setMinimumWidth(Chart2->width() + int(std::ceil(end - width)));
    }
}

void TViewChannel::MarkCurveInLegend(int index)
{
    QLineSeries *line = m_series.value(index);
    if (!line)
        return;
    // A curve drawn has a box filled in its colour and its name in its colour; a hidden one keeps its
    // entry, so that it can be shown again, with an empty (white) box and its name in grey.
    const bool drawn = line->isVisible();
    const QColor colour = line->color();
    const QColor grey(Qt::gray);
    for (QLegendMarker *marker : m_chart->legend()->markers(line)) {
        // hiding a series hides its entry as well
        marker->setVisible(true);
        // (an empty brush would hand the box back to the series' colour)
        marker->setBrush(QBrush(drawn ? colour : QColor(Qt::white)));
        marker->setPen(QPen(drawn ? colour : grey));
        marker->setLabelBrush(drawn ? colour : grey);
    }
}

bool TViewChannel::curveHidden(int index) const { return m_hiddenCurves.contains(m_signalKeys.value(index)); }

void TViewChannel::LegendMarkerClick(int index)
{
    // A signal that its setup does not show has no axis to be drawn on.
    if (index < 0 || index >= m_series.size() || m_axisSlots[std::size_t(index)] < 0)
        return;
    const QString key = m_signalKeys.at(index);
    const bool shown = m_hiddenCurves.contains(key);
    // The view and its enlarged copy show the same curves.
    TViewChannel *original = isCopy && m_original ? m_original.data() : this;
    original->ShowCurve(key, shown);
    if (original->ZoomCopy)
        original->ZoomCopy->ShowCurve(key, shown);
    if (original != this)
        ShowCurve(key, shown);
}

void TViewChannel::ShowCurve(const QString &key, bool shown)
{
    if (shown)
        m_hiddenCurves.remove(key);
    else
        m_hiddenCurves.insert(key);
    for (int i = 0; i < m_series.size(); ++i) {
        if (m_signalKeys.value(i) != key)
            continue;
        m_series.at(i)->setVisible(shown && m_axisSlots[std::size_t(i)] >= 0);
        MarkCurveInLegend(i);
    }
    PlaceLegend();
    // a hidden curve is not thinned: shown again, it is drawn from the samples
    if (shown)
        RefreshChart();
}

void TViewChannel::UpdateLegendNames()
{
    for (int i = 0; i < m_series.size(); ++i) {
        QString name = IDTransformer.GetDisplayName(m_signalKeys.value(i));
        if (LegendState == 2)
            name += QStringLiteral(": ") + channelview::ChartValueText(m_lastValues.value(i));
        m_series.at(i)->setName(name);
    }
}

void TViewChannel::CycleLegend()
{
    LegendState = (LegendState + 1) % 3;
    static const char *const glyphs[] = {"Resources/Images/Legend1.bmp", "Resources/Images/Legend2.bmp",
                                         "Resources/Images/Legend3.bmp"};
    SpeedButtonShowLegend->setIcon(glyph(QLatin1String(glyphs[LegendState])));
    SpeedButtonShowLegend->setToolTip(LegendHint(LegendState));
    SetLegendLook();
}

QValueAxis *TViewChannel::FindAxisOfSignal(const QString &key) const
{
    if (key.isEmpty())
        return nullptr;
    const QString title = IDTransformer.GetDisplayName(key);
    for (int i = 0; i < m_series.size(); ++i)
        if (m_series.at(i)->name().section(QStringLiteral(": "), 0, 0) == title && m_axisSlots[std::size_t(i)] >= 0)
            return m_axes.value(m_axisSlots[std::size_t(i)]);
    return nullptr;
}

QColor TViewChannel::FindColourOfSignal(const QString &key) const
{
    if (key.isEmpty())
        return QColor();
    const QString title = IDTransformer.GetDisplayName(key);
    for (QLineSeries *line : m_series)
        if (line->name().section(QStringLiteral(": "), 0, 0) == title)
            return line->color();
    return QColor();
}

void TViewChannel::AddActionButton()
{
    const int j = int(ActionButtons.size());
    const TSigAction action = m_channel ? m_channel->GetSigActions().value(j) : TSigAction();
    auto *button = new TImageSwitch(Panel2);
    button->setFixedWidth(12);
    Panel2->layout()->addWidget(button);
    Panel2->setFixedWidth((j + 1) * 12);
    button->setFlat(!action.IsActive());
    button->setState(action.Reserved);
    button->setCaption(QString::number(j + 1));
    button->OnClick = [this](TImageSwitch *sender) { ButtonClick(sender); };
    ActionButtons << button;

    auto *line = new QLineSeries(m_chart);
    QPen pen(FindColourOfSignal(action.SignalName));
    pen.setStyle(Qt::DashDotLine);
    line->setPen(pen);
    m_chart->addSeries(line);
    line->attachAxis(m_timeAxis);
    m_referenceLines << line;
    PlaceReferenceLine(j);
    SetLegendLook();
}

void TViewChannel::PlaceReferenceLine(int index)
{
    QLineSeries *line = m_referenceLines.value(index);
    if (!line || !m_channel)
        return;
    const TSigAction action = m_channel->GetSigActions().value(index);
    for (QAbstractAxis *axis : line->attachedAxes())
        if (axis != m_timeAxis)
            line->detachAxis(axis);
    QValueAxis *axis = FindAxisOfSignal(action.SignalName);
    if (axis)
        line->attachAxis(axis);
    QPen pen = line->pen();
    pen.setColor(FindColourOfSignal(action.SignalName));
    line->setPen(pen);
    const double y = floatTextToDouble(action.GetReference());
    const double from = double(m_timeAxis->min().toMSecsSinceEpoch());
    const double to = double(m_timeAxis->max().toMSecsSinceEpoch());
    line->replace(QList<QPointF>{QPointF(from, y), QPointF(to, y)});
    line->setVisible(action.IsActive() && axis != nullptr);
}

void TViewChannel::RemoveLastActionButton()
{
    if (ActionButtons.isEmpty())
        return;
    delete ActionButtons.takeLast();
    if (!m_referenceLines.isEmpty()) {
        QLineSeries *line = m_referenceLines.takeLast();
        m_chart->removeSeries(line);
        delete line;
    }
    Panel2->setFixedWidth(int(ActionButtons.size()) * 12);
}

void TViewChannel::RemoveAllActionButtons()
{
    while (!ActionButtons.isEmpty())
        RemoveLastActionButton();
}

void TViewChannel::ButtonClick(TImageSwitch *button)
{
    if (!m_channel)
        return;
    const int number = button->getCaption().toInt();
    {
        TDlgBoolSigAction dialog(this);
        dialog.SetChannel(m_channel, number);
        dialog.FillControls();
        if (dialog.exec() == QDialog::Accepted) {
            dialog.StoreControls();
            if (TDocument *project = Project())
                project->SetModified(true);
        }
    }
    const TSigAction action = m_channel->GetSigActions().value(number - 1);
    if (ActionButtons.contains(button)) {
        button->setFlat(!action.IsActive());
        button->setState(action.Reserved);
        PlaceReferenceLine(int(ActionButtons.indexOf(button)));
    }
    if (TDocument *project = Project())
        project->UpdateAllViews(WM_DOC_REFRESH, true, nullptr);
}

void TViewChannel::UpdateView()
{
    if (!m_channel)
        return;
    if (TDocument *project = Project()) {
        const QVariant width = project->GetPropertyByName(QStringLiteral("MaxXAxis"));
        if (width.isValid() && width.toDouble() > 0)
            s_xWindowWidth = width.toDouble();
    }
    struct TShown {
        int count = 0;
        int kept = 0;
        platform::TDateTime first = 0, last = 0;
        QList<double> lastValues;
    };
    // one walk over the time stamps under the channel's lock; no sample is copied
    const TShown shown = m_channel->ReadSamples([this](const TSampleStore &store) {
        TShown s;
        s.count = store.Count();
        for (int r = 0; r < s.count; ++r) {
            const platform::TDateTime x = store.TimeAt(r);
            if (x == 0)
                continue;
            if (s.kept++ == 0)
                s.first = x;
            s.last = x;
        }
        for (const QString &key : std::as_const(m_signalKeys))
            s.lastValues << (s.count > 0 ? store.NumberAt(s.count - 1, store.KeyIndex(key)) : 0.0);
        return s;
    });
    const int count = shown.count;
    m_shownRows = count;
    m_pointsKept = shown.kept;
    m_firstX = shown.first;
    m_lastX = shown.last;
    if (count > 0)
        m_lastValues = shown.lastValues;
    for (int i = 0; i < m_series.size() && count > 0; ++i) {
        const int slot = m_axisSlots[std::size_t(i)];
        const TSignalSetup *signal = m_channel->GetSignal(i);
        if (slot >= 0 && signal) {
            m_axes.at(slot)->setRange(signal->GetScaleYMin(), signal->GetScaleYMax());
            m_axes.at(slot)->setTitleText(signal->GetScaleYUnit());
        }
    }
    m_table->Reload();
    m_timeRange = channelview::TTimeRange();
    if (m_pointsKept > 0) {
        m_timeRange.min = m_firstX;
        m_timeRange.max = m_lastX;
    }
    m_timeRangeDirty = true;
    RefreshChart();

    if (m_variant.actions) {
        auto *project = dynamic_cast<TDocDataLoggerProject *>(Project());
        if (project) {
            const int columns = project->GetSigActionColumn();
            if (columns < ActionButtons.size())
                RemoveLastActionButton();
            else if (columns > ActionButtons.size())
                AddActionButton();
            project->UpdateSigActionColumns();
        }
    }
}

void TViewChannel::ApplyTimeRange()
{
    m_settingRange = true;
    if (m_timeRange.automatic) {
        if (m_pointsKept > 0) {
            const double from = double(toMs(m_firstX));
            const double to = std::max(double(toMs(m_lastX)), from + 1000);
            m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(from)),
                                 QDateTime::fromMSecsSinceEpoch(qint64(to)));
        }
    } else
        m_timeAxis->setRange(platform::fromDateTime(m_timeRange.min), platform::fromDateTime(m_timeRange.max));
    m_settingRange = false;
}

void TViewChannel::AddNewSample()
{
    if (!m_channel)
        return;
    if (!isCopy && m_variant.restsWhilePaused) {
        const QVariant state = Project() ? Project()->GetPropertyByName(QStringLiteral("RunState")) : QVariant();
        if (state.toInt() == RUN_STATE_PAUSED)
            return;
    }
    struct TNewest {
        int n = 0;
        int kept = 0; // samples with a time stamp since the ones shown
        platform::TDateTime x = 0;
        std::vector<double> ys;
        QStringList actions; // the rule results; a null text where the sample has none
    };
    const TNewest s = m_channel->ReadSamples([this](const TSampleStore &store) {
        TNewest newest;
        newest.n = store.Count();
        if (newest.n == 0)
            return newest;
        for (int r = std::min(m_shownRows, newest.n); r < newest.n; ++r)
            newest.kept += store.TimeAt(r) != 0;
        const int row = newest.n - 1;
        newest.x = store.TimeAt(row);
        for (const QString &key : std::as_const(m_signalKeys))
            newest.ys.push_back(store.NumberAt(row, store.KeyIndex(key)));
        for (int i = 0; i < ActionButtons.size(); ++i) {
            QString text;
            store.FindText(row, store.KeyIndex(QStringLiteral("xActionNo") + QString::number(i + 1)), text);
            newest.actions << text;
        }
        return newest;
    });
    const int n = s.n;
    if (n == 0)
        return;
    m_shownRows = n;
    m_pointsKept += s.kept;
    const double x = s.x;
    if (x == 0)
        return;
    if (m_firstX == 0)
        m_firstX = x;
    m_lastX = x;
    for (int j = 0; j < int(s.ys.size()) && j < m_series.size(); ++j) {
        const double y = s.ys[std::size_t(j)];
        m_lastValues[j] = y;
        const int slot = m_axisSlots[std::size_t(j)];
        if (slot < 0)
            continue;
        const TMinMax &range = Ranges.at(j);
        QValueAxis *axis = m_axes.at(slot);
        const channelview::TValueRange grown = channelview::GrowValueRange({axis->min(), axis->max()}, y, range.Mode,
                                                                           range.Min, range.Max);
        if (grown.min != axis->min() || grown.max != axis->max())
            axis->setRange(grown.min, grown.max);
    }
    m_table->SampleAdded();
    const channelview::TTimeRange next = channelview::NextTimeRange(m_timeRange, x, n == 1, s_xWindowWidth,
                                                                    OldVisioMode);
    // the axis takes the new window at the next redraw: a range set per sample makes the chart lay
    // out every curve again for each sample
    m_timeRangeDirty = m_timeRangeDirty || next.automatic || !(next == m_timeRange);
    m_timeRange = next;
    for (int i = 0; i < ActionButtons.size() && i < s.actions.size(); ++i)
        if (!s.actions.at(i).isEmpty())
            ActionButtons.at(i)->setState(s.actions.at(i).toInt());
    if (LegendState == 2)
        UpdateLegendNames();
    if (m_stack->currentWidget() == StringGrid1)
        StringGrid1->scrollToBottom();
    ScheduleRefresh();
}

void TViewChannel::ScheduleRefresh() { TChartRefresh::instance().schedule(this); }

void TViewChannel::RefreshChart()
{
    TChartRefresh::instance().cancel(this);
    if (m_timeRangeDirty) {
        m_timeRangeDirty = false;
        ApplyTimeRange();
    }
    const platform::TDateTime from = platform::toDateTime(m_timeAxis->min());
    const platform::TDateTime to = platform::toDateTime(m_timeAxis->max());
    const int pixels = std::max(200, int(m_chart->plotArea().width()));
    // The points are thinned on the day scale's milliseconds under the channel's lock and handed to
    // the chart after it.
    const double fromMs = double(platform::millisecondsBetween(0.0, from));
    const double toMsScale = double(platform::millisecondsBetween(0.0, to));
    QList<QList<QPointF>> curves = m_channel ? m_channel->ReadSamples([&](const TSampleStore &store) {
        QList<QList<QPointF>> thinned;
        const int n = std::min(store.Count(), m_shownRows);
        std::size_t first = 0, last = 0;
        std::vector<int> rows; // the rows in the window where the time stamps are not in order
        const bool ascending = store.TimesAscending();
        if (ascending) {
            // one point either side, so that the curve runs to the window's edges
            first = std::size_t(std::min(n, store.LowerBoundTime(from)));
            last = std::size_t(std::min(n, store.LowerBoundTime(std::nextafter(to, HUGE_VAL))));
            if (first > 0)
                --first;
            if (last < std::size_t(n))
                ++last;
            while (first < last && store.TimeAt(int(first)) == 0)
                ++first;
        } else {
            for (int r = 0; r < n; ++r) {
                const platform::TDateTime x = store.TimeAt(r);
                if (x != 0 && x >= from && x <= to)
                    rows.push_back(r);
            }
        }
        // many rows in order: the rows of each pixel column are found once for all curves
        const auto ms = [&](std::size_t r) { return double(store.MsAt(int(r))); };
        // The whole run in view: the columns kept from the last redraw take the new samples only.
        const bool wholeRun = ascending && m_timeRange.automatic;
        const bool columns = !wholeRun && ascending && last - first > std::size_t(4 * pixels);
        const std::vector<std::size_t> bounds = columns ? channelview::ColumnRows(
                                                              first, last,
                                                              [&](double v) {
                                                                  return std::size_t(std::min(
                                                                      n, store.LowerBoundTime(platform::addMilliseconds(
                                                                             0.0, qint64(std::ceil(v))))));
                                                              },
                                                              fromMs, toMsScale, pixels)
                                                        : std::vector<std::size_t>();
        if (!wholeRun)
            m_thinning.clear();
        else if (m_thinning.size() != std::size_t(m_series.size()))
            m_thinning.assign(std::size_t(m_series.size()), channelview::TColumnThinning());
        for (int i = 0; i < m_series.size(); ++i) {
            if (m_axisSlots[std::size_t(i)] < 0 || m_hiddenCurves.contains(m_signalKeys.value(i))) {
                thinned << QList<QPointF>();
                continue;
            }
            const TSampleStore::TNumbers y = store.Numbers(store.KeyIndex(m_signalKeys.value(i)));
            if (wholeRun) {
                channelview::TColumnThinning &kept = m_thinning[std::size_t(i)];
                if (kept.Rows() > std::size_t(n) || !kept.Fit(fromMs, toMsScale, pixels)) {
                    kept.Reset();
                    kept.Fit(fromMs, toMsScale, pixels);
                }
                // rows without a time stamp lead the run, if any
                kept.SkipTo(first);
                kept.Extend(std::size_t(n), ms, [&](std::size_t r) { return y(int(r)); });
                thinned << kept.Points();
                continue;
            }
            const auto yAt = [&](std::size_t r) { return y(int(r)); };
            if (columns)
                thinned << channelview::ThinnedColumns(bounds, ms, yAt);
            else if (ascending)
                thinned << channelview::ThinnedRows(first, last, ms, yAt, fromMs, toMsScale, pixels);
            else
                thinned << channelview::ThinnedRows(
                    0, rows.size(), [&](std::size_t k) { return double(store.MsAt(rows[k])); },
                    [&](std::size_t k) { return y(rows[k]); }, fromMs, toMsScale, pixels);
        }
        return thinned;
    })
                                             : QList<QList<QPointF>>();
    // The day scale's milliseconds become the chart's; within one offset from UTC that is a shift, only
    // a window across a change of the clock converts point by point.
    const qint64 shiftFrom = toMs(from) - qint64(fromMs);
    const qint64 shiftTo = toMs(to) - qint64(toMsScale);
    for (QList<QPointF> &points : curves)
        for (QPointF &p : points)
            p.setX(shiftFrom == shiftTo ? p.x() + double(shiftFrom)
                                        : double(toMs(platform::addMilliseconds(0.0, qint64(p.x())))));
    for (int i = 0; i < m_series.size(); ++i) {
        const QList<QPointF> points = curves.value(i);
        m_series.at(i)->replace(points);
        // a totaliser's axis scales itself to what is shown
        if (Ranges.value(i).Mode == 2 && !points.isEmpty()) {
            double top = Ranges.at(i).Min + 1;
            for (const QPointF &p : points)
                top = std::max(top, p.y() * 1.1);
            m_axes.at(m_axisSlots[std::size_t(i)])->setRange(Ranges.at(i).Min, top);
        }
    }
    for (int k = 0; k < m_referenceLines.size(); ++k)
        PlaceReferenceLine(k);
}

int TViewChannel::pointsDrawn() const
{
    int count = 0;
    for (QLineSeries *line : m_series)
        count += line->count();
    return count;
}

bool TViewChannel::showsTable() const { return m_stack->currentWidget() == StringGrid1; }

void TViewChannel::FitTableColumns()
{
    if (StringGrid1->model() != m_table)
        return;
    // Each column as wide as its heading and, for the time, a whole date and time with milliseconds.
    const QHeaderView *header = StringGrid1->horizontalHeader();
    const int headerMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
    const int cellMargin = 2 * (StringGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, StringGrid1) +
                                1) +
                           2;
    const QString longestTime = channelview::TimeText(
        platform::encodeDateTime(QDate(2000, 12, 28), QTime(23, 58, 58, 888)));
    for (int c = 0; c < m_table->columnCount(); ++c) {
        int needed = std::max(
            header->defaultSectionSize(),
            header->fontMetrics().horizontalAdvance(m_table->headerData(c, Qt::Horizontal).toString()) + headerMargin);
        if (c == 0)
            needed = std::max(needed, StringGrid1->fontMetrics().horizontalAdvance(longestTime) + cellMargin);
        StringGrid1->setColumnWidth(c, needed);
    }
}

void TViewChannel::ShowView() { TView::ShowView(); }

void TViewChannel::ShowTable(bool shown)
{
    m_stack->setCurrentWidget(shown ? static_cast<QWidget *>(StringGrid1) : Chart2);
    // A table view keeps a record per row in its row header, hidden or not: a day's table costs some
    // megabytes, so only the table shown holds the model.
    QAbstractItemModel *model = shown ? m_table : nullptr;
    if (StringGrid1->model() != model && (shown || StringGrid1->model() == m_table)) {
        StringGrid1->setModel(model);
        if (shown) {
            FitTableColumns();
            StringGrid1->scrollToBottom();
        }
    }
}

void TViewChannel::SpeedDiagramClick()
{
    ShowTable(false);
    SpeedDiagram->setChecked(true);
    SpeedListe->setChecked(false);
    if (m_channel && m_channel->GetPropertyByName(QStringLiteral("ViewMode")).toInt() != 0) {
        m_channel->SetPropertyByName(QStringLiteral("ViewMode"), 0);
        if (TDocument *project = Project())
            project->SetModified(true);
    }
}

void TViewChannel::SpeedListeClick()
{
    ShowTable(true);
    SpeedDiagram->setChecked(false);
    SpeedListe->setChecked(true);
    if (m_channel && m_channel->GetPropertyByName(QStringLiteral("ViewMode")).toInt() != 1) {
        m_channel->SetPropertyByName(QStringLiteral("ViewMode"), 1);
        if (TDocument *project = Project())
            project->SetModified(true);
    }
}

void TViewChannel::SpeedButtonOldVisioModeClick()
{
    OldVisioMode = !OldVisioMode;
    SpeedButtonOldVisioMode->setIcon(glyph(OldVisioMode ? QStringLiteral("Resources/Images/diagrammModeToogle.bmp")
                                                        : QStringLiteral("Resources/Images/diagrammMode.bmp")));
    SpeedButtonOldVisioMode->setToolTip(
        (OldVisioMode ? SLanguageManager::getText(946) : SLanguageManager::getText(947)));
}

TViewChannel *TViewChannel::MakeCopy(QWidget *window) { return new TViewChannel(window, m_variant); }

IBus *TViewChannel::ChannelBus() const { return TDocDataLoggerProject::BusOf(m_channel); }

void TViewChannel::SpeedZoomClick()
{
    if (!ZoomWindow) {
        // a child window of this view: it and the copy in it never outlive the view
        ZoomWindow = new QWidget(this, Qt::Window);
        ZoomWindow->resize(800, 400);
        ZoomWindow->setWindowTitle(GroupBox2->title());
        auto *layout = new QVBoxLayout(ZoomWindow);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    if (!ZoomCopy && m_channel) {
        ZoomCopy = MakeCopy(ZoomWindow);
        ZoomCopy->isCopy = true;
        ZoomCopy->m_original = this;
        ZoomCopy->m_hiddenCurves = m_hiddenCurves;
        ZoomWindow->layout()->addWidget(ZoomCopy);
        ZoomCopy->SetDocument(m_channel);
        ZoomCopy->BuildView();
        ZoomCopy->SetZoomLayout(false);
        ZoomCopy->SetLanguageTexts();
        ZoomCopy->ShowView();
    }
    ZoomWindow->setVisible(!ZoomWindow->isVisible());
    ZoomShown = ZoomWindow->isVisible();
    SpeedZoom->setChecked(ZoomShown);
    SpeedZoom->setIcon(glyph(ZoomShown ? QStringLiteral("Resources/Images/buttonZoom_1103.bmp")
                                       : QStringLiteral("Resources/Images/buttonZoom_inactive.bmp")));
    SpeedZoom->setToolTip((ZoomShown ? SLanguageManager::getText(977) : SLanguageManager::getText(411)));
}

void TViewChannel::SetZoomLayout(bool normal)
{
    SpeedZoom->setVisible(normal);
    if (normal) {
        // The panel gives the time axis back to the view it styles as its lowest or an upper one.
        m_timeAxis->setVisible(false);
        return;
    }
    SetTimeAxisLabelled(true);
    UpdateView();
    Panel2->setVisible(false);
}

void TViewChannel::ShowError()
{
    platform::messageBox(parentWidget() ? parentWidget()->window() : this, SLanguageManager::getText(136),
                         SLanguageManager::getText(103), platform::MsgButtons::Ok);
}

void TViewChannel::MessdatenindieZwischenablagespeichern1Click()
{
    try {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(m_table->AsTsv());
    } catch (...) {
        ShowError();
    }
}

void TViewChannel::CopyChart()
{
    RefreshChart();
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setPixmap(Chart2->grab());
}

void TViewChannel::mnuCopyDiagrammToClipboardClick()
{
    try {
        CopyChart();
    } catch (...) {
        ShowError();
    }
}

void TViewChannel::DiagramminBildexportieren1Click()
{
    QString name = platform::saveFileName(this, SLanguageManager::getText(836), QString(), QStringLiteral("(*.bmp)"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".bmp");
    RefreshChart();
    if (!Chart2->grab().save(name, "BMP"))
        platform::messageBox(this, SLanguageManager::getText(136) + QLatin1Char(' ') + QDir::toNativeSeparators(name),
                             SLanguageManager::getText(103), platform::MsgButtons::Ok);
}

void TViewChannel::Dispatch(TMessage &message)
{
    switch (message.Msg) {
    case WM_DOC_CHANGED: UpdateView(); break;
    case WM_DOC_NEW_SAMPLE: AddNewSample(); break;
    case WM_DOC_PROGRESS:
        if (m_variant.legendButton)
            CycleLegend();
        break;
    case WM_DOC_APPLY: Apply(); break;
    case WM_DOC_ENGINE_TICK:
    case WM_DOC_REFRESH:
    case WM_DOC_NAME_CHANGED: break;
    default: TView::Dispatch(message);
    }
}
