// The program started on a German desktop (this test program runs under LC_ALL=de_DE.UTF-8, and its
// main makes the application and the number start as the program's main does): the program's own
// numbers are read and written with the decimal mark the program keeps, whatever the C library's
// locale would say.

#include "CModbus.h"
#include "DatFile.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "IniFile.h"
#include "ScriptedUi.h"
#include "TestProgramFolder.h"
#include "UiService.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(ProgramStart, TakesTheGermanDesktopsDecimalComma)
{
    // Without the German locale the cases below would prove nothing.
    ASSERT_EQ(QLocale::system().decimalPoint(), QStringLiteral(","))
        << "the locale de_DE.UTF-8 is missing: scripts/install-deps.sh generates it";
    // The test main pins the marks for the other tests; the program's start takes them from the desktop.
    platform::setDecimalSeparator(QLatin1Char('.'));
    platform::startProgramNumbers();
    EXPECT_EQ(platform::decimalSeparator(), QLatin1Char(','));
    EXPECT_EQ(platform::thousandSeparator(), QLatin1Char('.'));
}

class ProgramNumbers : public ::testing::TestWithParam<char>
{
protected:
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
};

TEST_P(ProgramNumbers, ReadAndWrittenWithTheProgramsDecimalMark)
{
    const QChar dec = QLatin1Char(GetParam());
    const platform::ScopedFormatSettings format(dec, dec == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'));
    auto withMark = [&](const char* text) { return QString::fromLatin1(text).replace(QLatin1Char('.'), dec); };

    EXPECT_DOUBLE_EQ(strToDouble(withMark("3.5")), 3.5);
    EXPECT_DOUBLE_EQ(strToDouble(withMark("-1.25E-3")), -1.25e-3);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(formatFloat(QStringLiteral("%f"), 3.5), withMark("3.5"));
    EXPECT_EQ(formatFloat(QStringLiteral("%.2f"), 50.5), withMark("50.50"));
    EXPECT_EQ(formatSignificant(0.125), withMark("0.125"));
    EXPECT_EQ(CModbus::formatFloat32(2.5f), withMark("2.5"));
    EXPECT_EQ(CModbus::formatFloat32(1.5e-7f), withMark("1.5E-007"));
}

TEST_P(ProgramNumbers, ProductionDataFileHoldsTheValuesWritten)
{
    const QChar dec = QLatin1Char(GetParam());
    const platform::ScopedFormatSettings format(dec, dec == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'));
    testsupport::TestProgramFolder folder;
    const QString path = folder.file(QStringLiteral("400001v04.dat"));

    DATA d;
    d.setIndex(1);
    const double set[] = {100, 50.5, 0};
    for (int i = 0; i < 3; ++i) {
        d.setSetFlow(i, set[i]);
        d.setFlowRef(i, set[i]);
        d.setFlowDevice(i, set[i] + 0.25);
        d.setTempDevice(i, 21.5);
        d.setRefUsed(i, QStringLiteral("100200"));
    }
    d.writeToIni(path);

    platform::CIniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("DATA1"), QStringLiteral("SetFlow"), QString()),
              QStringLiteral("100;50.5;0").replace(QLatin1Char('.'), dec));
    EXPECT_EQ(ini.readString(QStringLiteral("DATA1"), QStringLiteral("FlowDevice"), QString()),
              QStringLiteral("100.25;50.75;0.25").replace(QLatin1Char('.'), dec));

    DatFile file(path);
    file.load();
    DATA* back = file.getData(1);
    ASSERT_NE(back, nullptr);
    const DATA::TColumn setFlow = back->getSetFlow();
    ASSERT_EQ(setFlow.size(), 3u);
    EXPECT_DOUBLE_EQ(setFlow.at(1), 50.5);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothMarks, ProgramNumbers, ::testing::Values('.', ','),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return std::string(info.param == '.' ? "Point" : "Comma");
                         });

} // namespace
