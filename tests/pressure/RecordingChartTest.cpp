// The chart of the recording frames, without an instrument: the frames of the pressure graph window
// show the recording's first channel in the data logger's channel logger view, whose legend hides and
// shows single curves when its entries are clicked.

#include "ChannelLegend.h"

#include "Clock.h"
#include "DateTime.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "TDocDataLoggerPressure.h"
#include "TDocDataPresureLogger.h"
#include "TIDTransformer.h"
#include "TPressureView.h"
#include "TViewChannelLogger.h"
#include "TestProgramFolder.h"
#include "UiService.h"

#include <QLegend>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The curves of the graph window's recordings; the valve load (green) is hidden and shown again.
TEST(RecordingChart, ALegendEntryHidesItsCurveInBothFramesAndShowsItAgain)
{
    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    SLanguageManager::setLanguage(QStringLiteral("DE"));
    const struct {
        const char *what;
        std::function<std::unique_ptr<TRecordingFrame>(TDocDataPresureLogger *)> make;
    } frames[] = {
        {"pressure frame",
         [](TDocDataPresureLogger *p) { return std::make_unique<TPressurePIDControllerView>(nullptr, p); }},
        {"flow frame", [](TDocDataPresureLogger *p) { return std::make_unique<TPressureView>(nullptr, p); }},
    };
    for (const auto &f : frames) {
        SCOPED_TRACE(f.what);
        TDocDataPresureLogger project; // no bus: nothing is read of an instrument
        project.Open(QString());
        TDocDataLoggerPressure *channel = project.AddChannel(QStringLiteral("40000003"));
        ASSERT_NE(channel, nullptr);
        const struct {
            const char *name;
            std::int32_t colour;
            const char *value;
        } signalList[] = {{"Press_Setpoint", 0x000000, "2"},
                          {"FlowIst", 0xFF0000, "0"},
                          {"VentilAuslastung", 0x008000, "50"},
                          {"Pressure", 0x0000FF, "0"}};
        for (const auto &s : signalList) {
            const QString key = QString::fromLatin1(s.name);
            channel->AddSignal(
                TSignalSetup(QStringLiteral("0"), key, IDTransformer.GetDisplayName(key), s.colour, true));
        }
        std::unique_ptr<TRecordingFrame> frame = f.make(&project);
        frame->resize(900, 400);
        frame->BuildChartView();
        const platform::TDateTime x0 = platform::encodeDateTime(QDate(2026, 12, 14), QTime(8, 0));
        for (int k = 0; k < 20; ++k) {
            TDataLogValue sample;
            sample.SetX(x0 + k / platform::kMsPerDay * 1000);
            for (const auto &s : signalList)
                sample.SetY(QString::fromLatin1(s.name), QString::fromLatin1(s.value));
            channel->AddLoggedValue(sample, false);
        }
        TViewChannelLogger *view = frame->ChartView();
        ASSERT_NE(view, nullptr);
        frame->show();
        ASSERT_TRUE(view->chart()->legend()->isVisible());
        int valve = -1;
        for (int i = 0; i < channel->GetSignalCount(); ++i)
            if (channel->GetSignal(i)->SignalName == QLatin1String("VentilAuslastung"))
                valve = i;
        ASSERT_GE(valve, 0);
        testsupport::expectLegendHidesCurve(*view, valve, ui, folder.file(QStringLiteral("hidden.bmp")));
    }
}

} // namespace
