// Flow units: the range page converts the instrument's range with these numbers and writes the
// resulting scaling factors to the instrument, so a wrong factor or ratio mis-scales a meter.
#include "TUnitConverter.h"

#include "CExceptions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kStd20 = 293.15 / 273.15; // a standard unit at 20 °C against 0 °C
constexpr double kCubicFeet = 0.035314666721488586;
constexpr double kPound = 0.002204622621848776;

struct UnitCase {
    const char *name;
    int index;
    int type;
    const char *refTemperature;
    double factor; // factor the converter must hold (per hour already times 60)
};

// Every unit of the table, with the factor a flow of 1 ln/min has in it at the reference.
const UnitCase kUnits[] = {
    {"sccm", 0, 2, "0", 1000},      {"mln/min", 1, 1, "0", 1000},      {"ln/min", 2, 1, "0", 1},
    {"ln/h", 3, 1, "0", 60},        {"mls/min", 4, 2, "20", 1000},     {"ls/min", 5, 2, "20", 1},
    {"ls/h", 6, 2, "20", 60},       {"m³n/h", 7, 1, "0", 0.06},        {"m³s/h", 8, 2, "20", 0.06},
    {"kg/min", 9, 3, "0", 0.001},   {"kg/h", 10, 3, "0", 0.06},        {"g/min", 11, 3, "0", 1},
    {"g/h", 12, 3, "0", 60},        {"mln/h", 13, 1, "0", 60000},      {"mls/h", 14, 2, "20", 60000},
    {"NLPM", 15, 1, "0", 1},        {"SLPM", 16, 2, "20", 1},          {"NLPH", 17, 1, "0", 60},
    {"SLPH", 18, 2, "20", 60},      {"SCFM", 19, 2, "20", kCubicFeet}, {"SCFH", 20, 2, "20", kCubicFeet * 60},
    {"lb/min", 21, 3, "0", kPound}, {"lb/h", 22, 3, "0", kPound * 60},
};

void expectNear(double actual, double expected, const char *what)
{
    EXPECT_NEAR(actual, expected, std::abs(expected) * 1e-12 + 1e-15) << what;
}

TEST(TUnitConverter, TableEntries)
{
    for (const UnitCase &u : kUnits) {
        const QString name = QString::fromUtf8(u.name);
        EXPECT_EQ(TUnitConverter::IndexOfUnit(name), u.index) << u.name;
        EXPECT_EQ(TUnitConverter::UnitTypeOf(name), u.type) << u.name;
        EXPECT_EQ(TUnitConverter::GetUnitName(u.index), name);
        EXPECT_EQ(TUnitConverter::GetRefTemperature(u.index), QString::fromUtf8(u.refTemperature)) << u.name;
        EXPECT_EQ(TUnitConverter::GetRefPressure(u.index), QStringLiteral("1013.25")) << u.name;
    }
    for (int index : {-1, 23, 24, 1000}) {
        EXPECT_TRUE(TUnitConverter::GetUnitName(index).isEmpty()) << index;
        EXPECT_TRUE(TUnitConverter::GetRefTemperature(index).isEmpty()) << index;
        EXPECT_TRUE(TUnitConverter::GetRefPressure(index).isEmpty()) << index;
    }
}

// Each unit at normal conditions, at standard conditions (20 °C) and with a mass density.
TEST(TUnitConverter, EveryUnitAtNormalStandardAndMassConditions)
{
    const double density = 1.25;
    for (const UnitCase &u : kUnits) {
        const QString name = QString::fromUtf8(u.name);
        const bool mass = u.type == 3;

        TUnitConverter normal(name, 0.0, 1013.25, density);
        expectNear(normal.GetFactor(), u.factor, u.name);
        expectNear(normal.GetRatio(), mass ? density : 1.0, u.name);
        expectNear(normal.FromBaseUnit(1.0), u.factor * (mass ? density : 1.0), u.name);
        expectNear(normal.ToBaseUnit(normal.FromBaseUnit(7.5)), 7.5, u.name);
        EXPECT_EQ(normal.GetUnitType(), u.type) << u.name;

        // At 20 °C the gas is thinner: a standard litre holds less than a normal one. For mass
        // units the condition terms cancel and only the density counts.
        TUnitConverter standard(name, 20.0, 1013.25, density);
        expectNear(standard.GetRatio(), mass ? density : kStd20, u.name);
        expectNear(standard.FromBaseUnit(2.0), 2.0 * u.factor * (mass ? density : kStd20), u.name);
        expectNear(standard.ToBaseUnit(standard.FromBaseUnit(3.0)), 3.0, u.name);
    }
}

TEST(TUnitConverter, ExamplesFromBaseUnit)
{
    struct Case {
        const char *name;
        double temperature, pressure, density;
        double fromOne; // 1 ln/min in this unit
    };
    const Case cases[] = {
        {"ln/min", 0, 1013.25, 0, 1},
        {"ln/h", 0, 1013.25, 0, 60},
        {"mln/min", 0, 1013.25, 0, 1000},
        {"m³n/h", 0, 1013.25, 0, 0.06},
        {"kg/h", 0, 1013.25, 1.25, 0.075},
        {"SLPM", 20, 1013.25, 0, kStd20},
        {"SLPM", 0, 1013.25, 0, 1},
        {"g/min", 35, 1013.25, 1.977, 1.977},
        {"g/min", -200, 1013.25, 1.977, 1.977},
        {"g/min", -273.1, 1013.25, 1.977, 1.977},
        // A higher pressure packs more gas into a litre.
        {"ln/min", 0, 2026.5, 0, 0.5},
    };
    for (const Case &c : cases) {
        TUnitConverter k(QString::fromUtf8(c.name), c.temperature, c.pressure, c.density);
        EXPECT_NEAR(k.FromBaseUnit(1), c.fromOne, c.fromOne * 1e-12) << c.name << " " << c.temperature;
    }
}

TEST(TUnitConverter, PressureOfOneMillibarOrLessIgnoresTheConditions)
{
    struct Case {
        const char *name;
        double temperature, pressure, density, ratio;
    };
    const Case cases[] = {
        {"ln/min", 80, 0, 0, 1},
        {"SLPM", 20, 1, 0, 1},
        {"sccm", -50, 0.5, 0, 1},
        {"SLPM", 20, 1.0001, 0, 293.15 * 1013.25 / (1.0001 * 273.15)},
        // A mass unit keeps the density term, which the pressure 0 makes 0.
        {"g/min", 20, 0, 1.977, 0},
        {"kg/h", 0, 1, 1.25, 1.25 / 1013.25},
        {"kg/h", 100, 0.5, 1.25, 1.25 * 0.5 * 273.15 / (373.15 * 1013.25)},
    };
    for (const Case &c : cases) {
        TUnitConverter k(c.name, c.temperature, c.pressure, c.density);
        expectNear(k.GetRatio(), c.ratio, c.name);
    }
}

TEST(TUnitConverter, ZeroRatioIsRefusedNotDivided)
{
    // A mass unit with density 0 has ratio 0: converting back would divide by zero.
    TUnitConverter massNoDensity("kg/h", 0, 1013.25, 0);
    EXPECT_EQ(massNoDensity.GetRatio(), 0.0);
    EXPECT_EQ(massNoDensity.FromBaseUnit(5), 0.0);
    EXPECT_THROW(massNoDensity.ToBaseUnit(5), CExceptions);

    TUnitConverter massNoPressure("g/h", 20, 0, 1.977);
    EXPECT_THROW(massNoPressure.ToBaseUnit(1), CExceptions);

    // Absolute zero gives a normal unit ratio 0 as well.
    TUnitConverter absoluteZero("ln/min", -273.15, 1013.25, 0);
    EXPECT_EQ(absoluteZero.GetRatio(), 0.0);
    EXPECT_THROW(absoluteZero.ToBaseUnit(1), CExceptions);

    // A density given later makes the converter usable again.
    massNoDensity.SetDensity(1.25);
    EXPECT_DOUBLE_EQ(massNoDensity.ToBaseUnit(0.075), 1.0);
}

TEST(TUnitConverter, MassUnitAtOrBelowAbsoluteZeroStaysFinite)
{
    for (double t : {-273.15, -273.1499999, -300.0}) {
        TUnitConverter k("g/min", t, 0.5, 1.977);
        EXPECT_TRUE(std::isfinite(k.GetRatio())) << t;
        EXPECT_DOUBLE_EQ(k.GetRatio(), 1.0) << t; // the condition ratio of a pressure <= 1
    }
}

TEST(TUnitConverter, EmptyAndUnknownNames)
{
    EXPECT_EQ(TUnitConverter::IndexOfUnit(""), 23);
    EXPECT_EQ(TUnitConverter::IndexOfUnit("LN/MIN"), -1);
    EXPECT_EQ(TUnitConverter::IndexOfUnit("l/min"), -1);
    EXPECT_EQ(TUnitConverter::IndexOfUnit("m3n/h"), -1);
    EXPECT_EQ(TUnitConverter::IndexOfUnit("ln/min "), -1);
    EXPECT_EQ(TUnitConverter::UnitTypeOf(""), 0);
    EXPECT_EQ(TUnitConverter::UnitTypeOf("l/min"), 0);
    EXPECT_EQ(TUnitConverter::UnitTypeOf("sccm"), 2);
    EXPECT_EQ(TUnitConverter::UnitTypeOf("lb/h"), 3);

    // Neither is a unit: both convert as normal litres per minute at their conditions, with no
    // per-hour factor and no density term.
    for (const char *name : {"", "l/min", "kg/H"}) {
        TUnitConverter k(name, 20, 1013.25, 5);
        EXPECT_EQ(k.GetFactor(), 1.0) << name;
        EXPECT_DOUBLE_EQ(k.GetRatio(), kStd20) << name;
        EXPECT_EQ(k.GetUnitType(), 0) << name;
    }
}

TEST(TUnitConverter, SettersRecomputeFactorAndRatio)
{
    TUnitConverter k("SLPH", 0, 1013.25, 0);
    EXPECT_DOUBLE_EQ(k.GetRatio(), 1);
    k.SetTemperature(20);
    EXPECT_DOUBLE_EQ(k.GetRatio(), kStd20);
    EXPECT_DOUBLE_EQ(k.GetTemperature(), 20);
    k.SetPressure(2026.5);
    EXPECT_DOUBLE_EQ(k.GetRatio(), kStd20 / 2);
    EXPECT_DOUBLE_EQ(k.GetPressure(), 2026.5);

    // The range page scales a converter by the instrument's factors; a new condition starts over.
    k.SetFactor(k.GetFactor() * 2);
    k.SetRatio(3);
    EXPECT_DOUBLE_EQ(k.GetFactor(), 120);
    EXPECT_DOUBLE_EQ(k.FromBaseUnit(1), 360);
    k.SetDensity(1);
    EXPECT_DOUBLE_EQ(k.GetFactor(), 60);
    EXPECT_DOUBLE_EQ(k.GetRatio(), kStd20 / 2);

    k.SetFactor(0);
    EXPECT_THROW(k.ToBaseUnit(1), CExceptions);
}

} // namespace
