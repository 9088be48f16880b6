// The adjustment run through the adjust library: the corrected curves a fixture of measurement lines
// gives, the flow curves kept on their own names, the Ostra series' four runs all or nothing, and a
// stale or failed answer never taken.

#include "CJustierung.h"

#include "AdjustTestDocument.h"
#include "CException.h"
#include "Clock.h"
#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "TestProgramFolder.h"
#include "UiService.h"
#include "qent_adjust.h"

#include <QFile>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using adjusttest::curveOf;

// Distinct Vireo curves: 55 a ramp, 56 rising, 57 falling, each block with marker 4.
void giveVireoCurves(LUT &lut)
{
    // The three shapes differ so that a curve stored under a wrong number shows at once: 55 runs
    // from -32512 to 32768, 56 from 0 up to 32385, 57 from 0 down to -25500.
    lut.setCurve(curveOf([](int i) { return (i - 127) * 256; }), 55);
    lut.setCurve(curveOf([](int i) { return i * 127; }), 56);
    lut.setCurve(curveOf([](int i) { return -i * 100; }), 57);
    for (int block : {0, 1, 5}) {
        // The block is copied, given its marker and put back whole, so the curve set just before
        // stays in it. A later run must then keep both the values and the marker.
        TLutValues v = lut.getImageBlock(block);
        v.format = 4;
        lut.setImageBlock(block, v);
    }
}

void giveOstraCurves(LUT &lut)
{
    // Adding the curve's own number keeps the eight falling ramps apart: point 255 of curve 229
    // holds 229, that of curve 230 holds 230. An answer stored on the wrong block therefore fails
    // the comparison of values.
    for (int p = 229; p <= 236; ++p) {
        lut.setCurve(curveOf([p](int i) { return (255 - i) * 100 + p; }), p);
        TLutValues v = lut.getImageBlock(LUT::blockOf(p));
        v.format = 2;
        lut.setImageBlock(LUT::blockOf(p), v);
    }
}

// Compares the marker and the 256 values of each block exactly, without a tolerance. The table's
// number, ident and properties are not part of the image, so tests that need them unchanged check
// them separately.
bool sameImage(const LUT &a, const LUT &b)
{
    for (int block = 0; block < LUT::kBlocks; ++block) {
        const TLutValues &x = a.getImageBlock(block);
        const TLutValues &y = b.getImageBlock(block);
        if (x.format != y.format)
            return false;
        for (int i = 0; i < 256; ++i)
            if (x.values[i] != y.values[i])
                return false;
    }
    return true;
}

// The records of a thrown list, joined.
QString texts(const CExceptions &e)
{
    // The records keep the order of the list. Tests that look for a text right after "thrown: "
    // rely on this, since they expect the explaining record to come first.
    QStringList list;
    for (const CException &r : e.records())
        list << r.getMessage();
    return list.join(" / ");
}

// Fixture of the run tests: it adds a fixed decimal mark, the job's and the answer's paths in the
// test's own folder, and a call that turns a thrown list into text. Tests that loop over both
// marks put a second scoped format over this one.
class AdjustRun : public adjusttest::Fixture
{
protected:
    // The texts the tests expect are written with the point as the decimal mark, whatever the
    // desktop's.
    platform::ScopedFormatSettings formats{QLatin1Char('.'), QLatin1Char(',')};
    QString jobPath() const { return folder.file("123456_backup_toDLL.xml"); }
    // The answer lies beside the job, under the job's name with "fromDLL" added before the
    // extension. Tests plant, damage or look for the answer here, so the name must match the one
    // the run reads.
    QString answerPath() const { return folder.file("123456_backup_toDLLfromDLL.xml"); }
    // Adjusts the document's table; "thrown: " and the thrown list's texts, empty when it went through.
    QString adjust(CJustierung &job)
    {
        // An exception list becomes text, so one string comparison tells success from failure and
        // also shows the reason. Any other exception type passes through and fails the test.
        try {
            job.adjust(&document.lut, jobPath());
        } catch (const CExceptions &e) {
            return QStringLiteral("thrown: ") + texts(e);
        }
        return QString();
    }
};

// Readings equal to the reference give a gain of 1, so the whole-numbered curves must come back
// exactly. A curve that landed on another's name would show here as a difference, not as a
// rounding matter.
TEST_F(AdjustRun, IdentityAdjustmentKeepsEveryCurveOnItsOwnName)
{
    giveVireoCurves(document.lut);
    document.addLine(100, 100, 100, 1.2f);
    // The pressure 0 does not enter the mean. CalibPressure is therefore the 1.2f of the first
    // line alone, which reads 1.20000004768372 once the float is widened and written with 15
    // significant digits.
    document.addLine(50, 50, 50, 0);
    document.lut.setProperty("FlowRange", "100");
    // The number 3 and the ident 77 are marks to be overwritten: after a good run the table has
    // number 1 and some other ident. Failing runs in the other tests must leave such marks
    // standing.
    document.lut.setLutNumber(3);
    document.lut.setLookupIdent(77);
    const LUT before = document.lut;
    CJustierung job(document, enumDeviceType::Vireo4);
    ASSERT_EQ(adjust(job), QString());
    for (int p : {55, 56, 57})
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(document.lut.getImageBlock(LUT::blockOf(p)).values[i],
                      before.getImageBlock(LUT::blockOf(p)).values[i])
                << "curve " << p << " point " << i;
    for (int block : {0, 1, 5})
        EXPECT_EQ(document.lut.getImageBlock(block).format, 4) << "marker of block " << block;
    EXPECT_EQ(document.lut.getLutNumber(), 1);
    EXPECT_NE(document.lut.getLookupIdent(), 77u);
    EXPECT_EQ(document.lut.getProperty("CalibPressure"), pointToDecimalSeparator("1.20000004768372"));
    EXPECT_EQ(document.lut.getProperty("DataSource"), "1;3");
    EXPECT_TRUE(QFile::exists(answerPath()));
}

TEST_F(AdjustRun, GainOfReferenceOverReadingCorrectsBothFlowCurves)
{
    for (const char separator : {'.', ','}) {
        platform::ScopedFormatSettings format(QLatin1Char(separator),
                                              separator == '.' ? QLatin1Char(',') : QLatin1Char('.'));
        SCOPED_TRACE(separator);
        // A fresh document for each decimal mark. Without it the second pass would add its lines
        // to those of the first and correct curves that were corrected already.
        document = AdjustTestDocument();
        document.lut.setProperty("FlowRange", "100");
        // gain 1.1 at half the range, 1.0 at full range, 1.05 above it
        document.addLine(50, 50, 55);
        document.addLine(100, 100, 100);
        document.addLine(120, 120, 126);
        StelleSet c56, c57;
        // The points are shares of 32512, which stands for the full range: a half, the whole, a
        // quarter, minus three quarters and zero. Curve 57 gets the same points with the opposite
        // sign, so both flow directions are covered.
        const double points[] = {16256, 32512, 8128, -24384, 0};
        for (int i = 0; i < 256; ++i) {
            c56[i].value = points[i % 5];
            c57[i].value = -points[i % 5];
        }
        document.lut.setCurve(c56, 56);
        document.lut.setCurve(c57, 57);
        document.lut.setCurve(curveOf([](int i) { return i; }), 55);
        CJustierung job(document, enumDeviceType::Vireo6);
        ASSERT_EQ(adjust(job), QString());
        // Half range: 16256 * 1.1 = 17881.6, rounded to 17882. A quarter lies below the lowest
        // line and keeps its gain: 8128 * 1.1 = 8940.8, so 8941. Three quarters lies midway
        // between 1.1 and 1.0: -24384 * 1.05 = -25603.2, so -25603. The line at 120 lies above the
        // range and must not disturb the value at full range.
        const double expected[] = {17882, 32512, 8941, -25603, 0};
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(document.lut.getImageBlock(LUT::blockOf(56)).values[i], float(expected[i % 5])) << i;
            ASSERT_EQ(document.lut.getImageBlock(LUT::blockOf(57)).values[i], float(-expected[i % 5])) << i;
            ASSERT_EQ(document.lut.getImageBlock(LUT::blockOf(55)).values[i], float(i)) << "LookupTicks unchanged";
        }
    }
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
}

TEST_F(AdjustRun, GainsAreClampedToTheTableLimits)
{
    // At a range of 10 the reading 10 is full range, and 12 / 10 gives a gain of 1.2. Since 30000
    // * 1.2 = 36000 passes the limit, the result stops at 32512, with the sign kept for the
    // negative points. Curve 57 stays inside the limit and becomes 1200.
    document.lut.setProperty("FlowRange", "10");
    document.addLine(100, 10, 12);
    document.lut.setCurve(curveOf([](int i) { return i % 2 ? 30000 : -30000; }), 56);
    document.lut.setCurve(curveOf([](int) { return 1000; }), 57);
    CJustierung job(document, enumDeviceType::Vireo4);
    ASSERT_EQ(adjust(job), QString());
    EXPECT_EQ(document.lut.getImageBlock(LUT::blockOf(56)).values[1], 32512.0f);
    EXPECT_EQ(document.lut.getImageBlock(LUT::blockOf(56)).values[0], -32512.0f);
    EXPECT_EQ(document.lut.getImageBlock(LUT::blockOf(57)).values[9], 1200.0f);
}

TEST_F(AdjustRun, AFailedOrStaleAnswerIsNeverTaken)
{
    giveVireoCurves(document.lut);
    document.lut.setProperty("FlowRange", "100");
    // The gain of 1.2 matters here: a correction that slipped through would change the flow curves
    // and be seen, which a gain of 1 would hide.
    document.addLine(50, 50, 60);
    document.lut.setLookupIdent(77);
    const LUT before = document.lut;
    const struct {
        const char *what;
        // Each entry stands in for the library call. The partial case runs the real library first
        // and then damages what it wrote, so the rest of the answer is genuine.
        std::function<int(const char *)> entry;
        const char *told;
    } cases[] = {
        {"the library reports an error", [](const char *) { return 3; }, ""},
        {"the library answers 0 but writes nothing", [](const char *) { return 0; }, "no answer file"},
        {"the library writes a partial answer",
         [this](const char *path) {
             const int r = qent_adjust(path);
             QByteArray bytes = adjusttest::readBytes(answerPath());
             // Cuts 100 bytes out of the middle of the list's tail, between 200 and 100 bytes
             // before the closing tag. The tags stay intact, so the file still parses, and the
             // loss has to be noticed from the list itself.
             const int at = bytes.indexOf("</FlowTicks_0xC000>");
             bytes.remove(at - 200, 100);
             adjusttest::writeBytes(answerPath(), bytes);
             return r;
         },
         "FlowTicks_0xC000 holds"},
    };
    for (const auto &c : cases) {
        // an answer of an earlier run lies beside the job
        ASSERT_TRUE(adjusttest::writeBytes(answerPath(), "<?xml version=\"1.0\"?><Adjustment_Output><QENT_PART>"
                                                         "<FlowTicks_0x4000>" +
                                                             adjusttest::listOf([](int) { return 7; }).toLatin1() +
                                                             "</FlowTicks_0x4000><FlowTicks_0xC000>" +
                                                             adjusttest::listOf([](int) { return 7; }).toLatin1() +
                                                             "</FlowTicks_0xC000><LookupTicks>" +
                                                             adjusttest::listOf([](int) { return 7; }).toLatin1() +
                                                             "</LookupTicks></QENT_PART></Adjustment_Output>"));
        CJustierung job(document, enumDeviceType::Vireo4);
        job.setAdjustEntry(c.entry);
        const QString told = adjust(job);
        // An empty expected text selects the message for a library code, filled with the 3 that
        // the first entry returns. The other two cases look for words of their own message.
        const QString step = *c.told ? QLatin1String(c.told) : SLanguageManager::getText(1208).arg(3);
        EXPECT_TRUE(told.startsWith("thrown: ")) << c.what;
        EXPECT_TRUE(told.contains(step)) << c.what << ": " << told.toStdString();
        // The document is not rebuilt between the cases. Each failed run has to leave image, ident
        // and properties as they were, which is also what gives the next case its starting state.
        EXPECT_TRUE(sameImage(document.lut, before)) << c.what;
        EXPECT_EQ(document.lut.getLookupIdent(), 77u) << c.what;
        EXPECT_EQ(document.lut.getProperties(), before.getProperties()) << c.what;
    }
}

TEST_F(AdjustRun, LibraryCodesForAnUnusableJob)
{
    giveVireoCurves(document.lut);
    const LUT before = document.lut;
    // no line with a reading above 0, and then a range of 0
    document.addLine(0, 0, 5);
    // Both jobs must end in the same library code. The first has a range but its single line reads
    // 0, so no gain can be formed. The second has a usable line, 50 against 55, but the range is
    // set to 0.
    document.lut.setProperty("FlowRange", "100");
    CJustierung none(document, enumDeviceType::Vireo4);
    // Guards the checks below: every text contains an empty one, so a missing message would let
    // them pass without proving anything.
    ASSERT_FALSE(SLanguageManager::getText(1208).isEmpty());
    const QString noLine = SLanguageManager::getText(1208).arg(QENT_ADJUST_NO_USABLE_LINE);
    const QString told = adjust(none);
    EXPECT_TRUE(told.contains(noLine));
    EXPECT_TRUE(told.startsWith(QStringLiteral("thrown: ") + SLanguageManager::getText(1229))) << told.toStdString();
    document.addLine(50, 50, 55);
    document.lut.setProperty("FlowRange", "0");
    CJustierung zeroRange(document, enumDeviceType::Vireo4);
    EXPECT_TRUE(adjust(zeroRange).contains(noLine));
    EXPECT_TRUE(sameImage(document.lut, before));
}

// A list the library refuses reaches the user as a message that names the line (and the other line
// of a gain step) with its values and the reason; the table stays as it was and no answer is left.
TEST_F(AdjustRun, ARefusedListTellsTheLineAndTheReasonAndLeavesTheTable)
{
    auto t = [](int n) { return SLanguageManager::getText(n); };
    // a line as the job gave it: the nominal in flow at the document's range of 100
    auto line = [&](int place, double nominal, double dut, double reference) {
        return t(560).arg(QString::number(place), formatFloat("%f", nominal * 100.0 * 0.01), formatFloat("%f", dut),
                          formatFloat("%f", reference));
    };
    const struct {
        const char *what;
        // The step told is the difference of the two gains in percent. For 40/40 and 49/41 it is
        // 1.195 - 1.000, so 19.5, over a distance of 1 % of the range. For 12/10 and 16/20 it is
        // 1.2 - 0.8, so 40.0, over 10 %.
        std::vector<std::array<float, 2>> lines; // DUT and reference; the nominal is the DUT
        QString told;
    } cases[] = {
        {"a negative reference", {{100, 102}, {50, -50}}, t(1226).arg(line(2, 50, 50, -50))},
        {"a jump of 20 % within 1 % of the range",
         {{40, 40}, {41, 49}},
         t(1228).arg(line(1, 40, 40, 40), line(2, 41, 41, 49), pointToDecimalSeparator("19.5"),
                     pointToDecimalSeparator("1.0"), pointToDecimalSeparator("3.7"))},
        {"a swing from 20 % high to 20 % low within a tenth of the range",
         {{10, 12}, {20, 16}, {100, 100}},
         t(1228).arg(line(1, 10, 10, 12), line(2, 20, 20, 16), pointToDecimalSeparator("40.0"),
                     pointToDecimalSeparator("10.0"), pointToDecimalSeparator("10.2"))},
    };
    for (const auto &c : cases) {
        document = AdjustTestDocument();
        giveVireoCurves(document.lut);
        document.lut.setProperty("FlowRange", "100");
        for (const auto &l : c.lines)
            document.addLine(l[0], l[0], l[1]);
        document.lut.setLookupIdent(77);
        const LUT before = document.lut;
        CJustierung job(document, enumDeviceType::Vireo4);
        // Keeps the library's own return value, so the test can tell a list the library refused
        // from a run that failed elsewhere. If the library were not called, the -1 would remain
        // and fail the comparison.
        int code = -1;
        job.setAdjustEntry([&](const char *path) { return code = qent_adjust(path); });
        const QString told = adjust(job);
        EXPECT_EQ(code, QENT_ADJUST_LINE_IMPLAUSIBLE) << c.what;
        // Compares the start alone, because further records may follow the one that names the
        // line. The explanation has to be first in the list.
        EXPECT_TRUE(told.startsWith(QStringLiteral("thrown: ") + c.told))
            << c.what << ": " << told.toStdString() << "\nwanted: " << c.told.toStdString();
        EXPECT_TRUE(sameImage(document.lut, before)) << c.what;
        EXPECT_EQ(document.lut.getLookupIdent(), 77u) << c.what;
        EXPECT_FALSE(QFile::exists(answerPath())) << c.what;
    }
}

// A line below 1 % of the range off the zero (0.8 for 1.0 at a range of 100) gives no gain: the run
// tells it with its values and why, once for all four runs of an Ostra table, under either decimal
// mark; the zero line is not told, and a run without such a line tells nothing.
TEST_F(AdjustRun, ALineLeftOutOffTheZeroIsToldOnceWithItsValues)
{
    auto t = [](int n) { return SLanguageManager::getText(n); };
    for (const char separator : {'.', ','}) {
        platform::ScopedFormatSettings format(QLatin1Char(separator),
                                              separator == '.' ? QLatin1Char(',') : QLatin1Char('.'));
        for (const enumDeviceType type : {enumDeviceType::Vireo4, enumDeviceType::Ostra2}) {
            SCOPED_TRACE(std::string(1, separator) + (type == enumDeviceType::Ostra2 ? " Ostra" : " Vireo"));
            document = AdjustTestDocument();
            if (type == enumDeviceType::Ostra2)
                giveOstraCurves(document.lut);
            else
                giveVireoCurves(document.lut);
            document.lut.setProperty("FlowRange", "100");
            document.addLine(100, 100, 102);
            document.addLine(0.8f, 0.8f, 1.0f);
            document.addLine(0, 0, 0);
            CJustierung job(document, type);
            // A line left out is no failure: the run goes through on the remaining line and keeps
            // the notice for the caller to fetch through getLeftOutLines.
            ASSERT_EQ(adjust(job), QString());
            // shown as typed, not as the widened 0.800000011920929 the job carries
            const QString line = t(560).arg("2", pointToDecimalSeparator("0.8"), pointToDecimalSeparator("0.8"), "1");
            EXPECT_EQ(job.getLeftOutLines(), QStringList{t(1230).arg(line)});

            // the same run again without that line tells nothing
            document.lines.removeAt(1);
            ASSERT_EQ(adjust(job), QString());
            EXPECT_TRUE(job.getLeftOutLines().isEmpty()) << job.getLeftOutLines().join('|').toStdString();
        }
    }
}

// An Ostra table is corrected in four library calls, one for each pair of the curves 229 to 236.
// Results of earlier calls must not reach the table until the last one has been accepted.
TEST_F(AdjustRun, OstraAllFourRunsOrNothing)
{
    giveOstraCurves(document.lut);
    document.lut.setProperty("FlowRange", "100");
    document.addLine(100, 100, 110);
    document.lut.setLutNumber(4);
    const LUT before = document.lut;

    int calls = 0;
    const struct {
        const char *what;
        int failingCall;
        bool partial;
    } failures[] = {{"the second run's library call fails", 2, false}, {"the fourth run's answer is partial", 4, true}};
    for (const auto &f : failures) {
        calls = 0;
        CJustierung job(document, enumDeviceType::Ostra2);
        job.setAdjustEntry([&](const char *path) {
            ++calls;
            // The library runs even in the call that is to fail, so a complete answer lies on the
            // disk when 5 is returned. The code must outweigh the file.
            const int r = qent_adjust(path);
            if (calls != f.failingCall)
                return r;
            if (!f.partial)
                return 5;
            QByteArray bytes = adjusttest::readBytes(answerPath());
            // Marks the end of the list with "#", then removes 290 bytes that start 300 bytes
            // before it. The answer is thereby rejected for LookupTicks, a list this kind of table
            // does not store.
            bytes.replace("</LookupTicks>", "#</LookupTicks>");
            bytes.remove(bytes.indexOf("#") - 300, 290);
            adjusttest::writeBytes(answerPath(), bytes);
            return r;
        });
        const QString told = adjust(job);
        // The message names the run that failed, and the call count shows that no further run was
        // started after it.
        EXPECT_TRUE(told.contains(SLanguageManager::getText(1211).arg(f.failingCall)))
            << f.what << ": " << told.toStdString();
        EXPECT_EQ(calls, f.failingCall) << f.what;
        EXPECT_TRUE(sameImage(document.lut, before)) << f.what;
        EXPECT_EQ(document.lut.getLutNumber(), 4) << f.what;
    }

    // all four go through: every pair is corrected by 1.1 on its own block, LookupTicks not stored
    calls = 0;
    CJustierung job(document, enumDeviceType::Ostra2);
    job.setAdjustEntry([&](const char *path) {
        ++calls;
        return qent_adjust(path);
    });
    ASSERT_EQ(adjust(job), QString());
    EXPECT_EQ(calls, 4);
    for (int p = 229; p <= 236; ++p) {
        const TLutValues &v = document.lut.getImageBlock(LUT::blockOf(p));
        EXPECT_EQ(v.format, 2) << p;
        // The expected value is formed from the original ramp: point 0 of curve 229 is 25729 * 1.1
        // = 28301.9, so 28302. The largest result, about 28310, stays below the limit of 32512, so
        // clamping plays no part.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(v.values[i], float(std::round(((255 - i) * 100 + p) * 1.1))) << "block " << p << " point " << i;
    }
    EXPECT_TRUE(sameImage(document.lut, document.lut));
    EXPECT_EQ(document.lut.getLutNumber(), 1);
}

TEST_F(AdjustRun, RefusedWithoutATableOrForAnotherKindOfInstrument)
{
    CJustierung job(document, enumDeviceType::Vireo4);
    // Called directly, since the helper passes the document's table and could not hand over a null
    // pointer. The refusal is an exception list like that of the other failures.
    EXPECT_THROW(job.adjust(nullptr, jobPath()), CExceptions);
    const LUT before = document.lut;
    CJustierung external(document, enumDeviceType::ExternalReference);
    EXPECT_FALSE(adjust(external).isEmpty());
    // The kind of instrument is checked before anything is written: neither this run nor the one
    // without a table leaves a job file.
    EXPECT_FALSE(QFile::exists(jobPath()));
    EXPECT_TRUE(sameImage(document.lut, before));
}

TEST_F(AdjustRun, AJobThatCannotBeWrittenFailsTheRunBeforeTheLibrary)
{
    giveVireoCurves(document.lut);
    document.lut.setProperty("FlowRange", "100");
    document.addLine(50, 50, 60);
    const LUT before = document.lut;
    int calls = 0;
    CJustierung job(document, enumDeviceType::Vireo4);
    job.setAdjustEntry([&](const char *) {
        ++calls;
        return 0;
    });
    bool thrown = false;
    // The helper uses a path that can be written, so this test calls the run itself. The folder in
    // the path does not exist, which makes writing the job fail. The substitute library would
    // report success, so the failure can come from that step alone.
    try {
        job.adjust(&document.lut, folder.file("missing/folder/job_toDLL.xml"));
    } catch (const CExceptions &e) {
        thrown = true;
        EXPECT_EQ(e.count(), 3) << "the step, the job and library level, the adjustment: " << texts(e).toStdString();
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(sameImage(document.lut, before));
}

TEST_F(AdjustRun, CalibrationPressureIsTheMeanOfThePositivePressures)
{
    const struct {
        std::vector<float> pressures;
        // Pressures of 0 and below are left out of both the sum and the count: 0, -1 and 2.5 give
        // 2.5, not 0.5. With no positive pressure the text is "0" and nothing is divided by zero.
        const char *text;
    } cases[] = {{{0, -1, 2.5f}, "2.5"}, {{0, -1}, "0"}, {{1.2f, 1.2f}, "1.20000004768372"}, {{}, "0"}};
    for (const auto &c : cases) {
        document = AdjustTestDocument();
        giveVireoCurves(document.lut);
        document.lut.setProperty("FlowRange", "100");
        for (float p : c.pressures)
            document.addLine(50, 50, 50, p);
        // This line brings a pressure of 0, which must not change the mean, and it gives the job a
        // usable line when the list of pressures is empty. The job still lists the pressure of
        // each line, hence the + 1 below.
        document.addLine(100, 100, 100, 0);
        CJustierung job(document, enumDeviceType::Vireo4);
        EXPECT_EQ(job.getPointPressures().size(), c.pressures.size() + 1);
        ASSERT_EQ(adjust(job), QString());
        // the general number form, with the program's decimal mark
        EXPECT_EQ(document.lut.getProperty("CalibPressure"), pointToDecimalSeparator(QLatin1String(c.text)));
    }
}

} // namespace
