// The lookup document's operations on the instrument: prepared and finished in the GUI thread, run
// as one job on the bus (TLookupOperation.cpp).

#include "TDocLookup.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "IBus.h"
#include "SLanguageManager.h"
#include "TDeviceJobs.h"
#include "TDocMessages.h"
#include "TVersion.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>

#include <memory>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// The adjustment job file beside a file: its extension (from the file name's last '.') replaced.
QString jobPathOf(const QString& file)
{
    const QFileInfo info(file);
    const int dot = info.fileName().lastIndexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? info.fileName().left(dot) : info.fileName();
    return info.path() + QLatin1Char('/') + base + QStringLiteral("_toDLL.xml");
}

struct TFailureBox {
    QList<TTextNo> texts;
    TTextNo caption;
};

// The box of a failed step, by operation and step.
TFailureBox failureBox(const TLookupOutcome& o)
{
    using Step = TLookupOutcome::Step;
    if (o.failedStep == Step::Files)
        return {{}, textNo(103)};
    switch (o.action) {
    case TLookupAction::Preview:
    case TLookupAction::MakeBackup:
        return o.failedStep == Step::Compute ? TFailureBox{{textNo(175), textNo(174)}, textNo(103)}
                                             : TFailureBox{{textNo(173), textNo(174)}, textNo(103)};
    case TLookupAction::Adjust:
        if (o.deviceType == enumDeviceType::Ostra2 && o.failedStep == Step::ReadTable)
            return {{textNo(173), textNo(174)}, textNo(103)};
        if (o.deviceType == enumDeviceType::Ostra2 && o.failedStep == Step::Compute)
            return {{textNo(175), textNo(174)}, textNo(103)};
        return {{textNo(178), textNo(179)}, textNo(103)};
    case TLookupAction::Undo:
        return o.failedStep == Step::ReadFile ? TFailureBox{{textNo(185), textNo(181)}, textNo(181)}
                                              : TFailureBox{{textNo(186), textNo(187)}, textNo(188)};
    case TLookupAction::ReturnToBackup:
        if (o.failedStep == Step::ReadFile)
            return {{textNo(180), textNo(174)}, textNo(174)};
        if (o.failedStep == Step::Restart)
            return {{textNo(182), textNo(182), textNo(183)}, textNo(103)};
        return {{textNo(180), textNo(181)}, textNo(181)};
    }
    return {};
}

void showFailure(const TLookupOutcome& o)
{
    const TFailureBox box = failureBox(o);
    QStringList lines;
    for (TTextNo n : box.texts)
        lines << textOf(n);
    QString text = lines.join(QLatin1Char('\n'));
    // The box holds the operation's own texts; only the adjust library's refusal is added, so that
    // the user knows which measured line to look at. A file of the program's own that could not be
    // written (the instrument's step went through) is told by what failed alone.
    if (box.texts.isEmpty())
        text = o.failureText;
    else if (!o.refusal.isEmpty())
        text += QStringLiteral("\n\n") + o.refusal;
    platform::messageBox(nullptr, text, textOf(box.caption), platform::MsgButtons::Ok, platform::MsgIcon::Error);
}

// A preview or adjustment that went through without some measured lines: each is named with why, so
// that a point the user measured never drops out of the correction unseen.
void showLeftOut(const TLookupOutcome& o)
{
    platform::messageBox(nullptr, o.leftOutLines.join(QLatin1Char('\n')), t(5), platform::MsgButtons::Ok,
                         platform::MsgIcon::Warning);
}

} // namespace

QString TDocLookup::OperatorText() const
{
    if (isOperatorPlaceholder(OperatorsName))
        return QStringLiteral("GetKelpa ") + TVersion().GetFileVersion();
    return OperatorsName;
}

bool TDocLookup::StartOperation(TLookupAction action, IBus* bus, QObject* context, TLookupDone done)
{
    if (operationRunning)
        return false;
    auto outcome = std::make_shared<TLookupOutcome>();
    outcome->action = action;
    auto input = std::make_shared<TLookupJobInput>();
    input->action = action;
    input->deviceName = QString::number(SerialNumber);
    input->showRangeAs = ShowRangeAs;
    input->range = Range;
    input->lines = elements;
    input->working = adjustedLUT;
    input->jobPathVireo = jobPathOf(BackupFile());
    // An Ostra preview names its job after the list, an adjustment after the backup.
    input->jobPathOstra = jobPathOf(action == TLookupAction::Preview ? GetFile() : BackupFile());
    input->operatorText = OperatorText();
    if (action == TLookupAction::Undo)
        input->storedFile = LastFile();
    else if (action == TLookupAction::ReturnToBackup)
        input->storedFile = BackupFile();

    // An Ostra adjustment takes the lines as they stand and leaves the list unsaved.
    const bool saveFirst = action == TLookupAction::Preview ||
                           (action == TLookupAction::Adjust && InstrumentType != enumDeviceType::Ostra2);
    if (saveFirst && IsModified())
        Save();

    const LUT formerWorking = adjustedLUT;
    // The caller may go before the report comes (its window closed): the document still takes the
    // result, and only a caller that is there hears of it.
    QPointer<QObject> caller(context);
    auto finish = [this, outcome, formerWorking, done, caller](const TBusOutcome& bus) {
        operationRunning = false;
        if (bus.kind != TBusOutcome::Kind::Done && outcome->ok()) {
            outcome->failedStep = TLookupOutcome::Step::NotRun;
            outcome->failureText = bus.kind == TBusOutcome::Kind::PortLost
                                       ? t(638) + QStringLiteral(" (%1)").arg(bus.errorNumber)
                                       : bus.text;
        }
        try {
            bool changed = false;
            if (outcome->tableRead) {
                deviceLUT = outcome->before;
                adjustedLUT = outcome->after;
                changed = true;
            } else if (outcome->fileRead) {
                deviceLUT.copyFrom(formerWorking);
                adjustedLUT = outcome->after;
                changed = true;
            }
            if (changed)
                UpdateAllViews(WM_DOC_CHANGED, true, this);
            OperationEnded(*outcome);
        } catch (...) {
            // What the program failed at after the job is told with the rest; it never counts as done.
            if (outcome->ok())
                outcome->failedStep = TLookupOutcome::Step::Files;
            outcome->failureText += QLatin1Char('\n') + t(1220).arg(thrownText());
        }
        if (!outcome->ok())
            showFailure(*outcome);
        else if (!outcome->leftOutLines.isEmpty())
            showLeftOut(*outcome);
        if (done && caller)
            done(*outcome);
    };

    if (!bus || !bus->busRuns()) {
        outcome->failedStep = TLookupOutcome::Step::NotRun;
        outcome->failureText = t(1223);
        if (!context)
            return false;
        operationRunning = true;
        QMetaObject::invokeMethod(
            context,
            [finish] {
                finish(TBusOutcome{TBusOutcome::Kind::NotRun, QString(), 0});
            },
            Qt::QueuedConnection);
        return true;
    }
    operationRunning = true;
    if (!operationReceiver)
        operationReceiver = std::make_unique<QObject>();
    // The tables an adjustment read and computed reach the document and its views in the GUI thread
    // while the upload runs, and only while the document is there (its receiver goes with it).
    QPointer<QObject> receiver(operationReceiver.get());
    input->tablesKnown = [this, receiver](const LUT& before, const LUT& after) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, receiver, before, after] {
                if (!receiver)
                    return;
                deviceLUT = before;
                adjustedLUT = after;
                UpdateAllViews(WM_DOC_CHANGED, true, this);
            },
            Qt::QueuedConnection);
    };
    bus->submit(
        [input, outcome] {
            CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(input->deviceName);
            if (!device)
                throw CRefusal(t(1175).arg(input->deviceName));
            runLookupJob(device, *input, *outcome);
        },
        operationReceiver.get(), finish);
    return true;
}

void TDocLookup::OperationEnded(TLookupOutcome& outcome)
{
    if (outcome.action != TLookupAction::MakeBackup || !outcome.tableRead)
        return;
    QString why;
    if (!MakeBackup(outcome.deviceType, &why) && outcome.ok()) {
        outcome.failedStep = TLookupOutcome::Step::Files;
        outcome.failureText = t(1221).arg(BackupFile(), why);
    }
}

bool TDocLookup::MakeBackup(enumDeviceType type, QString* why)
{
    const QString backup = BackupFile();
    if (QFileInfo::exists(backup))
        return true;
    const QString file = GetFile();
    const bool wasModified = IsModified();
    try {
        // The list goes first, the table behind it; a backup without its table would never be
        // written again, so a failed table write takes the file away.
        QDir().mkpath(QFileInfo(backup).path());
        if (!SaveAs(backup))
            throw CRefusal(t(1202).arg(backup));
        deviceLUT.setLutNumber(0);
        deviceLUT.writeToIni(backup, type);
    } catch (...) {
        const QString text = thrownText();
        QFile::remove(backup);
        SetFile(file);
        SetModified(wasModified);
        if (why)
            *why = text;
        return false;
    }
    SetFile(file);
    SetModified(wasModified);
    return true;
}

TLookupDeviceHeader TDocLookup::ReadDeviceHeader(CDeviceNew* device)
{
    TLookupDeviceHeader header;
    device->syncLutAccess();
    // The Ostra series answers through its own protocol; the Vireo reads are checked.
    const bool checked = isVireoDevice(device->getDeviceType());
    auto text = [&](int id) {
        if (!checked)
            return device->getValueAsString(devicejob::oid(id), kReport);
        return device->hasRegister(devicejob::oid(id)) ? devicejob::readText(device, id) : QString();
    };
    header.serialNumber = text(17).trimmed().toInt();
    header.media = text(34);
    header.range = strToFloat(text(29));
    header.dynamic = strToFloat(text(72));
    header.unit = text(21);
    header.type = device->getDeviceType();
    return header;
}
