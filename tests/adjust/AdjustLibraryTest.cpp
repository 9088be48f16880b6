// The adjust library on jobs written by hand: the answer it writes for a fixture of measurement
// lines, each flow curve under its own name, and its distinct codes for what it cannot do.

#include "qent_adjust.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

// Joins f(0) to f(n - 1), each followed by ';'. The last ';' means that splitting such a text
// gives one part more than there are values.
QString list(int n, int (*f)(int))
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QString::number(f(i)) + QLatin1Char(';');
    return text;
}

// The parts of a job that tests vary. The defaults make a valid job, so a test changes just the
// part it is about and a refusal can be traced to that change.
struct JobParts {
    QString range = QStringLiteral("100");
    // One reading has a decimal comma and the others have a point or none, so the job is only
    // right if both forms are read. The gains are 55 / 50 = 1.1 at half range and 1.0 at full
    // range.
    QString lines = QStringLiteral("<Line Nominal=\"50\" DUT=\"50,0\" Reference=\"55\" />"
                                   "<Line Nominal=\"100\" DUT=\"100\" Reference=\"100.0\" />");
    QString flow4000 = list(257, [](int i) { return i == 256 ? 0 : -16256; }); // carries the 0xC000 curve
    // Even places hold 32512, the full range, and odd places 16256, half of it, so neighbouring
    // points need different gains. The last of the 257 places is a marker of 0 and no point of the
    // curve.
    QString flowC000 = list(257, [](int i) { return i == 256 ? 0 : (i % 2 ? 16256 : 32512); });
    // Runs from -32512 at place 0 in steps of 256 and reaches 32768 at place 255, one more than a
    // signed 16-bit number holds.
    QString ticks = list(257, [](int i) { return (i - 127) * 256; });
    QString prolog;
};

// Puts the parts into the job's frame, whose mix of tabs, blanks and line ends between attributes
// and elements the library has to accept. The bytes are Latin-1 to match the encoding declared in
// the first line.
QByteArray job(const JobParts &p)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n") + p.prolog +
            QStringLiteral("<Adjustment_Input>\r\n\t<General\tDeviceType=\"Vireo4\" />\r\n\t<LUT_FROM_DEVICE>\r\n"
                           "\t\t<FlowTicks_0x4000>\r\n\t\t%1\r\n\t\t</FlowTicks_0x4000>\r\n"
                           "\t\t<FlowTicks_0xC000>\r\n\t\t%2\r\n\t\t</FlowTicks_0xC000>\r\n"
                           "\t\t<LookupTicks>\r\n\t\t%3\r\n\t\t</LookupTicks>\r\n\t</LUT_FROM_DEVICE>\r\n"
                           "\t<Operator_Part>\r\n\t\t<General\t\tSerialNumber=\"1\" \t\tRange=\"%4\" />\r\n"
                           "\t\t<Entries>\r\n%5\r\n\t\t</Entries>\r\n\t</Operator_Part>\r\n</Adjustment_Input>\r\n")
                .arg(p.flow4000, p.flowC000, p.ticks, p.range, p.lines))
        .toLatin1();
}

// Each test gets a fixture and so a folder of its own. A test writes a job with run(), looks at
// the code, and then reads the file the library left beside the job with answer() or refusal().
// Both read the same path, because a refusal takes the answer's place.
class AdjustLibrary : public ::testing::Test
{
protected:
    QString jobPath() const { return dir.filePath("1_toDLL.xml"); }
    // The library is told the job's path only and derives this one from it: "fromDLL" goes between
    // the job's base name and its extension.
    QString answerPath() const { return dir.filePath("1_toDLLfromDLL.xml"); }
    // Replaces the job file but leaves an earlier answer where it is. A test that runs several
    // jobs and looks at the answer has to remove the old one first, or it may read the result of
    // the job before.
    int run(const QByteArray &bytes)
    {
        QFile f(jobPath());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closing writes out what is still buffered; the library opens the file by its path and
        // would otherwise find it incomplete.
        f.close();
        // The encoded name is a temporary that lives until the end of this statement, which is
        // long enough for the call.
        return qent_adjust(QFile::encodeName(jobPath()).constData());
    }
    // The answer's lists by element name, and its device type.
    std::map<QString, QStringList> answer(QString *deviceType = nullptr)
    {
        QFile f(answerPath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&f);
        std::map<QString, QStringList> lists;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // Only start elements get this far. readElementText() below moves the reader on to the
            // end of the list, so the loop goes on behind it.
            const QString name = xml.name().toString();
            if (name == QLatin1String("General") && deviceType)
                *deviceType = xml.attributes().value("DeviceType").toString();
            else if (name.startsWith("FlowTicks") || name == QLatin1String("LookupTicks"))
                lists[name] = xml.readElementText().trimmed().split(';');
        }
        // The loop also ends at malformed XML, so only this check tells a complete document from
        // one that broke off.
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        return lists;
    }

    // The refusal written in place of an answer, and whether that document carries curves as well.
    QXmlStreamAttributes refusal(bool *curves = nullptr)
    {
        QFile f(answerPath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "a refusal is written";
        QXmlStreamReader xml(&f);
        // Stays empty if the document has no Refusal element. Its values then read as empty texts
        // and 0, which match no expected line number.
        QXmlStreamAttributes found;
        bool lists = false;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement) {
                // Once a curve has been seen the flag stays set, wherever the Refusal element
                // stands.
                lists = lists || xml.name().startsWith(QLatin1String("FlowTicks"));
                if (xml.name() == QLatin1String("Refusal"))
                    found = xml.attributes();
            }
        if (curves)
            *curves = lists;
        return found;
    }

    // Removes the folder with the job and answer files when the fixture is destroyed.
    QTemporaryDir dir;
};

// A measurement line of a job: its set-point (Nominal), the instrument's reading and the reference.
QString line(const char *nominal, const char *dut, const char *reference)
{
    // The texts go into the job unchanged, so a case can pass "50,5", "nan" or an empty reading
    // just as a job might hold it.
    return QStringLiteral("<Line Nominal=\"%1\" DUT=\"%2\" Reference=\"%3\" />")
        .arg(QLatin1String(nominal), QLatin1String(dut), QLatin1String(reference));
}

// A line whose set-point is its reading.
QString line(const char *dut, const char *reference) { return line(dut, dut, reference); }

// A straight curve through 0 at place 127 in steps of 250, from -31750 at place 0 to 32000 at
// place 255, with the marker 0 at place 256. It stays inside +-32512, and because it rises, a
// correction that puts points out of order shows.
int rising(int i) { return i == 256 ? 0 : (i - 127) * 250; }

TEST_F(AdjustLibrary, CorrectsBothFlowCurvesAndGivesEachBackUnderItsOwnName)
{
    ASSERT_EQ(run(job(JobParts())), QENT_ADJUST_OK);
    QString deviceType;
    auto lists = answer(&deviceType);
    EXPECT_EQ(deviceType, "Vireo4");
    ASSERT_EQ(lists["FlowTicks_0x4000"].size(), 258); // 257 values and the empty text after the last ';'
    ASSERT_EQ(lists["FlowTicks_0xC000"].size(), 258);
    // the job's FlowTicks_0xC000 (the 0x4000 curve): half range gets 1.1, full range 1.0
    EXPECT_EQ(lists["FlowTicks_0x4000"][0], "32512");
    // Place 1 of that list holds 16256, half of 32512, and 16256 * 1.1 = 17881.6 is rounded to
    // 17882. Place 0 holds full range and keeps its value with a gain of 1.0.
    EXPECT_EQ(lists["FlowTicks_0x4000"][1], "17882");
    EXPECT_EQ(lists["FlowTicks_0x4000"][256], "0") << "the marker's place comes back as it went";
    // The gain goes by the size of a point, not its sign: -16256 is corrected by the same 1.1 as
    // 16256.
    EXPECT_EQ(lists["FlowTicks_0xC000"][5], "-17882");
    // The lookup ticks are no flow curve and come back uncorrected, 32768 included.
    EXPECT_EQ(lists["LookupTicks"][0], "-32512");
    EXPECT_EQ(lists["LookupTicks"][255], "32768");
}

// With a gain of 1 the values alone show which curve is which. Each list comes back under the
// other name than the one it had in the job, and this must hold even when there is nothing to
// correct.
TEST_F(AdjustLibrary, AnIdentityAdjustmentNeverSwapsTheFlowCurves)
{
    JobParts p;
    // The line has no Nominal, so a line without a set-point is still usable.
    p.lines = "<Line DUT=\"40\" Reference=\"40\" />";
    ASSERT_EQ(run(job(p)), QENT_ADJUST_OK);
    auto lists = answer();
    // Both sides are cut to 257 parts, which drops the empty text after the last ';'. The
    // comparison includes the marker.
    EXPECT_EQ(lists["FlowTicks_0x4000"].mid(0, 257), p.flowC000.split(';').mid(0, 257));
    EXPECT_EQ(lists["FlowTicks_0xC000"].mid(0, 257), p.flow4000.split(';').mid(0, 257));
}

TEST_F(AdjustLibrary, DistinctCodesForWhatItCannotDo)
{
    // Builds a job that differs from the valid default in one respect, so the code returned can
    // only come from that change.
    auto with = [](const std::function<void(JobParts &)> &change) {
        JobParts p;
        change(p);
        return job(p);
    };
    // Replacing Adjustment_Input changes the start and the end tag together, so that job is still
    // well-formed XML and is refused for its element name alone. The tick case overwrites the
    // first character, the minus sign, and leaves the count of values right. Lines with a reading
    // or reference not above 0 give the code for no usable line here because no good line stands
    // beside them; beside a good line, a reading of 50 against -50 is refused by its line number
    // in the next test.
    const struct {
        const char *what;
        QByteArray bytes;
        int code;
    } cases[] = {
        {"not XML", "just text", QENT_ADJUST_JOB_UNREADABLE},
        {"another document element", job(JobParts()).replace("Adjustment_Input", "Other"), QENT_ADJUST_JOB_UNREADABLE},
        {"a document type declaration",
         with([](JobParts &p) { p.prolog = "<!DOCTYPE Adjustment_Input [<!ENTITY x \"1;\">]>\n"; }),
         QENT_ADJUST_JOB_UNREADABLE},
        {"a short flow curve", with([](JobParts &p) { p.flow4000 = "1;2;3;"; }), QENT_ADJUST_JOB_UNREADABLE},
        {"a tick that is no number", with([](JobParts &p) { p.ticks.replace(0, 1, "x"); }), QENT_ADJUST_JOB_UNREADABLE},
        {"no line with both readings above 0",
         with([](JobParts &p) { p.lines = "<Line DUT=\"0\" Reference=\"5\" /><Line DUT=\"5\" Reference=\"-1\" />"; }),
         QENT_ADJUST_NO_USABLE_LINE},
        {"no line at all", with([](JobParts &p) { p.lines.clear(); }), QENT_ADJUST_NO_USABLE_LINE},
        {"a range of 0", with([](JobParts &p) { p.range = "0"; }), QENT_ADJUST_NO_USABLE_LINE},
    };
    for (const auto &c : cases) {
        // Without this, an answer left by the case before would make the check for no answer fail.
        QFile::remove(answerPath());
        EXPECT_EQ(run(c.bytes), c.code) << c.what;
        EXPECT_FALSE(QFile::exists(answerPath())) << c.what;
    }
    // A null path is answered with a code like any other job that cannot be read.
    EXPECT_EQ(qent_adjust(nullptr), QENT_ADJUST_JOB_UNREADABLE);
    EXPECT_EQ(qent_adjust(QFile::encodeName(dir.filePath("none.xml")).constData()), QENT_ADJUST_JOB_UNREADABLE);

    // the answer's place is taken by a folder
    ASSERT_TRUE(QDir().mkpath(answerPath()));
    // The job is the valid default, so the failure can only come from writing: a file cannot be
    // opened where a folder of that name stands.
    EXPECT_EQ(run(job(JobParts())), QENT_ADJUST_ANSWER_NOT_WRITTEN);
}

// The measurement lists an engineer meets, against the rising curves of a calibrated instrument:
// what the library answers for each, and for a correction the whole curve it gives back.
TEST_F(AdjustLibrary, EachListGivesItsExactCorrectionOrARefusalThatNamesTheLine)
{
    // the expected point of a curve point v: how far it may lie from v (0: exactly the gain's)
    struct Expect {
        // The factor every point is multiplied by when within is negative.
        double gain = 1.0;    // the exact correction, or
        double within = -1.0; // at most this share of the point (and a tick) away from it
    };
    // A row with QENT_ADJUST_OK uses expect; a row with a refused line uses the fields from
    // refusedLine on; a row with neither expects no file at all. Rows that expect a gain of
    // exactly 1.0 show what cancels out or is left aside: 49.4 and 50.6 at a reading of 50 give
    // gains of 0.988 and 1.012, whose mean is 1, and a line of 0.01 against 0.5 lies too near zero
    // to give a gain.
    const struct {
        const char *what;
        QString lines;
        int code;
        // Counts from 1 in the order of the job. 0 means that no refusal document is looked for.
        int refusedLine; // for a refusal
        // A within of 0.0051 lets a point of 10000 move by 51 ticks and one more for rounding.
        Expect expect;
        // Left null in the row for a curve out of order, where only the line number and the
        // missing curves are checked.
        const char *reason = nullptr; // for a refused line
        int pairedLine = 0;           // for a gain step: the other line
        // A difference of gains in percent: 40 against 40 is 1.0 and 41 against 49 is 1.195, which
        // gives 19.5. The value is compared as text, so its number of decimals counts too.
        const char *change = nullptr; // and the gains' difference and the readings' distance in percent,
        // How far the two readings lie apart, in percent of the range: 50 and 52 of a range of 100
        // give 2.0.
        const char *span = nullptr;
        // Where one decimal would show both values alike, more are given: 42.445 / 41 is a step of
        // 3.524 against 3.523 allowed. The next row, with 42.44 / 41 and a step of 3.512, is
        // accepted.
        const char *allowed = nullptr; // and the most the gains may differ there
    } cases[] = {
        {"clean: every line 2 % high",
         line("100", "102") + line("75", "76.5") + line("50", "51") + line("25", "25.5") + line("2.4", "2.448") +
             line("0", "0"),
         QENT_ADJUST_OK,
         0,
         {1.02, -1.0}},
        {"the default hand list within 0.5 % and its zero line 0.005 against 0.015",
         line("100", "100.5") + line("75", "74.7") + line("50", "50.2") + line("25", "24.9") + line("2.4", "2.41") +
             line("0.005", "0.015"),
         QENT_ADJUST_OK,
         0,
         {1.0, 0.0051}},
        {"noise: 5 % high and 5 % low two readings apart",
         line("50", "52.5") + line("52", "49.4"),
         QENT_ADJUST_LINE_IMPLAUSIBLE,
         2,
         {},
         "GainStep",
         1,
         "10.0",
         "2.0",
         "3.8"},
        {"set-points 1 % of the range apart whose references fall: 50 against 50.7 and 51 against 50.29",
         line("50", "50.7") + line("51", "50.29") + line("100", "100"),
         QENT_ADJUST_CURVE_OUT_OF_ORDER,
         1,
         {}},
        {"one set-point read twice 0.7 % of the range apart: 49.82 against 50.30 and 50.51 against 49.84",
         line("50", "49.82", "50.30") + line("50", "50.51", "49.84") + line("100", "100", "100"),
         QENT_ADJUST_OK,
         0,
         {1.0, 0.0101}},
        {"one set-point written with a decimal comma and with a point: 50,5 and 50.5",
         line("50,5", "50.2", "50.8") + line("50.5", "50.8", "50.2") + line("100", "100", "100"),
         QENT_ADJUST_OK,
         0,
         {1.0, 0.0121}},
        {"each of 1, 2, 5, 10, 20, 50 and 100 % read three times, the readings of a set-point apart",
         line("1", "1.2", "1.01") + line("1", "1.01", "1.2") + line("1", "1.1", "1.1") + line("2", "2.2", "2") +
             line("2", "1.98", "2.2") + line("2", "2.05", "2.05") + line("5", "5.2", "4.98") +
             line("5", "4.95", "5.18") + line("5", "5", "5") + line("10", "10.3", "10.01") + line("10", "9.8", "10.1") +
             line("10", "10", "10.1") + line("20", "20.3", "19.95") + line("20", "19.7", "20.1") +
             line("20", "20", "20") + line("50", "49.82", "50.30") + line("50", "50.51", "49.84") +
             line("50", "50", "50") + line("100", "101", "99.9") + line("100", "99", "100.2") +
             line("100", "100", "100"),
         QENT_ADJUST_OK,
         0,
         {1.0, 0.2}},
        {"an outlier: 1000 typed for a reading of 100",
         line("50", "50") + line("100", "1000"),
         QENT_ADJUST_LINE_IMPLAUSIBLE,
         2,
         {},
         "Deviation"},
        {"duplicates: two lines at one reading, 49.4 and 50.6",
         line("50", "49.4") + line("50", "50.6") + line("100", "100"),
         QENT_ADJUST_OK,
         0,
         {1.0, -1.0}},
        {"two readings at 2 % of the range against references 1.94 and 2.06",
         line("2", "1.94") + line("2", "2.06") + line("100", "100"),
         QENT_ADJUST_OK,
         0,
         {1.0, -1.0}},
        {"a meter whose zero lies 0.2 % of the range high, from 1 % of the range",
         line("1.2", "1") + line("2.2", "2") + line("5.2", "5") + line("10.2", "10") + line("100.2", "100"),
         QENT_ADJUST_OK,
         0,
         {1.0, 0.17}},
        {"near zero: a zero line 0.01 against 0.5",
         line("0.01", "0.5") + line("100", "100"),
         QENT_ADJUST_OK,
         0,
         {1.0, -1.0}},
        {"too few lines: only the zero line", line("0.01", "0.5") + line("0", "0"), QENT_ADJUST_NO_USABLE_LINE, 0, {}},
        {"beyond the range: a reading of twice the range, 2 % high, holds above the curve's end",
         line("200", "204"),
         QENT_ADJUST_OK,
         0,
         {1.02, -1.0}},
        {"NaN: a reference that is no number",
         line("100", "100") + line("50", "nan"),
         QENT_ADJUST_LINE_IMPLAUSIBLE,
         2,
         {},
         "NoNumber"},
        {"a negative reference: 50 % against -50",
         line("100", "102") + line("50", "-50") + line("0", "0"),
         QENT_ADJUST_LINE_IMPLAUSIBLE,
         2,
         {},
         "NotAboveZero"},
        {"a reference of 0 at half the range",
         line("100", "100") + line("50", "0"),
         QENT_ADJUST_LINE_IMPLAUSIBLE,
         2,
         {},
         "NotAboveZero"},
        {"a negative reading against a reference of 50",
         line("100", "100") + line("-50", "50"),
         QENT_ADJUST_LINE_IMPLAUSIBLE,
         2,
         {},
         "NotAboveZero"},
        {"a reading of 0 against a reference of 50",
         line("100", "100") + line("0", "50"),
         QENT_ADJUST_LINE_IMPLAUSIBLE,
         2,
         {},
         "NotAboveZero"},
        {"a line below 1 % of the range with a reference 2.5 % of the range off",
         line("100", "100") + line("0.5", "3"),
         QENT_ADJUST_LINE_IMPLAUSIBLE,
         2,
         {},
         "Deviation"},
        {"a jump: 40 % against 40 and 41 % against 49",
         line("40", "40") + line("41", "49"),
         QENT_ADJUST_LINE_IMPLAUSIBLE,
         2,
         {},
         "GainStep",
         1,
         "19.5",
         "1.0",
         "3.7"},
        {"a swing: 20 % high at 10 % and 20 % low at 20 %",
         line("100", "100") + line("20", "16") + line("10", "12"),
         QENT_ADJUST_LINE_IMPLAUSIBLE,
         2,
         {},
         "GainStep",
         3,
         "40.0",
         "10.0",
         "10.2"},
        {"a step just beyond what both lines' errors allow: 40 against 40 and 41 against 42.445",
         line("40", "40") + line("41", "42.445"),
         QENT_ADJUST_LINE_IMPLAUSIBLE,
         2,
         {},
         "GainStep",
         1,
         "3.524",
         "1.0",
         "3.523"},
        {"a step just within: 40 against 40 and 41 against 42.44",
         line("40", "40") + line("41", "42.44"),
         QENT_ADJUST_OK,
         0,
         {1.0, 0.036}},
        {"a jump within 0.4 % of the range: 40 against 40 and 40.4 against 48.4",
         line("40", "40") + line("40.4", "48.4") + line("100", "100"),
         QENT_ADJUST_LINE_IMPLAUSIBLE,
         2,
         {},
         "GainStep",
         1},
        {"clean: a single line 10 % high", line("60", "66"), QENT_ADJUST_OK, 0, {1.1, -1.0}},
        {"clean: a line just below 1 % of the range 0.3 % of the range off, the zero's offset",
         line("0.7", "1.0") + line("50", "50") + line("100", "100"),
         QENT_ADJUST_OK,
         0,
         {1.0, -1.0}},
        {"clean: 1 % apart, 2 % apart in gain",
         line("40", "40") + line("41", "41.82") + line("100", "102"),
         QENT_ADJUST_OK,
         0,
         {1.02, 0.021}},
    };
    for (const auto &c : cases) {
        JobParts p;
        // Both curves are the same rising one, so one expectation serves for both names and their
        // exchange plays no part. The default curves would not do, since they do not rise and the
        // check of the order would fail on them.
        p.flow4000 = list(257, rising);
        p.flowC000 = list(257, rising);
        p.lines = c.lines;
        // Makes sure that the file read below was written for this row.
        QFile::remove(answerPath());
        ASSERT_EQ(run(job(p)), c.code) << c.what;
        if (c.code == QENT_ADJUST_OK) {
            auto lists = answer();
            for (const char *name : {"FlowTicks_0x4000", "FlowTicks_0xC000"}) {
                const QStringList got = lists[name];
                ASSERT_EQ(got.size(), 258) << c.what;
                // Stops before place 256, because the marker is 0 and would break the rising
                // order.
                for (int i = 0; i < 256; ++i) {
                    const double v = rising(i);
                    const double value = got[i].toDouble();
                    // An exact correction is rounded to whole ticks and held within +-32512: with
                    // a gain of 1.02, place 255 would become 32000 * 1.02 = 32640 and ends at
                    // 32512.
                    if (c.expect.within < 0) {
                        ASSERT_EQ(value, std::clamp(std::round(v * c.expect.gain), -32512.0, 32512.0))
                            << c.what << ": " << name << " point " << i;
                    } else {
                        // The one tick on top covers rounding, and is the whole allowance where v
                        // is 0 or close to it.
                        ASSERT_LE(std::fabs(value - v), std::fabs(v) * c.expect.within + 1.0)
                            << c.what << ": " << name << " point " << i;
                    }
                    if (i > 0) {
                        // Equal neighbours are allowed, since several points at the end may all be
                        // held at 32512.
                        ASSERT_GE(value, got[i - 1].toDouble()) << c.what << ": the curve still rises at " << i;
                    }
                }
            }
        } else if (c.refusedLine > 0) {
            // Starts as true, so the check below only passes if refusal() has looked through the
            // document and found no curve.
            bool curves = true;
            // The new variable hides the method of the same name even in its own initialiser,
            // hence this->.
            const QXmlStreamAttributes refusal = this->refusal(&curves);
            const int line = refusal.value("Line").toInt();
            EXPECT_EQ(line, c.refusedLine) << c.what;
            EXPECT_FALSE(curves) << c.what << ": a refusal carries no curves";
            if (c.reason) {
                EXPECT_EQ(refusal.value("Reason"), QLatin1String(c.reason)) << c.what;
                // A refusal without a paired line reads as 0 here, which is what pairedLine holds
                // for the reasons other than a gain step.
                EXPECT_EQ(refusal.value("PairedLine").toInt(), c.pairedLine) << c.what;
                // the refused line as the job gave it
                const QString given = c.lines.section(QLatin1String("<Line "), line, line);
                // Splitting at "<Line " leaves an empty part 0 in front, so part n is line n. The
                // attribute is compared with its quotes, so a reading of 5 cannot pass for one of
                // 50.
                EXPECT_TRUE(given.contains(QStringLiteral("DUT=\"%1\"").arg(refusal.value("DUT")))) << c.what;
                EXPECT_TRUE(given.contains(QStringLiteral("Reference=\"%1\"").arg(refusal.value("Reference"))))
                    << c.what;
            }
            if (c.change) {
                EXPECT_EQ(refusal.value("Change"), QLatin1String(c.change)) << c.what;
                EXPECT_EQ(refusal.value("Span"), QLatin1String(c.span)) << c.what;
                EXPECT_EQ(refusal.value("Allowed"), QLatin1String(c.allowed)) << c.what;
            }
            if (refusal.value("Reason") == QLatin1String("GainStep")) {
                // the step found is never told as the step allowed
                EXPECT_NE(refusal.value("Change"), refusal.value("Allowed")) << c.what;
                // The numbers are compared as shown in the refusal, after rounding. A step refused
                // by a narrow margin must still read as larger than the limit.
                EXPECT_GT(refusal.value("Change").toDouble(), refusal.value("Allowed").toDouble()) << c.what;
            }
        } else {
            // When no line can be named, as with no usable line, neither curves nor a refusal are
            // written.
            EXPECT_FALSE(QFile::exists(answerPath())) << c.what;
        }
    }
}

// Lists no meters within their error give, made of ten lines 10, 20 ... 100 % of a range of 100 read
// exactly but for the lines changed: each is refused with the line that is off (never its exact
// neighbour), the neighbour it was held against, the two gains' difference found and the most allowed
// there (both in percent).
TEST_F(AdjustLibrary, AnImplausibleListIsRefusedNamingTheLineThatIsOff)
{
    // the references of the ten lines by set-point, exact unless given; further lines after them
    auto tenLines = [](const std::map<int, const char *> &references, const QString &more = QString()) {
        // Line n of the list lies at n * 10 %, so an expected line number follows from its
        // set-point, and lines given in more start at number 11.
        QString lines;
        for (int at = 10; at <= 100; at += 10) {
            const QByteArray text = QByteArray::number(at);
            const auto given = references.find(at);
            lines += line(text.constData(), given == references.end() ? text.constData() : given->second);
        }
        return lines + more;
    };
    const struct {
        const char *what;
        QString lines;
        int line, paired;
        const char *found, *allowed;
    } cases[] = {
        {"a reference 15 % high at 50 %", tenLines({{50, "57.5"}}), 5, 4, "15.0", "8.0"},
        {"a reference 15 % low at 50 %", tenLines({{50, "42.5"}}), 5, 4, "15.0", "7.9"},
        {"a reference 20 % high at 90 %", tenLines({{90, "108"}}), 9, 8, "20.0", "7.7"},
        {"a reference 20 % low at 90 %", tenLines({{90, "72"}}), 9, 8, "20.0", "7.5"},
        {"a reference 20 % high at 10 %", tenLines({{10, "12"}}), 1, 2, "20.0", "10.2"},
        {"a reference 20 % low at 10 %", tenLines({{10, "8"}}), 1, 2, "20.0", "10.0"},
        {"a line at 60 % 20 % above the exact line at 50 %", tenLines({{60, "72"}}), 6, 5, "20.0", "7.9"},
        {"lines 50 to 100 % all 24 % above the exact lines 10 to 40 %",
         tenLines({{50, "62"}, {60, "74.4"}, {70, "86.8"}, {80, "99.2"}, {90, "111.6"}, {100, "124"}}), 5, 4, "24.0",
         "8.1"},
        {"a typing error among three readings of 50 %: 60 for 50",
         tenLines({}, line("50", "50", "50") + line("50", "50", "60")), 12, 5, "20.0", "3.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        JobParts p;
        p.flow4000 = list(257, rising);
        p.flowC000 = list(257, rising);
        p.lines = c.lines;
        QFile::remove(answerPath());
        // Stops at the first case with another code, since there may then be no refusal to read.
        ASSERT_EQ(run(job(p)), QENT_ADJUST_LINE_IMPLAUSIBLE);
        bool curves = true;
        const QXmlStreamAttributes r = refusal(&curves);
        EXPECT_FALSE(curves);
        EXPECT_EQ(r.value("Reason"), QLatin1String("GainStep"));
        EXPECT_EQ(r.value("Line").toInt(), c.line);
        EXPECT_EQ(r.value("PairedLine").toInt(), c.paired);
        EXPECT_EQ(r.value("Change"), QLatin1String(c.found));
        EXPECT_EQ(r.value("Allowed"), QLatin1String(c.allowed));
        // the line named as the job gave it
        const QString given = c.lines.section(QLatin1String("<Line "), c.line, c.line);
        EXPECT_TRUE(given.contains(QStringLiteral("DUT=\"%1\"").arg(r.value("DUT"))));
        EXPECT_TRUE(given.contains(QStringLiteral("Reference=\"%1\"").arg(r.value("Reference"))));
    }
}

// A meter reads within a share of its reading and a share of its range. Lists such meters give, within
// +-(1 % of the reading + 0.2 % of the range) or +-(0.5 % + 0.1 %), with a zero offset, from 1 % of the
// range, each set-point read one to three times, are all corrected: a seeded draw of 500 lists on
// each of four curves (the test curve, and curves whose points lie close together at the low end,
// around half the range and near the range's end), every one accepted, each curve still rising.
TEST_F(AdjustLibrary, EveryListWithinAMetersAccuracyIsCorrected)
{
    // The fixed seed makes a failure repeatable. All draws come from this one generator, so an
    // added, removed or moved draw changes every list after it. The distributions are not laid
    // down by the C++ standard to the last number, so another standard library may draw other
    // lists.
    std::mt19937 random(20261216u);
    auto uniform = [&](double from, double to) { return std::uniform_real_distribution<double>(from, to)(random); };
    auto whole = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    // The second curve starts 0, 0, 2, 4, 8 and ends at 255 * 255 / 2 = 32512. The last two have
    // steps of just 16 ticks, from 14000 to 18080 and from 28000 to 32080, where even a small
    // difference between neighbouring gains could turn the order of two points.
    const struct {
        const char *name;
        int (*point)(int);
    } curves[] = {
        {"the test curve", rising},
        {"close at the low end", [](int i) { return i == 256 ? 0 : i * i / 2; }},
        {"close around half the range", [](int i) { return i == 256 ? 0 : 14000 + i * 16; }},
        {"close near the range's end", [](int i) { return i == 256 ? 0 : 28000 + i * 16; }},
    };
    const struct {
        double reading, range; // the meter's error: these shares of the reading and of the range
    } specs[] = {{0.01, 0.002}, {0.005, 0.001}};
    // The 2.5 and 1000 show that the limits go by shares of the range and not by absolute flows.
    const double ranges[] = {100.0, 2.5, 1000.0};
    const std::vector<double> standard = {1, 2, 5, 10, 20, 50, 100};
    const std::vector<double> grid = {1, 2, 3, 5, 7, 10, 15, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    for (const auto &curve : curves) {
        JobParts p;
        p.flow4000 = list(257, curve.point);
        p.flowC000 = list(257, curve.point);
        // The specification goes by n % 2, the range by n % 3, the set-points by (n / 2) % 4 and
        // the pure offset by n % 7. Together they repeat after 8 * 3 * 7 = 168 lists, so 500 lists
        // meet every combination at least twice.
        for (int n = 0; n < 500; ++n) {
            const auto &spec = specs[n % 2];
            const double range = ranges[n % 3];
            std::vector<double> setPoints;
            switch ((n / 2) % 4) {
            case 0: setPoints = standard; break;
            case 1: setPoints.assign(standard.begin() + 1, standard.end()); break;
            case 2:
                for (int at = 10; at <= 100; at += 10)
                    setPoints.push_back(at);
                break;
            default:
                // set-points of the grid, each taken or not, two at least
                while (setPoints.size() < 2) {
                    // A draw that took too few set-points is thrown away whole. Kept, it would be
                    // mixed with the next draw and the set-points would no longer ascend.
                    setPoints.clear();
                    for (double at : grid)
                        if (uniform(0, 1) < 0.5)
                            setPoints.push_back(at);
                }
                break;
            }
            // the list's meter: a gain error, a zero offset up to its share of the range and a spread
            // of its own per reading, together never beyond its error band
            const double gainShare = uniform(-1, 1) * spec.reading;
            // With a range of 100 and the first specification this is at most 0.2 either way, the
            // same for every reading of the list.
            const double offset = uniform(-1, 1) * spec.range * range;
            const double spread = uniform(0, 1);
            // Every seventh list has the full offset and no other error; only the sign of the
            // drawn offset is used. This weighs most at the low end: 0.2 is a fifth of a reading
            // of 1.
            const bool offsetOnly = n % 7 == 0;
            QString lines;
            QString shown;
            int place = 0;
            for (double setPoint : setPoints) {
                // Repeated readings share their set-point, but each has a reference and an error
                // of its own.
                for (int k = whole(1, 3); k > 0; --k) {
                    // The reference strays up to 1 % from the set-point, so the Nominal written
                    // below is seldom exactly the reference.
                    const double reference = setPoint * 0.01 * range * (1.0 + uniform(-0.01, 0.01));
                    // The widest error the specification allows here: for a reference of 50 in a
                    // range of 100 it is 0.01 * 50 + 0.002 * 100 = 0.7.
                    const double most = spec.reading * reference + spec.range * range;
                    // Offset, gain error and spread can add up to more than the band allows, so
                    // the sum is cut to it. Without the cut the test would ask for lists to be
                    // accepted that no such meter gives.
                    const double error = offsetOnly ? spec.range * range * (offset < 0 ? -1.0 : 1.0)
                                                    : std::clamp(offset + gainShare * reference +
                                                                     spread * uniform(-1, 1) * most,
                                                                 -most, most);
                    // Ten digits keep the rounding of the text far below the error drawn.
                    const QString dut = QString::number(reference + error, 'g', 10);
                    const QString ref = QString::number(reference, 'g', 10);
                    lines += QStringLiteral("<Line Nominal=\"%1\" DUT=\"%2\" Reference=\"%3\" />")
                                 .arg(QString::number(setPoint * 0.01 * range, 'g', 6), dut, ref);
                    // Kept for the failure message only. The place counts from 1 like the line
                    // numbers in a refusal, so the two can be matched.
                    shown += QStringLiteral("%1:%2/%3 ").arg(++place).arg(dut, ref);
                }
            }
            p.range = QString::number(range, 'g', 10);
            p.lines = lines;
            // The message below prints whatever stands at this path, so it must not be the answer
            // to the list before.
            QFile::remove(answerPath());
            const int code = run(job(p));
            // The text after the check is put together only when it fails. It then holds the list
            // and the refusal as written, if there is one.
            ASSERT_EQ(code, QENT_ADJUST_OK)
                << curve.name << ", list " << n << " (range " << range << "): " << shown.toStdString() << "\n"
                << QString::fromLatin1([&] {
                       QFile f(answerPath());
                       return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                   }())
                       .toStdString();
            auto lists = answer();
            for (const char *name : {"FlowTicks_0x4000", "FlowTicks_0xC000"})
                for (int i = 1; i < 256; ++i)
                    ASSERT_GE(lists[name][i].toDouble(), lists[name][i - 1].toDouble())
                        << curve.name << ", list " << n << ": " << name << " still rises at " << i;
        }
    }
}

// A line below 1 % of the range gives no gain; one off the zero proper is named in the answer as left
// out, the zero line and a zero's small offset are not, and the answer stays one whose first QENT_PART
// holds the four elements.
TEST_F(AdjustLibrary, ALineLeftOutOffTheZeroIsNamedInTheAnswer)
{
    // The attributes expected in one LeftOut element, as the texts given in the job: "0,8" has to
    // keep its comma.
    struct Named {
        int line;
        const char *nominal, *dut, *reference;
    };
    // A line is named if its reading or its reference is at least 0.5 % of the range in size: 0.2
    // against 0.5 and -0.6 against 0 are named, 0.49 against 0.49 is not. An empty reading means
    // not measured, and that line stays unnamed although its reference is 1 % of the range.
    const struct {
        const char *what;
        QString lines;
        std::vector<Named> named;
    } cases[] = {
        {"0.8 for 1.0 beside the zero line",
         line("100", "100", "102") + line("1", "0,8", "1.0") + line("50", "50", "51") + line("0", "0", "0"),
         {{2, "1", "0,8", "1.0"}}},
        {"the zero line, a small offset and a reading of 0.3 against 0.45 stay silent",
         line("0", "0", "0") + line("0", "0.3", "0") + line("0.4", "0.3", "0.45") + line("50", "50", "50"),
         {}},
        {"at 0.5 % of the range by the reference or the reading, and a negative reading",
         line("0.5", "0.2", "0.5") + line("0.5", "0.5", "0.1") + line("0", "-0.6", "0") + line("50", "50", "50") +
             line("0", "0.49", "0.49"),
         {{1, "0.5", "0.2", "0.5"}, {2, "0.5", "0.5", "0.1"}, {3, "0", "-0.6", "0"}}},
        {"a line not measured is no line left out", line("1", "", "1") + line("50", "50", "50"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        JobParts p;
        p.lines = c.lines;
        QFile::remove(answerPath());
        ASSERT_EQ(run(job(p)), QENT_ADJUST_OK);
        QFile f(answerPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&f);
        std::vector<QXmlStreamAttributes> leftOut;
        // -1 until the QENT_PART element opens. The check on LeftOut uses this to make sure that
        // the names come before the curves.
        int partChildren = -1;
        // The document element has depth 1, the LeftOut and QENT_PART elements depth 2 and the
        // four elements of the part depth 3.
        int depth = 0;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement)
                --depth;
            if (token != QXmlStreamReader::StartElement)
                continue;
            ++depth;
            if (depth == 2 && xml.name() == QLatin1String("LeftOut")) {
                EXPECT_EQ(partChildren, -1) << "named before the curves";
                leftOut.push_back(xml.attributes());
            }
            if (depth == 2 && xml.name() == QLatin1String("QENT_PART"))
                partChildren = 0;
            // The part itself has depth 2 and so does not count itself, and elements nested deeper
            // are passed over.
            if (depth == 3 && partChildren >= 0)
                ++partChildren;
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        EXPECT_EQ(partChildren, 4);
        // Has to stop the test on a difference, because the loop uses one index for both lists.
        ASSERT_EQ(leftOut.size(), c.named.size());
        for (size_t i = 0; i < leftOut.size(); ++i) {
            EXPECT_EQ(leftOut[i].value("Line").toInt(), c.named[i].line);
            EXPECT_EQ(leftOut[i].value("Nominal"), QLatin1String(c.named[i].nominal));
            EXPECT_EQ(leftOut[i].value("DUT"), QLatin1String(c.named[i].dut));
            EXPECT_EQ(leftOut[i].value("Reference"), QLatin1String(c.named[i].reference));
        }
        // Opens and reads the file once more through answer(), since the reader above has looked
        // at the structure alone.
        EXPECT_EQ(answer()["FlowTicks_0x4000"].size(), 258) << "the curves are there beside the names";
    }
}

TEST_F(AdjustLibrary, ATickNoWordCanHoldIsAnUnreadableJob)
{
    // All three are well-formed numbers, unlike the "x" of the earlier test, but too large for the
    // place they go to. 4294967296 is 2 to the power of 32, and cut to 32 bits it would pass as a
    // harmless 0.
    for (const char *tick : {"1e300", "4294967296", "-1e10"}) {
        JobParts p;
        // Only the first value is exchanged, up to its ';'. The list still has 257 values, so it
        // cannot be refused for its length.
        p.ticks.replace(0, p.ticks.indexOf(';'), QLatin1String(tick));
        EXPECT_EQ(run(job(p)), QENT_ADJUST_JOB_UNREADABLE) << tick;
    }
}

} // namespace
