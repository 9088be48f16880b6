// The adjust library's answer as the adjustment reads it: which answers are taken whole and which are
// refused, leaving the job's curves untouched.

#include "CJustierung.h"

#include "AdjustTestDocument.h"
#include "FormatSettings.h"
#include "ScriptedUi.h"
#include "TestProgramFolder.h"
#include "UiService.h"

#include <gtest/gtest.h>

namespace {

using adjusttest::listOf;

// Gives the text of n values that climb by one from base, so list(1000) runs from 1000 to 1255 and
// a value tells its own index. The default of 256 is the count that fills a curve up to its marker
// word.
QString list(double base, int n = 256)
{
    return listOf([base](int i) { return base + i; }, n);
}

// Wraps part in QENT_PART and the document element. A case can pass a wrong root, and prolog goes
// between the XML declaration and the root, where a DOCTYPE has to stand.
QByteArray answer(const QString &part, const QString &root = QStringLiteral("Adjustment_Output"),
                  const QString &prolog = QString())
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + prolog + QLatin1Char('<') + root +
            QLatin1Char('>') + QStringLiteral("\n <QENT_PART>\n") + part + QStringLiteral("\n </QENT_PART>\n</") +
            root + QStringLiteral(">\n"))
        .toUtf8();
}

QString element(const char *name, const QString &text)
{
    // Both texts go in with one arg call, so a percent sign inside text is not taken for a place
    // marker. The line breaks and tabs pad each list with white space, which the reader has to
    // pass over.
    return QStringLiteral("  <%1>\n\t\t%2\n  </%1>\n").arg(QLatin1String(name), text);
}

// The bases lie 1000 apart and a default list spans 256, so the three ranges cannot overlap and a
// list stored in the wrong curve shows at once. A case swaps one argument and keeps the rest
// whole.
QString fourChildren(const QString &general = QStringLiteral("  <General DeviceType=\"Vireo4\"/>\n"),
                     const QString &c4000 = list(1000), const QString &cC000 = list(2000),
                     const QString &ticks = list(3000))
{
    return general + element("FlowTicks_0x4000", c4000) + element("FlowTicks_0xC000", cC000) +
           element("LookupTicks", ticks);
}

// Holds a job whose three curves start with known content: -5 at indexes 0 to 255 and the marker
// word 4 at index 256. The lists in the answers hold no negative number, so a point that was
// overwritten can no longer read -5.
class AdjustAnswerFile : public adjusttest::Fixture
{
protected:
    AdjustAnswerFile()
    {
        StelleSet c = adjusttest::curveOf([](int) { return -5; }, 257);
        c[256].value = 4;
        job.setJobCurves(c, c, c);
    }
    // The file name is the same each time, so a call replaces the previous answer. The write is
    // checked with EXPECT because gtest's ASSERT macros return without a value and do not compile
    // in a function returning bool.
    bool read(const QByteArray &bytes, QString *why = nullptr)
    {
        const QString path = folder.file("a_toDLLfromDLL.xml");
        EXPECT_TRUE(adjusttest::writeBytes(path, bytes));
        return job.readAnswer(path, why);
    }
    // Looks at all three curves, so an answer with a good first list and a bad later one is caught
    // if anything was stored before the refusal.
    bool untouched() const
    {
        for (const StelleSet *c : {&job.getFlowCurve4000(), &job.getFlowCurveC000(), &job.getLookupTicks()}) {
            if (c->size() != 257 || c->at(256).value != 4)
                return false;
            for (int i = 0; i < 256; ++i)
                if (c->at(i).value != -5)
                    return false;
        }
        return true;
    }

    CJustierung job{document, enumDeviceType::Vireo4};
};

TEST_F(AdjustAnswerFile, AWholeAnswerBindsEachListToItsOwnCurve)
{
    // The thousands separator is swapped along with the decimal one, so the two never coincide.
    // The values must come out the same under both settings, for example index 7 of the second
    // list as 2000 + 7 = 2007.
    for (const char separator : {'.', ','}) {
        platform::ScopedFormatSettings format(QLatin1Char(separator),
                                              separator == '.' ? QLatin1Char(',') : QLatin1Char('.'));
        QString why;
        ASSERT_TRUE(read(answer(fourChildren()), &why)) << why.toStdString();
        EXPECT_EQ(job.getFlowCurve4000().at(0).value, 1000);
        EXPECT_EQ(job.getFlowCurve4000().at(255).value, 1255);
        EXPECT_EQ(job.getFlowCurveC000().at(7).value, 2007);
        EXPECT_EQ(job.getLookupTicks().at(100).value, 3100);
        EXPECT_EQ(job.getLookupTicks().at(256).value, 4) << "the marker word stays as the job carried it";
    }
}

TEST_F(AdjustAnswerFile, TableOfToleratedAndRefusedAnswers)
{
    const QString g = QStringLiteral("  <General DeviceType=\"Vireo4\"/>\n");
    const QString l = list(1);
    // Most list cases alter only the 0x4000 list and leave the others whole, so the result hangs
    // on that one list. What counts is how many values remain: 255 plus an unclosed 9 leaves 255
    // and is refused, while 254 plus "4.5;4,5;" makes 256 and is taken. The internal entity is
    // refused though nothing refers to it, and the cut at 400 bytes falls inside the first list.
    const struct {
        const char *what;
        QByteArray bytes;
        bool taken;
    } cases[] = {
        {"257 values: the last one, the marker's place, passed over", answer(fourChildren(g, list(1, 257))), true},
        {"258 values: more than a table holds", answer(fourChildren(g, list(1, 258))), false},
        {"255 values: a partial list", answer(fourChildren(g, list(1, 255))), false},
        {"a value without its closing ';' is lost", answer(fourChildren(g, list(1, 255) + "9")), false},
        {"a '#' ends the list early", answer(fourChildren(g, list(1, 100) + "#" + list(1, 156))), false},
        {"a '#' after the 256th value", answer(fourChildren(g, list(1) + "#7;")), true},
        {"values with decimals, '.' or ','", answer(fourChildren(g, list(1, 254) + "4.5;4,5;")), true},
        {"a value that is no number", answer(fourChildren(g, list(1, 255) + "NaN;")), false},
        {"an empty value", answer(fourChildren(g, list(1, 255) + ";")), false},
        {"General last",
         answer(element("FlowTicks_0x4000", l) + element("FlowTicks_0xC000", l) + element("LookupTicks", l) + g), true},
        {"no General",
         answer(element("FlowTicks_0x4000", l) + element("FlowTicks_0xC000", l) + element("LookupTicks", l)), true},
        {"General without DeviceType", answer(fourChildren("<General/>")), true},
        {"an empty DeviceType", answer(fourChildren("<General DeviceType=\"\"/>")), false},
        {"an extra child element and a comment", answer(fourChildren() + "<Extra>1;2;</Extra><!-- note -->"), true},
        {"a list missing", answer(g + element("FlowTicks_0x4000", l) + element("LookupTicks", l)), false},
        {"a list twice", answer(fourChildren() + element("LookupTicks", l)), false},
        {"text directly inside QENT_PART", answer(fourChildren() + "stray"), false},
        {"another document element", answer(fourChildren(), "Adjustment_Input"), false},
        {"no QENT_PART", QByteArray("<?xml version=\"1.0\"?><Adjustment_Output><Other/></Adjustment_Output>"), false},
        {"not well-formed", answer(fourChildren()).left(400), false},
        {"a second QENT_PART after a whole first one",
         answer(fourChildren() + "</QENT_PART><QENT_PART>" + fourChildren(g, "x"))
             .replace("</QENT_PART><QENT_PART>", "</QENT_PART>\n<QENT_PART>"),
         true},
        {"an internal entity",
         answer(fourChildren(), "Adjustment_Output", "<!DOCTYPE Adjustment_Output [<!ENTITY v \"7;\">]>\n"), false},
        {"an external entity",
         answer(fourChildren(g, "&ext;"), "Adjustment_Output",
                "<!DOCTYPE Adjustment_Output [<!ENTITY ext SYSTEM \"/etc/hostname\">]>\n"),
         false},
        {"an empty file", QByteArray(), false},
    };
    for (const auto &c : cases) {
        // The curves are set afresh for each case, because an answer that was taken has
        // overwritten them and untouched() would then fail for the next refused one.
        StelleSet start = adjusttest::curveOf([](int) { return -5; }, 257);
        start[256].value = 4;
        job.setJobCurves(start, start, start);
        QString why;
        EXPECT_EQ(read(c.bytes, &why), c.taken) << c.what << ": " << why.toStdString();
        if (!c.taken) {
            EXPECT_TRUE(untouched()) << c.what;
            // A refusal has to come with a reason for the caller, since the check after the loop
            // wants no message shown by the reader itself.
            EXPECT_FALSE(why.isEmpty()) << c.what;
        }
    }
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
}

TEST_F(AdjustAnswerFile, NoAnswerFileIsRefused)
{
    QString why;
    EXPECT_FALSE(job.readAnswer(folder.file("none_fromDLL.xml"), &why));
    EXPECT_TRUE(untouched());
}

TEST_F(AdjustAnswerFile, AnswerPathBesideTheJob)
{
    // A suffix is cut from the last dot of the file name before "fromDLL.xml" is added. The dot in
    // the folder a.b does not count, and x.y.z loses only ".z", giving x.yfromDLL.xml.
    const struct {
        const char *job;
        const char *answer;
    } cases[] = {{"/d/123456_backup_toDLL.xml", "/d/123456_backup_toDLLfromDLL.xml"},
                 {"/d/a.b/job", "/d/a.b/jobfromDLL.xml"},
                 {"/d/x.y.z", "/d/x.yfromDLL.xml"}};
    for (const auto &c : cases)
        EXPECT_EQ(CJustierung::answerPathOf(c.job), QLatin1String(c.answer)) << c.job;
}

} // namespace
