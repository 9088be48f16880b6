/*
 * Starts one correction action on a document, follows it through a small set of states and plots
 * the table before and after it. Start hands the document a callback, enters Running and starts
 * the timer; the callback runs Ended, which stops the timer, settles the state, shows any
 * completion box and emits actionEnded. Drawing takes a separate path: a WM_DOC_CHANGED message
 * reaching event leads to UpdateCharts, which refills the series made in the constructor and then
 * refits axes and labels. The state also decides whether the window may close, start again or
 * clear its curves when shown.
 */
#include "TFormProcess.h"

#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "StoredNumber.h"
#include "TDocLookup.h"
#include "TDocMessages.h"
#include "UiService.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QProgressBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// A point of a curve; a missing index reads as 0.
double at(const StelleSet& curve, int i)
{
    const auto it = curve.find(i);
    return it == curve.end() ? 0.0 : it->second.value;
}

// The table's flow factor: a table read back from a file keeps it with the decimal mark it was
// stored with, '.' or ','; no number is 0 (nothing is drawn for it).
double factorOf(LUT& table)
{
    double factor = 0.0;
    // The 0 makes UpdateCharts keep the curves already on screen, because it clears and refills
    // them only when the factor of the table before is above 0.
    if (!storednumber::finite(table.getProperty(QStringLiteral("kn_sccm")), &factor))
        return 0.0;
    return factor;
}

// The chart owns the series. A series has to be added before attachAxes runs for its chart, since
// that function connects only the series present at that moment.
QLineSeries* addSeries(QChart* chart, const QString& name, const QColor& colour, int width = 1)
{
    auto* series = new QLineSeries(chart);
    series->setName(name);
    QPen pen(colour);
    pen.setWidth(width);
    series->setPen(pen);
    chart->addSeries(series);
    return series;
}

QChartView* makeChart(QWidget* parent, const QString& title)
{
    auto* chart = new QChart();
    chart->setTitle(title);
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing, false);
    return view;
}

// The x range of the points a chart's series hold, and its axes fitted to them.
void fitAxes(QChart* chart, QValueAxis* fixedY = nullptr)
{
    // The first point seeds all four bounds, so the 0 they start with does not count: points from
    // 5 to 9 give 5 to 9, not 0 to 9. With no points at all the range becomes 0 to 1, and a single
    // x of 3 gives 3 to 4, so the range is never empty.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    for (QAbstractSeries* s : chart->series()) {
        auto* line = qobject_cast<QLineSeries*>(s);
        if (!line || !line->isVisible())
            continue;
        for (const QPointF& p : line->points()) {
            if (!any) {
                minX = maxX = p.x();
                minY = maxY = p.y();
                any = true;
            }
            minX = qMin(minX, p.x());
            maxX = qMax(maxX, p.x());
            minY = qMin(minY, p.y());
            maxY = qMax(maxY, p.y());
        }
    }
    const QList<QAbstractAxis*> xs = chart->axes(Qt::Horizontal);
    const QList<QAbstractAxis*> ys = chart->axes(Qt::Vertical);
    if (auto* x = xs.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(xs.first()))
        x->setRange(minX, maxX > minX ? maxX : minX + 1);
    // fixedY serves only as a flag here: its range was set by the caller and must not be replaced
    // by the tight one found above.
    if (fixedY)
        return;
    if (auto* y = ys.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(ys.first()))
        y->setRange(minY, maxY > minY ? maxY : minY + 1);
}

// The locale the charts write their numbers in: the program's decimal mark, no thousands
// separator.
QLocale chartLocale()
{
    QLocale locale = platform::decimalSeparator() == QLatin1Char(',') ? QLocale(QLocale::German, QLocale::Germany)
                                                                      : QLocale::c();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// An axis's labels with as many decimals as the step between its ticks needs, never cut short: the
// chart gives them the room they take.
void shapeLabels(QValueAxis* axis)
{
    const double step = (axis->max() - axis->min()) / qMax(1, axis->tickCount() - 1);
    int decimals = 0;
    // A step of 0.25 has a logarithm of about -0.6, floored to -1, which gives 2 decimals; a step
    // of 25 would give 0 and is raised to 1. Steps of 100 or more get none, and a step of 0 skips
    // the logarithm, which has no finite value there.
    if (step > 0 && step < 100)
        decimals = qBound(1, int(-std::floor(std::log10(step))) + 1, 6);
    axis->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QLatin1Char('f'));
    axis->setTruncateLabels(false);
}

// Run this after the ranges are set: the number of decimals follows from the range each axis has
// at the time of the call.
void shapeLabels(QChart* chart)
{
    chart->setLocalizeNumbers(true);
    chart->setLocale(chartLocale());
    for (QAbstractAxis* a : chart->axes())
        if (auto* axis = qobject_cast<QValueAxis*>(a))
            shapeLabels(axis);
}

// Adds a new pair of axes on each call, so it is meant to run once per chart. The axes join the
// chart before the series are attached, because a series can only be attached to an axis its chart
// already holds.
void attachAxes(QChart* chart, QValueAxis* y = nullptr)
{
    auto* x = new QValueAxis(chart);
    chart->addAxis(x, Qt::AlignBottom);
    if (!y)
        y = new QValueAxis(chart);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
}

} // namespace

// Registers with the document as the last step, when the series and axes that UpdateCharts works
// on exist. The charts belong to their views and the remaining widgets to this window, so the
// destructor only has to end the registration.
TFormProcess::TFormProcess(TDocLookup* doc, IBus* theBus, QWidget* parent) : QDialog(parent), document(doc), bus(theBus)
{
    setWindowTitle(QStringLiteral("Prozessvisualisierung"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(552, 322);
    setStyleSheet(QStringLiteral("TFormProcess { background: #FFFBF0; }"));

    Panel1 = new QSplitter(Qt::Horizontal, this);
    Chart1 = makeChart(Panel1, QStringLiteral("Übertragungsfunktion"));
    Chart2 = makeChart(Panel1, QStringLiteral("Abweichung Vorher - Nachher in [%]"));
    Panel1->addWidget(Chart1);
    Panel1->addWidget(Chart2);
    // The two charts share the window's width equally (from the first show on, see showEvent), also
    // when it is resized: a chart squeezed to a strip would lay its axis labels over each other.
    Panel1->setStretchFactor(0, 1);
    Panel1->setStretchFactor(1, 1);

    QChart* c1 = Chart1->chart();
    Series1 = addSeries(c1, QStringLiteral("Nachher"), Qt::red);
    Series2 = addSeries(c1, QStringLiteral("Vorher"), QColor(187, 255, 187), 4);
    OstraBefore = addSeries(c1, QStringLiteral("Vorher3"), Qt::green);
    OstraAfter = addSeries(c1, QStringLiteral("Nachher3"), Qt::red);
    OstraBefore->setVisible(false);
    OstraAfter->setVisible(false);
    attachAxes(c1);
    // The Ostra curves are drawn without a legend entry.
    for (QLineSeries* s : {OstraBefore, OstraAfter})
        for (QLegendMarker* m : c1->legend()->markers(s))
            m->setVisible(false);

    QChart* c2 = Chart2->chart();
    c2->legend()->hide();
    FastLineSeries1 = addSeries(c2, QString(), Qt::red);
    DeviationAxis = new QValueAxis(c2);
    DeviationAxis->setRange(0, 0);
    attachAxes(c2, DeviationAxis);

    PgBLoad = new QProgressBar(this);
    PgBLoad->setFixedHeight(18);
    PgBLoad->setRange(0, 100);
    PgBLoad->setValue(0);
    PgBLoad->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1, 1);
    layout->addWidget(PgBLoad);

    // Each tick moves the bar by one, so a sweep from 0 to 100 takes about 20 seconds. The timer
    // stays idle until Start has got its job accepted.
    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, [this] { OnTimer(); });

    if (document)
        document->AddView(this);
}

// The document would otherwise keep a view that no longer exists. Since the pointer is not reset
// anywhere in this class, the document has to outlive the window.
TFormProcess::~TFormProcess()
{
    if (document)
        document->RemoveView(this);
}

bool TFormProcess::StartAdjust() { return Start(TLookupAction::Adjust); }
bool TFormProcess::StartUndo() { return Start(TLookupAction::Undo); }
bool TFormProcess::StartPreview() { return Start(TLookupAction::Preview); }
bool TFormProcess::StartReturnToBackup() { return Start(TLookupAction::ReturnToBackup); }

// There are two kinds of false. While an action runs, or without a document, the call is refused
// and neither state nor outcome changes; when the launch itself fails, the state becomes Failed
// and actionEnded is emitted, so a listener hears of it as of an action that ran.
bool TFormProcess::Start(TLookupAction action)
{
    if (state == State::Running || !document)
        return false;
    requested = action;
    outcome = TLookupOutcome();
    outcome.action = action;
    bool started = false;
    try {
        started = document->StartOperation(action, bus, this, [this](const TLookupOutcome& r) { Ended(r); });
    } catch (...) {
        // A step that fails before the job is handed to the bus (the list cannot be saved) is
        // reported; the window does not wait for a job that never runs.
        outcome.failedStep = TLookupOutcome::Step::NotRun;
        outcome.failureText = thrownText();
        platform::messageBox(this, t(1220).arg(outcome.failureText), t(103), platform::MsgButtons::Ok,
                             platform::MsgIcon::Error);
    }
    if (!started) {
        state = State::Failed;
        emit actionEnded(outcome);
        return false;
    }
    // Running is entered only after StartOperation has returned, which relies on the report
    // reaching Ended later than that.
    state = State::Running;
    Timer1->start();
    return true;
}

// The timer and the state are settled before a box opens, because events are still processed while
// the box waits for its answer: a tick would pull the bar away from 100, and the state would still
// read as Running.
void TFormProcess::Ended(const TLookupOutcome& result)
{
    outcome = result;
    Timer1->stop();
    PgBLoad->setValue(100);
    state = result.ok() ? State::Done : State::Failed;
    if (result.ok()) {
        switch (result.action) {
        case TLookupAction::Adjust:
            platform::messageBox(this, t(131), t(5), platform::MsgButtons::Ok, platform::MsgIcon::Information);
            break;
        case TLookupAction::Undo:
            platform::messageBox(this, t(132), t(5), platform::MsgButtons::Ok, platform::MsgIcon::Information);
            break;
        case TLookupAction::ReturnToBackup:
            platform::messageBox(this, t(132), t(133), platform::MsgButtons::Ok, platform::MsgIcon::Information);
            break;
        case TLookupAction::Preview:
        case TLookupAction::MakeBackup: break;
        }
    }
    // Listeners are told while the window is still open. The accept that follows also applies to a
    // failed action.
    emit actionEnded(outcome);
    if (result.action != TLookupAction::Preview)
        accept();
}

// The direction turns only at the ends and is kept in between: 99, 100, 99. It starts as 0 and
// becomes 1 on the first tick, as the position is 0 then. Ended fills the bar without touching
// position, so another run goes on from the old position.
void TFormProcess::OnTimer()
{
    if (position >= 100)
        direction = -1;
    else if (position <= 0)
        direction = 1;
    position += direction;
    PgBLoad->setValue(position);
}

void TFormProcess::SetLanguageTexts()
{
    Chart1->chart()->setTitle(t(307));
    Chart2->chart()->setTitle(t(308));
    Series1->setName(t(310));
    Series2->setName(t(311));
}

void TFormProcess::showEvent(QShowEvent* e)
{
    if (!shownOnce) {
        shownOnce = true;
        // The splitter shares its width in proportion to these numbers, so equal values mean equal
        // halves. Doing it on the first show only keeps a division the user has dragged since.
        Panel1->setSizes({1, 1});
    }
    SetLanguageTexts();
    // After an action has ended, showing the window again keeps its curves; in the other states
    // the show begins with these two empty.
    if (state != State::Done && state != State::Failed) {
        Series1->clear();
        Series2->clear();
    }
    QDialog::showEvent(e);
}

void TFormProcess::closeEvent(QCloseEvent* e)
{
    // The step on the instrument cannot be stopped half way: the window stays until it has ended.
    if (state == State::Running) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// The Escape key comes here without a close event, so the guard in closeEvent alone would let it
// close the window during a running step.
void TFormProcess::reject()
{
    if (state == State::Running)
        return;
    QDialog::reject();
}

bool TFormProcess::event(QEvent* e)
{
    // The type test has to come first, as it is what makes the cast valid. Messages of this type
    // end here even when they are not WM_DOC_CHANGED.
    if (e->type() == TMessage::eventType()) {
        if (static_cast<TMessage*>(e)->Msg == WM_DOC_CHANGED)
            UpdateCharts();
        return true;
    }
    return QDialog::event(e);
}

void TFormProcess::UpdateCharts()
{
    if (!document)
        return;
    // Copies: reading a property adds it, and the document's tables stay as they are.
    LUT before = document->GetDeviceLUT();
    LUT after = document->GetAdjustedLUT();
    const enumDeviceType type = before.getDeviceType();
    const bool ostra = type == enumDeviceType::Ostra2;
    if (!ostra && !isVireoDevice(type))
        return;
    const double kB = factorOf(before);
    const double kA = factorOf(after);
    if (kB > 0) {
        for (QLineSeries* s : {Series1, Series2, OstraBefore, OstraAfter, FastLineSeries1})
            s->clear();
        double top = 0, bottom = 0;
        // Keeps a tenth of headroom around the deviations, with 0 always inside the range.
        // Deviations of 2, -0.5 and 3 move top to 2.2, bottom to -0.55 and top to 3.3.
        auto widen = [&](double d) {
            if (d > top)
                top = 1.1 * d;
            else if (d < bottom)
                bottom = 1.1 * d;
        };
        const StelleSet ticks = before.getLookupTicks();
        QList<QPointF> b, a, dev;
        if (!ostra) {
            const StelleSet cB = before.getFlowTicksC000();
            const StelleSet cA = after.getFlowTicksC000();
            Series1->setVisible(true);
            Series2->setVisible(true);
            OstraBefore->setVisible(false);
            OstraAfter->setVisible(false);
            for (int i = 0; i < int(ticks.size()); ++i) {
                const double x = at(ticks, i);
                const double vb = at(cB, i) * kB;
                const double va = at(cA, i) * kA;
                if (x < 0 || vb < 0)
                    continue;
                // The last point carries the end mark of the table, not a flow.
                if (i == 255)
                    break;
                // A flow of 50 before and 51 after gives 2 percent; a flow of 0 before counts as
                // no deviation, which avoids the division. The deviation is plotted over the flow
                // before, not over the tick x.
                const double d = vb > 0 ? 100.0 * va / vb - 100.0 : 0.0;
                b << QPointF(x, vb);
                a << QPointF(x, va);
                dev << QPointF(vb, d);
                widen(d);
            }
            Series2->replace(b);
            Series1->replace(a);
        } else {
            // The curves drawn come from 231, while the deviation, its x values and the test for
            // skipping a point come from 235.
            const StelleSet b4 = before.getCurve(231), bC = before.getCurve(235);
            const StelleSet a4 = after.getCurve(231), aC = after.getCurve(235);
            OstraBefore->setVisible(true);
            OstraAfter->setVisible(true);
            for (int i = 0; i < int(ticks.size()); ++i) {
                const double x = at(ticks, i);
                const double vb4 = at(b4, i) * kB, vbC = at(bC, i) * kB;
                const double va4 = at(a4, i) * kB, vaC = at(aC, i) * kB;
                if (x < 0 || vbC < 0)
                    continue;
                const double d = vbC > 0 && vaC > 0 ? vaC / vbC * 100.0 - 100.0 : 0.0;
                b << QPointF(x, vb4);
                a << QPointF(x, va4);
                // A zero point of a curve is a fault of the table the user should notice.
                if (va4 == 0.0)
                    platform::beep();
                if (vb4 == 0.0)
                    platform::beep();
                dev << QPointF(vbC, d);
                widen(d);
            }
            OstraBefore->replace(b);
            OstraAfter->replace(a);
            // Making a series visible brings its legend entry back, so the entries the constructor
            // hid are hidden again.
            for (QLineSeries* s : {OstraBefore, OstraAfter})
                for (QLegendMarker* m : Chart1->chart()->legend()->markers(s))
                    m->setVisible(false);
        }
        FastLineSeries1->replace(dev);
        // The order matters: the deviation axis gets its range first, fitAxes then leaves that
        // axis alone, and shapeLabels comes last because it reads the finished ranges.
        DeviationAxis->setRange(bottom, top);
        fitAxes(Chart1->chart());
        fitAxes(Chart2->chart(), DeviationAxis);
        shapeLabels(Chart1->chart());
        shapeLabels(Chart2->chart());
    }
    repaint();
}
