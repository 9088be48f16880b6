// The filter page against a Vireo instrument on the simulator, through the program's wiring: the
// slider maps, a coefficient written when the user confirms its field (never half-typed text from
// the page's timer), only changed valid fields written and in their order, the step set-points,
// the live graphs, and the instrument refusing or not answering.

#include "OptionPageLine.h"

#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "TParamFilter.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QtTest/QTest>

using namespace paramtest;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// Lower end of the id range that filterWrites counts as filter coefficients; the range is kFields
// ids long.
constexpr int kFirst = OID_TickFilter;

TEST(FilterMaps, SliderPositionsAndFieldLimits)
{
    // the fields' texts below are written with the point
    platform::ScopedFormatSettings pointFormat{QChar('.'), QChar(',')};
    // Powers of two map to their exponent, so 8 gives 3. Values without a position, such as 3, 32
    // and 0, fall back to 0.
    const QList<QPair<int, int>> ticks = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {3, 0}, {32, 0}, {0, 0}};
    for (const auto& c : ticks)
        EXPECT_EQ(TParamFilter::TickPosition(c.first), c.second) << c.first;
    // Unlike the tick map, an unknown value goes to the last position: 33 gives 5, the same as
    // 2048.
    const QList<QPair<int, int>> presets = {{1, 0}, {10, 1}, {32, 2}, {64, 3}, {128, 4}, {2048, 5}, {33, 5}};
    for (const auto& c : presets)
        EXPECT_EQ(TParamFilter::PresetPosition(c.first), c.second) << c.first;
    // A preset holds the values for fields 1 to 5 in field order; field 0 belongs to the other
    // slider.
    EXPECT_EQ(TParamFilter::Preset(3), (std::array<int, 5>{64, 10, 5, 1, 60}));
    EXPECT_EQ(TParamFilter::Preset(0), (std::array<int, 5>{1, 10, 100, 1, 1}));

    struct Case {
        int index;
        const char* text;
        bool valid;
    };
    // The limits differ by field: 1.5 passes for field 0 but not for field 1, and 0 passes for
    // field 3 but not for 0, 2 or 5. Empty, blank and non-numeric texts are refused.
    const Case cases[] = {
        {0, "1", true},    {0, "2400", true}, {0, "2401", false}, {0, "0", false},  {0, "1.5", true},
        {1, "2400", true}, {1, "1.5", false}, {1, "", false},     {2, "0", false},  {2, "100", true},
        {2, "101", false}, {3, "0", true},    {3, "99.5", true},  {3, "-1", false}, {3, "abc", false},
        {4, "1", true},    {5, "100", true},  {5, "0", false},    {4, " ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TParamFilter::IsValidField(c.index, QLatin1String(c.text)), c.valid)
            << c.index << " '" << c.text << "'";
}

TEST(FilterMaps, GraphPointFollowsTheRunningMean)
{
    // The mean is passed in and updated by each call, so the calls build on each other: 0 and 10
    // give 5, then 5 and 4 give 4.5. The first point is 1e5 * 0.5 * (5 - 10) = -250000.
    double mean = 0;
    int digits = 0;
    // a flow of 10 from a mean of 0: the mean moves to 5, which gives 5 decimals; x lies above it
    EXPECT_EQ(TParamFilter::GraphPoint(mean, 10, &digits), -250000);
    EXPECT_DOUBLE_EQ(mean, 5);
    EXPECT_EQ(digits, 5);
    // below the mean: a positive point
    EXPECT_EQ(TParamFilter::GraphPoint(mean, 4, &digits), int(1e5 * 0.5 * (4.5 - 4)));
    // tiny flows count as 0 and the mean never drops below 0.0001: at most 7 decimals
    mean = 0;
    // The flow counts as 0 and the mean is lifted to 0.0001, so the point is 1e7 * 0.5 * 0.0001 =
    // 500.
    EXPECT_EQ(TParamFilter::GraphPoint(mean, 0.0005, &digits), 500);
    EXPECT_DOUBLE_EQ(mean, 0.0001);
    EXPECT_EQ(digits, 7);
}

class FilterPage : public OptionPageLine
{
protected:
    // Opens the page on an instrument with known values. Entries in "more" replace the defaults by
    // id, and "before" runs after the registers are set, so a fault injected there already meets
    // the page's first read. Returns null if the page did not show.
    TParamFilter* showPage(const QMap<int, QString>& more = {}, const std::function<void()>& before = {})
    {
        start({{"4.4.12", 4, kAddress, "40000003"}}, [&] {
            QMap<int, QString> values = {{OID_FunctionsSelected, "1"},    {OID_FlowRange, "50"},
                                         {OID_TickFilter, "4"},           {OID_MeasureFilter, "32"},
                                         {OID_FilterSamplesFirst, "5"},   {OID_FilterBand, "5"},
                                         {OID_FilterSamplesNext, "2"},    {OID_FilterChange, "3"},
                                         {OID_FlowWithoutFilter, "12.5"}, {OID_FlowIst, "12"}};
            for (auto it = more.begin(); it != more.end(); ++it)
                values[it.key()] = it.value();
            for (auto it = values.begin(); it != values.end(); ++it)
                setValue(kAddress, it.key(), it.value());
            if (before)
                before();
        });
        TParamFilter* page = showWithButton<TParamFilter>(&TParameterFrame::BtnFilter, TAG_FILTER);
        if (page) {
            // the page's own timer is driven by the test, tick by tick
            page->Timer1->stop();
            // setChecked does not emit clicked, so the click handler is called by hand.
            page->CheckExpert->setChecked(true);
            page->CheckExpertClick();
        }
        // Tests count writes and messages from here on; those from opening the page are gone.
        line->simulator().clearLog();
        ui.clear();
        return page;
    }

    // Each tick is settled before the next, so its traffic is finished when the caller looks at
    // the log.
    void ticks(TParamFilter* page, int n)
    {
        for (int i = 0; i < n; ++i) {
            page->OnTimer();
            settlePage(page);
        }
    }

    // setText does not emit editingFinished, so the signal is sent here to stand for the user
    // leaving the field or pressing Enter. Setting the text alone counts as half-typed.
    void confirm(TParamFilter* page, int index, const QString& text)
    {
        QLineEdit* e = page->Fields[size_t(index)];
        e->setText(text);
        emit e->editingFinished();
        settlePage(page);
    }

    // Keeps the order of the writes and any repeats, so comparing with an exact list also proves
    // that nothing was written twice. Writes to other registers, such as the set-point, are left
    // out.
    std::vector<int> filterWrites() const
    {
        std::vector<int> ids;
        for (int id : writtenIds())
            if (id >= kFirst && id < kFirst + TParamFilter::kFields)
                ids.push_back(id);
        return ids;
    }
};

// Both sliders land on 2 for different reasons: 4 is the tick value at position 2, and 32 is the
// first value of preset 2.
TEST_F(FilterPage, ShowsTheInstrumentsFilterWithoutWriting)
{
    TParamFilter* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    ASSERT_TRUE(page->ValuesRead());
    EXPECT_EQ(page->TrackMesswertFilter->value(), 2);
    EXPECT_EQ(page->TrackAnzeigefilter->value(), 2);
    const QStringList expected = {"4", "32", "5", "5", "2", "3"};
    for (int i = 0; i < TParamFilter::kFields; ++i)
        EXPECT_EQ(page->Fields[size_t(i)]->text(), expected[i]);
    EXPECT_FALSE(page->GroupMessung->isHidden());
    EXPECT_TRUE(page->BtnApply->isHidden());
    ticks(page, 3);
    EXPECT_TRUE(filterWrites().empty()) << "the timer writes nothing the user did not change";
}

// Position 5 stands for 2048 too, so a page that wrote the slider's value back would replace the
// 33. The ticks show that it does not.
TEST_F(FilterPage, NonPresetValueShowsTheLastPositionAndIsKept)
{
    TParamFilter* page = showPage({{OID_MeasureFilter, "33"}});
    ASSERT_NE(page, nullptr) << "the page did not show";
    EXPECT_EQ(page->TrackAnzeigefilter->value(), 5);
    EXPECT_EQ(page->Fields[1]->text(), "33");
    ticks(page, 3);
    EXPECT_TRUE(filterWrites().empty());
}

TEST_F(FilterPage, AFieldIsWrittenWhenConfirmedNotWhileTyped)
{
    TParamFilter* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    // half-typed: the timer ticks on, nothing goes out
    page->Fields[2]->setText("1");
    ticks(page, 5);
    EXPECT_TRUE(filterWrites().empty());
    page->Fields[2]->setText("10");
    ticks(page, 5);
    EXPECT_TRUE(filterWrites().empty());
    // confirmed: written once
    confirm(page, 2, "10");
    EXPECT_EQ(filterWrites(), std::vector<int>({OID_FilterSamplesFirst}));
    EXPECT_EQ(floatOf(OID_FilterSamplesFirst), 10.0);
    EXPECT_EQ(page->LastWritten(2), "10");
    // confirming the same text again writes nothing; an invalid text is neither written nor kept
    line->simulator().clearLog();
    // The text equals the last written value, so there is nothing to send. The 0 after it is below
    // field 2's limit and leaves the last written value at 10.
    confirm(page, 2, "10");
    confirm(page, 2, "0");
    confirm(page, 3, "0"); // the band may be 0
    EXPECT_EQ(filterWrites(), std::vector<int>({OID_FilterBand}));
    EXPECT_EQ(page->LastWritten(2), "10");
}

TEST_F(FilterPage, SlidersWriteTheirChangedValuesInOrder)
{
    TParamFilter* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    // Four writes for five values: the band is 5 before and after, so it is skipped.
    page->TrackAnzeigefilter->setValue(3); // 64, 10, 5, 1, 60 from 32, 5, 5, 2, 3
    settlePage(page);
    EXPECT_EQ(filterWrites(),
              std::vector<int>({OID_MeasureFilter, OID_FilterSamplesFirst, OID_FilterSamplesNext, OID_FilterChange}));
    EXPECT_EQ(floatOf(OID_MeasureFilter), 64.0);
    EXPECT_EQ(floatOf(OID_FilterChange), 60.0);
    line->simulator().clearLog();
    // This slider owns field 0 alone: position 4 gives 16, and the preset's fields are not written
    // again.
    page->TrackMesswertFilter->setValue(4);
    settlePage(page);
    EXPECT_EQ(filterWrites(), std::vector<int>({OID_TickFilter}));
    EXPECT_EQ(floatOf(OID_TickFilter), 16.0);
    EXPECT_EQ(page->Fields[0]->text(), "16");
}

// The range is 50 from the page's defaults, so a level of 10 gives 50 * 10 / 100 = 5. A level of 0
// is a real step and must be written, while 101 and an empty text write nothing.
TEST_F(FilterPage, StepSetpointsArePercentOfTheRange)
{
    TParamFilter* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    struct Case {
        QRadioButton* TParamFilter::*radio;
        QLineEdit* TParamFilter::*level;
        const char* text;
        double setpoint; // < 0: nothing written
    };
    const Case cases[] = {{&TParamFilter::RadioLevel1, &TParamFilter::EditLevel1, "10", 5.0},
                          {&TParamFilter::RadioLevel2, &TParamFilter::EditLevel2, "0", 0.0},
                          {&TParamFilter::RadioLevel1, &TParamFilter::EditLevel1, "100", 50.0},
                          {&TParamFilter::RadioLevel1, &TParamFilter::EditLevel1, "101", -1},
                          {&TParamFilter::RadioLevel2, &TParamFilter::EditLevel2, "", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without this, the set-point written for an earlier row would make the refused levels
        // look written.
        line->simulator().clearLog();
        (page->*c.level)->setText(QLatin1String(c.text));
        (page->*c.radio)->click();
        settlePage(page);
        EXPECT_EQ(wasWritten(OID_FlowSoll), c.setpoint >= 0);
        if (c.setpoint >= 0) {
            EXPECT_NEAR(floatOf(OID_FlowSoll), c.setpoint, 1e-6);
        }
    }
}

// The instrument holds 12.5 as the unfiltered and 12 as the filtered flow. The fields are compared
// by their start because more text may follow the number.
TEST_F(FilterPage, LiveGraphsShowBothFlows)
{
    TParamFilter* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    ticks(page, 4);
    EXPECT_EQ(page->GraphPoints(1) + page->GraphPoints(2) > 0, true);
    EXPECT_TRUE(page->EditSimulation->text().startsWith("12.5")) << page->EditSimulation->text().toStdString();
    EXPECT_TRUE(page->EditFilter2->text().startsWith("12.0")) << page->EditFilter2->text().toStdString();
    EXPECT_TRUE(filterWrites().empty());
}

TEST_F(FilterPage, TheInstrumentRefusingAWriteIsReported)
{
    TParamFilter* page = showPage();
    ASSERT_NE(page, nullptr) << "the page did not show";
    // Both 6 and 16 are injected for this register, so the write is refused whichever of the two
    // it uses.
    injectException(kAddress, OID_FilterSamplesFirst, 16);
    injectException(kAddress, OID_FilterSamplesFirst, 6);
    confirm(page, 2, "20");
    EXPECT_TRUE(ui.texts().contains(t(1179).arg(int(OID_FilterSamplesFirst)) + " " + t(827).arg(2)))
        << ui.texts().join("; ").toStdString();
    // not taken: it stays to be written
    EXPECT_EQ(page->LastWritten(2), "5");
}

// One unreadable value blocks all filter writes, not just its own: a valid text in field 2 and a
// preset from the slider are both held back.
TEST_F(FilterPage, AFailedReadIsNeverWrittenBack)
{
    // Injected through "before", so the very first read already fails.
    TParamFilter* page = showPage({}, [this] { injectException(kAddress, OID_FilterBand, 3); });
    ASSERT_NE(page, nullptr) << "the page did not show";
    ASSERT_FALSE(page->ValuesRead());
    // shown again: the read still fails and says which value
    page->ReadFromDevice();
    settlePage(page);
    ASSERT_FALSE(page->ValuesRead());
    EXPECT_EQ(ui.texts().value(0), t(1178).arg(int(OID_FilterBand)) + " " + t(827).arg(2));
    // 0 is a valid band, so showing it for a failed read would pass for a real value.
    EXPECT_NE(page->Fields[3]->text(), "0");
    confirm(page, 2, "20");
    page->TrackAnzeigefilter->setValue(0);
    settlePage(page);
    EXPECT_TRUE(filterWrites().empty());
}

} // namespace
