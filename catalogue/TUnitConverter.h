#pragma once

#include <QString>

// The flow units an instrument can be set to, and the conversion of a flow between such a unit at
// its reference conditions and the base unit, normal litres per minute at 0 °C and 1013.25 mbar.
class TUnitConverter
{
public:
    enum { UNIT_NORMAL = 1, UNIT_STANDARD = 2, UNIT_MASS = 3 };

    struct TFlowUnit {
        const char *Name;           // UTF-8; "³" is the superscript three
        int Type;                   // UNIT_NORMAL, UNIT_STANDARD or UNIT_MASS
        const char *RefTemperature; // °C, as text
        const char *RefPressure;    // mbar, as text
        double Factor;              // per minute; per-hour units take 60 times this
        bool PerHour;
    };
    static constexpr int UnitCount = 23;
    static const TFlowUnit Units[UnitCount];

    // temperature in °C, pressure in mbar absolute, density in g/l (mass units only)
    TUnitConverter(const QString &unitName, double temperature, double pressure, double density);

    void SetDensity(double density);
    void SetPressure(double pressure);
    void SetTemperature(double temperature);
    // Overwrite the computed factor and ratio (the range page scales them by the instrument's
    // own factors); the next change of a condition computes both afresh.
    void SetFactor(double factor);
    void SetRatio(double ratio);

    // A flow in this unit to normal litres per minute. A ratio of 0 (a mass unit with density 0)
    // has no inverse: it is refused with a CExceptions instead of dividing by zero.
    double ToBaseUnit(double value) const;
    // Normal litres per minute to a flow in this unit.
    double FromBaseUnit(double value) const;

    double GetFactor() const { return m_factor; }
    double GetRatio() const { return m_ratio; }
    double GetTemperature() const { return m_temperature; }
    double GetPressure() const { return m_pressure; }
    double GetDensity() const { return m_density; }
    QString GetUnit() const { return m_unitName; }
    int GetUnitIndex() const { return m_unitIndex; }
    // The unit type of the converter's unit; 0 for a name that is not in the table.
    int GetUnitType() const;

    // The index of a unit name (exact comparison); -1 when it is not in the table. The empty name
    // gives 23, the index of the table's empty end mark.
    static int IndexOfUnit(const QString &name);
    // The unit type of a name; 0 for a name that is not in the table or is empty.
    static int UnitTypeOf(const QString &name);
    // The table entries of an index; an empty text for an index outside 0 .. 22.
    static QString GetUnitName(int index);
    static QString GetRefTemperature(int index);
    static QString GetRefPressure(int index);

private:
    void Recalculate();

    QString m_unitName;
    double m_pressure;
    double m_temperature;
    double m_density;
    double m_factor = 1.0;
    double m_ratio = 1.0;
    int m_unitIndex = -1;
};
