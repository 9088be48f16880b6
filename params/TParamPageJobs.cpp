#include "TParamPageJobs.h"

#include "CException.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TParamUndo.h"
#include "deviceNew.h"

namespace parampage {

namespace {

[[noreturn]] void fail(int id) { throw CRefusal(SLanguageManager::getText(105) + QStringLiteral(" (%1)").arg(id)); }

} // namespace

QString readText(CDeviceNew* device, int id, bool report)
{
    const unsigned failedBefore = device->failedReadCount();
    const QString text = device->getValueAsString(oid(id), report);
    if (device->failedReadCount() != failedBefore)
        fail(id);
    return text;
}

int readInt(CDeviceNew* device, int id, bool report)
{
    const QString text = readText(device, id, report).trimmed();
    bool ok = false;
    const int whole = text.toInt(&ok);
    if (ok)
        return whole;
    const double number = text.toDouble(&ok);
    return ok ? static_cast<int>(number) : 0;
}

QString firmwareText(CDeviceNew* device) { return formatVersionNumber(readInt(device, OID_SoftwareVersion)); }

void writeText(CDeviceNew* device, int id, const QString& text)
{
    if (!TParamUndoJournal::write(device, id, text, [&] { return device->setValueAsString(oid(id), text, kReport); }))
        fail(id);
}

void writeNumber(CDeviceNew* device, int id, double value)
{
    if (!TParamUndoJournal::write(device, id, QString::number(value),
                                  [&] { return device->setValueAsFloat(oid(id), value, kReport); }))
        fail(id);
}

void writeDirect(CDeviceNew* device, int id, const QString& text)
{
    if (!TParamUndoJournal::write(device, id, text, [&] { return device->writeValue(oid(id), text, false); }))
        fail(id);
}

void unlockDevice(CDeviceNew* device)
{
    if (!device->unlock())
        fail(OID_Password);
}

int entryNumber(const QString& text, bool* ok) { return text.trimmed().toInt(ok); }

} // namespace parampage
