/*
 * Shows and changes the filter parameters 119 to 124 and draws two live graphs, one of the
 * unfiltered flow and one of the filtered. ReadFromDevice fills sliders and fields, records the
 * texts in m_lastWritten and starts the timer that feeds the graphs. There is no Apply step: a
 * released slider or a confirmed field goes straight to WriteFields, which sends only valid texts
 * that differ from the last ones known to be in the instrument. m_valuesRead gates both writing
 * and live reading, so neither happens before a successful read. Instruments with the controller
 * function also get two setpoints to step between.
 */
#include "TParamFilter.h"

#include "CException.h"
#include "GlobalFunctions.h"
#include "TParamAdjustRange.h"
#include "TParamPageJobs.h"
#include "UiService.h"
#include "deviceNew.h"
#include "enumDeviceType.h"
#include "enumOrderID.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <memory>

using namespace paramio;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// Field i belongs to parameter kFirstField + i. The limits, object names, captions, Fields and
// m_lastWritten all share this index, so their order must stay the same.
constexpr int kFirstField = OID_TickFilter; // 119 to 124 in the order of the fields
constexpr int kGraphWidth = 100;            // points a graph keeps
constexpr int kFunctionController = 2;

// Both limits are inclusive. The integer flag decides how the text is parsed and also in which
// form WriteFields sends it.
struct TLimits {
    double min, max;
    bool integer;
};
constexpr TLimits kLimits[TParamFilter::kFields] = {{1, 2400, false}, {1, 2400, true}, {1, 100, true},
                                                    {0, 100, false},  {1, 100, true},  {1, 100, true}};
// A row is a position of the display filter slider, its columns are the values for fields 1 to 5.
// The first column must be unique, since PresetPosition finds the row by it. Each value has to lie
// within kLimits, or WriteFields would leave it out.
constexpr int kPresets[6][5] = {{1, 10, 100, 1, 1}, {10, 10, 10, 1, 1},  {32, 5, 5, 2, 3},
                                {64, 10, 5, 1, 60}, {128, 10, 5, 1, 10}, {2048, 10, 5, 1, 100}};

// The running means of the two graphs, kept between showings of the page.
double g_meanUnfiltered = 0;
double g_meanFiltered = 0;

QLabel* label(QWidget* parent, const QString& text) { return new QLabel(text, parent); }

// Builds an empty chart and hands its series back through the pointer. The chart owns series and
// axes, and the view takes over the chart, so the caller deletes nothing.
QChartView* graph(QWidget* parent, const char* name, QLineSeries** series)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    *series = new QLineSeries(chart);
    (*series)->setColor(QColor(0xff, 0xff, 0x00)); // the colour 65535 of the points
    chart->addSeries(*series);
    auto* x = new QValueAxis(chart);
    auto* y = new QValueAxis(chart);
    x->setRange(0, kGraphWidth);
    x->setVisible(false);
    y->setVisible(false);
    // Series and axes must both be in the chart before attachAxis can link them. AddPoint later
    // finds the axes through this link.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    (*series)->attachAxis(x);
    (*series)->attachAxis(y);
    chart->setBackgroundBrush(QColor(0x61, 0xa1, 0xd2)); // 13803873, whose bytes run blue, green, red
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QLatin1String(name));
    view->setMinimumSize(120, 80);
    return view;
}

} // namespace

// The reverse of the shift in OnChangeMesswertFilter: 8 gives position 3. A value that is not 1,
// 2, 4, 8 or 16 gives position 0, while its field still shows the number read.
int TParamFilter::TickPosition(int tickFilter)
{
    for (int p = 0; p < 5; ++p)
        if (tickFilter == (1 << p))
            return p;
    return 0;
}

// Looks up the row by its first column: 64 gives position 3. A value in no row, such as 50, or a
// text that was no number falls to the last position, 5.
int TParamFilter::PresetPosition(int measureFilter)
{
    for (int p = 0; p < 6; ++p)
        if (kPresets[p][0] == measureFilter)
            return p;
    return 5;
}

// A position outside 0 to 5 gives five zeros; the slider's range keeps it from asking for one.
std::array<int, 5> TParamFilter::Preset(int position)
{
    std::array<int, 5> values{};
    if (position < 0 || position > 5)
        return values;
    for (int i = 0; i < 5; ++i)
        values[size_t(i)] = kPresets[position][i];
    return values;
}

// The index is checked first because it selects the entry in kLimits. In an integer field "2.5"
// fails in toInt, and "0" fails the minimum of 1; field 3 accepts both.
bool TParamFilter::IsValidField(int index, const QString& text)
{
    if (index < 0 || index >= kFields || text.trimmed().isEmpty())
        return false;
    const TLimits& l = kLimits[index];
    bool ok = false;
    double v = 0;
    if (l.integer)
        v = text.trimmed().toInt(&ok);
    else {
        ok = isFloat(text);
        v = floatTextToDouble(text);
    }
    return ok && v >= l.min && v <= l.max;
}

// Turns a flow into the height of a graph point, scaled by the size of the running mean. With a
// mean of 10 and a flow of 8 the mean becomes 9, d is 0 + 5 = 5, and the point is 100000 * 0.5 *
// (9 - 8) = 50000. A flow above the mean gives a negative result, which AddPoint does not draw.
int TParamFilter::GraphPoint(double& mean, double x, int* digits)
{
    if (x < 0.0009)
        x = 0;
    mean = (mean + x) * 0.5;
    // The floor keeps the logarithm below finite when the flow stays at zero.
    if (mean < 0.0001)
        mean = 0.0001;
    // Smaller means get more digits: a mean of 11 gives 4, 9 gives 5 and 0.05 gives 6, with 7 as
    // the upper limit. The caller uses the same number for the decimals of the displayed flow.
    int d = int(-std::log10(mean)) + 5;
    if (d > 7)
        d = 7;
    if (digits)
        *digits = d;
    return int(std::pow(10.0, d) * 0.5 * (mean - x));
}

TParamFilter::TParamFilter(QWidget* owner, const TParamPageHost& host) : TParamBaseOption(owner, host)
{
    setObjectName(QStringLiteral("TParamFilter"));
    LabelHeaderLine->setText(t(342));
    LabelDescription->setText(t(343));
    auto* outer = new QVBoxLayout(PageArea);
    // Holds all controls of the page, so that a single show or hide swaps them for the notice
    // below.
    Content = new QWidget(PageArea);
    PanelFilterNotSupportedByVireo3 = new QLabel(QStringLiteral("Filters are not supported by VIREO3 instruments"),
                                                 PageArea);
    PanelFilterNotSupportedByVireo3->setObjectName(QStringLiteral("PanelFilterNotSupportedByVireo3"));
    PanelFilterNotSupportedByVireo3->hide();
    outer->addWidget(Content);
    outer->addWidget(PanelFilterNotSupportedByVireo3);
    auto* grid = new QGridLayout(Content);

    Label4 = label(Content, QString());
    Label7 = label(Content, QString());
    TrackMesswertFilter = new QSlider(Qt::Vertical, Content);
    TrackMesswertFilter->setObjectName(QStringLiteral("TrackMesswertFilter"));
    TrackMesswertFilter->setRange(0, 4);
    TrackMesswertFilter->setPageStep(1);
    TrackMesswertFilter->setValue(1);
    TrackAnzeigefilter = new QSlider(Qt::Vertical, Content);
    TrackAnzeigefilter->setObjectName(QStringLiteral("TrackAnzeigefilter"));
    TrackAnzeigefilter->setRange(0, 5);
    TrackAnzeigefilter->setPageStep(1);
    auto* measureLabels = new QVBoxLayout;
    for (int p = 4; p >= 0; --p)
        MeasureLabels.prepend(label(Content, QString()));
    // Added from the highest position down, because a vertical slider has its maximum at the top.
    // Index p of the list thus stands beside slider position p.
    for (int p = 4; p >= 0; --p)
        measureLabels->addWidget(MeasureLabels[p]);
    auto* displayLabels = new QVBoxLayout;
    for (int p = 5; p >= 0; --p)
        DisplayLabels.prepend(label(Content, QString()));
    for (int p = 5; p >= 0; --p)
        displayLabels->addWidget(DisplayLabels[p]);
    grid->addWidget(Label4, 0, 0, 1, 2);
    grid->addWidget(TrackMesswertFilter, 1, 0);
    grid->addLayout(measureLabels, 1, 1);
    grid->addWidget(Label7, 0, 2, 1, 2);
    grid->addWidget(TrackAnzeigefilter, 1, 2);
    grid->addLayout(displayLabels, 1, 3);

    PerformanceGraph1 = graph(Content, "PerformanceGraph1", &m_series1);
    PerformanceGraph2 = graph(Content, "PerformanceGraph2", &m_series2);
    EditSimulation = new QLineEdit(Content);
    EditSimulation->setObjectName(QStringLiteral("EditSimulation"));
    EditSimulation->setReadOnly(true);
    EditFilter2 = new QLineEdit(Content);
    EditFilter2->setObjectName(QStringLiteral("EditFilter2"));
    EditFilter2->setReadOnly(true);
    grid->addWidget(PerformanceGraph1, 0, 4, 2, 1);
    grid->addWidget(PerformanceGraph2, 0, 5, 2, 1);
    grid->addWidget(EditSimulation, 2, 4);
    grid->addWidget(EditFilter2, 2, 5);

    const char* names[kFields] = {"EditMesswertfilter1", "EditFilterFaktor", "EditFilterSamples",
                                  "EditFilterRange",     "EditSamplesDelta", "EditFaktorDelta"};
    const char* captions[kFields] = {"TickFilter", "Faktor", "Samples", "Range", "SamplesDelta", "FaktorDelta"};
    auto* fields = new QGridLayout;
    for (int i = 0; i < kFields; ++i) {
        Fields[size_t(i)] = new QLineEdit(Content);
        Fields[size_t(i)]->setObjectName(QLatin1String(names[i]));
        FieldLabels[size_t(i)] = label(Content, QLatin1String(captions[i]));
        fields->addWidget(FieldLabels[size_t(i)], i, 0);
        fields->addWidget(Fields[size_t(i)], i, 1);
        // editingFinished comes on Return and again when the field loses the focus. The second one
        // sends nothing, since WriteFields skips a text it has already written.
        connect(Fields[size_t(i)], &QLineEdit::editingFinished, this, [this, i] { FieldConfirmed(i); });
    }
    grid->addLayout(fields, 3, 0, 1, 4);

    auto* group = new QGroupBox(QStringLiteral("Flowcontrol for MFC"), Content);
    group->setObjectName(QStringLiteral("GroupMessung"));
    GroupMessung = group;
    // Stays hidden until a read finds the controller function in the instrument.
    GroupMessung->hide();
    auto* steps = new QGridLayout(group);
    Label1 = label(group, QString());
    // The hint is a sentence: it wraps within the group instead of being cut.
    Label1->setWordWrap(true);
    Label1->setMinimumHeight(2 * Label1->fontMetrics().lineSpacing());
    RadioLevel1 = new QRadioButton(QStringLiteral("Sollwert 1"), group);
    RadioLevel2 = new QRadioButton(QStringLiteral("Sollwert 2"), group);
    RadioLevel2->setChecked(true);
    EditLevel1 = new QLineEdit(QStringLiteral("10"), group);
    EditLevel2 = new QLineEdit(QStringLiteral("0"), group);
    for (QLineEdit* e : {EditLevel1, EditLevel2}) {
        // Three digits without sign or point still allow 999; StepSetpoint refuses what is above
        // 100.
        e->setMaxLength(3);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    }
    steps->addWidget(Label1, 0, 0, 1, 3);
    steps->addWidget(RadioLevel1, 1, 0);
    steps->addWidget(EditLevel1, 1, 1);
    steps->addWidget(label(group, QStringLiteral("%")), 1, 2);
    steps->addWidget(RadioLevel2, 2, 0);
    steps->addWidget(EditLevel2, 2, 1);
    steps->addWidget(label(group, QStringLiteral("%")), 2, 2);
    grid->addWidget(group, 3, 4, 1, 2);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, [this] { OnTimer(); });
    // a slider writes when the user lets go of it (or steps it with keys), not while it is dragged
    connect(TrackMesswertFilter, &QSlider::valueChanged, this, [this] {
        if (!m_filling && !TrackMesswertFilter->isSliderDown())
            OnChangeMesswertFilter();
    });
    // While the slider is dragged valueChanged is ignored, so the release has to start the write.
    connect(TrackMesswertFilter, &QSlider::sliderReleased, this, [this] { OnChangeMesswertFilter(); });
    connect(TrackAnzeigefilter, &QSlider::valueChanged, this, [this] {
        if (!m_filling && !TrackAnzeigefilter->isSliderDown())
            OnChangeAnzeigeFilter();
    });
    connect(TrackAnzeigefilter, &QSlider::sliderReleased, this, [this] { OnChangeAnzeigeFilter(); });
    connect(RadioLevel1, &QRadioButton::clicked, this, [this] { RadioLevel1Click(); });
    connect(RadioLevel2, &QRadioButton::clicked, this, [this] { RadioLevel2Click(); });
    connect(CheckExpert, &QCheckBox::clicked, this, [this] { CheckExpertClick(); });
    // Called once by hand to bring the fields in line with the box before the page is first shown.
    CheckExpertClick();
}

void TParamFilter::ReadFromDevice()
{
    BindActiveDevice();
    m_wanted = true;
    CheckExpert->show();
    // Blocks WriteFields and OnTimer until the new values are in. After a failed read it stays
    // false, so texts of an earlier read cannot be written.
    m_valuesRead = false;
    struct TReading {
        int type = 0;
        std::array<QString, kFields> texts;
        double range = 0;
        bool controller = false;
    };
    auto r = std::make_shared<TReading>();
    const bool running = RunPageRead(
        [r](CDeviceNew* d) {
            r->type = int(d->getDeviceType());
            // Type 3 has no filter parameters to ask for, so the job ends here and the page shows
            // only the notice. m_valuesRead then stays false, and a timer still running reads
            // nothing.
            if (r->type == 3)
                return;
            for (int i = 0; i < kFields; ++i)
                r->texts[size_t(i)] = readText(d, kFirstField + i);
            r->range = readFloat(d, OID_FlowRange);
            r->controller = parampage::functionSelected(d, kFunctionController);
        },
        [this, r](const TBusOutcome& outcome) {
            BtnApply->hide();
            BtnUndo->hide();
            // m_wanted is taken as it stands when the outcome arrives; HidePage may have cleared
            // it while the read was under way.
            if (!readShown(this, m_wanted, outcome))
                return;
            NoteReadShown();
            if (r->type == 3) {
                Content->hide();
                PanelFilterNotSupportedByVireo3->show();
                ShowPage();
                return;
            }
            Content->show();
            PanelFilterNotSupportedByVireo3->hide();
            // setValue emits valueChanged at once. The flag keeps the handlers from taking this
            // for a move by the user and replacing the field texts with the slider's values.
            m_filling = true;
            TrackMesswertFilter->setValue(TickPosition(r->texts[0].trimmed().toInt()));
            TrackAnzeigefilter->setValue(PresetPosition(r->texts[1].trimmed().toInt()));
            m_filling = false;
            for (int i = 0; i < kFields; ++i) {
                Fields[size_t(i)]->setText(r->texts[size_t(i)]);
                // what the instrument holds needs no write
                m_lastWritten[size_t(i)] = r->texts[size_t(i)];
            }
            m_range = r->range;
            GroupMessung->setVisible(r->controller);
            // Set only after m_lastWritten and m_range hold this instrument's values, because from
            // here on writes compare with the one and setpoints are computed from the other.
            m_valuesRead = true;
            Timer1->start();
            CheckExpertClick();
            ShowPage();
        });
    // If the read was not started, the page still appears, but without values and with writing
    // blocked.
    if (!running)
        ShowPage();
}

// The counters start again together with the series, because AddPoint derives the visible window
// from them. The running means are left as they are.
void TParamFilter::ClearReading()
{
    TParamBaseOption::ClearReading();
    m_series1->clear();
    m_series2->clear();
    m_x1 = 0;
    m_x2 = 0;
}

// Stops the live reads of a page nobody sees. A read already under way still ends in its callback,
// which clears m_liveInFlight.
void TParamFilter::HidePage()
{
    m_wanted = false;
    Timer1->stop();
    if (!isHidden())
        HideView();
}

// Position p stands for the value 1 << p, so the five positions give 1, 2, 4, 8 and 16.
void TParamFilter::OnChangeMesswertFilter()
{
    Fields[0]->setText(QString::number(1 << TrackMesswertFilter->value()));
    WriteFields({0});
}

// One move sets five fields: position 3 enters 64, 10, 5, 1 and 60 into fields 1 to 5. setText
// does not emit editingFinished, so they go out together in one job and not field by field.
void TParamFilter::OnChangeAnzeigeFilter()
{
    const std::array<int, 5> values = Preset(TrackAnzeigefilter->value());
    for (int i = 0; i < 5; ++i)
        Fields[size_t(i + 1)]->setText(QString::number(values[size_t(i)]));
    WriteFields({1, 2, 3, 4, 5});
}

void TParamFilter::FieldConfirmed(int index) { WriteFields({index}); }

// The texts are copied on the page before the job starts, so the job needs no widget. An invalid
// text is skipped without a message and stays in its field.
void TParamFilter::WriteFields(const QList<int>& indexes)
{
    if (!m_valuesRead)
        return; // nothing read, nothing to compare with: a failed read is never written back
    struct TWrite {
        int index;
        QString text;
    };
    auto writes = std::make_shared<QList<TWrite>>();
    for (int i : indexes) {
        const QString text = Fields[size_t(i)]->text();
        if (text != m_lastWritten[size_t(i)] && IsValidField(i, text))
            writes->append({i, text});
    }
    if (writes->isEmpty())
        return;
    // Counts the writes that went through. If the third of five fails, it stands at 2: only the
    // first two texts are recorded as written, and the others count as changed the next time they
    // are confirmed.
    auto done = std::make_shared<int>(0);
    RunOnBus(
        [writes, done](CDeviceNew* d) {
            for (const TWrite& w : *writes) {
                const int id = kFirstField + w.index;
                // Field 0 is sent as the text typed, integer fields as whole numbers, and field 3
                // as a floating-point number.
                if (w.index == 0)
                    writeText(d, id, w.text);
                else if (kLimits[w.index].integer)
                    writeFloat(d, id, w.text.trimmed().toInt());
                else
                    writeFloat(d, id, floatTextToDouble(w.text));
                ++*done;
            }
        },
        [this, writes, done](const TBusOutcome& outcome) {
            for (int k = 0; k < *done; ++k)
                m_lastWritten[size_t(writes->at(k).index)] = writes->at(k).text;
            if (outcome.kind != TBusOutcome::Kind::Done)
                ShowBusFailure(outcome);
        });
}

// Sends a percentage of the flow range read with the page: 10 % of a range of 200 is a setpoint of
// 20. An empty text or a value above 100 sends nothing.
void TParamFilter::StepSetpoint(QLineEdit* level)
{
    const QString text = level->text();
    bool ok = false;
    const double percent = text.trimmed().toDouble(&ok);
    if (!ok || percent < 0 || percent > 100)
        return;
    const double setpoint = percent * m_range * 0.01;
    RunOnBus([setpoint](CDeviceNew* d) { writeFloat(d, OID_FlowSoll, setpoint); },
             [](const TBusOutcome& outcome) {
                 if (outcome.kind != TBusOutcome::Kind::Done)
                     ShowBusFailure(outcome);
             });
}

// A click on a button that is already chosen sends its setpoint again. Editing a level alone sends
// nothing until its button is clicked.
void TParamFilter::RadioLevel1Click() { StepSetpoint(EditLevel1); }
void TParamFilter::RadioLevel2Click() { StepSetpoint(EditLevel2); }

// Changes visibility only. The hidden fields still hold the values, and the sliders write through
// them.
void TParamFilter::CheckExpertClick()
{
    const bool expert = CheckExpert->isChecked();
    for (int i = 0; i < kFields; ++i) {
        Fields[size_t(i)]->setVisible(expert);
        FieldLabels[size_t(i)]->setVisible(expert);
    }
}

// Appends a point and fits the axes to what is left. A negative point is dropped without advancing
// x, so it leaves no gap.
void TParamFilter::AddPoint(QLineSeries* series, int& x, int point)
{
    if (point < 0)
        return;
    series->append(x++, point);
    // Removes the oldest points, so that the series never keeps more than 100.
    if (series->count() > kGraphWidth)
        series->removePoints(0, series->count() - kGraphWidth);
    const QList<QAbstractAxis*> axes = series->attachedAxes();
    // Starting at 1 keeps the vertical range from being empty when all points are 0. The maximum
    // is taken from the remaining points, so the scale shrinks again once a peak has left the
    // window.
    double top = 1;
    for (const QPointF& p : series->points())
        top = std::max(top, p.y());
    for (QAbstractAxis* axis : axes) {
        // The window stays at 0 to 100 until it is full, then moves along: with x at 150 it shows
        // 50 to 150.
        if (axis->orientation() == Qt::Horizontal)
            axis->setRange(std::max(0, x - kGraphWidth), std::max(kGraphWidth, x));
        else
            axis->setRange(0, top);
    }
}

// Any number other than 1 means the second graph.
int TParamFilter::GraphPoints(int graph) const { return (graph == 1 ? m_series1 : m_series2)->count(); }

void TParamFilter::OnTimer()
{
    // one live read at a time: a slow line skips ticks instead of heaping jobs on the bus
    if (m_liveInFlight || !m_valuesRead)
        return;
    // Set before the job starts, so that the callback's reset cannot be overwritten.
    m_liveInFlight = true;
    auto flows = std::make_shared<std::pair<double, double>>(0, 0);
    const bool running = RunOnBus(
        [flows](CDeviceNew* d) {
            flows->first = readFloat(d, OID_FlowWithoutFilter);
            flows->second = readFloat(d, OID_FlowIst);
        },
        [this, flows](const TBusOutcome& outcome) {
            // Cleared on every outcome, before failure is looked at; otherwise one failed read
            // would end the live display for good.
            m_liveInFlight = false;
            if (outcome.kind != TBusOutcome::Kind::Done) {
                // a live value that was not read is not drawn; a lost line stops the graphs
                if (outcome.kind == TBusOutcome::Kind::PortLost)
                    Timer1->stop();
                // After other failures the timer keeps running and the next tick tries again.
                // After a lost port it starts again only with the next successful ReadFromDevice.
                return;
            }
            int digits = 0;
            // GraphPoint updates the mean and sets digits, so it has to run before the flow is
            // formatted. Each graph has its own mean, and the text shows the flow itself, not the
            // point drawn.
            AddPoint(m_series1, m_x1, GraphPoint(g_meanUnfiltered, flows->first, &digits));
            EditSimulation->setText(formatFixed(QStringLiteral("%0.*f"), digits, 10, flows->first));
            AddPoint(m_series2, m_x2, GraphPoint(g_meanFiltered, flows->second, &digits));
            EditFilter2->setText(formatFixed(QStringLiteral("%0.*f"), digits, 10, flows->second));
        });
    // Without a started job there may be no callback to clear the flag, and all later ticks would
    // return at the top.
    if (!running)
        m_liveInFlight = false;
}

void TParamFilter::SetLanguageTexts()
{
    LabelHeaderLine->setText(t(342));
    LabelDescription->setText(t(343));
    BtnApply->setText(t(320));
    BtnUndo->setText(t(322));
    CheckExpert->setText(t(323));
    // The cast relies on the constructor having put a QGroupBox into this member.
    static_cast<QGroupBox*>(GroupMessung)->setTitle(t(344));
    GroupMessung->setToolTip(t(345));
    Label1->setText(t(346));
    // The arrays are in the order of the slider positions, lowest first. The two sliders share the
    // texts of their three lowest positions and of their highest.
    const TTextNo measure[5] = {textNo(347), textNo(348), textNo(349), textNo(350), textNo(351)};
    for (int p = 0; p < 5; ++p)
        MeasureLabels[p]->setText(textOf(measure[p]));
    const TTextNo display[6] = {textNo(347), textNo(348), textNo(349), textNo(352), textNo(776), textNo(351)};
    for (int p = 0; p < 6; ++p)
        DisplayLabels[p]->setText(textOf(display[p]));
    const TTextNo fields[kFields] = {textNo(353), textNo(354), textNo(355), textNo(356), textNo(357), textNo(358)};
    for (int i = 0; i < kFields; ++i)
        FieldLabels[size_t(i)]->setText(textOf(fields[i]));
    Label4->setText(t(359));
    Label7->setText(t(278));
    PanelFilterNotSupportedByVireo3->setText(t(756));
    RadioLevel1->setText(t(39) + QStringLiteral(" 1"));
    RadioLevel2->setText(t(39) + QStringLiteral(" 2"));
}
