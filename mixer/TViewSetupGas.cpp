/*
 * Lets the user pick the instrument of a gas channel, with the list entries dressed up by what the
 * bus tells. UpdateView starts a job that reads roles and gas names; its callback merges them into
 * two tables and redraws the entries through DecorateEntry, whose format SerialOf must be able to
 * undo. Saving runs a second job that reads the chosen instrument afresh, and Store then checks it
 * against the mix mode, offers to clear a long set-point delay and applies the choice.
 */
#include "TViewSetupGas.h"

#include "CCommController.h"
#include "CDeviceContainer.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDeviceJobs.h"
#include "TDocDataLoggerProject.h"
#include "TMixDocProject.h"
#include "TMixerTreeView.h"
#include "TSetupRules.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// The set-point delay of a Vireo 5 controller.
constexpr int kSetpointDelay = 612;
constexpr int kVireo5 = 5;
// The gas short name of an instrument.
constexpr int kGasShortName = 34;

// What the store needs to know of an instrument, read on the bus.
struct TChoice {
    // Stays false when the instrument is not found on the bus side, which keeps the callback from
    // storing it.
    bool listed = false;
    bool controller = false;
    int delay = 0;
};

} // namespace

TViewSetupGas::TViewSetupGas(QWidget *owner) : TViewSetupChannel(owner)
{
    setObjectName(QStringLiteral("TViewSetupGas"));
}

void TViewSetupGas::SetLanguageTexts()
{
    TViewSetupChannel::SetLanguageTexts();
    Group->setTitle(t(1257));
    chkChannelVisible->setText(t(1258));
    memDescription->setPlainText(t(1256) + QStringLiteral("\r\n\r\n") + t(380));
    // The meters offered are marked in the language just chosen.
    ShowTagNames();
}

QString TViewSetupGas::DecorateEntry(const QString &serial, const QString &entry) const
{
    // A Vireo instrument is offered by the gas it doses or measures first: "N2 (40000001: Line 1)".
    // An Ostra instrument keeps its serial number alone.
    QString shown = entry;
    if (m_gasNames.contains(serial) || entry.size() > serial.size() + 1)
        shown = (m_gasNames.value(serial) + QStringLiteral(" (") + entry.trimmed() + QLatin1Char(')')).trimmed();
    // In the meter reference mode the meters are told apart from the controllers they dose.
    if (TMixerTreeView::GetMixMode(Document) == MIX_MODE_METER_REFERENCE && m_controllers.contains(serial) &&
        !m_controllers.value(serial))
        return shown + QStringLiteral(" - ") + t(1038);
    return shown;
}

QString TViewSetupGas::SerialOf(const QString &entry) const
{
    // The opposite of DecorateEntry: a parenthesis marks a decorated entry, whose serial number
    // stands inside it. Both must change together, or saving would look up the wrong text.
    return entry.contains(QLatin1Char('(')) ? extractParenthesisKey(entry) : TViewSetupChannel::SerialOf(entry);
}

void TViewSetupGas::UpdateView()
{
    TViewSetupChannel::UpdateView();
    ReadControllers();
}

void TViewSetupGas::ReadControllers()
{
    if (!Project() || !CDeviceContainer::hasInstance())
        return;
    QStringList serials;
    // The serial numbers are collected here, and the job looks up each instrument again when its
    // turn comes.
    for (const TDeviceListEntry &e : CDeviceContainer::getInstance()->getDevices())
        serials << e.name;
    if (serials.isEmpty())
        return;
    auto read = std::make_shared<QHash<QString, bool>>();
    auto gases = std::make_shared<QHash<QString, QString>>();
    const bool handed = SubmitToProjectBus(
        Project(),
        [serials, read, gases] {
            for (const QString &serial : serials)
                if (CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(serial)) {
                    // Instruments of the other types are not asked at all, so they get neither a
                    // gas name nor a meter mark.
                    if (!setuprules::OffersDependOnFunctions(deviceTypeNumber(device->getTypeNumber())))
                        continue;
                    // A failed role read leaves the serial number out of the table instead of
                    // storing false, because DecorateEntry would mark false as a meter. The gas
                    // read stands outside the try and is still made.
                    try {
                        (*read)[serial] = TMixDocProject::ReadRole(device) == TMixDocProject::Controller;
                    } catch (...) {
                        // An instrument that does not answer is offered unmarked.
                    }
                    // One that cannot tell its gas is offered without one.
                    if (const TReadResult gas = device->readChecked(enumOrderID(kGasShortName), kReport);
                        gas.answered())
                        (*gases)[serial] = gas.value.trimmed();
                }
        },
        this,
        [this, read, gases](const TBusOutcome &) {
            --m_readsInFlight;
            // Merged into the tables, not replacing them: an instrument that does not answer this
            // time keeps what was read earlier.
            for (auto it = read->cbegin(); it != read->cend(); ++it)
                m_controllers[it.key()] = it.value();
            for (auto it = gases->cbegin(); it != gases->cend(); ++it)
                m_gasNames[it.key()] = it.value();
            ShowTagNames();
        });
    if (handed)
        ++m_readsInFlight;
}

void TViewSetupGas::btnSaveClick()
{
    QListWidgetItem *entry = SelectedEntry();
    if (!entry) {
        platform::messageBox(this, t(160), t(103), platform::MsgButtons::Ok, platform::MsgIcon::None);
        return;
    }
    const QString serial = SerialOf(entry->text());
    auto choice = std::make_shared<TChoice>();
    // Disabled until the job reports back, so a second press cannot queue another save. Both the
    // callback and the branch for a job not taken enable it again.
    btnSave->setEnabled(false);
    const bool handed = SubmitToProjectBus(
        Project(),
        [serial, choice] {
            CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(serial);
            if (!device)
                return;
            choice->listed = true;
            choice->controller = devicejob::functionSelected(device, TMixDocProject::kControllerFunction);
            // The delay is read from a Vireo 5 controller alone; for other instruments it stays 0.
            if (choice->controller && deviceTypeNumber(device->getTypeNumber()) == kVireo5)
                choice->delay = devicejob::readInt(device, kSetpointDelay);
        },
        this,
        [this, serial, choice](const TBusOutcome &outcome) {
            --m_readsInFlight;
            btnSave->setEnabled(true);
            if (outcome.kind != TBusOutcome::Kind::Done) {
                CCommController::showFailure(outcome);
                return;
            }
            // An instrument that left the device list meanwhile is not stored.
            if (choice->listed)
                Store(serial, choice->controller, choice->delay);
        });
    if (handed)
        ++m_readsInFlight;
    else {
        btnSave->setEnabled(true);
        CCommController::showFailure(TBusOutcome{TBusOutcome::Kind::Refused, t(105), 0});
    }
}

void TViewSetupGas::Store(const QString &serial, bool controller, int delay)
{
    // The mode check comes first, so its message precedes the question about the delay, but its
    // result is acted on only after that question. Without a tree there is no mode to check and
    // the instrument fits.
    const bool fits = !m_tree || m_tree->CheckDeviceForMixMode(controller);
    // The delay is offered whatever the mode says: it delays every dosing of the controller.
    if (delay >= kLongSetpointDelay && platform::messageBox(this, t(1060), t(164), platform::MsgButtons::YesNo,
                                                            platform::MsgIcon::Question) == platform::MsgAnswer::Yes) {
        // Nothing waits for this job: the choice is applied below whether or not the delay can be
        // cleared, and a failure is reported by the job's own callback.
        SubmitToProjectBus(
            Project(),
            [serial] {
                // Looked up again because the instrument may have left the device list while the
                // question was open.
                CDeviceNew *device = CDeviceContainer::getInstance()->getDeviceByName(serial);
                if (!device)
                    throw CRefusal(t(105));
                devicejob::writeNumber(device, kSetpointDelay, 0);
            },
            this,
            [](const TBusOutcome &outcome) {
                if (outcome.kind != TBusOutcome::Kind::Done)
                    CCommController::showFailure(outcome);
            });
    }
    // An instrument that does not suit the mode ends here, with the channel unchanged and the
    // setup still open for another choice.
    if (!fits)
        return;
    Apply();
    HideAndReleaseTree();
}
