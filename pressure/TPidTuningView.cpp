/*
 * Shows one PID set of an instrument as four rows, each pairing an edit with a slider, and carries
 * reads, set switches and writes to the bus. Jobs get the serial number and copies of what they
 * need; their outcomes come back to callbacks that update the widgets. ShowSet is where values
 * read from the instrument enter the view, and the button later writes the numbers held in
 * m_shown. While code fills widgets, m_filling keeps their signals from counting as user input,
 * and m_closed silences outcomes that arrive after closing.
 */
#include "TPidTuningView.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "IBus.h"
#include "SLanguageManager.h"
#include "TDeviceJobs.h"
#include "TDocDataPresureLogger.h"
#include "TPressureSteps.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QSlider>

#include <memory>

using namespace pidtuning;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// Looks the device up by serial inside the job, so that no device pointer is kept between jobs.
// When the container has none, the refusal ends the job before anything is sent.
CDeviceNew *deviceOf(const QString &serial)
{
    CDeviceNew *d = CDeviceContainer::getInstance()->getDeviceByName(serial);
    if (!d)
        throw CRefusal(SLanguageManager::getText(1175).arg(serial));
    return d;
}

} // namespace

// Everything that could start a write or a switch stays disabled until ShowSet has values. The set
// list has no entries yet, so SetLanguageTexts must run before ShowSet can select one. PidGrid is
// only filled here, not installed as the view's layout.
TPidTuningView::TPidTuningView(QWidget *owner, IBus &bus, TDocDataPresureLogger *project, const QString &serialNumber,
                               const TPidRegisters &registers)
    : TView(owner), m_bus(bus), m_project(project), m_serial(serialNumber), m_registers(registers)
{
    PidGrid = new QGridLayout;
    LabelPidSet = new QLabel(this);
    LabelPidSet->setObjectName(QStringLiteral("Label1"));
    PIDBox = new QComboBox(this);
    PIDBox->setObjectName(QStringLiteral("PIDBox"));
    PIDBox->setEnabled(false);
    // The set's name shows whole in either language: the layout gives the box what its longest entry needs.
    PIDBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    PidGrid->addWidget(LabelPidSet, 0, 0);
    PidGrid->addWidget(PIDBox, 0, 1, 1, 3);
    const char *names[kTerms][5] = {{"PLabel", "PEdit", "TrackBarP", "PMinText", "PMaxText"},
                                    {"ILabel", "IEdit", "TrackBarI", "IMinText", "IMaxText"},
                                    {"DLabel", "DEdit", "TrackBarD", "DMinText", "DMaxText"},
                                    {"NLabel", "NEdit", "TrackBarN", "NMinText", "NMaxText"}};
    for (int i = 0; i < kTerms; ++i) {
        TTermRow &row = Rows[i];
        row.label = new QLabel(this);
        row.label->setObjectName(QLatin1String(names[i][0]));
        row.edit = new QLineEdit(this);
        row.edit->setObjectName(QLatin1String(names[i][1]));
        // The validator belongs to the edit and goes with it. Its limit is wider than the slider
        // ranges, so an edit can hold a number the slider cannot reach.
        row.edit->setValidator(new QIntValidator(0, 999999, row.edit));
        row.edit->setMaximumWidth(70);
        row.slider = new QSlider(Qt::Horizontal, this);
        row.slider->setObjectName(QLatin1String(names[i][2]));
        row.slider->setTickPosition(QSlider::TicksBothSides);
        row.slider->setPageStep(1);
        row.minText = new QLabel(this);
        row.minText->setObjectName(QLatin1String(names[i][3]));
        row.maxText = new QLabel(this);
        row.maxText->setObjectName(QLatin1String(names[i][4]));
        row.edit->setEnabled(false);
        row.slider->setEnabled(false);
        PidGrid->addWidget(row.label, i + 1, 0);
        PidGrid->addWidget(row.edit, i + 1, 1);
        PidGrid->addWidget(row.minText, i + 1, 2);
        PidGrid->addWidget(row.slider, i + 1, 3);
        PidGrid->addWidget(row.maxText, i + 1, 4);
        // valueChanged also fires when code moves the slider, which is why SliderMoved checks
        // m_filling; textEdited comes from typing only, not from setText.
        connect(row.slider, &QSlider::valueChanged, this, [this, i](int position) { SliderMoved(i, position); });
        connect(row.edit, &QLineEdit::textEdited, this, [this, i](const QString &text) { EditChanged(i, text); });
    }
    ButtonChangePID = new QPushButton(this);
    ButtonChangePID->setObjectName(QStringLiteral("ButtonChangePID"));
    ButtonChangePID->setEnabled(false);
    PidGrid->addWidget(ButtonChangePID, kTerms + 1, 1);
    ApplySliderRanges(flowSliderRanges(QString()));
    // Filling the list from code switches nothing; a choice of the set runs PIDBoxActivated.
    connect(PIDBox, &QComboBox::activated, this, &TPidTuningView::PIDBoxActivated);
    connect(ButtonChangePID, &QPushButton::clicked, this, &TPidTuningView::ButtonChangePIDClick);
}

TPidTuningView::~TPidTuningView() = default;

void TPidTuningView::CloseView()
{
    // Set before hiding: a job still under way runs to its end, but its callback then finds the
    // flag and touches no widget.
    m_closed = true;
    HideView();
}

// Refills the list in the current language and keeps the selection. Adding to an empty list
// selects entry 0 by itself, so an index of -1 (no set known) has to be put back too.
void TPidTuningView::FillTexts(QComboBox *list, int first, int last)
{
    const int current = list->currentIndex();
    list->clear();
    for (int n = first; n <= last; ++n)
        list->addItem(t(n));
    list->setCurrentIndex(current);
}

void TPidTuningView::SetLanguageTexts()
{
    // Five texts for the five sets, in order: the entry index is the set number.
    FillTexts(PIDBox, 808, 812);
    ButtonChangePID->setText(t(29));
    LabelPidSet->setText(t(829));
}

// Runs job on the bus without holding the recording. shown runs, and m_opened is set, only after a
// job that succeeded; a failed one is reported and leaves m_opened as it was.
void TPidTuningView::ReadOnBus(std::function<void(CDeviceNew *)> job, std::function<void()> shown)
{
    const QString serial = m_serial;
    ++m_busy;
    m_bus.submit([serial, job] { job(deviceOf(serial)); }, this,
                 [this, shown](const TBusOutcome &outcome) {
                     --m_busy;
                     if (m_closed)
                         return;
                     if (outcome.kind != TBusOutcome::Kind::Done) {
                         Report(1319, outcome);
                         return;
                     }
                     shown();
                     m_opened = true;
                 });
}

// Like ReadOnBus, but through the project, which holds the recording meanwhile, and done gets
// failures as well, so each caller restores its own widgets.
void TPidTuningView::RunHeld(std::function<void(CDeviceNew *)> job, std::function<void(const TBusOutcome &)> done)
{
    if (!m_project)
        return;
    const QString serial = m_serial;
    ++m_busy;
    platform::setHourglass(true);
    m_project->RunWhileHeld(
        this, [serial, job] { job(deviceOf(serial)); },
        [this, done](const TBusOutcome &outcome) {
            // The count and the hourglass are undone before the check for closing; otherwise
            // closing the view during a job would leave the hourglass on.
            --m_busy;
            platform::setHourglass(false);
            if (!m_closed)
                done(outcome);
        });
}

void TPidTuningView::Report(int what, const TBusOutcome &outcome)
{
    QString text = t(what).arg(m_serial);
    if (!outcome.text.isEmpty())
        text += QLatin1Char('\n') + outcome.text;
    platform::messageBox(this, text, t(23), platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}

void TPidTuningView::ApplySliderRanges(const TSliderRanges &ranges)
{
    // A new range can push the slider to another position: at 0, a range of 1 to 256 moves it to
    // 1. The flag keeps that move from changing the edit and m_shown.
    m_filling = true;
    for (int i = 0; i < kTerms; ++i) {
        const TSliderRange &r = ranges.term[i];
        TTermRow &row = Rows[i];
        row.slider->setRange(r.min, r.max);
        row.slider->setTickInterval(r.tick);
        row.label->setText(r.caption);
        row.minText->setText(r.minText);
        row.maxText->setText(r.maxText);
        // A hidden row stays part of the set: its value is still read, kept and written back.
        for (QWidget *w :
             {static_cast<QWidget *>(row.label), static_cast<QWidget *>(row.edit), static_cast<QWidget *>(row.slider),
              static_cast<QWidget *>(row.minText), static_cast<QWidget *>(row.maxText)})
            w->setVisible(r.visible);
    }
    m_filling = false;
}

void TPidTuningView::ShowSet(const TPidSetValues &values)
{
    m_filling = true;
    m_set = values.set;
    // A number outside the five, such as 7, selects no entry but leaves the list enabled, so that
    // a valid set can be chosen; -1 disables it.
    PIDBox->setCurrentIndex(values.set >= 0 && values.set < kSets ? values.set : -1);
    PIDBox->setEnabled(values.set >= 0);
    for (int i = 0; i < kTerms; ++i) {
        TTermRow &row = Rows[i];
        row.edit->setEnabled(values.known);
        row.slider->setEnabled(values.known);
        if (!values.known) {
            m_readText[i].clear();
            row.edit->clear();
            row.edit->setToolTip(t(1322));
            continue;
        }
        row.edit->setToolTip(QString());
        m_readText[i] = values.texts[i].trimmed();
        // The text as read and the number made from it are both kept, because rounding loses
        // digits and the write needs to tell an untouched term from a changed one.
        m_readShown[i] = shownOf(values.texts[i], TermRule(i));
        m_shown[i] = m_readShown[i];
        row.edit->setText(QString::number(m_shown[i]));
        row.slider->setValue(m_shown[i]);
    }
    ButtonChangePID->setEnabled(values.known && WritesPid());
    m_filling = false;
}

void TPidTuningView::SliderMoved(int term, int position)
{
    if (m_filling)
        return;
    SetShown(term, position, true);
}

void TPidTuningView::EditChanged(int term, const QString &text)
{
    // An emptied edit is taken as typing in progress: m_shown and the slider keep the last number.
    if (m_filling || text.trimmed().isEmpty())
        return;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (ok)
        SetShown(term, value, false);
}

// Only the other widget is updated. Setting the edit from its own input would rewrite the text
// under the cursor, turning "05" into "5". The flag also stops a slider held at its limit from
// replacing the larger number typed.
void TPidTuningView::SetShown(int term, int value, bool fromSlider)
{
    m_shown[term] = value;
    m_filling = true;
    if (fromSlider)
        Rows[term].edit->setText(QString::number(value));
    else
        Rows[term].slider->setValue(value);
    m_filling = false;
}

void TPidTuningView::PIDBoxActivated(int index)
{
    if (index < 0 || index >= kSets)
        return;
    if (!WritesPid() || (index == m_set && !SwitchesSameSet())) {
        // Nothing to switch: the list shows the instrument's set again.
        m_filling = true;
        PIDBox->setCurrentIndex(m_set);
        m_filling = false;
        // These instruments' sets are not switched from here, but the recording is held off the bus
        // and let go again as for a switch.
        if (!WritesPid())
            RunHeld([](CDeviceNew *) {}, [](const TBusOutcome &) {});
        return;
    }
    const TPidRegisters registers = m_registers;
    // Shared by both lambdas: the job fills it on the bus side, the callback reads it once the job
    // is done.
    auto values = std::make_shared<TPidSetValues>();
    PIDBox->setEnabled(false);
    RunHeld([registers, index, values](CDeviceNew *d) { *values = switchSet(d, registers, index); },
            [this, values](const TBusOutcome &outcome) {
                PIDBox->setEnabled(true);
                if (outcome.kind != TBusOutcome::Kind::Done) {
                    // The list goes back to the set the view knows.
                    m_filling = true;
                    PIDBox->setCurrentIndex(m_set);
                    m_filling = false;
                    Report(1317, outcome);
                    return;
                }
                // The set shown may differ from the one chosen. If 3 was asked for and the flow
                // loop reads back 1 twice, values.set is 1 and the list moves there.
                ShowSet(*values);
            });
}

void TPidTuningView::ButtonChangePIDClick()
{
    if (!WritesPid())
        return;
    QString texts[kTerms];
    for (int i = 0; i < kTerms; ++i) {
        // A term nobody touched goes back as the instrument gave it.
        const bool untouched = m_shown[i] == m_readShown[i] && !m_readText[i].isEmpty() &&
                               m_readText[i].compare(QLatin1String("-NaN"), Qt::CaseInsensitive) != 0;
        // With rounding up, "2.3" is shown as 3; left at 3 it goes back as "2.3", not "3". The
        // comparison is by number, so a term changed and then returned to 3 counts as untouched.
        // "-NaN" is shown as 0 and written as that number.
        texts[i] = untouched ? m_readText[i] : textOf(m_shown[i], TermRule(i));
    }
    const TPidRegisters registers = m_registers;
    // One step per term in the instrument's order, each named as the view shows it, so that a write
    // refused part way tells which terms the instrument holds now and which it does not.
    pressure::TWriteSteps steps;
    QList<int> order;
    for (int term : registers.writeOrder) {
        const int id = registers.ids[term];
        const QString text = texts[term];
        steps.add(Rows[term].label->text(), [id, text](CDeviceNew *d) { devicejob::writeDirect(d, id, text); });
        order << term;
    }
    ButtonChangePID->setEnabled(false);
    // All steps share one inWriteAccess call, so the four terms go to the same set and the access
    // registers are reset once, after the last step or the failing one.
    RunHeld([registers, steps](CDeviceNew *d) mutable { inWriteAccess(d, registers, [&] { steps.run(d); }); },
            [this, texts, steps, order](const TBusOutcome &outcome) {
                ButtonChangePID->setEnabled(true);
                const bool done = outcome.kind == TBusOutcome::Kind::Done;
                const int written = done ? int(order.size()) : qBound(0, steps.done(), int(order.size()));
                // What the instrument holds now is what was written.
                for (int k = 0; k < written; ++k) {
                    const int i = order.at(k);
                    m_readText[i] = texts[i];
                    m_readShown[i] = m_shown[i];
                }
                if (!done)
                    steps.showFailure(this, outcome);
            });
}
