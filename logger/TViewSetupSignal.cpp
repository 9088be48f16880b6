#include "TViewSetupSignal.h"

#include "TValueAxis.h"

#include "TDeviceJobs.h"

#include "CCommController.h"
#include "CDeviceContainer.h"
#include "CException.h"
#include "CExceptions.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TColourCombo.h"
#include "TDataLogValue.h"
#include "TDocDataLoggerProject.h"
#include "TDocMessages.h"
#include "TIDTransformer.h"
#include "TSetupRules.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QAbstractListModel>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>
#include <memory>

using namespace setuprules;

namespace {
QString t(int n) { return SLanguageManager::getText(n); }
const QString kNewSignal = QStringLiteral("Neues Signal");
constexpr int kFlowRange = 29;
constexpr int kPressScaleMax = 185;

// The stairs of the program's preview, each value a step one sample wide. A program of more values than
// most is drawn by the lowest and the highest value of each of most equal stretches, in the order they
// come, so that no excursion is lost from the chart.
QList<QPointF> stairPoints(const QList<float> &program, int most)
{
    QList<QPointF> points;
    const qsizetype n = program.size();
    if (n <= most) {
        points.reserve(2 * n);
        for (qsizetype i = 0; i < n; ++i)
            points << QPointF(double(i), double(program.at(i))) << QPointF(double(i + 1), double(program.at(i)));
        return points;
    }
    points.reserve(4 * qsizetype(most));
    const double width = double(n) / most;
    for (int b = 0; b < most; ++b) {
        const qsizetype from = qsizetype(b * width);
        const qsizetype to = std::min(n, std::max(from + 1, qsizetype((b + 1) * width)));
        qsizetype low = from;
        qsizetype high = from;
        for (qsizetype i = from; i < to; ++i) {
            if (program.at(i) < program.at(low))
                low = i;
            if (program.at(i) > program.at(high))
                high = i;
        }
        const double first = double(program.at(std::min(low, high)));
        const double second = double(program.at(std::max(low, high)));
        const double middle = (double(from) + double(to)) / 2;
        points << QPointF(double(from), first) << QPointF(middle, first) << QPointF(middle, second)
               << QPointF(double(to), second);
    }
    return points;
}

// What a program writes for a value of the interpreter: the number its shown text reads as. Only a
// value the text cannot carry differs: INF and NAN read as 0, and so does -0.
float writtenValue(float value) { return std::isfinite(value) && value != 0 ? value : 0.0f; }

} // namespace

// The program's values as the list shows them, each text made when the list asks for it: a program of
// a million values is handed over at once without a million texts. A value reads as the interpreter
// gave it (the "%E" form); a line without command shows its own text.
class TProgramValueList : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void SetValues(QList<float> values, QHash<qsizetype, QString> texts)
    {
        beginResetModel();
        m_values = std::move(values);
        m_texts = std::move(texts);
        endResetModel();
    }
    QString Text(qsizetype row) const
    {
        const auto text = m_texts.constFind(row);
        return text != m_texts.cend() ? *text : formatFloat(QStringLiteral("%E"), double(m_values.at(row)));
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_values.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_values.size() || role != Qt::DisplayRole)
            return {};
        return Text(index.row());
    }

private:
    QList<float> m_values;
    QHash<qsizetype, QString> m_texts;
};

namespace {

// The instrument of a serial number as the device list knows it: its kind, or false when unlisted.
bool listedKind(const QString &serial, int *kind)
{
    if (!CDeviceContainer::hasInstance())
        return false;
    for (const TDeviceListEntry &e : CDeviceContainer::getInstance()->getDevices())
        if (e.name == serial) {
            *kind = deviceTypeNumber(e.type);
            return true;
        }
    return false;
}

// Reads one parameter of a listed instrument on the bus; a read the instrument did not answer is a
// failure, not a value of 0.
QString readOnBus(const QString &serial, enumOrderID id)
{
    CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(serial);
    if (!device)
        throw CRefusal(t(105));
    return devicejob::readText(device, int(id));
}

QString exceptionsText(const CExceptions &e)
{
    QStringList lines;
    for (int i = 0; i < e.count(); ++i)
        lines << e.at(i).getMessage();
    return lines.join(QLatin1Char('\n'));
}
} // namespace

TViewSetupSignal::TViewSetupSignal(QWidget *owner) : TView(owner)
{
    auto *outer = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(this);
    outer->addWidget(GroupBox1);
    auto *grid = new QGridLayout(GroupBox1);
    Label1 = new QLabel(GroupBox1);
    cboSignals = new QComboBox(GroupBox1);
    Label2 = new QLabel(GroupBox1);
    txtDescription = new QLineEdit(GroupBox1);
    txtDescription->setMouseTracking(true);
    txtDescription->installEventFilter(this);
    Label4 = new QLabel(GroupBox1);
    clbColor = new TColourCombo(GroupBox1);
    chkVisibleInView = new QCheckBox(GroupBox1);
    lblChannelName = new QLabel(GroupBox1);
    lblChannelName->hide();
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(cboSignals, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(txtDescription, 1, 1);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(clbColor, 2, 1);
    grid->addWidget(chkVisibleInView, 3, 1);
    grid->addWidget(lblChannelName, 4, 1);

    LabelWarning = new QLabel(this);
    LabelWarning->setText(QStringLiteral("Das Skript nimmt den Punkt als Dezimalzeichen."));
    LabelWarning->setStyleSheet(QStringLiteral("color: red"));
    LabelWarning->hide();
    outer->addWidget(LabelWarning);

    SkriptWalkerPanel = new QWidget(this);
    SkriptWalkerPanel->hide();
    outer->addWidget(SkriptWalkerPanel, 1);
    auto *script = new QGridLayout(SkriptWalkerPanel);
    Label3 = new QLabel(SkriptWalkerPanel);
    MemoScriptWalker = new QPlainTextEdit(SkriptWalkerPanel);
    MemoScriptWalker->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Button1 = new QPushButton(QStringLiteral("calculate diagramm"), SkriptWalkerPanel);
    ListBox1 = new QListView(SkriptWalkerPanel);
    ListBox1Values = new TProgramValueList(this);
    ListBox1->setModel(ListBox1Values);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Series1 = new QLineSeries(this);
    Area1 = new QAreaSeries(Series1);
    auto *chart = new QChart;
    chart->addSeries(Area1);
    auto *steps = new TValueAxis(chart, 3);
    auto *values = new TValueAxis(chart);
    chart->addAxis(steps, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    Area1->attachAxis(steps);
    Area1->attachAxis(values);
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    // The chart gives the axes the room their labels need: a label cut to "..." tells nothing.
    for (QAbstractAxis *axis : chart->axes())
        axis->setTruncateLabels(false);
    Chart1 = new QChartView(chart, SkriptWalkerPanel);
    Chart1->setMinimumSize(160, 120);
    Label5 = new QLabel(SkriptWalkerPanel);
    Label5->setWordWrap(true);
    script->addWidget(Label3, 0, 0);
    script->addWidget(MemoScriptWalker, 1, 0);
    script->addWidget(Button1, 2, 0);
    script->addWidget(ListBox1, 1, 1);
    script->addWidget(Chart1, 1, 2);
    script->addWidget(Label5, 3, 0, 1, 3);

    auto *buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    btnSave = new QPushButton(this);
    btnCancel = new QPushButton(this);
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnSave);

    connect(cboSignals, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { cboSignalsChange(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

TViewSetupSignal::~TViewSetupSignal() = default;

TDocDataLoggerProject *TViewSetupSignal::Project() const { return dynamic_cast<TDocDataLoggerProject *>(Document); }

QString TViewSetupSignal::ChannelSerial() const
{
    return Channel ? Channel->GetPropertyText(QStringLiteral("SerialNumber")) : QString();
}

void TViewSetupSignal::SetSignal(TDocDataLoggerProject *project, TDocDataLogger *channel, TSignalSetup *signal)
{
    TView::SetDocument(project);
    Channel = channel;
    Signal = signal;
    UpdateView();
}

void TViewSetupSignal::SetTreeControl(QTreeWidget *tree) { TreeControl = tree; }

void TViewSetupSignal::SetLanguageTexts()
{
    GroupBox1->setTitle(t(381));
    btnCancel->setText(t(172));
    btnSave->setText(t(320));
    chkVisibleInView->setText(t(382));
    Label1->setText(t(384));
    Label2->setText(t(383));
    Label4->setText(t(1354));
    clbColor->SetLanguageTexts();
    lblChannelName->setText(t(386));
    Button1->setText(t(387));
    Label3->setText(t(388));
    Label5->setText(t(389));
    LabelWarning->setText(t(980));
    setSetpointDisplays(t(608), t(837));
    // The signals offered take their names in the language now chosen; the choice stays.
    const QSignalBlocker block(cboSignals);
    for (int i = 0; i < cboSignals->count(); ++i) {
        const QString key = cboSignals->itemData(i).toString();
        if (!key.isEmpty())
            cboSignals->setItemText(i, IDTransformer.GetDisplayName(key));
    }
}

void TViewSetupSignal::Dispatch(TMessage &message)
{
    if (message.Msg == WM_DOC_CHANGED)
        OnDocumentChanged(message);
    else
        message.ignore();
}

void TViewSetupSignal::OnDocumentChanged(TMessage &) {}

bool TViewSetupSignal::IsSetpointText(const QString &text) const
{
    return !text.isEmpty() && (text == g_FlowSetpointDisplay() || text == g_PressureSetpointDisplay());
}

QString TViewSetupSignal::ScriptSetpointText() const { return cboSignals->currentText(); }

void TViewSetupSignal::ShowScriptPanel(bool show)
{
    SkriptWalkerPanel->setVisible(show);
    LabelWarning->setVisible(show);
}

QStringList TViewSetupSignal::GetOfferedSignals() const
{
    const bool known = m_functionsKnown && m_functionsOf == ChannelSerial();
    return OfferedSignals(IDTransformer.GetSignalNames(), InstrumentKind, InstrumentListed, known && m_controller,
                          known && m_pressure);
}

void TViewSetupSignal::FillSignals(const QString &key)
{
    const QSignalBlocker block(cboSignals);
    cboSignals->clear();
    QStringList used;
    if (Channel)
        for (int i = 0; i < Channel->GetSignalCount(); ++i)
            if (Channel->GetSignal(i) != Signal)
                used << Channel->GetSignal(i)->SignalName;
    // The list chooses its first entry by itself as it is filled: only the key's entry is chosen.
    int chosen = -1;
    for (const QString &offered : GetOfferedSignals()) {
        if (offered == kNewSignal || used.contains(offered))
            continue;
        cboSignals->addItem(IDTransformer.GetDisplayName(offered), offered);
        if (offered == key)
            chosen = cboSignals->count() - 1;
    }
    cboSignals->setCurrentIndex(key.isEmpty() || key == kNewSignal ? -1 : chosen);
}

void TViewSetupSignal::UpdateView()
{
    if (!Project() || !Channel || !Signal)
        return;
    lblChannelName->setText(QStringLiteral("Kanal: ") + ChannelSerial());
    InstrumentKind = 0;
    InstrumentListed = listedKind(ChannelSerial(), &InstrumentKind);
    const bool readFunctions = InstrumentListed && OffersDependOnFunctions(InstrumentKind);
    if (!readFunctions)
        m_functionsKnown = true;
    else if (m_functionsOf != ChannelSerial())
        m_functionsKnown = false;

    FillSignals(Signal->SignalName);
    clbColor->SetColour(Signal->Colour);
    chkVisibleInView->setChecked(Signal->Visible);
    txtDescription->setText(Signal->Bezeichner);
    // a new signal takes the first offered signal, once the offer is complete
    if (m_functionsKnown && cboSignals->currentIndex() < 0 && cboSignals->count() > 0) {
        {
            const QSignalBlocker block(cboSignals);
            cboSignals->setCurrentIndex(FirstChoice());
        }
        cboSignalsChange();
    }
    MemoScriptWalker->setPlainText(Channel->GetScriptLines().join(QLatin1Char('\n')));
    // the panel follows the chosen signal, also for a set-point signal whose label was changed
    ShowScriptPanel(IsSetpointText(ScriptSetpointText()));
    // until the functions are known the choice would lack signals the instrument may have
    cboSignals->setEnabled(m_functionsKnown);
    btnSave->setEnabled(m_functionsKnown);
    if (readFunctions)
        ReadFunctions();
}

void TViewSetupSignal::ReadFunctions()
{
    const QString serial = ChannelSerial();
    auto functions = std::make_shared<std::pair<bool, bool>>(false, false);
    const bool handed = SubmitToProjectBus(
        Project(),
        [serial, functions] {
            CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(serial);
            if (!device)
                throw CRefusal(t(105));
            functions->first = devicejob::functionSelected(device, 2);
            functions->second = devicejob::functionSelected(device, 4);
        },
        this,
        [this, serial, functions](const TBusOutcome &outcome) {
            --m_readsInFlight;
            if (outcome.kind != TBusOutcome::Kind::Done) {
                CCommController::showFailure(outcome);
                return;
            }
            if (serial != ChannelSerial())
                return;
            const bool wasKnown = m_functionsKnown;
            m_functionsOf = serial;
            m_controller = functions->first;
            m_pressure = functions->second;
            m_functionsKnown = true;
            // keep what the user chose meanwhile; else the signal's own
            const QString chosen = cboSignals->currentIndex() >= 0
                                       ? IDTransformer.GetSignalByDisplayName(cboSignals->currentText())
                                       : (Signal ? Signal->SignalName : QString());
            FillSignals(chosen);
            if (cboSignals->currentIndex() < 0 && cboSignals->count() > 0) {
                {
                    const QSignalBlocker block(cboSignals);
                    cboSignals->setCurrentIndex(FirstChoice());
                }
                cboSignalsChange();
            } else if (!wasKnown) {
                ShowScriptPanel(IsSetpointText(ScriptSetpointText()));
            }
            cboSignals->setEnabled(true);
            btnSave->setEnabled(true);
        });
    if (handed)
        ++m_readsInFlight;
    else
        CCommController::showFailure(TBusOutcome{TBusOutcome::Kind::Refused, t(105), 0});
}

void TViewSetupSignal::cboSignalsChange()
{
    txtDescription->setText(cboSignals->currentText());
    ShowScriptPanel(IsSetpointText(ScriptSetpointText()));
}

QStringList TViewSetupSignal::MemoLines() const
{
    QString text = MemoScriptWalker->toPlainText();
    if (text.isEmpty())
        return {};
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

void TViewSetupSignal::Apply() { ApplyEdit(); }

bool TViewSetupSignal::ApplyEdit()
{
    TDocDataLoggerProject *project = Project();
    if (!project || !Channel || !Signal)
        return true;
    // A label the project file would keep changed is refused, with the reason, before anything is
    // taken; the field shows the label the signal keeps.
    if (!Channel->TakesLabel(txtDescription->text())) {
        txtDescription->setText(Signal->Bezeichner);
        return false;
    }
    TView::Apply();
    TSignalSetup edited = *Signal;
    edited.SignalName = IDTransformer.GetSignalByDisplayName(cboSignals->currentText());
    edited.Bezeichner = txtDescription->text();
    edited.Colour = clbColor->Colour();
    edited.Visible = chkVisibleInView->isChecked();
    if (edited.SignalName == Signal->SignalName) {
        *Signal = edited;
    } else {
        // a new name takes the signal to its place in the name order; rules on the old name end
        Channel->DeleteSignal(Signal->SignalName);
        Signal = Channel->AddSignal(edited);
    }
    project->SetModified(true);
    Channel->ClearValues();
    Channel->GetScriptLines() = MemoLines();
    project->UpdateAllViews(WM_DOC_REFRESH, true, nullptr);
    return true;
}

void TViewSetupSignal::ShowForSignal()
{
    TView::ShowView();
    btnCancel->setVisible(Signal && Signal->SignalName == kNewSignal);
}

void TViewSetupSignal::HideAndReleaseTree()
{
    TView::HideView();
    if (TreeControl)
        TreeControl->setEnabled(true);
}

void TViewSetupSignal::btnSaveClick()
{
    if (cboSignals->currentIndex() < 0) {
        platform::messageBox(parentWidget(), t(141), t(103), platform::MsgButtons::Ok, platform::MsgIcon::None);
        return;
    }
    // a refused entry keeps the view open for another
    if (!ApplyEdit())
        return;
    HideAndReleaseTree();
}

void TViewSetupSignal::btnCancelClick()
{
    if (Channel && Channel->HasSignal(kNewSignal))
        Channel->DeleteSignal(kNewSignal);
    if (TDocDataLoggerProject *project = Project())
        project->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
    HideAndReleaseTree();
}

TCommandInterpreter::TLineKind TViewSetupSignal::TranslateScriptLine(const QString &line, QList<float> &values,
                                                                     QString &text)
{
    QVariant rate;
    if (TDocDataLoggerProject *project = Project())
        project->GetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, rate);
    const double period = SamplePeriodSeconds(rate.toDouble());
    const double fullScale = IsSetpointText(ScriptSetpointText()) ? m_fullScale : 0;
    QString upper = line;
    return Interpreter.TranslateValues(upper, float(period), float(fullScale), 0, 0, values, text);
}

void TViewSetupSignal::Button1Click()
{
    if (!Channel)
        return;
    const QString chosen = ScriptSetpointText();
    int id = 0;
    if (!chosen.isEmpty() && chosen == g_FlowSetpointDisplay())
        id = kFlowRange;
    else if (!chosen.isEmpty() && chosen == g_PressureSetpointDisplay())
        id = kPressScaleMax;
    if (id == 0) {
        ComputeProgram(0);
        return;
    }
    // the range is read on the bus; the program follows when it has come
    const QString serial = ChannelSerial();
    TDocDataLogger *channel = Channel;
    auto value = std::make_shared<QString>();
    Button1->setEnabled(false);
    const bool handed = SubmitToProjectBus(
        Project(), [serial, id, value] { *value = readOnBus(serial, enumOrderID(id)); }, this,
        [this, value, channel](const TBusOutcome &outcome) {
            --m_readsInFlight;
            Button1->setEnabled(true);
            if (outcome.kind != TBusOutcome::Kind::Done) {
                CCommController::showFailure(outcome);
                return;
            }
            // the view shows another channel by now
            if (channel != Channel)
                return;
            ComputeProgram(strToDouble(*value));
        });
    if (handed) {
        ++m_readsInFlight;
        return;
    }
    Button1->setEnabled(true);
    CCommController::showFailure(TBusOutcome{TBusOutcome::Kind::Refused, t(105), 0});
}

void TViewSetupSignal::ComputeProgram(double fullScale)
{
    m_fullScale = fullScale;
    QStringList &script = Channel->GetScriptLines();
    QList<float> &program = Channel->GetProgram();
    script.clear();
    program.clear();
    const QStringList lines = MemoLines();
    script = lines;
    // Everything is gathered first and handed to the list and the chart once: a value at a time,
    // each would lay itself out again, and a day's program would take hours. The values come as
    // numbers; only the rows the list shows are made texts.
    QList<float> values;
    QHash<qsizetype, QString> texts; // the rows of lines without command, by row
    for (int n = 0; n < lines.size(); ++n) {
        const qsizetype before = values.size();
        QString text;
        TCommandInterpreter::TLineKind kind = TCommandInterpreter::TLineKind::Text;
        try {
            kind = TranslateScriptLine(lines.at(n), values, text);
        } catch (const CExceptions &e) {
            values.resize(before);
            // the program keeps the values of the lines before; the user learns which line failed
            platform::messageBox(this, lines.at(n) + QLatin1Char('\n') + exceptionsText(e), t(103),
                                 platform::MsgButtons::Ok, platform::MsgIcon::Error);
            break;
        }
        if (kind == TCommandInterpreter::TLineKind::Text) {
            // its values a line feed apart, each read as the user reads it (a text that is no number
            // is told and counts as 0)
            QStringList pieces = text.split(QLatin1Char('\n'));
            // a line feed at the end closes the last value
            if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
                pieces.removeLast();
            for (const QString &piece : std::as_const(pieces)) {
                texts.insert(values.size(), piece);
                values.append(float(strToDouble(piece)));
            }
        }
        if (values.size() > TCommandInterpreter::kMaxProgramValues) {
            values.resize(TCommandInterpreter::kMaxProgramValues);
            platform::messageBox(this, t(1150).arg(qlonglong(TCommandInterpreter::kMaxProgramValues)).arg(n + 1),
                                 t(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);
            break;
        }
    }
    program.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        program.append(texts.contains(i) ? values.at(i) : writtenValue(values.at(i)));
    ListBox1Values->SetValues(values, texts);
    Series1->replace(stairPoints(program, kMostChartSteps));
    // the axes take in the whole program
    QChart *chart = Chart1->chart();
    double low = 0;
    double high = 1;
    for (float v : std::as_const(program)) {
        low = std::min(low, double(v));
        high = std::max(high, double(v));
    }
    for (QAbstractAxis *axis : chart->axes(Qt::Horizontal))
        axis->setRange(0, std::max(1, int(program.size())));
    for (QAbstractAxis *axis : chart->axes(Qt::Vertical))
        axis->setRange(low, high);
}

QStringList TViewSetupSignal::ListedValues() const
{
    QStringList listed;
    const int rows = ListBox1Values->rowCount();
    listed.reserve(rows);
    for (int row = 0; row < rows; ++row)
        listed << ListBox1Values->Text(row);
    return listed;
}

QList<double> TViewSetupSignal::ChartSteps() const
{
    QList<double> steps;
    const QList<QPointF> points = Series1->points();
    for (int i = 0; i + 1 < points.size(); i += 2)
        steps << points.at(i).y();
    return steps;
}

bool TViewSetupSignal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtDescription && event->type() == QEvent::MouseMove)
        txtDescription->setFocus();
    return TView::eventFilter(watched, event);
}
