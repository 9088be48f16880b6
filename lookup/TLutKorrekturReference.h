#pragma once
// The correction frame of the gas controller and gas meter modes: the lines of the correction list are
// measured against a reference instrument, one line ("* Spot") or all lines from the selected one on
// ("Alle Messen"). A line's reference is the listed instrument its "RefInstr" names by serial number
// (100000 to 1000000), or else the external reference instrument. The line's nominal flow goes as
// set-point to the instrument under test (gas controller mode), to the set-point instrument when one
// is given, or to the reference instrument; the flow settles for the line's time; then the line's
// samples of both instruments give its DUT and Reference values and its error.

#include "TLutKorrekturMessung.h"

class QPushButton;

class TLutKorrekturReference : public TLutKorrekturMessung
{
    Q_OBJECT
public:
    TLutKorrekturReference(QWidget* owner, IBus* bus);

    void ShowFrame() override;
    void HideFrame() override;
    void SetLanguageTexts() override;
    void SetMeasuring(bool on) override;

    void TViewLookupEditor1BInsertClick();
    void BtnAlleMessenClick();
    bool MeasureAll() const { return m_measureAll; }

    QPushButton* BtnAlleMessen = nullptr;

protected:
    QString PlainSchemePicture() const override;
    void MeasurementEnded(TLineMeasurement::End end, const QString& text) override;
    void ShowSample(int number, double dutRead, double dutMean, double referenceShown) override;

private:
    void startAt(int row, bool all);
    // Finds the line's reference and set-point instruments on the bus, checks them, then measures.
    void measureLine();
    void lineRefused(TTextNo text, TTextNo caption, const QString& arg = QString());

    bool m_measureAll = false;
    bool m_dutOstra = false;
    bool m_external = false;
    TTextNo m_rangeWarning;
};
