#include "TDeviceJobs.h"

#include "CException.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"

#include <QRegularExpression>

#include <cmath>

namespace devicejob {

QString failureText(int id, const TReadResult &result, bool write)
{
    QString text = write ? SLanguageManager::getText(1179).arg(id) : SLanguageManager::getText(1178).arg(id);
    switch (result.outcome) {
    case TReadResult::Outcome::Refused:
        text += QLatin1Char(' ') +
                (result.code != 0 ? SLanguageManager::getText(827).arg(result.code) : SLanguageManager::getText(828));
        if (result.code == 0 && !result.text.isEmpty())
            text += QLatin1Char(' ') + result.text;
        break;
    case TReadResult::Outcome::NoAnswer: text += QLatin1Char(' ') + SLanguageManager::getText(106); break;
    case TReadResult::Outcome::Answered:
    case TReadResult::Outcome::PortLost: break;
    }
    return text;
}

void throwIfLost(const TReadResult &result)
{
    if (result.outcome == TReadResult::Outcome::PortLost)
        throw CPortLost(result.errorNumber);
}

void throwFailure(int id, const TReadResult &result, bool write)
{
    if (result.answered())
        return;
    throwIfLost(result);
    throw CRefusal(failureText(id, result, write));
}

QString readText(CDeviceNew *device, int id, bool report)
{
    const TReadResult result = device->readChecked(oid(id), report);
    throwFailure(id, result, false);
    return result.value;
}

int readInt(CDeviceNew *device, int id, bool report) { return intOfReading(id, readText(device, id, report)); }

namespace {

// The number of a reading: a whole or decimal text as the device writes it (the program's decimal
// mark), or with a point. Anything else (an empty text, "FC-2", "NaN", "12 l/min") is no value.
double numberOfReading(int id, const QString &text)
{
    bool ok = isFloat(text);
    const double number = ok ? floatTextToDouble(text) : text.toDouble(&ok);
    if (!ok || std::isnan(number))
        throw CRefusal(SLanguageManager::getText(1275).arg(id).arg(text));
    return number;
}

} // namespace

int intOfReading(int id, const QString &reading)
{
    const QString text = reading.trimmed();
    bool ok = false;
    const int whole = text.toInt(&ok);
    if (ok)
        return whole;
    // a value beyond an int (an unsigned 32-bit word, a garbled answer) is refused, never cast
    const double number = std::trunc(numberOfReading(id, text));
    if (!std::isfinite(number) || number < -2147483648.0 || number > 2147483647.0)
        throw CRefusal(SLanguageManager::getText(568).arg(text).arg(id));
    return static_cast<int>(number);
}

double floatOfReading(int id, const QString &reading)
{
    const QString text = reading.trimmed();
    const double number = numberOfReading(id, text);
    if (!std::isfinite(number))
        throw CRefusal(SLanguageManager::getText(1275).arg(id).arg(text));
    return number;
}

double readFloat(CDeviceNew *device, int id, bool report) { return floatOfReading(id, readText(device, id, report)); }

bool functionSelected(CDeviceNew *device, int function)
{
    // The model reads the word again only where it keeps no copy of it; that read met the
    // instrument a moment ago.
    readText(device, OID_FunctionsSelected);
    return device->isFunctionSelected(function);
}

QString firmwareText(CDeviceNew *device)
{
    // A Vireo instrument gives its firmware as a number, an Ostra instrument as its version text.
    static const QRegularExpression versionText(QStringLiteral("^\\d+(\\.\\d+)+$"));
    const QString text = readText(device, OID_SoftwareVersion).trimmed();
    if (versionText.match(text).hasMatch())
        return text;
    return formatVersionNumber(intOfReading(OID_SoftwareVersion, text));
}

void writeText(CDeviceNew *device, int id, const QString &text)
{
    throwFailure(id, device->writeChecked(oid(id), text, kReport), true);
}

TReadResult untakenWrite(CDeviceNew *device)
{
    TReadResult result;
    result.outcome = device->lastExchangeRefused() ? TReadResult::Outcome::Refused : TReadResult::Outcome::NoAnswer;
    result.code = device->lastExceptionCode();
    return result;
}

void writeNumber(CDeviceNew *device, int id, double value)
{
    // The device's own text of the number (its write keeps what the instrument holds); a failure
    // the device throws passes on as it is.
    if (!device->setValueAsFloat(oid(id), value, kReport))
        throwFailure(id, untakenWrite(device), true);
}

void writeDirect(CDeviceNew *device, int id, const QString &text)
{
    if (!device->writeValue(oid(id), text, false))
        throwFailure(id, untakenWrite(device), true);
}

void unlockDevice(CDeviceNew *device)
{
    if (!device->unlock())
        throwFailure(int(OID_Password), untakenWrite(device), true);
}

int entryNumber(const QString &text, bool *ok) { return text.trimmed().toInt(ok); }

} // namespace devicejob
