// The parameter frame's enabling rules: which option buttons an instrument may use, by its kind,
// its functions and its firmware, as one table per case over every tag.

#include "RuleStatesText.h"
#include "TParamFrameRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TParamButtonStates fromText(const char* text)
{
    TParamButtonStates s{};
    for (int tag = 0; tag < kParamPageTags; ++tag)
        s[size_t(tag)] = text[tag] == '1';
    return s;
}

TEST(ParamFrameRules, FirmwareIsComparedPartByPartAsNumbers)
{
    const struct {
        const char* version;
        const char* limit;
        bool below;
    } cases[] = {
        {"4.3.05", "4.3.06", true},   {"4.3.06", "4.3.06", false},   {"4.3.07", "4.3.06", false},
        {"4.10.00", "4.3.06", false}, {"4.2.15", "4.3.06", true},    {"3.9.09", "4.3.06", true},
        {"5.0.00", "4.3.06", false},  {"", "4.3.06", true},          {"abc", "4.3.06", true},
        {"4.3", "4.3.06", true},      {"4.3.06.1", "4.3.06", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firmwareBelow(QLatin1String(c.version), QLatin1String(c.limit)), c.below)
            << c.version << " against " << c.limit;
}

// Tags:               0 1 2 3 4 5 6 7 8 - 10 11
//                     B M F A S E P D L - SD Di
TEST(ParamFrameRules, EnablingMatrixByKindFunctionsAndFirmware)
{
    const char* allOn = "111111111-11";
    const char* allOff = "000000000-00";
    const struct {
        const char* what;
        enumDeviceType type;
        bool controller, profibus, pressure, display;
        const char* firmware;
        const char* before;
        const char* after;
    } cases[] = {
        // generation 3: only the alarm of sheet 1; the display keeps its state; functions still count
        {"gen3 bare", enumDeviceType::Vireo3, false, false, false, false, "3.1.09", allOn, "000100000-01"},
        {"gen3 display kept off", enumDeviceType::Vireo3, true, true, false, true, "3.1.09", allOff, "000100000-00"},
        {"gen3 with pressure", enumDeviceType::Vireo3, false, false, true, false, "3.1.09", allOff, "000100010-00"},
        // generations 4 to 6: sheet 1 and lookup data always; set-point delay for controllers of 5 and 6;
        // display only for 6 with the display function
        {"gen4 bare", enumDeviceType::Vireo4, false, false, false, false, "4.4.12", allOff, "111111001-00"},
        {"gen4 controller", enumDeviceType::Vireo4, true, false, false, true, "4.4.12", allOn, "111111001-00"},
        {"gen5 controller", enumDeviceType::Vireo5, true, false, false, false, "5.4.15", allOff, "111111001-10"},
        {"gen5 display", enumDeviceType::Vireo5, false, false, false, true, "5.4.15", allOn, "111111001-00"},
        {"gen6 display", enumDeviceType::Vireo6, false, false, false, true, "6.0.10", allOff, "111111001-01"},
        {"gen6 everything", enumDeviceType::Vireo6, true, true, true, true, "6.0.10", allOff, "111111111-11"},
        // the Profibus page on both sides of 4.3.06, and for a version with a two-digit part
        {"profibus 4.3.05", enumDeviceType::Vireo4, false, true, false, false, "4.3.05", allOff, "111111001-00"},
        {"profibus 4.3.06", enumDeviceType::Vireo4, false, true, false, false, "4.3.06", allOff, "111111101-00"},
        {"profibus 4.10.00", enumDeviceType::Vireo4, false, true, false, false, "4.10.00", allOff, "111111101-00"},
        {"profibus unread", enumDeviceType::Vireo4, false, true, false, false, "", allOn, "111111001-00"},
        {"profibus function off", enumDeviceType::Vireo6, false, false, false, false, "6.0.10", allOn, "111111001-00"},
        // kinds the rules do not name: only the function buttons follow the instrument
        {"ostra", enumDeviceType::Ostra2, false, false, false, false, "", allOn, "111111001-11"},
        {"external", enumDeviceType::ExternalReference, false, false, true, false, "", allOff, "000000010-00"},
        {"none", enumDeviceType::None, false, false, false, false, "", allOff, allOff},
    };
    for (const auto& c : cases) {
        TParamButtonInputs in;
        in.type = c.type;
        in.controller = c.controller;
        in.profibus = c.profibus;
        in.pressure = c.pressure;
        in.display = c.display;
        in.firmware = QLatin1String(c.firmware);
        EXPECT_EQ(paramtest::statesText(paramButtonStates(in, fromText(c.before))), std::string(c.after)) << c.what;
    }
}

} // namespace
