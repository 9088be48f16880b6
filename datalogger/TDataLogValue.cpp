/*
 * Implements the sample's keyed value texts, the comparison of signal setups and the two shared
 * set-point display texts. A sample keeps a map and, beside it, the text set last, which need not
 * be in the map. The display texts live in function statics behind one mutex, and callers get
 * copies, so no reference outlives the lock.
 */
#include "TDataLogValue.h"

#include "CException.h"
#include "SLanguageManager.h"

#include <mutex>

namespace {

// The record every guarded operation adds names the operation, then language text 516.
QString operationText(const char *operation) { return QString::fromLatin1(operation) + SLanguageManager::getText(516); }

std::mutex &displayLock()
{
    static std::mutex lock;
    return lock;
}
// Hands out a reference to the shared text itself, so the caller must hold displayLock for as long
// as it uses it.
QString &flowDisplay()
{
    static QString text = QStringLiteral("Fluss Sollwert");
    return text;
}
QString &pressureDisplay()
{
    static QString text = QStringLiteral("Pressure Setpoint");
    return text;
}

} // namespace

void TDataLogValue::SetX(platform::TDateTime x)
{
    try {
        X = x;
    } catch (...) {
        CExceptions::passOn(operationText("TDataLogValue::SetX "), "TDataLogValue", "TDataLogValue", __LINE__);
    }
}

void TDataLogValue::SetY(const QString &key, const QString &value)
{
    try {
        // Setting "1.5" and then "2.0" under one key leaves "1.5" in the map and "2.0" in
        // lastValue.
        if (!values.contains(key))
            values.insert(key, value);
        lastValue = value;
    } catch (...) {
        CExceptions::passOn(operationText("TDataLogValue::SetY "), "TDataLogValue", "TDataLogValue", __LINE__);
    }
}

QString TDataLogValue::GetValueAsString(const QString &key)
{
    try {
        return values[key];
    } catch (...) {
        CExceptions::passOn(operationText("TDataLogValue::GetValueAsString "), "TDataLogValue", "TDataLogValue",
                            __LINE__);
    }
}

QString TDataLogValue::GetValueOrZero(const QString &key) const
{
    const auto it = values.constFind(key);
    if (it == values.constEnd() || it->isEmpty())
        return QStringLiteral("0");
    return *it;
}

bool TDataLogValue::FindValue(const QString &key, QString &value) const
{
    // An entry that GetValueAsString inserted counts as present here and gives an empty text,
    // while GetValueOrZero turns it into "0".
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return false;
    value = *it;
    return true;
}

TSignalSetup::TSignalSetup(const QString &channelIndex, const QString &signalName, const QString &bezeichner,
                           std::int32_t colour, bool visible)
    : ChannelIndex(channelIndex), SignalName(signalName), Bezeichner(bezeichner), Colour(colour), Visible(visible)
{}

bool TSignalSetup::operator==(const TSignalSetup &other) const
{
    // The scale limits compare exactly, without a tolerance, so a NaN limit makes a setup unequal
    // even to itself.
    return ChannelIndex == other.ChannelIndex && SignalName == other.SignalName && Bezeichner == other.Bezeichner &&
           Colour == other.Colour && Visible == other.Visible && SameScaleY(other);
}

QString g_FlowSetpointDisplay()
{
    std::lock_guard<std::mutex> guard(displayLock());
    return flowDisplay();
}

QString g_PressureSetpointDisplay()
{
    std::lock_guard<std::mutex> guard(displayLock());
    return pressureDisplay();
}

void setSetpointDisplays(const QString &flow, const QString &pressure)
{
    // One lock spans both assignments, so no reader sees a half-written text.
    std::lock_guard<std::mutex> guard(displayLock());
    flowDisplay() = flow;
    pressureDisplay() = pressure;
}
