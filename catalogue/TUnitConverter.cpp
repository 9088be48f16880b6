#include "TUnitConverter.h"

#include "CExceptions.h"
#include "SLanguageManager.h"

namespace {
constexpr double kZeroCelsius = 273.15;
constexpr double kNormalPressure = 1013.25;
} // namespace

TUnitConverter::TUnitConverter(const QString &unitName, double temperature, double pressure, double density)
    : m_unitName(unitName), m_pressure(pressure), m_temperature(temperature), m_density(density)
{
    // The empty name finds the end mark (23), which is no unit: it converts like an unknown name.
    m_unitIndex = IndexOfUnit(unitName);
    Recalculate();
}

void TUnitConverter::SetDensity(double density)
{
    m_density = density;
    Recalculate();
}

void TUnitConverter::SetPressure(double pressure)
{
    m_pressure = pressure;
    Recalculate();
}

void TUnitConverter::SetTemperature(double temperature)
{
    m_temperature = temperature;
    Recalculate();
}

void TUnitConverter::SetFactor(double factor) { m_factor = factor; }

void TUnitConverter::SetRatio(double ratio) { m_ratio = ratio; }

void TUnitConverter::Recalculate()
{
    const bool known = m_unitIndex >= 0 && m_unitIndex < UnitCount;
    m_factor = known ? Units[m_unitIndex].Factor : 1.0;
    if (known && Units[m_unitIndex].PerHour)
        m_factor *= 60.0;

    const double absolute = m_temperature + kZeroCelsius;
    m_ratio = m_pressure > 1.0 ? (absolute * kNormalPressure) / (m_pressure * kZeroCelsius) : 1.0;

    // Below about absolute zero the density term has no meaning; the condition ratio then stays.
    if (known && Units[m_unitIndex].Type == UNIT_MASS && absolute > 0.0001)
        m_ratio = m_ratio * (m_density * m_pressure * kZeroCelsius) / (absolute * kNormalPressure);
}

double TUnitConverter::ToBaseUnit(double value) const
{
    if (m_ratio == 0.0 || m_factor == 0.0) {
        // A mass unit gets there through a density of 0, which the user can mend; any other unit
        // only through conditions that are no flow at all (absolute zero, a scaling of 0).
        const QString message = GetUnitType() == UNIT_MASS
                                    ? SLanguageManager::getText(1055) // the density is too small
                                    : QStringLiteral("No conversion of \"%1\" to the base unit: factor %2, ratio %3")
                                          .arg(m_unitName)
                                          .arg(m_factor)
                                          .arg(m_ratio);
        throw CExceptions(message, "TUnitConverter", __FILE__, __LINE__, 0);
    }
    return value / m_factor / m_ratio;
}

double TUnitConverter::FromBaseUnit(double value) const { return value * m_factor * m_ratio; }

int TUnitConverter::GetUnitType() const
{
    return m_unitIndex >= 0 && m_unitIndex < UnitCount ? Units[m_unitIndex].Type : 0;
}

int TUnitConverter::IndexOfUnit(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    for (int i = 0; i < UnitCount; ++i) {
        if (utf8 == Units[i].Name)
            return i;
    }
    // The table ends with an empty name, which the empty name matches.
    return name.isEmpty() ? UnitCount : -1;
}

int TUnitConverter::UnitTypeOf(const QString &name) { return TUnitConverter(name, 1.0, 1.0, 1.0).GetUnitType(); }

QString TUnitConverter::GetUnitName(int index)
{
    return index >= 0 && index < UnitCount ? QString::fromUtf8(Units[index].Name) : QString();
}

QString TUnitConverter::GetRefTemperature(int index)
{
    return index >= 0 && index < UnitCount ? QString::fromUtf8(Units[index].RefTemperature) : QString();
}

QString TUnitConverter::GetRefPressure(int index)
{
    return index >= 0 && index < UnitCount ? QString::fromUtf8(Units[index].RefPressure) : QString();
}
