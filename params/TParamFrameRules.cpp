#include "TParamFrameRules.h"

#include <QStringList>

namespace {

// The parts of a version text as numbers; false for a text that is no version.
bool versionParts(const QString& text, QList<int>& parts)
{
    const QStringList pieces = text.trimmed().split(QLatin1Char('.'));
    if (pieces.size() < 2)
        return false;
    parts.clear();
    for (const QString& piece : pieces) {
        bool ok = false;
        const int n = piece.toInt(&ok);
        if (!ok || n < 0)
            return false;
        parts.append(n);
    }
    return true;
}

} // namespace

bool firmwareBelow(const QString& version, const QString& limit)
{
    QList<int> a;
    QList<int> b;
    if (!versionParts(limit, b))
        return false;
    if (!versionParts(version, a))
        return true;
    for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
        const int x = a.value(i, 0);
        const int y = b.value(i, 0);
        if (x != y)
            return x < y;
    }
    return false;
}

TParamButtonStates paramButtonStates(const TParamButtonInputs& in, const TParamButtonStates& previous)
{
    TParamButtonStates s = previous;
    switch (in.type) {
    case enumDeviceType::Vireo3:
        for (int tag : {TAG_MEASURING_RANGE, TAG_FILTER, TAG_SIGNALS, TAG_BACKUP, TAG_EXTRAS, TAG_PROFIBUS,
                        TAG_PRESSURE_CONTROLLER, TAG_LOOKUP_DATA, TAG_SETPOINT_DELAY})
            s[tag] = false;
        s[TAG_ALARM] = true;
        break;
    case enumDeviceType::Vireo4:
    case enumDeviceType::Vireo5:
    case enumDeviceType::Vireo6:
        for (int tag : {TAG_MEASURING_RANGE, TAG_ALARM, TAG_SIGNALS, TAG_BACKUP, TAG_FILTER, TAG_EXTRAS, TAG_PROFIBUS,
                        TAG_PRESSURE_CONTROLLER, TAG_LOOKUP_DATA})
            s[tag] = true;
        s[TAG_SETPOINT_DELAY] = in.type != enumDeviceType::Vireo4 && in.controller;
        s[TAG_DISPLAY] = in.type == enumDeviceType::Vireo6 && in.display;
        break;
    default: break;
    }
    // the function-dependent buttons follow the instrument whatever its kind
    s[TAG_PRESSURE_CONTROLLER] = in.pressure;
    s[TAG_PROFIBUS] = !firmwareBelow(in.firmware, QLatin1String(kProfibusFirmware)) && in.profibus;
    return s;
}
