#pragma once
// Which option buttons of the parameter frame the active instrument may use: a table by page tag,
// decided from the instrument's kind, the functions it has and its firmware, without any widget,
// so that the whole matrix is checked by calling it.

#include "enumDeviceType.h"

#include <QString>

#include <array>

// The page tags of the parameter frame's option buttons; 9 has no button, 12 stands for no page.
enum TParamPageTag {
    TAG_BACKUP = 0,
    TAG_MEASURING_RANGE = 1,
    TAG_FILTER = 2,
    TAG_ALARM = 3,
    TAG_SIGNALS = 4,
    TAG_EXTRAS = 5,
    TAG_PROFIBUS = 6,
    TAG_PRESSURE_CONTROLLER = 7,
    TAG_LOOKUP_DATA = 8,
    TAG_SETPOINT_DELAY = 10,
    TAG_DISPLAY = 11,
    TAG_NO_PAGE = 12
};
constexpr int kParamPageTags = 12; // tags 0 to 11

// What the rules ask of the instrument (read on the bus before they are applied).
struct TParamButtonInputs {
    enumDeviceType type = enumDeviceType::None;
    bool controller = false; // function 2
    bool profibus = false;   // function 3
    bool pressure = false;   // function 4
    bool display = false;    // function 8
    QString firmware;        // "4.3.06"; empty when it could not be read
};

// Enabled per tag (index 9 unused).
using TParamButtonStates = std::array<bool, kParamPageTags>;

// The states after the rules for an instrument, starting from the states the buttons had: a kind
// that the rules do not name leaves its buttons as they were, and generation 3 leaves the display
// button as it was.
TParamButtonStates paramButtonStates(const TParamButtonInputs& inputs, const TParamButtonStates& previous);

// Whether a firmware text lies below another, compared part by part as numbers ("4.10.00" is not
// below "4.3.06"). A text that is no version counts as below every version.
bool firmwareBelow(const QString& version, const QString& limit);

// The first firmware that offers the Profibus page.
inline const char* const kProfibusFirmware = "4.3.06";
