// The compact sample store of a channel: every sample comes back exactly as it was added (time stamp,
// keys in their order, value texts, last value), whatever the texts look like; the numbers the views
// draw equal what the program's reader makes of the texts; and the engine thread may append while
// the GUI thread reads.

#include "ChannelFixture.h"

#include "FormatSettings.h"
#include "GlobalFunctions.h"
#include "TSampleStore.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

namespace {

const platform::TDateTime x0 = platform::encodeDateTime(QDate(2026, 12, 14), QTime(8, 0));

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TDataLogValue sampleOf(platform::TDateTime x, const QList<std::pair<QString, QString>> &values)
{
    TDataLogValue s;
    s.SetX(x);
    for (const auto &[key, text] : values)
        s.SetY(key, text);
    return s;
}

void expectSame(const TDataLogValue &got, const TDataLogValue &want)
{
    EXPECT_TRUE(sameBits(got.GetX(), want.GetX())) << got.GetX() << " " << want.GetX();
    EXPECT_EQ(got.GetValues().keys(), want.GetValues().keys());
    EXPECT_EQ(got.GetValues(), want.GetValues());
    EXPECT_EQ(got.GetLastValue(), want.GetLastValue());
    EXPECT_EQ(got.GetLastValue().isNull(), want.GetLastValue().isNull() && got.GetLastValue().isEmpty());
}

// Texts as the channel gets them: device readings, set-point program values, rule results, and texts
// that are no number at all.
QStringList textsToKeep()
{
    QStringList texts = {
        "0",
        "1",
        "-1",
        "20.05",
        "20,05",
        "-0.5",
        "-0",
        "-0.000",
        "12.34500",
        "99.9",
        "16777215",
        "16777216",
        "0.000000000000001",
        "0.0000000000000001",
        "0.100000001490116",
        "123456789012345678",
        "1234567890123456789",
        "1.5E+003",
        "1.234567E-006",
        "1,5E+007",
        "1e-05",
        "1E-6",
        "2E15",
        "1E+0001",
        "-3.25e+12",
        "1.000000E+000",
        "007",
        "00.5",
        "",
        " 5",
        "5 ",
        "+5",
        "5.",
        ".5",
        ",5",
        "1,234.5",
        "1.2.3",
        "abc",
        "NaN",
        "-INF",
        "INF",
        "1E",
        "1E+",
        "1E+12345",
        "Fluss Sollwert",
        "ä",
        "-",
        "--1",
        "0x10",
    };
    // what the program's own formats write
    const double values[] = {0, 0.1f, -0.1f, 12.5f, 1.0 / 3, -273.15, 1e-7, 6.02e23, 5e-5, 123456.789, 1e15};
    for (double v : values)
        for (const char *format : {"%f", "%.5f", "%E", "%0.3f"})
            texts << formatFloat(QLatin1String(format), v);
    return texts;
}

TEST(SampleStore, EveryTextComesBackAsItWasAndItsNumberIsTheReadersNumber)
{
    const QStringList texts = textsToKeep();
    for (QChar mark : {QLatin1Char('.'), QLatin1Char(',')}) {
        SCOPED_TRACE(QString(mark).toStdString());
        platform::ScopedFormatSettings format(mark, mark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'));
        TSampleStore store;
        for (int i = 0; i < texts.size(); ++i)
            store.Append(sampleOf(x0 + i / 86400.0, {{"Wert", texts.at(i)}, {"xActionNo1", "1"}}));
        ASSERT_EQ(store.Count(), texts.size());
        const int key = store.KeyIndex("Wert");
        for (int i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(texts.at(i).toStdString());
            QString text;
            ASSERT_TRUE(store.FindText(i, key, text));
            EXPECT_EQ(text, texts.at(i));
            EXPECT_EQ(store.Sample(i).GetValues().value("Wert"), texts.at(i));
            const double reader = floatTextToDouble(texts.at(i).isEmpty() ? QStringLiteral("0") : texts.at(i));
            EXPECT_TRUE(sameBits(store.NumberAt(i, key), reader)) << store.NumberAt(i, key) << " " << reader;
        }
    }
}

TEST(SampleStore, KeysKeepTheirOrderAndMayComeAndGoDuringARun)
{
    TSampleStore store;
    QList<TDataLogValue> added;
    // many keys, upper case before lower case, rule 10 before rule 2
    QList<std::pair<QString, QString>> many;
    for (int k = 0; k < 40; ++k)
        many.append(std::make_pair(QStringLiteral("Signal%1").arg(k), QString::number(k * 1.5)));
    many.append(std::make_pair(QStringLiteral("b"), QStringLiteral("1")));
    many.append(std::make_pair(QStringLiteral("B"), QStringLiteral("2")));
    many.append(std::make_pair(QStringLiteral("xActionNo10"), QStringLiteral("1")));
    many.append(std::make_pair(QStringLiteral("xActionNo2"), QStringLiteral("0")));
    added << sampleOf(x0, {{"FlowIst", "1.5"}});
    added << sampleOf(x0 + 1e-6, {{"FlowIst", "1.6"}, {"Temperatur", "21.5"}}); // a key joins
    added << sampleOf(x0 + 2e-6, {{"Temperatur", "21.6"}});                     // one leaves
    added << sampleOf(x0 + 3e-6, many);
    added << sampleOf(0, {});                                     // a channel switched off
    added << sampleOf(x0 + 5e-6, {{"FlowIst", ""}, {"Zz", "x"}}); // an empty text is a value
    for (const TDataLogValue &s : added)
        store.Append(s);
    for (int i = 0; i < added.size(); ++i) {
        SCOPED_TRACE(i);
        expectSame(store.Sample(i), added.at(i));
    }
    EXPECT_EQ(store.Sample(3).GetValues().keys().mid(0, 3), (QList<QString>{"B", "Signal0", "Signal1"}));
    EXPECT_EQ(store.Sample(3).GetValues().keys().mid(41), (QList<QString>{"b", "xActionNo10", "xActionNo2"}));
    QString text;
    EXPECT_FALSE(store.FindText(2, store.KeyIndex("FlowIst"), text)) << "a key a sample lacked stays absent";
    EXPECT_TRUE(store.FindText(5, store.KeyIndex("FlowIst"), text));
    EXPECT_EQ(store.NumberAt(2, store.KeyIndex("FlowIst")), 0);
    EXPECT_EQ(store.KeyIndex("nothing"), -1);
    EXPECT_FALSE(store.FindText(store.Count(), store.KeyIndex("FlowIst"), text)) << "no row beyond the last";
}

TEST(SampleStore, TheLastValueOfEverySampleSurvives)
{
    struct Case {
        const char *what;
        TDataLogValue sample;
    };
    TDataLogValue repeated = sampleOf(x0, {{"FlowIst", "1.5"}});
    repeated.SetY("FlowIst", "2.0"); // the key keeps 1.5, the last value is 2.0
    TDataLogValue rule = sampleOf(x0, {{"FlowIst", "1.5"}, {"Temperatur", "20"}, {"xActionNo1", "1"}});
    TDataLogValue first = sampleOf(x0, {{"Temperatur", "20"}, {"FlowIst", "1.5"}}); // set last: FlowIst
    const Case cases[] = {
        {"an empty sample", TDataLogValue()},
        {"the last key set", sampleOf(x0, {{"FlowIst", "1.5"}, {"Temperatur", "20"}})},
        {"a repeated key", repeated},
        {"a rule's result", rule},
        {"a key that is not the last in order", first},
        {"the same text under two keys", sampleOf(x0, {{"A", "0"}, {"B", "0"}})},
    };
    // each case alone, and all of them in one run in both orders (the store learns from the first)
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TSampleStore store;
        store.Append(c.sample);
        store.Append(c.sample);
        expectSame(store.Sample(0), c.sample);
        expectSame(store.Sample(1), c.sample);
    }
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        TSampleStore store;
        QList<TDataLogValue> run;
        for (const Case &c : cases)
            run << c.sample;
        if (reversed)
            std::reverse(run.begin(), run.end());
        for (const TDataLogValue &s : run)
            store.Append(s);
        for (int i = 0; i < run.size(); ++i) {
            SCOPED_TRACE(i);
            expectSame(store.Sample(i), run.at(i));
        }
    }
}

TEST(SampleStore, TwoKeysWithTheSameTextAreToldApartLater)
{
    // B is set last in every sample; A holds the same text only at first
    QList<TDataLogValue> run;
    for (const char *a : {"0", "0", "1", "0"}) {
        TDataLogValue s;
        s.SetX(x0);
        s.SetY("A", a);
        s.SetY("B", "0");
        run << s;
    }
    TSampleStore store;
    for (const TDataLogValue &s : run)
        store.Append(s);
    for (int i = 0; i < run.size(); ++i) {
        SCOPED_TRACE(i);
        expectSame(store.Sample(i), run.at(i));
    }
    EXPECT_LE(store.HeapBytes(), std::size_t(3 * 16384 * 4)) << "no sample needed a last value of its own";
}

// A sample given as the cells of its decimals is the sample of their texts: the same texts, keys and
// last value come back, and the last value is followed from sample to sample as for texts (two keys
// that hold the same text until a sample tells them apart, a sample whose last key has no value).
TEST(SampleStore, DecimalsGivenAsTheirCellsComeBackAsTheirTexts)
{
    struct Decimal {
        const char *text;
        std::uint64_t digits;
        int decimals;
        bool negative, comma;
    };
    const Decimal decimals[] = {
        {"0", 0, 0, false, false},
        {"12.5", 125, 1, false, false},
        {"12,5", 125, 1, false, true},
        {"-3.25", 325, 2, true, false},
        {"0,05", 5, 2, false, true},
        {"16777215", 16777215, 0, false, false},
        {"0.000000000000001", 1, 15, false, false},
    };
    for (const Decimal &d : decimals) {
        SCOPED_TRACE(d.text);
        EXPECT_NE(TSampleStore::CompactCell(d.digits, d.decimals, d.negative, d.comma), 0u);
    }
    EXPECT_EQ(TSampleStore::CompactCell(16777216, 0, false, false), 0u) << "more digits than a cell holds";
    EXPECT_EQ(TSampleStore::CompactCell(1, 16, false, false), 0u) << "more decimals than a cell holds";

    const QString a = QStringLiteral("A"), b = QStringLiteral("B");
    // each sample: A's and B's decimal (-1: none), the decimal of its last value (-1: none)
    const struct {
        int a, b, last;
    } run[] = {{1, 1, 1}, {1, 1, 1}, {3, 1, 1}, {2, 4, 4}, {0, -1, 0}, {-1, 5, 5}, {6, 6, 6}, {-1, -1, -1}, {3, 0, 0}};
    TSampleStore byText, byCell;
    for (std::size_t i = 0; i < std::size(run); ++i) {
        const platform::TDateTime x = x0 + double(i) / 864000;
        std::vector<TSampleStore::TCell> texts;
        std::vector<TSampleStore::TCodedCell> cells;
        QStringList held; // the texts the cells look at
        held.reserve(2);
        for (const auto &[key, at] : {std::pair<const QString *, int>{&a, run[i].a}, {&b, run[i].b}}) {
            if (at < 0) {
                // a key without a value is left out or given the cell 0, which holds none
                if (i % 2)
                    cells.push_back({key, 0u});
                continue;
            }
            const Decimal &d = decimals[at];
            held << QString::fromLatin1(d.text);
            texts.push_back({key, held.constLast()});
            cells.push_back({key, TSampleStore::CompactCell(d.digits, d.decimals, d.negative, d.comma)});
        }
        const int last = run[i].last;
        const QString lastText = last < 0 ? QString() : QString::fromLatin1(decimals[last].text);
        byText.Append(x, texts, lastText);
        const Decimal *l = last < 0 ? nullptr : &decimals[last];
        byCell.Append(x, cells, l ? TSampleStore::CompactCell(l->digits, l->decimals, l->negative, l->comma) : 0u);
    }
    ASSERT_EQ(byCell.Count(), int(std::size(run)));
    for (int i = 0; i < byCell.Count(); ++i) {
        SCOPED_TRACE(i);
        expectSame(byCell.Sample(i), byText.Sample(i));
        EXPECT_EQ(byCell.Sample(i).GetLastValue(),
                  run[i].last < 0 ? QString() : QString::fromLatin1(decimals[run[i].last].text));
        for (int key = 0; key < 2; ++key)
            EXPECT_EQ(byCell.NumberAt(i, key), byText.NumberAt(i, key));
    }
}

TEST(SampleStore, TimeStampsComeBackToTheBit)
{
    const double neg0 = -0.0;
    const platform::TDateTime times[] = {
        x0,
        x0 + 100 / platform::kMsPerDay,
        x0 - 3600000 / platform::kMsPerDay, // the clock set back an hour
        0,
        x0 + 0.3 / platform::kMsPerDay, // not on a whole millisecond
        neg0,
        platform::encodeDateTime(QDate(1899, 12, 29), QTime(6, 0)),
        x0 + 30, // a month later: beyond what a cell counts
        x0 + 30 + 1 / platform::kMsPerDay,
        std::nan(""),
    };
    TSampleStore store;
    // each time stamp in turn: the first ones on whole milliseconds, then the ones that widen the column
    for (std::size_t i = 0; i < std::size(times); ++i) {
        SCOPED_TRACE(i);
        store.Append(sampleOf(times[i], {{"A", QString::number(i)}}));
        for (std::size_t j = 0; j <= i; ++j)
            EXPECT_TRUE(sameBits(store.TimeAt(int(j)), times[j])) << j;
    }
    EXPECT_FALSE(store.TimesAscending());
}

TEST(SampleStore, AscendingTimesAreFoundByTheirLowerBound)
{
    TSampleStore store;
    for (int i = 0; i < 50000; ++i)
        store.Append(sampleOf(x0 + i * 100 / platform::kMsPerDay, {{"A", "1"}}));
    EXPECT_TRUE(store.TimesAscending());
    const struct {
        platform::TDateTime x;
        int row;
    } cases[] = {{x0 - 1, 0},
                 {x0, 0},
                 {x0 + 50 / platform::kMsPerDay, 1},
                 {x0 + 100 / platform::kMsPerDay, 1},
                 {x0 + 4999900 / platform::kMsPerDay, 49999},
                 {x0 + 1, 50000}};
    for (const auto &c : cases)
        EXPECT_EQ(store.LowerBoundTime(c.x), c.row) << c.row;
}

TEST(SampleStore, ClearingEmptiesEverythingAndTheNextRunStartsAfresh)
{
    TSampleStore store;
    store.Append(sampleOf(x0, {{"A", "x"}, {"B", "1.5"}}));
    store.Append(sampleOf(x0 - 1, {{"A", "y"}}));
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
    EXPECT_TRUE(store.Keys().isEmpty());
    EXPECT_TRUE(store.TimesAscending());
    EXPECT_EQ(store.Sample(0).GetValues().size(), 0) << "no sample beyond the end";
    const TDataLogValue next = sampleOf(x0 + 1, {{"C", "2"}});
    store.Append(next);
    EXPECT_EQ(store.Keys(), QStringList{"C"});
    expectSame(store.Sample(0), next);
}

TEST(SampleStore, ADayOfSamplesTakesAFewBytesEach)
{
    // two readings of a device and a rule result at 100 ms, a quarter of a day, stamped as the clock
    // stamps them
    TSampleStore store;
    const int samples = 216000;
    for (int i = 0; i < samples; ++i)
        store.Append(
            sampleOf(platform::addMilliseconds(x0, i * 100), {{"FlowIst", QString::number(20 + i % 500 / 100.0)},
                                                              {"Temperatur", QString::number(i % 1000 / 10.0)},
                                                              {"xActionNo1", i % 2 ? "1" : "0"}}));
    // a time cell and three value cells, and the last chunk's spare rows
    EXPECT_LE(store.HeapBytes(), std::size_t(samples) * 16 + 4 * 16384 * 4);
}

// ---- the channel: the engine appends while the GUI thread reads ----

class ChannelSamples : public ::testing::Test
{
protected:
    testsupport::TestProgramFolder folder;
    TDocDataLogger channel{nullptr, QStringLiteral("70000001")};
};

TEST_F(ChannelSamples, TheChannelGivesBackWhatWasAddedAndClearsIt)
{
    platform::ScopedFormatSettings comma(QLatin1Char(','), QLatin1Char('.'));
    const QList<TDataLogValue> added = {
        sampleOf(x0, {{"FlowSoll", formatFloat("%f", double(0.1f))}, {"FlowIst", "12,5"}, {"xActionNo1", "1"}}),
        sampleOf(0, {}),
        sampleOf(x0 + 1e-6, {{"FlowIst", "abc"}}),
    };
    for (const TDataLogValue &s : added)
        channel.AddLoggedValue(s, false);
    const TDataLogValues all = channel.GetValues();
    ASSERT_EQ(all.size(), added.size());
    for (int i = 0; i < added.size(); ++i) {
        SCOPED_TRACE(i);
        expectSame(channel.GetValue(i), added.at(i));
        expectSame(all.at(i), added.at(i));
    }
    EXPECT_EQ(channel.ReadSamples([](const TSampleStore &s) { return s.NumberAt(0, s.KeyIndex("FlowIst")); }), 12.5);
    channel.ClearValues();
    EXPECT_EQ(channel.GetValueCount(), 0);
    EXPECT_EQ(channel.ReadSamples([](const TSampleStore &s) { return s.Keys().size(); }), 0);
}

TEST_F(ChannelSamples, TheEngineAppendsWhileTheViewsRead)
{
    constexpr int kSamples = 20000;
    std::atomic<bool> done{false};
    std::thread engine([&] {
        for (int i = 0; i < kSamples; ++i)
            channel.AddLoggedValue(
                sampleOf(x0 + i / platform::kMsPerDay, {{"A", QString::number(i)}, {"B", QString::number(i * 0.5)}}),
                false);
        done = true;
    });
    // Each read sees whole samples only: B is always half of A, and a sample's time follows its row.
    int reads = 0, wrong = 0;
    while (!done || reads == 0) {
        ++reads;
        wrong += channel.ReadSamples([](const TSampleStore &s) {
            int bad = 0;
            const int a = s.KeyIndex("A"), b = s.KeyIndex("B");
            for (int row = std::max(0, s.Count() - 200); row < s.Count(); ++row)
                bad += s.NumberAt(row, a) != row || s.NumberAt(row, b) != row * 0.5 ||
                       platform::millisecondsBetween(x0, s.TimeAt(row)) != row;
            return bad;
        });
        const int n = channel.GetValueCount();
        if (n > 0) {
            const TDataLogValue last = channel.GetValue(n - 1);
            wrong += last.GetValues().value("A") != QString::number(n - 1);
        }
    }
    engine.join();
    EXPECT_EQ(wrong, 0) << "in " << reads << " reads";
    ASSERT_EQ(channel.GetValueCount(), kSamples);
    for (int i = 0; i < kSamples; i += 997)
        EXPECT_EQ(channel.GetValue(i).GetValues().value("B"), QString::number(i * 0.5));
}

} // namespace
