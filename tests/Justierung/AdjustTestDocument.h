#pragma once
// A lookup document for the adjustment tests: its nominal display settings, measurement lines and
// working table; the tests' fixture, and helpers for curves and files.

#include "Clock.h"
#include "ILookupDocument.h"
#include "LUT.h"
#include "ScriptedUi.h"
#include "TListElement.h"
#include "TestProgramFolder.h"
#include "UiService.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

class AdjustTestDocument : public ILookupDocument
{
public:
    int showRangeAs = 1;
    float range = 100.0f;
    TListElements lines;
    LUT lut;

    int getShowRangeAs() const override { return showRangeAs; }
    float getRange() const override { return range; }
    const TListElements &GetElementList() const override { return lines; }
    LUT &GetAdjustedLUT() override { return lut; }

    // A line at a DUT reading and the reference's reading there.
    void addLine(float nominal, float dut, float reference, float pressure = 0.0f)
    {
        lines.append(
            TListElement(this, nominal, reference, dut, pressure, 0, 0, 20, 0, QStringLiteral("100200"), QString()));
    }
};

namespace adjusttest {

// A test with its own program folder, scripted answers, a clock that stands at a fixed time and a
// lookup document.
class Fixture : public ::testing::Test
{
protected:
    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    platform::SteppingClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7))};
    platform::ScopedClock useClock{&clock};
    AdjustTestDocument document;
};

inline StelleSet curveOf(const std::function<double(int)> &f, int points = 256)
{
    StelleSet c;
    for (int i = 0; i < points; ++i)
        c[i].value = f(i);
    return c;
}

// A tick list of n values from f, each closed by ';'.
inline QString listOf(const std::function<double(int)> &f, int n = 256)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QString::number(f(i)) + QLatin1Char(';');
    return text;
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace adjusttest
