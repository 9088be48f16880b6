/*
 * Works out what the main window's overview and device grid show from the arguments alone and
 * returns it as a struct, number or bool. Nothing is kept between calls, so the functions may be
 * called in any order. The two struct results start from the defaults in the header, and each
 * branch sets only what it decides.
 */
#include "TPageRules.h"

#include "TDeviceListModel.h"
#include "TFirmwareVersion.h"

#include <QStringList>

TControlModeView controlModeView(int mode, bool pressureCapable)
{
    TControlModeView view;
    switch (mode) {
    case 0: view.modeText = textNo(800); break;
    case 1: view.modeText = textNo(801); break;
    case 5:
    case 6:
        view.modeText = mode == 5 ? textNo(797) : textNo(798);
        view.warningVisible = true;
        // Pressure capability decides these three together: without it mode 5 keeps its text and
        // warning, but the controls are off and the unit stays the flow unit.
        view.controlsEnabled = pressureCapable;
        view.pressureMode = pressureCapable;
        view.unitParameter = pressureCapable ? OID_Press_PressUnit : OID_FlowEinheit;
        break;
    case 2:
    case 10:
    case 20:
    case 21:
    case 22:
    case 23: {
        static const struct {
            int mode;
            TTextNo text;
        } modes[] = {{2, textNo(802)},  {10, textNo(803)}, {20, textNo(804)},
                     {21, textNo(805)}, {22, textNo(806)}, {23, textNo(807)}};
        for (const auto& m : modes)
            if (m.mode == mode)
                view.modeText = m.text;
        view.warningVisible = true;
        view.controlsEnabled = false;
        break;
    }
    // An unknown mode hides the label yet leaves the controls enabled, as the struct's defaults
    // have it.
    default:
        view.modeText = textNo(103);
        view.modeLabelVisible = false;
        break;
    }
    return view;
}

int overviewPageOfType(enumDeviceType deviceType)
{
    if (deviceType == enumDeviceType::Ostra2)
        return 3;
    if (isVireoDevice(deviceType))
        return 2;
    return -1;
}

TDevicePopupState devicePopupState(bool hasDevice, bool deviceOn, enumDeviceType deviceType, bool referenceListBuilt,
                                   bool registerToolBuilt)
{
    TDevicePopupState state;
    // Without a device the defaults stand: the tag name item is shown but disabled, the register
    // tool hidden.
    if (!hasDevice)
        return state;
    state.onOffCaption = deviceOn ? textNo(780) : textNo(78);
    state.deviceItemsEnabled = true;
    state.tagNameEnabled = true;
    state.busAddressEnabled = deviceOn;
    state.referenceListEnabled = deviceOn && referenceListBuilt;
    state.registerToolVisible = deviceOn;
    state.registerToolEnabled = deviceOn && registerToolBuilt;
    state.busAddressVisible = deviceType != enumDeviceType::Ostra2;
    state.tagNameVisible = deviceType != enumDeviceType::Ostra2;
    state.referenceListVisible = true;
    return state;
}

bool isZoomSpot(int column, int xInColumn)
{
    // Both bounds are exclusive: offsets 8 to 26 hit, 7 and 27 miss.
    return column == TDeviceListModel::TagName && xInColumn > 7 && xInColumn < 27;
}

bool isTagNameEditable(const QString& versionText)
{
    return TFirmwareVersion(versionText) >= TFirmwareVersion(QStringLiteral("4.3.15"));
}
