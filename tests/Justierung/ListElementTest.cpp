// One measurement line: its column numbering, texts, entry rules, error formula and text line, under
// both decimal separators.

#include "TListElement.h"

#include "AdjustTestDocument.h"
#include "FormatSettings.h"
#include "ScriptedUi.h"
#include "UiService.h"

#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Members are built in this order and destroyed in reverse. useUi takes the address of ui, so ui
// has to be declared before it.
class ListElement : public ::testing::Test
{
protected:
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    // The decimal separator comes first, then its counterpart. Expected texts such as 50.000 rely
    // on the point.
    platform::ScopedFormatSettings format{QLatin1Char('.'), QLatin1Char(',')};
    AdjustTestDocument document;
};

TEST_F(ListElement, ColumnNamesAndNumbers)
{
    const char *names[] = {"Nominal",     "DUT",      "Reference", "Error", "Pressure", "PressureOut", "PressureAmb",
                           "Temperature", "Humidity", "RefInstr",  "Note",  "Time",     "Samples"};
    // Columns count from 1, so the name of column c stands at names[c - 1].
    for (int c = 1; c <= 13; ++c) {
        EXPECT_EQ(TListElement::GetColumnIndex(QLatin1String(names[c - 1])), c);
        EXPECT_EQ(TListElement::GetColumnName(c), QLatin1String(names[c - 1]));
    }
    // The lookup respects case and answers -1 for an unknown or empty name.
    EXPECT_EQ(TListElement::GetColumnIndex("nominal"), -1);
    EXPECT_EQ(TListElement::GetColumnIndex(""), -1);
    TListElement e(&document, 10);
    // 0 and 14 lie just outside the columns 1 to 13. GetValue answers 0.0 there, which a real
    // column can hold too, so it cannot tell a wrong column as the other two calls do.
    for (int c : {0, 14}) {
        EXPECT_EQ(e.GetValueAsString(c), "no value found");
        EXPECT_FALSE(e.SetValueAsString(c, "1"));
        EXPECT_EQ(e.GetValue(c), 0.0);
    }
}

TEST_F(ListElement, ErrorFollowsDutAndReference)
{
    // The error is (reference - DUT) / DUT in percent: 8 against 10 gives 2 / 8 = 25. A DUT of 0
    // or an empty one gives 0 in place of a division by zero.
    const struct {
        const char *dut;
        const char *reference;
        float error;
        const char *shown;
    } cases[] = {
        {"0", "7", 0.0f, "0.0"}, {"10", "10.5", 5.0f, "5.0"}, {"8", "10", 25.0f, "25.0"}, {"", "3", 0.0f, "0.0"}};
    for (const auto &c : cases) {
        TListElement e(&document, 50);
        ASSERT_TRUE(e.SetValueAsString(TListElement::colReference, c.reference));
        // The DUT goes in last and no CalcError follows, so the entry itself has to bring the
        // error up to date.
        ASSERT_TRUE(e.SetValueAsString(TListElement::colDUT, c.dut));
        EXPECT_FLOAT_EQ(e.GetError(), c.error) << c.dut << " " << c.reference;
        EXPECT_EQ(e.GetValueAsString(TListElement::colError), c.shown);
    }
    // the setters store and compute nothing
    TListElement e(&document, 50);
    // Entered as texts, 8 against 10 gives 25 as above; after these setters the error is still 0.
    e.SetDUT(8);
    e.SetReference(10);
    EXPECT_EQ(e.GetError(), 0.0f);
}

TEST_F(ListElement, NominalShownAndTakenByTheDocumentsRangeSetting)
{
    // The nominal is held in percent of the range: 25 % of 200 is shown as 50.000, and an entry of
    // 50 becomes 50 / 200 = 25 %.
    document.range = 200;
    document.showRangeAs = 0;
    TListElement e(&document, 25);
    EXPECT_EQ(e.GetValueAsString(TListElement::colNominal), "50.000");
    ASSERT_TRUE(e.SetValueAsString(TListElement::colNominal, "50"));
    EXPECT_EQ(e.GetNominal(), 25.0f);

    // With this setting the percent value itself is shown.
    document.showRangeAs = 1;
    TListElement twelve(&document, 12);
    EXPECT_EQ(twelve.GetValueAsString(TListElement::colNominal), "12");

    document.showRangeAs = 2;
    EXPECT_EQ(twelve.GetValueAsString(TListElement::colNominal), "");
    // The column shows nothing under this setting, yet an entry is still taken as a flow: 50 of
    // 200 is 25 %.
    ASSERT_TRUE(twelve.SetValueAsString(TListElement::colNominal, "50"));
    EXPECT_EQ(twelve.GetNominal(), 25.0f);

    // Without a document there is no range to convert by, so the percent value is shown and taken
    // as it is.
    TListElement alone(nullptr, 30);
    EXPECT_EQ(alone.GetValueAsString(TListElement::colNominal), "30");
    ASSERT_TRUE(alone.SetValueAsString(TListElement::colNominal, "40"));
    EXPECT_EQ(alone.GetNominal(), 40.0f);
}

TEST_F(ListElement, AFlowAgainstARangeOfZeroIsRefused)
{
    document.showRangeAs = 0;
    document.range = 0;
    TListElement e(&document, 25);
    // Converting the flow would divide by the range of 0; the entry is refused and the old nominal
    // stays.
    EXPECT_FALSE(e.SetValueAsString(TListElement::colNominal, "50"));
    EXPECT_EQ(e.GetNominal(), 25.0f);
}

TEST_F(ListElement, EntryOfTextsAndWholeNumbers)
{
    TListElement e(&document, 10);
    // Fractions are cut off towards zero: 12.7 gives 12, and -3.9 gives -3, where rounding would
    // give -4.
    ASSERT_TRUE(e.SetValueAsString(TListElement::colTime, "12.7"));
    EXPECT_EQ(e.GetTime(), 12);
    ASSERT_TRUE(e.SetValueAsString(TListElement::colSamples, "-3.9"));
    EXPECT_EQ(e.GetSamples(), -3);
    ASSERT_TRUE(e.SetValueAsString(TListElement::colNote, "first try"));
    // An empty text is a valid entry and clears the note set just before.
    ASSERT_TRUE(e.SetValueAsString(TListElement::colNote, ""));
    EXPECT_EQ(e.GetNote(), "");
    ASSERT_TRUE(e.SetValueAsString(TListElement::colRefInstr, "100200"));
    // texts that would split a list line, a data file list or a line of its own
    for (const char *bad : {"a\tb", "a\rb", "a\nb", "a;b"}) {
        EXPECT_FALSE(e.SetValueAsString(TListElement::colNote, bad)) << bad;
        EXPECT_FALSE(e.SetValueAsString(TListElement::colRefInstr, bad)) << bad;
    }
    EXPECT_EQ(e.GetNote(), "");
    EXPECT_EQ(e.GetRefInstr(), "100200");
    EXPECT_TRUE(ui.texts().isEmpty());
}

TEST_F(ListElement, LineWrittenAndReadBackUnderBothSeparators)
{
    for (const char separator : {'.', ','}) {
        const QChar dec = QLatin1Char(separator);
        platform::ScopedFormatSettings sep(dec, separator == '.' ? QLatin1Char(',') : QLatin1Char('.'));
        // The constructor takes the reference (10.5) before the DUT (10), while the written line
        // has the DUT first.
        TListElement e(&document, 0.1f, 10.5f, 10.0f, 1.2f, 0.5f, 965.0f, 21.5f, 40.0f, "100200", "warm");
        e.CalcError();
        ASSERT_TRUE(e.SetValueAsString(TListElement::colTime, "30"));
        ASSERT_TRUE(e.SetValueAsString(TListElement::colSamples, "100"));
        const QString line = e.toLine();
        // Floats are written with up to 15 significant digits, hence the long form of 0.1f, and so
        // read back to exactly the same float. Each of the 13 fields ends in a tab, the last one
        // too.
        const QString expected = QStringLiteral("0.100000001490116\t10\t10.5\t5\t1.20000004768372\t0.5\t965\t21.5\t40\t"
                                                "100200\twarm\t30\t100\t");
        // The points in the expected line are all decimal separators, so one replacement gives the
        // comma form.
        EXPECT_EQ(line, QString(expected).replace(QLatin1Char('.'), dec)) << separator;

        // toLine writes no line number, but reading expects one as the first field, so it is put
        // in front here.
        QString text = QStringLiteral("7\t") + line + QStringLiteral("\r\n");
        QTextStream in(&text);
        TListElement back;
        ASSERT_TRUE(back.Read(in));
        EXPECT_EQ(back.GetNominal(), 0.1f);
        EXPECT_EQ(back.GetDUT(), 10.0f);
        EXPECT_EQ(back.GetReference(), 10.5f);
        EXPECT_EQ(back.GetError(), e.GetError());
        EXPECT_EQ(back.GetPressure(), 1.2f);
        EXPECT_EQ(back.GetPressureAmb(), 965.0f);
        EXPECT_EQ(back.GetHumidity(), 40.0f);
        EXPECT_EQ(back.GetRefInstr(), "100200");
        EXPECT_EQ(back.GetNote(), "warm");
        EXPECT_EQ(back.GetTime(), 30);
        EXPECT_EQ(back.GetSamples(), 100);
    }
    // a file written under the other separator reads the same
    platform::ScopedFormatSettings comma(QLatin1Char(','), QLatin1Char('.'));
    TListElement back;
    ASSERT_TRUE(back.fromLine("1\t12.5\t1.5\t0\t0\t0\t0\t0\t0\t0\tr\tn\t0\t0\t"));
    EXPECT_EQ(back.GetNominal(), 12.5f);
    EXPECT_EQ(back.GetDUT(), 1.5f);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
}

TEST_F(ListElement, ALineMissingAFieldLeavesTheEntryAsItWas)
{
    TListElement e(&document, 10, 1, 2, 3, 4, 5, 6, 7, "r", "n");
    // The nominal of 50 is readable, but the line ends early. Nothing may be taken over before all
    // the fields are known to be there.
    EXPECT_FALSE(e.fromLine("1\t50\t1\t2\t3"));
    EXPECT_EQ(e.GetNominal(), 10.0f);
    EXPECT_EQ(e.GetNote(), "n");
    // a text holding a tab is written with a blank instead, so its line keeps its fields
    TListElement tabbed(&document, 10, 1, 2, 3, 4, 5, 6, 7, "r", "a\tb");
    TListElement back;
    // With the tab kept, the note would read back as "a" and "b" would fall into the place of the
    // time.
    ASSERT_TRUE(back.fromLine("1\t" + tabbed.toLine()));
    EXPECT_EQ(back.GetNote(), "a b");
    EXPECT_EQ(back.GetTime(), 0);
}

} // namespace
