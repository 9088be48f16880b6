#pragma once
// What the external reference instrument's device object needs of the instrument's own window: its
// measured value as text (a failure is thrown as a bare int), a blink to draw the user's eye, and the
// configuration file the user has open in it. The window itself lies above the device layer; the
// program's wiring hands CDeviceExtern the maker of the window.

#include <QString>

class CInstrumentForm
{
public:
    virtual ~CInstrumentForm() = default;
    virtual void showForm() = 0;
    // Both throw an int when the instrument gives no value.
    virtual QString getInstrumentMeasureValueStr() = 0;
    // The value of the instrument that the configuration "corvo.mcf" describes.
    virtual QString getInstrumentMeasureValueStrForCorvo() = 0;
    virtual void blinkFrame(int intervalMs, int times) = 0;
    // The path of the configuration file open in the window; empty when none is.
    virtual QString getOpenFileName() = 0;
};
