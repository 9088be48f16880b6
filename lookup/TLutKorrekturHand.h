#pragma once
// The correction frame of the modes "correction list" (the lines are typed) and "hand valve": there
// "* Spot" measures the selected line: the line's nominal flow goes as set-point to the active
// instrument when it is a controller (or to the controller named as set-point instrument when it is
// a meter), the flow settles for the line's time, and the line's number of samples of the measured
// flow give its DUT value; the user types the Reference.

#include "TLutKorrekturMessung.h"

class TLutKorrekturHand : public TLutKorrekturMessung
{
    Q_OBJECT
public:
    TLutKorrekturHand(QWidget* owner, IBus* bus);

    void ShowFrame() override;
    void HideFrame() override;
    void SetLanguageTexts() override;
    void PrepareControls();
    // "* Spot": the spot measurement of the selected line.
    void TViewLookupEditor1BInsertClick();

protected:
    QString PlainSchemePicture() const override;
    void MeasurementEnded(TLineMeasurement::End end, const QString& text) override;
    void ShowSample(int number, double dutRead, double dutMean, double referenceShown) override;

private:
    void startSpot(int index, const QString& setpointSerial);
};
