#pragma once
// The rules of the main window's pages and device grid that do not need the widgets: the control
// mode table of the Vireo overview, the overview page of a device kind, the grid's pop-up menu and
// the zoom spot of a grid row.

#include "SLanguageManager.h"
#include "enumDeviceType.h"
#include "enumOrderID.h"

#include <QString>

// How the Vireo overview shows a controller in one control mode (parameter 39).
struct TControlModeView {
    enumOrderID unitParameter = OID_FlowEinheit; // or Press_PressUnit for pressure control
    TTextNo modeText = textNo(103);              // language text appended to text 975 in the mode label
    bool modeLabelVisible = true;
    bool warningVisible = false; // LabelControllModeWarning (language text 976)
    bool controlsEnabled = true; // set-point label, edit box, spin button and button
    bool pressureMode = false;   // the set-point is a pressure (parameter 187)
};
TControlModeView controlModeView(int mode, bool pressureCapable);

// Page index of the overview of a device type: 3 for the Ostra series, 2 for the Vireo series, -1
// for any other type.
int overviewPageOfType(enumDeviceType deviceType);

// The device grid's pop-up menu for the device of the grid's current row. Every item acts on that
// device, so a row without one offers none of them; the reference list and register tool items stay
// disabled in a window made without those tools (built: whether it has them).
struct TDevicePopupState {
    bool registerToolVisible = false; // the register tool items (also in the search button's menu)
    bool registerToolEnabled = false;
    TTextNo onOffCaption;            // language text of the on/off item; none: unchanged
    bool deviceItemsEnabled = false; // switching on or off, removing
    bool busAddressVisible = true;
    bool busAddressEnabled = false;
    bool tagNameVisible = true;
    bool tagNameEnabled = false;
    bool referenceListVisible = true;
    bool referenceListEnabled = false;
};
TDevicePopupState devicePopupState(bool hasDevice, bool deviceOn, enumDeviceType deviceType, bool referenceListBuilt,
                                   bool registerToolBuilt);

// True for a click on the zoom picture of a device row: in the tag name column, 7 < x < 27 pixels
// from the column's left edge (the picture is drawn 7 pixels into the cell). At the columns' design
// widths that is 650 < x < 670 of the grid; columns widened for their captions move it along.
bool isZoomSpot(int column, int xInColumn);

// Whether a firmware version text ("4.3.15") allows the tag name to be changed: from 4.3.15 on,
// compared part by part as numbers.
bool isTagNameEditable(const QString& versionText);
