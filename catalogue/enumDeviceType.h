#pragma once
// The kind of instrument a device object stands for. Files keep it as its decimal number (the key
// "DeviceType" of an instrument's settings section, the "DeviceType" property of a parameter store):
// deviceTypeNumber and deviceTypeOfNumber convert at that boundary, nowhere else.

enum class enumDeviceType : int {
    None = 0, // no device, or none chosen
    Ostra2 = 2,
    Vireo3 = 3,
    Vireo4 = 4,
    Vireo5 = 5,
    Vireo6 = 6,
    ExternalReference = 7, // the external reference instrument, made without a port
};

constexpr int deviceTypeNumber(enumDeviceType type) { return static_cast<int>(type); }

// The device type a saved number stands for. A number that names no device type (1, 8, negative
// numbers, ...) gives false and leaves *type as it was.
constexpr bool deviceTypeOfNumber(int number, enumDeviceType *type)
{
    switch (number) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: *type = static_cast<enumDeviceType>(number); return true;
    default: return false;
    }
}

// The four Vireo generations share their Modbus road and most of their rules.
constexpr bool isVireoDevice(enumDeviceType type)
{
    return type >= enumDeviceType::Vireo3 && type <= enumDeviceType::Vireo6;
}
