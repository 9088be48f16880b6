/*
 * Decides the page buttons by starting from the states they had, overwriting the tags named for
 * the instrument's kind, and then letting its functions and firmware settle two tags whatever the
 * kind.
 */
#include "TParamFrameRules.h"

#include "TFirmwareVersion.h"

bool firmwareBelow(const QString& version, const QString& limit)
{
    const TFirmwareVersion bound(limit);
    // A limit that is no version gives false, so it holds back no firmware.
    return bound.isValid() && TFirmwareVersion(version) < bound;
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
    // Comes after the switch and so overrides it: a Vireo3 with function 3 and firmware 4.3.06
    // ends with true here although its case wrote false.
    s[TAG_PROFIBUS] = !firmwareBelow(in.firmware, QLatin1String(kProfibusFirmware)) && in.profibus;
    return s;
}
