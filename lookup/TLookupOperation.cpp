#include "TLookupOperation.h"

#include "CException.h"
#include "CJustierung.h"
#include "Clock.h"
#include "SLanguageManager.h"
#include "TDeviceJobs.h"
#include "deviceNew.h"
#include "qent_adjust.h"

#include <exception>

namespace {

constexpr int kLutSelect = 87;
constexpr int kSoftreset = 94;
// The instrument needs a moment after the upload before it restarts, and its table selection is
// taken only once it runs again.
constexpr unsigned kBeforeRestartMs = 1000;
constexpr unsigned kAfterRestartMs = 3000;

// Runs one step; what it throws ends the operation with that step and its text.
template <class Body>
bool step(TLookupOutcome &outcome, TLookupOutcome::Step which, Body body)
{
    try {
        body();
        return true;
    } catch (...) {
        outcome.failedStep = which;
        outcome.failureText = thrownText();
        return false;
    }
}

// The library's answers that refuse the measured lines themselves (a line that is not plausible, a
// correction that would reverse a curve, no line to correct with): the user must see which line.
bool refusesTheLines(int code)
{
    return code == QENT_ADJUST_LINE_IMPLAUSIBLE || code == QENT_ADJUST_CURVE_OUT_OF_ORDER ||
           code == QENT_ADJUST_NO_USABLE_LINE;
}

void restart(CDeviceNew *device)
{
    if (!device->softReset())
        throw CRefusal(SLanguageManager::getText(182) + QStringLiteral(" (%1)").arg(kSoftreset));
}

void select(CDeviceNew *device, int slot) { devicejob::writeDirect(device, kLutSelect, QString::number(slot)); }

// The instrument's table into before and a copy into after; Vireo instruments from the slot they
// use, Ostra instruments from slot.
bool readTable(CDeviceNew *device, TLookupOutcome &outcome, int ostraSlot)
{
    const bool ok = step(outcome, TLookupOutcome::Step::ReadTable, [&] {
        if (isVireoDevice(outcome.deviceType)) {
            device->syncLutAccess();
            outcome.slot = devicejob::readInt(device, kLutSelect);
        } else {
            outcome.slot = ostraSlot;
        }
        outcome.before.getLUT(device, outcome.slot);
    });
    if (!ok)
        return false;
    outcome.tableRead = true;
    outcome.before.setLutNumber(0);
    outcome.after.copyFrom(outcome.before);
    outcome.after.setLutNumber(0);
    return true;
}

bool compute(TLookupJobInput &input, TLookupOutcome &outcome)
{
    const bool ok = step(outcome, TLookupOutcome::Step::Compute, [&] {
        input.working.copyFrom(outcome.after);
        CJustierung job(input, outcome.deviceType);
        const QString path = outcome.deviceType == enumDeviceType::Ostra2 ? input.jobPathOstra : input.jobPathVireo;
        try {
            job.adjust(&input.working, path);
        } catch (const CExceptions &e) {
            if (refusesTheLines(e.first().getCode()))
                outcome.refusal = e.first().getMessage();
            throw;
        }
        outcome.leftOutLines = job.getLeftOutLines();
    });
    if (!ok)
        return false;
    outcome.after.copyFrom(input.working);
    outcome.computed = true;
    return true;
}

bool upload(CDeviceNew *device, TLookupOutcome &outcome, LUT &table, int slot, int fromDevice)
{
    // Up to the first table write nothing of the instrument's table has changed; a failure after it
    // may leave the table partly written, which the outcome says.
    outcome.written = TLookupOutcome::Written::Partly;
    if (!step(outcome, TLookupOutcome::Step::Upload, [&] { table.sendLUT(device, slot, fromDevice); })) {
        // a table refused before its first block leaves the instrument's table as it was
        if (!table.writeWasStarted())
            outcome.written = TLookupOutcome::Written::Nothing;
        return false;
    }
    outcome.written = TLookupOutcome::Written::Whole;
    return true;
}

void preview(CDeviceNew *device, TLookupJobInput &input, TLookupOutcome &outcome)
{
    if (outcome.deviceType != enumDeviceType::Ostra2 && !isVireoDevice(outcome.deviceType))
        return;
    if (readTable(device, outcome, 0))
        compute(input, outcome);
}

void adjust(CDeviceNew *device, TLookupJobInput &input, TLookupOutcome &outcome)
{
    const bool ostra = outcome.deviceType == enumDeviceType::Ostra2;
    if (!ostra && !isVireoDevice(outcome.deviceType))
        return;
    auto tell = [&] {
        if (input.tablesKnown)
            input.tablesKnown(outcome.before, outcome.after);
    };
    if (!readTable(device, outcome, 1))
        return;
    tell();
    if (!compute(input, outcome))
        return;
    if (!ostra) {
        outcome.before.setProperty(QStringLiteral("Comment"), QStringLiteral("Lookup vor Justierung"));
        outcome.after.setProperty(QStringLiteral("Comment"), QStringLiteral("Lookup nach Justierung"));
        outcome.after.setProperty(QStringLiteral("Operator"), input.operatorText);
        outcome.before.setProperty(QStringLiteral("Operator"), input.operatorText);
    }
    tell();
    if (!upload(device, outcome, outcome.after, outcome.slot, 1) || ostra)
        return;
    step(outcome, TLookupOutcome::Step::Restart, [&] {
        platform::sleepMs(kBeforeRestartMs);
        restart(device);
        platform::sleepMs(kAfterRestartMs);
        select(device, outcome.slot);
    });
}

// The stored table of the undo and of the return to backup into after.
bool readStored(TLookupJobInput &input, TLookupOutcome &outcome)
{
    LUT stored(input.working);
    stored.setLutNumber(0);
    if (!step(outcome, TLookupOutcome::Step::ReadFile,
              [&] { stored.readFromIni(input.storedFile, outcome.deviceType); }))
        return false;
    outcome.after = stored;
    outcome.fileRead = true;
    return true;
}

void undo(CDeviceNew *device, TLookupJobInput &input, TLookupOutcome &outcome)
{
    if (!readStored(input, outcome))
        return;
    if (!step(outcome, TLookupOutcome::Step::Upload, [&] { device->syncLutAccess(); }))
        return;
    // An Ostra instrument takes its tables without a restart.
    if (!upload(device, outcome, outcome.after, 0, 0) || !isVireoDevice(outcome.deviceType))
        return;
    step(outcome, TLookupOutcome::Step::Restart, [&] {
        platform::sleepMs(kBeforeRestartMs);
        outcome.slot = devicejob::readInt(device, kLutSelect);
        restart(device);
        platform::sleepMs(kAfterRestartMs);
        select(device, outcome.slot);
    });
}

void returnToBackup(CDeviceNew *device, TLookupJobInput &input, TLookupOutcome &outcome)
{
    if (!readStored(input, outcome))
        return;
    // The slot in use before the upload is what a failed restart selects again.
    if (!step(outcome, TLookupOutcome::Step::Upload, [&] {
            device->syncLutAccess();
            if (isVireoDevice(outcome.deviceType))
                outcome.slot = devicejob::readInt(device, kLutSelect);
        }))
        return;
    if (!upload(device, outcome, outcome.after, 0, 0))
        return;
    if (!isVireoDevice(outcome.deviceType))
        return;
    const bool restarted = step(outcome, TLookupOutcome::Step::Restart, [&] {
        platform::sleepMs(kBeforeRestartMs);
        restart(device);
        platform::sleepMs(kAfterRestartMs);
        select(device, devicejob::readInt(device, kLutSelect));
    });
    if (restarted)
        return;
    platform::sleepMs(kBeforeRestartMs);
    try {
        select(device, outcome.slot);
        outcome.slotRestored = true;
    } catch (...) {
        outcome.failureText += QLatin1Char('\n') + SLanguageManager::getText(1224).arg(thrownText());
    }
}

} // namespace

QString thrownText()
{
    try {
        throw;
    } catch (const CExceptions &e) {
        QStringList texts;
        for (const CException &r : e.records())
            if (!texts.contains(r.getMessage()))
                texts << r.getMessage();
        return texts.join(QLatin1Char('\n'));
    } catch (const CRefusal &e) {
        return e.getText();
    } catch (const CPortLost &e) {
        return SLanguageManager::getText(638) + QStringLiteral(" (%1)").arg(e.getNumber());
    } catch (const QString &text) {
        return text;
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return SLanguageManager::getText(481).trimmed();
    }
}

void runLookupJob(CDeviceNew *device, TLookupJobInput &input, TLookupOutcome &outcome)
{
    outcome.action = input.action;
    outcome.deviceType = device->getDeviceType();
    for (TListElement &line : input.lines)
        line.SetDocument(&input);
    switch (input.action) {
    case TLookupAction::Preview: preview(device, input, outcome); break;
    case TLookupAction::MakeBackup:
        if (outcome.deviceType == enumDeviceType::Ostra2 || isVireoDevice(outcome.deviceType))
            readTable(device, outcome, 0);
        break;
    case TLookupAction::Adjust: adjust(device, input, outcome); break;
    case TLookupAction::Undo: undo(device, input, outcome); break;
    case TLookupAction::ReturnToBackup: returnToBackup(device, input, outcome); break;
    }
}
