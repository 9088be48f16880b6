#pragma once
// What the pressure controller's page and dialogs decide without a widget: which instruments offer
// the extended controls, the item a control mode selects, the set-point's bounds and step buttons,
// and the one bit of the work mode that a check box changes.

#include "enumDeviceType.h"

#include <QString>

namespace pressure {

// The parameters of a pressure controller that the page and its dialogs read and write, by id.
enum TPressureId : int {
    kSoftwareVersion = 18,
    kFlowIst = 20,
    kFlowUnit = 21,
    kControlMode = 39,
    kFunctionsSelected = 45,
    kPowerUp = 50,
    kLutAccess = 52,
    kPassword = 86,
    kLutSelect = 87,
    kValveLoad = 92,
    kVoltageOutActive = 101,
    kAnalogIn = 155,
    kCurrentShift = 156,
    kVoltageShift = 158,
    kPressure = 184,
    kScaleMax = 185,
    kScaleMin = 186,
    kSetpoint = 187,
    kPressureUnit = 188,
    kFlowLimit = 189,
    kWorkMode = 191,
    kPidSelect = 192,
    kK0 = 193,
    kK1 = 194,
    kPidAccess = 195,
    kKp = 196,
    kKi = 197,
    kKd = 198,
    kTag = 200,
    kFilter = 601,
    kStartUpSetpoint = 616,
};

// The flow/pressure choice and the start-up set-point: controllers of generation 6 after 6.0.10.
bool extendedControlsAvailable(bool controller, enumDeviceType type, const QString& firmware);

// The choice of the page for a ControlMode (0: flow control, 1: pressure control, -1: none) and the
// ControlMode that a choice writes.
int controlBehaviourItem(int controlMode);
int controlModeOfBehaviour(int item);
// The choice of the settings dialog for a ControlMode (0: mode 5, 1: mode 6, -1: none) and back.
int controlModeItem(int controlMode);
int controlModeOfItem(int item);

// A set-point entry against the instrument's scale: inside, or refused with the limit put into the
// edit in its place.
struct TSetpointCheck {
    enum Kind { Inside, Below, Above } kind = Inside;
    float value = 0;
    QString limitText;  // the limit as the balloon tells it
    QString correction; // what the edit shows instead of the entry
};
TSetpointCheck checkSetpoint(const QString& entry, float value, float min, float max);
// The float's text as the program shows a single-precision number (locale decimal separator).
QString floatText(float value);
// The entry one step up or down; the step is the last decimal place the entry shows.
QString stepSetpoint(const QString& entry, double value, bool up);

// The work mode with one bit set or cleared, every other bit kept.
int withBit(int workMode, int bit, bool on);

} // namespace pressure
