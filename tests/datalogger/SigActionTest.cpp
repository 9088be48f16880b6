// Signal actions: the comparison of a rule, and the one-line forms of a rule and of a project's
// signal-action column record, byte for byte in both directions.

#include "FormatSettings.h"
#include "ScriptedUi.h"
#include "TSigAction.h"

#include <QIODevice>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Sets just the comparator and the reference. The active flag is not touched here, and the tables
// below still expect true from Test for such rules.
TSigAction rule(const QString &comparator, const QString &reference)
{
    TSigAction r;
    r.SetComparator(comparator);
    r.SetReference(reference);
    return r;
}

TEST(SigAction, ComparatorsTable)
{
    testsupport::ScriptedUi ui;
    // A message raised by a comparison would be counted by ui, which the last check needs at zero.
    // ui is declared first because useUi is given its address and is destroyed before it.
    platform::ScopedUiService useUi(&ui);
    struct Case {
        QString comparator;
        QString reference;
        QString value;
        bool result;
    };
    // The value stands left of the comparator and the reference right: "<" with reference 5 and
    // value 4.9 asks 4.9 < 5. Comparators outside the four known ones give false even where the
    // numbers would fit, as "==" with 1 and 1 shows. "NaN" counts as 0, so it is below 5 and equal
    // to 0.
    const Case cases[] = {
        {"<", "5", "4.9", true}, {"<", "5", "5", false},   {"<", "5", "-7", true},  {">", "5", "5.1", true},
        {">", "5", "5", false},  {">", "-1", "-2", false}, {"=", "1", "1.0", true}, {"=", "1", "1.0001", false},
        {"!=", "5", "5", false}, {"!=", "5", "5.5", true}, {"", "1", "1", false},   {"==", "1", "1", false},
        {"=<", "5", "1", false}, {"<", "", "-100", false}, {"=", "", "", false},    {"!=", "", "3", false},
        {"<", "5", "NaN", true}, {"=", "0", "NaN", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(("'" + c.value + "' " + c.comparator + " '" + c.reference + "'").toStdString());
        EXPECT_EQ(rule(c.comparator, c.reference).Test(c.value), c.result);
    }
    EXPECT_EQ(ui.count(), 0) << "the comparison itself never stops to ask";
}

TEST(SigAction, DefaultRuleIsFalseUntilItHasAComparator)
{
    TSigAction r;
    EXPECT_EQ(r.GetReference(), "1");
    EXPECT_FALSE(r.IsActive());
    EXPECT_FALSE(r.Test("1"));
    // The reference already starts as "1", so the comparator alone completes the rule. "1.0"
    // matches because the sides are compared as numbers, not as texts.
    r.SetComparator("=");
    EXPECT_TRUE(r.Test("1.0"));
}

TEST(SigAction, AValueThatIsNoNumberCountsAsZeroAndSaysSo)
{
    struct Case {
        QString value;
        QString reference;
        bool convertible;
        bool result; // comparator "="
    };
    // One unreadable side is enough to clear convertible, be it the value ("abc") or the reference
    // ("xyz"). The comparison still runs with 0 in its place, so both of these rows come out as 0
    // = 0, true.
    const Case cases[] = {
        {"0", "0", true, true}, {"abc", "0", false, true}, {"0", "xyz", false, true},
        {"2", "2", true, true}, {"", "3", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.value + " = " + c.reference).toStdString());
        // Starts as the opposite of the expected answer, so a Test that never wrote the flag would
        // fail the check.
        bool convertible = !c.convertible;
        EXPECT_EQ(rule("=", c.reference).Test(c.value, &convertible), c.result);
        EXPECT_EQ(convertible, c.convertible);
    }
}

TEST(SigAction, ComparesWithTheProgramsDecimalSeparator)
{
    // With the comma as decimal separator the texts mean 5.25 and 5.5. Were the comma skipped
    // instead, 525 against 55 would turn both expectations round.
    platform::ScopedFormatSettings comma(',', '.');
    EXPECT_TRUE(rule("<", "5,5").Test("5,25"));
    EXPECT_FALSE(rule(">", "5,5").Test("5,25"));
}

QString written(const TSigAction &r)
{
    QString text;
    QTextStream out(&text);
    r.Write(out);
    // The result is taken from text while out still exists, so the flush cannot be left to the
    // stream's destructor.
    out.flush();
    return text;
}

TSigAction readBack(const QString &line)
{
    // QTextStream needs a pointer to a string it may modify, hence the copy of the const line.
    QString text = line;
    QTextStream in(&text, QIODevice::ReadOnly);
    TSigAction r;
    r.Read(in);
    return r;
}

TEST(SigAction, ActionLineBothWays)
{
    TSigAction full;
    full.SetSignalName("FlowIst");
    full.SetComparator(">");
    full.SetAction("Alarm");
    full.SetReference("12.5");
    full.SetActive(true);
    full.Reserved = true;
    struct Case {
        const char *name;
        TSigAction rule;
        QString line;
    };
    // Field order is signal, comparator, action, reference, active, reserved, each closed by ':'.
    // Both flags are equal within each row here; the reading tests below, with flags such as 2:0
    // and 0:1, tell them apart.
    const Case cases[] = {
        {"default", TSigAction(), " Action  \t::::1:0:0:\n"},
        {"every field", full, " Action  \t:FlowIst:>:Alarm:12.5:1:1:\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.rule), c.line);
        const TSigAction back = readBack(c.line);
        EXPECT_EQ(back.SignalName, c.rule.SignalName);
        EXPECT_EQ(back.GetComparator(), c.rule.GetComparator());
        EXPECT_EQ(back.GetAction(), c.rule.GetAction());
        EXPECT_EQ(back.GetReference(), c.rule.GetReference());
        EXPECT_EQ(back.IsActive(), c.rule.IsActive());
        EXPECT_EQ(back.Reserved, c.rule.Reserved);
        // Writing the rule that was read must give the same line again, which also covers the
        // exact text of each field.
        EXPECT_EQ(written(back), c.line);
    }
}

TEST(SigAction, ReadingOddLines)
{
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi(&ui);
    struct Case {
        const char *name;
        QString line;
        QStringList texts; // signal, comparator, action, reference
        bool active;
        bool reserved;
    };
    // In the first row "Ist" lands in the comparator, "<" in the action and "A" in the reference.
    // The active flag then gets "5", which counts as set just as "2" does, and Reserved gets "0";
    // the final "1" reaches no field.
    const Case cases[] = {
        // A ':' inside a text ends its field: the fields after it shift.
        {"colon inside a text", " Action  \t:Flow:Ist:<:A:5:0:1:\n", {"Flow", "Ist", "<", "A"}, true, false},
        {"flag text 2 is set", " Action  \t:F:=:A:1:2:0:\n", {"F", "=", "A", "1"}, true, false},
        {"no colon at all", " Action  FlowIst\n", {"", "", "", ""}, false, false},
        {"cut short", " Action  \t:FlowIst:<\n", {"FlowIst", "", "", ""}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TSigAction r = readBack(c.line);
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((QStringList{r.SignalName, r.GetComparator(), r.GetAction(), r.GetReference()}), c.texts);
        EXPECT_EQ(r.IsActive(), c.active);
        EXPECT_EQ(r.Reserved, c.reserved);
    }
    EXPECT_EQ(ui.count(), 0) << "a line cut short reads its missing flags as off without a message";
}

TEST(SigAction, ReadsOneLineAndLeavesTheNext)
{
    QString text = " Action  \t:A:<:x:1:1:0:\n Action  \t:B:>:y:2:0:1:\n";
    QTextStream in(&text, QIODevice::ReadOnly);
    TSigAction first, second;
    // Both rules share one stream, so Read must consume its own line and no more; otherwise the
    // second rule would not start at B.
    first.Read(in);
    second.Read(in);
    EXPECT_EQ(first.SignalName, "A");
    EXPECT_EQ(second.SignalName, "B");
    EXPECT_TRUE(second.Reserved);
}

TEST(SigMajorAction, LineBothWaysAndFlagsReadBackCleared)
{
    TSigMajorAction m;
    QString text;
    {
        // The block destroys the stream, and so flushes it, before text is compared.
        QTextStream out(&text);
        m.Write(out);
    }
    EXPECT_EQ(text, " MajorAction \t::::0:0:\n");

    m.Text1 = "eins";
    m.Text2 = "zwei";
    m.Text3 = "drei";
    m.Flag1 = true; // not kept in the file
    m.Flag2 = true;
    m.Flag3 = true;
    // The stream appends to its string, so the first line has to go before the second is written.
    text.clear();
    {
        QTextStream out(&text);
        m.Write(out);
    }
    EXPECT_EQ(text, " MajorAction \t:eins:zwei:drei:1:1:\n");

    QTextStream in(&text, QIODevice::ReadOnly);
    TSigMajorAction back;
    // Set beforehand so that the checks below prove Read clears them, although the line itself
    // carries 1:1. The three texts survive the round trip; the flags do not.
    back.Flag2 = back.Flag3 = true;
    back.Read(in);
    EXPECT_EQ((QStringList{back.Text1, back.Text2, back.Text3}), (QStringList{"eins", "zwei", "drei"}));
    EXPECT_FALSE(back.Flag1);
    EXPECT_FALSE(back.Flag2);
    EXPECT_FALSE(back.Flag3);

    QString none = " MajorAction no colon\n";
    QTextStream in2(&none, QIODevice::ReadOnly);
    TSigMajorAction empty;
    // Old content that a Read without any colon must replace, not leave standing.
    empty.Text1 = "x";
    empty.Read(in2);
    EXPECT_EQ((QStringList{empty.Text1, empty.Text2, empty.Text3}), (QStringList{"", "", ""}));
}

} // namespace
