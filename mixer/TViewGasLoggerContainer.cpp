/*
 * Turns clicks in the run panel into jobs on the instrument bus and carries on in their callbacks.
 * UpdateView starts a read of the full-scale flows when the channel serial numbers have changed;
 * the result feeds the project's flow sum and the check of a typed set-point. A start takes two
 * bus jobs: the first finds the instruments' roles, the mix checks follow, and the second zeroes
 * the switched-off controllers before the base class starts the run. m_starting blocks a second
 * start meanwhile, and m_readsInFlight counts range and start jobs that have not reported back.
 */
#include "TViewGasLoggerContainer.h"

#include "CCommController.h"
#include "CDeviceContainer.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDeviceJobs.h"
#include "TMixerTreeView.h"
#include "TViewGasChannel.h"
#include "UiService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// The full-scale flow and the flow unit of an instrument.
constexpr int kFlowRange = 29;
constexpr int kFlowUnit = 21;

// The text of a refusal of the mix's start checks.
TTextNo RefusalText(int refusal)
{
    // A code not listed here falls back to text 103, which CheckMixSetup also uses as the title of
    // its box.
    switch (refusal) {
    case 1015: return textNo(1015);
    case 1016: return textNo(1016);
    case 1018: return textNo(1018);
    case 1250: return textNo(1250);
    case 1251: return textNo(1251);
    case 1270: return textNo(1270);
    default: return textNo(103);
    }
}

} // namespace

// The entry widgets go in at the current index of SpeedButton1. That index is looked up anew for
// each one and moves right by one with each insertion, so the four stand before the button in the
// order of the list.
TViewGasLoggerContainer::TViewGasLoggerContainer(QWidget *owner) : TViewLoggerContainer(owner)
{
    setObjectName(QStringLiteral("TViewGasLoggerContainer"));
    MinimumViewHeight = 111;
    LabelEveryTimeAxis = true;
    LabelSollwert = new QLabel(QStringLiteral("Sollwert:"), GroupBox1);
    EditSollwert = new QLineEdit(QStringLiteral("0"), GroupBox1);
    EditSollwert->setObjectName(QStringLiteral("EditSollwert"));
    EditSollwert->setMaximumWidth(80);
    ButtonSollOk = new QPushButton(QStringLiteral("OK"), GroupBox1);
    ButtonSollOk->setObjectName(QStringLiteral("ButtonSollOk"));
    ButtonSollOk->setStyleSheet(QStringLiteral("color: red"));
    ButtonSollOk->setDefault(true);
    LabelUnit = new QLabel(QStringLiteral("ln/min"), GroupBox1);
    // The preset unit is a placeholder. ShowSetpointEntry keeps the label hidden until at least
    // one full-scale flow has been read.
    LabelUnit->hide();
    // The set-point entry stands in the run controls' row, after the progress.
    for (QWidget *w : {static_cast<QWidget *>(LabelSollwert), static_cast<QWidget *>(EditSollwert),
                       static_cast<QWidget *>(ButtonSollOk), static_cast<QWidget *>(LabelUnit)})
        ControlsRow->insertWidget(ControlsRow->indexOf(static_cast<QWidget *>(SpeedButton1)), w);
    // The time field shows a whole time of day beside the set-point entry that shares its row.
    LabeledEdit1->setMinimumWidth(LabeledEdit1->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 ")) +
                                  LabeledEdit1->contentsMargins().left() + LabeledEdit1->contentsMargins().right() +
                                  LabeledEdit1->textMargins().left() + LabeledEdit1->textMargins().right() + 12);
    connect(ButtonSollOk, &QPushButton::clicked, this, [this] { ButtonSollOkClick(); });
    connect(EditSollwert, &QLineEdit::returnPressed, this, [this] { ButtonSollOkClick(); });
}

// Null without a document or with one of another kind, so the result has to be tested before use.
TMixDocProject *TViewGasLoggerContainer::MixProject() const { return dynamic_cast<TMixDocProject *>(Document); }

TViewChannel *TViewGasLoggerContainer::NewChannelView(QWidget *host) { return new TViewGasChannel(host); }

// A zoom window gets this class and not the base, so its channels are drawn as gas views there
// too.
TViewLoggerContainer *TViewGasLoggerContainer::NewZoomContainer(QWidget *window)
{
    return new TViewGasLoggerContainer(window);
}

void TViewGasLoggerContainer::SetLanguageTexts()
{
    TViewLoggerContainer::SetLanguageTexts();
    LabelSollwert->setText(t(23));
    ButtonSollOk->setText(t(29));
}

void TViewGasLoggerContainer::ShowSetpointEntry(bool shown)
{
    LabelSollwert->setVisible(shown);
    EditSollwert->setVisible(shown);
    ButtonSollOk->setVisible(shown);
    LabelUnit->setVisible(shown && !LabelUnit->text().isEmpty() && m_ranges.size() > 0);
}

void TViewGasLoggerContainer::UpdateView()
{
    TMixDocProject *project = MixProject();
    if (!project)
        return;
    // Any mode other than these two leaves the entry as it stands.
    const int mode = project->GetMixMode();
    if (mode == MIX_MODE_TOTAL_SETPOINT)
        ShowSetpointEntry(true);
    else if (mode == MIX_MODE_METER_REFERENCE)
        ShowSetpointEntry(false);
    TViewLoggerContainer::UpdateView();
    // Cheap to call at each update, since it returns at once while the serial numbers are the
    // same.
    ReadRanges();
}

void TViewGasLoggerContainer::ReadRanges()
{
    TMixDocProject *project = MixProject();
    QStringList serials;
    for (int i = 0; project && i < project->GetChannelCount(); ++i)
        serials << project->GetChannel(i)->GetPropertyText(QStringLiteral("SerialNumber"));
    // The key keeps the channel order, so swapping two channels also causes a new read. That
    // matters because the unit is taken from the first channel.
    const QString key = serials.join(QLatin1Char('\n'));
    if (!project || key == m_rangesOf)
        return;
    // Noted before the job is handed over, so updates that arrive during the read do not queue the
    // same read again.
    m_rangesOf = key;
    auto ranges = std::make_shared<QHash<QString, double>>();
    auto unit = std::make_shared<QString>();
    // The job works on copied serial numbers and fills the two shared results. The view and the
    // project are touched in the callback alone.
    const bool handed = project->SubmitToBus(
        [serials, ranges, unit] {
            for (int i = 0; i < serials.size(); ++i) {
                CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(serials.at(i));
                if (!device)
                    continue;
                // The try stands inside the loop so that one failing instrument does not cost the
                // others their ranges. The unit is asked after the first channel's range, so a
                // failure there leaves the unit empty and the label keeps its text.
                try {
                    (*ranges)[serials.at(i)] = devicejob::readFloat(device, kFlowRange);
                    if (i == 0)
                        *unit = devicejob::readText(device, kFlowUnit);
                } catch (...) {
                    // An instrument that does not tell its range bounds no set-point.
                }
            }
        },
        this,
        [this, key, ranges, unit](const TBusOutcome &) {
            --m_readsInFlight;
            // The channels changed while this job ran: its ranges belong to the old set and are
            // dropped. The count was lowered before this test, so a dropped answer is still
            // counted off.
            if (key != m_rangesOf)
                return;
            // Replaces the whole table, so an instrument that did not answer this time has no
            // entry, even if an earlier read had one.
            m_ranges = *ranges;
            if (!unit->isEmpty()) {
                LabelUnit->setText(*unit);
                // The unit follows the set-point entry, which is hidden in the meter reference
                // mode.
                LabelUnit->setVisible(EditSollwert->isVisible());
            }
            if (TMixDocProject *mix = MixProject())
                mix->SetProperty(TMixDocProject::PROP_SUM_OF_ALL_FLOWS, ComputeSumOfAllFlows());
        });
    // Counted only when the bus took the job, to match the decrement in its callback.
    if (handed)
        ++m_readsInFlight;
}

// Adds up the last ranges read. With channels of 10 and 5 and a third whose range is not known,
// the result is 15 and one beep sounds. The serial number is looked up per channel, so two
// channels with the same one count twice.
double TViewGasLoggerContainer::ComputeSumOfAllFlows() const
{
    TMixDocProject *project = MixProject();
    if (!project || project->GetMixMode() != MIX_MODE_TOTAL_SETPOINT)
        return 0;
    double sum = 0;
    for (int i = project->GetChannelCount() - 1; i >= 0; --i) {
        const QString serial = project->GetChannel(i)->GetPropertyText(QStringLiteral("SerialNumber"));
        if (m_ranges.contains(serial))
            sum += m_ranges.value(serial);
        else
            platform::beep(); // a missing full-scale flow counts 0
    }
    return sum;
}

bool TViewGasLoggerContainer::CheckMixSetup(TMixDocProject::TRole firstRole)
{
    TMixDocProject *project = MixProject();
    if (!project)
        return false;
    QString channel;
    // The project answers 0 for a mix that may start, otherwise the number of the refusal, and it
    // fills in the channel concerned.
    const int refusal = project->CheckMixSetup(firstRole, &channel);
    if (refusal == 0)
        return true;
    QString text = textOf(RefusalText(refusal));
    // The channel's name is put into text 1270 alone; the other refusals are shown as they are.
    if (refusal == 1270)
        text = text.arg(channel);
    platform::messageBox(this, text, t(103), platform::MsgButtons::Ok, platform::MsgIcon::None);
    return false;
}

void TViewGasLoggerContainer::BtnStartClick()
{
    TMixDocProject *project = MixProject();
    // m_starting covers the time of the bus jobs, when the project does not yet report an active
    // run.
    if (!project || m_starting || project->IsRunActive())
        return;
    // The roles are read once for the whole run: what an instrument is does not change while it runs.
    const QList<TMixDocProject::TChannelStart> channels = project->ChannelStarts();
    m_starting = true;
    BtnStart->setEnabled(false);
    // The first pass zeroes nothing, so a mix refused by the checks below leaves the controllers
    // as they were.
    StartOnBus(channels, false, {}, [this, channels](const TMixDocProject::TRunStart &roles) {
        if (!roles.unreadRole.isEmpty()) {
            platform::messageBox(this, t(1271).arg(roles.unreadRole), t(103), platform::MsgButtons::Ok,
                                 platform::MsgIcon::Error);
            return;
        }
        // A mix without channels has no first instrument and is checked as NotListed.
        const TMixDocProject::TRole first = channels.isEmpty() ? TMixDocProject::NotListed
                                                               : roles.roles.value(channels.first().serialNumber);
        if (!CheckMixSetup(first))
            return;
        // The checks passed: the switched-off controllers get their 0 before the first step.
        m_starting = true;
        // The flag and the button are set again because StartOnBus released both before calling
        // this continuation.
        BtnStart->setEnabled(false);
        StartOnBus(channels, true, roles.roles, [this](const TMixDocProject::TRunStart &start) {
            // Two causes end here: a role that could not be read names that instrument, otherwise
            // the controllers that did not take their 0 are listed. The run is not started in
            // either case.
            if (!start.ok()) {
                platform::messageBox(this,
                                     start.unreadRole.isEmpty()
                                         ? t(1263).arg(start.notZeroed.join(QStringLiteral(", "))) + QLatin1Char('\n') +
                                               t(1272)
                                         : t(1271).arg(start.unreadRole),
                                     t(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);
                return;
            }
            if (TMixDocProject *mix = MixProject()) {
                // The project is fetched again because the document may have changed during the
                // jobs. It takes the start result first, so that it holds it when the run begins.
                mix->TakeRunStart(start);
                Start();
            }
        });
    });
}

void TViewGasLoggerContainer::StartOnBus(const QList<TMixDocProject::TChannelStart> &channels, bool zeroSwitchedOff,
                                         const QHash<QString, TMixDocProject::TRole> &roles,
                                         std::function<void(const TMixDocProject::TRunStart &)> then)
{
    TMixDocProject *project = MixProject();
    // Shared by the job, which fills it, and the callback, which reads it after this function has
    // returned.
    auto start = std::make_shared<TMixDocProject::TRunStart>();
    const bool handed = project && project->SubmitToBus(
                                       [channels, zeroSwitchedOff, roles, start] {
                                           *start = TMixDocProject::PrepareRun(channels, zeroSwitchedOff, roles);
                                       },
                                       this,
                                       [this, start, then](const TBusOutcome &outcome) {
                                           --m_readsInFlight;
                                           // Released before the outcome is looked at, so the
                                           // panel can be used again after a failed job, and so
                                           // that the continuation may set the flag for a further
                                           // pass.
                                           m_starting = false;
                                           UpdateButtons();
                                           if (outcome.kind != TBusOutcome::Kind::Done) {
                                               CCommController::showFailure(outcome);
                                               return;
                                           }
                                           then(*start);
                                       });
    if (handed) {
        ++m_readsInFlight;
        return;
    }
    // Reached without a project or when the bus did not take the job. The callback does not run
    // then, so the flag and buttons are released here and the continuation is not called.
    m_starting = false;
    UpdateButtons();
    CCommController::showFailure(TBusOutcome{TBusOutcome::Kind::Refused, t(105), 0});
}

void TViewGasLoggerContainer::Start()
{
    TMixDocProject *project = MixProject();
    // Tested again because bus jobs have run since the button was pressed.
    if (!project || project->IsRunActive())
        return;
    // The base handler is called by its qualified name; a plain call would enter the override and
    // begin the checks again.
    TViewLoggerContainer::BtnStartClick();
}

void TViewGasLoggerContainer::BtnPauseClick()
{
    TViewLoggerContainer::BtnPauseClick();
    // The state is read after the base class has handled the press: running now means that the mix
    // was resumed, while a press that paused it needs no refresh.
    if (TMixDocProject *project = MixProject(); project && project->GetRunState() == RUN_STATE_RUNNING)
        UpdateView();
}

void TViewGasLoggerContainer::BtnStopClick()
{
    TMixDocProject *project = MixProject();
    if (!project || InEngineNotification()) {
        // The stop follows from the event loop's top.
        TViewLoggerContainer::BtnStopClick();
        return;
    }
    // Must be read before the base handler, which ends the run. Otherwise a stop pressed with no
    // run active could not be told from a real one.
    const bool wasActive = project->IsRunActive();
    TViewLoggerContainer::BtnStopClick();
    // With a total set-point of 0 the question about zeroing is left out.
    if (!wasActive || !(project->GetSollWertMix() > 0))
        return;
    if (platform::messageBox(this, t(1021), t(164), platform::MsgButtons::YesNo, platform::MsgIcon::Question) !=
        platform::MsgAnswer::Yes)
        return;
    // The empty list stands for all controllers.
    ZeroSetpoints(QStringList());
}

void TViewGasLoggerContainer::ZeroSetpoints(const QStringList &only)
{
    TMixDocProject *project = MixProject();
    const bool handed = project &&
                        project->ZeroAllSetpoints(
                            this,
                            [this](const QStringList &, const QStringList &failed) {
                                // A controller that did not take the 0 keeps dosing: the user must know which,
                                // and the 0 is sent again while the user asks for it.
                                if (failed.isEmpty())
                                    return;
                                // Retry passes on just the failed serial numbers. If one of three
                                // controllers refuses, the next round addresses that one, and the
                                // rounds go on until none fails or the user cancels.
                                if (platform::messageBox(this,
                                                         t(1263).arg(failed.join(QStringLiteral(", "))) +
                                                             QLatin1Char('\n') + t(1273),
                                                         t(103), platform::MsgButtons::RetryCancel,
                                                         platform::MsgIcon::Error) == platform::MsgAnswer::Retry)
                                    ZeroSetpoints(failed);
                            },
                            only);
    if (!handed)
        CCommController::showFailure(TBusOutcome{TBusOutcome::Kind::Refused, t(105), 0});
}

// Works on its arguments alone, without the widgets. value is written only when 0 is returned,
// header and message only on a refusal, so the caller's value stays untouched by a refused text.
int TViewGasLoggerContainer::CheckTotalSetpoint(const QString &text, double sumOfAllFlows, const QString &unit,
                                                const QList<TChannelRange> &channels, float &value, QString &header,
                                                QString &message)
{
    if (!isFloat(text)) {
        header = t(103);
        message = t(96);
        return 96;
    }
    const float v = float(strToDouble(text));
    // 0 passes, so the flow of the mixture can be set to nothing.
    if (v < 0) {
        header = t(23) + text;
        message = t(615);
        return 615;
    }
    // A set-point equal to the sum is still taken. While the sum is 0, because no range has been
    // read, anything above 0 is refused here.
    if (v > sumOfAllFlows) {
        header = t(1068);
        message = t(1067).arg(formatFloat(QStringLiteral("%f"), sumOfAllFlows), unit);
        return 1067;
    }
    for (const TChannelRange &channel : channels) {
        // An unknown range cannot bound a share, so the channel is skipped here, though it counted
        // 0 in the sum.
        if (channel.range < 0)
            continue;
        // Shares are percentages and each gas is checked by itself, not the channel's total. A
        // share of 20 at a set-point of 60 needs 12, which a channel with a range of 10 refuses.
        for (double share : channel.shares)
            if (share * 0.01 * v > channel.range) {
                header = t(1068);
                message = t(783).arg(formatFloat(QStringLiteral("%f"), channel.range));
                return 783;
            }
    }
    value = v;
    return 0;
}

bool TViewGasLoggerContainer::ButtonSollOkClick()
{
    TMixDocProject *project = MixProject();
    if (!project)
        return false;
    QList<TChannelRange> channels;
    for (int i = 0; i < project->GetChannelCount(); ++i) {
        TDocGasLogger *channel = project->GetChannel(i);
        TChannelRange range;
        // A serial number without a range read gets -1, the mark for not known that
        // CheckTotalSetpoint skips.
        range.range = m_ranges.value(channel->GetPropertyText(QStringLiteral("SerialNumber")), -1);
        for (const TGasMixSetup &gas : channel->GetGases())
            range.shares << gas.Percentage;
        channels << range;
    }
    float value = 0;
    QString header;
    QString message;
    // The limit is the sum stored in the project, not one computed anew at the click.
    const double sum = project->GetPropertyByName(QStringLiteral("SumOfAllFlows")).toDouble();
    if (CheckTotalSetpoint(EditSollwert->text(), sum, LabelUnit->text(), channels, value, header, message) != 0) {
        platform::balloonHint(EditSollwert, header, message);
        return false;
    }
    // The mix takes it at its next step.
    project->SetProperty(TMixDocProject::PROP_SOLL_WERT_MIX, value);
    return true;
}
