// Column descriptions: their line as written and read back, the reference choices, and which
// columns the property panel shows.

#include "TColumnLine.h"

#include "SLanguageManager.h"
#include "TDocRefDeviceList.h"

#include "ScriptedUi.h"
#include "TestProgramFolder.h"

#include <gtest/gtest.h>

namespace {

// The scripted interface collects the messages the code under test would show, so a test can check
// through ui.ui.texts() that reading a line raised none.
struct ColumnsFixture : ::testing::Test {
    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
};

TEST_F(ColumnsFixture, ALineWrittenAndReadBackGivesTheSameDescription)
{
    const TListRowElement nominal(QStringLiteral("Nominal"), textNo(534), textNo(535), false, true, false, false,
                                  {QString()}, 2, QStringLiteral("[%]"), 0);
    // The line ends with the selected index 0, the count of values 1 and that single value, which
    // is empty; a tab closes every field, also the last.
    EXPECT_EQ(columnLine(nominal), QStringLiteral("Nominal\t534\t535\t0\t1\t0\t0\t2\t[%]\t0\t1\t\t"));

    const TListRowElement noValues(QStringLiteral("Samples"), textNo(1168), textNo(1169), true, false, true, true, {},
                                   2, QString(), 0);
    // An empty list writes the count 0 and nothing after it, which keeps it apart from a list with
    // one empty value.
    EXPECT_TRUE(columnLine(noValues).endsWith(QStringLiteral("\t0\t0\t")));

    // Many values, none cut by a fixed buffer.
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many << QStringLiteral("value %1 °C").arg(i);
    const TListRowElement choice(QStringLiteral("Note"), textNo(577), textNo(555), true, true, true, true, many, 3,
                                 QStringLiteral("[°C]"), 7);
    // columnLine writes no column number, but columnFromLine expects one before the name, so the
    // test puts "3" in front. It is not part of the description that is compared.
    for (const TListRowElement& e : {nominal, noValues, choice})
        EXPECT_TRUE(sameColumn(columnFromLine(QStringLiteral("3\t") + columnLine(e)), e))
            << columnLine(e).toStdString();
    EXPECT_TRUE(ui.ui.texts().isEmpty());
}

// The note and the stabilisation time have captions of their own; a list saved with the numbers
// they borrowed before shows the columns' own texts.
TEST_F(ColumnsFixture, TheNoteAndTheStabilisationTimeShowTheirOwnCaptions)
{
    // A borrowed number is replaced as the line is read: 554 becomes 577 while the note's header
    // 555 stays, and 1166 with 1167 becomes 578 with 579. The third line already has its own
    // numbers and must come through unchanged.
    const struct {
        const char* line;
        int text, header;
    } cases[] = {{"10\tNote\t554\t555\t1\t1\t1\t1\t2\t\t0\t1\tKommentar\t", 577, 555},
                 {"11\tTime\t1166\t1167\t1\t0\t1\t1\t2\t[s]\t0\t1\t10\t", 578, 579},
                 {"11\tTime\t578\t579\t1\t0\t1\t1\t2\t[s]\t0\t1\t10\t", 578, 579}};
    for (const auto& c : cases) {
        const TListRowElement column = columnFromLine(QLatin1String(c.line));
        EXPECT_EQ(column.GetTextNumber().number(), c.text) << c.line;
        EXPECT_EQ(column.GetHeaderTextNumber().number(), c.header) << c.line;
    }
    // The replacement is visible to the user only if the two numbers stand for different texts.
    EXPECT_NE(SLanguageManager::getText(577), SLanguageManager::getText(554));
    EXPECT_NE(SLanguageManager::getText(578), SLanguageManager::getText(1166));
    // A time column made afresh carries the same caption number as one read from an old line.
    EXPECT_EQ(timeColumn(10).GetTextNumber().number(), 578);
}

TEST_F(ColumnsFixture, ShortAndOverlongLinesReadWhatIsThere)
{
    // The count says 1000000 values, the line holds two.
    const TListRowElement big = columnFromLine(
        QStringLiteral("0\tPressure\t542\t543\t1\t0\t1\t1\t2\t[bar a]\t0\t1000000\t0.989\t1.2\t"));
    // Reading stops where the line ends, whatever the count claims, so the count must not be used
    // as the number of values present.
    EXPECT_EQ(big.Values, QStringList({QStringLiteral("0.989"), QStringLiteral("1.2")}));
    const TListRowElement cut = columnFromLine(QStringLiteral("0\tHumidity\t550\t"));
    EXPECT_EQ(cut.GetName(), QStringLiteral("Humidity"));
    EXPECT_EQ(cut.GetTextNumber().number(), 550);
    // The line stops after the caption number, and each field behind it takes its empty value: 0
    // for the header's number, no entries for the list.
    EXPECT_EQ(cut.GetHeaderTextNumber().number(), 0);
    EXPECT_TRUE(cut.Values.isEmpty());
    // A caption number that names no column text reads as no text.
    EXPECT_TRUE(columnFromLine(QStringLiteral("0\tNote\t99999\t555\t")).GetTextNumber().isNone());
    // The two numbers are judged separately: the header's 555 is kept although the caption's 99999
    // was dropped.
    EXPECT_EQ(columnFromLine(QStringLiteral("0\tNote\t99999\t555\t")).GetHeaderTextNumber().number(), 555);
    EXPECT_TRUE(ui.ui.texts().isEmpty());
}

TEST_F(ColumnsFixture, RefInstrTakesItsChoicesFromTheReferenceList)
{
    const QString line = QStringLiteral("9\tRefInstr\t552\t553\t1\t1\t1\t1\t3\t\t1\t2\told1\told2\t");
    // The stored choices old1 and old2 are not taken over. With no reference list opened yet, a
    // single entry saying that there is no reference instrument stands in for them.
    EXPECT_EQ(columnFromLine(line).Values, QStringList{QStringLiteral("Kein Referenzgerät")});

    TDocRefDeviceList list;
    list.OpenList(list.GetFile());
    list.AddDevice(QStringLiteral("123456"));
    list.AddDevice(QStringLiteral("Prover"), QString(), true);
    // The same line is read again and now gives other choices. columnFromLine is not handed the
    // list, so the result depends on which list is open at the time of the call.
    const TListRowElement e = columnFromLine(line);
    EXPECT_EQ(e.Values, QStringList({QStringLiteral("123456"), QStringLiteral("Prover")}));
    EXPECT_EQ(e.GetItemIndex(), 1);
}

TEST_F(ColumnsFixture, PanelRowsLeaveOutTheFlowColumns)
{
    TColumnMap columns;
    const char* names[] = {"Nominal",     "DUT",      "Reference", "Error", "Pressure", "Temperature", "PressureOut",
                           "PressureAmb", "Humidity", "RefInstr",  "Note",  "Time",     "Samples"};
    // Keys follow the order of the names, and text numbers go up in pairs: key 4, Pressure, gets
    // 542 and 543. Keys 0 to 3 are the flow columns that the panel must leave out.
    for (int i = 0; i < 13; ++i)
        columns[i] = TListRowElement(QLatin1String(names[i]), textNo(534 + 2 * i), textNo(535 + 2 * i), i != 0, true,
                                     false, false, {}, 2, QString(), 0);
    const QList<int> rows = propertyPanelColumns(columns);
    EXPECT_EQ(rows, QList<int>({4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // The height belongs to the nine rows found above; a column added to the panel changes both
    // expectations.
    EXPECT_EQ(propertyPanelHeight(rows.size()), 255);
}

} // namespace
