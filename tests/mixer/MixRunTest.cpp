// A mix in the program as it is wired: two controllers and a meter on the simulator's strict line,
// restored and polled by the main window, dosed by the mixer's engine thread while the user
// refreshes the device list. The controllers' measured flows settle on their shares of the total
// set-point and then of the meter's flow, the polling rests during the run, and no two frames ever
// met on the line. The flows move in real time; the fixture's stepping clock makes the engine's
// periods and fixed waits cost nothing and judges a receive's time-out by what the simulator does
// rather than by a busy machine's real time, while the silence between frames keeps its real time
// where the simulator judges it.

#include "DeviceListLine.h"

#include "CCommController.h"
#include "GlobalFunctions.h"
#include "MainWindow.h"
#include "ServedWait.h"
#include "TMixDocProject.h"
#include "WiredProgram.h"

#include <cmath>

using testsupport::waitUntilServed;

namespace {

const QString kMeter = QStringLiteral("40003333");
const QString kA = QStringLiteral("40005555");
const QString kB = QStringLiteral("40007777");

class MixWired : public devicelisttest::DeviceListLine
{
protected:
    MixWired() { parts = testsupport::wireProgramAfresh(host()); }
    ~MixWired() override
    {
        live.stop();
        project.reset();
    }

    void place(const QString &serial, uint8_t address, bool controller)
    {
        live.add(addMovingInstrument(QStringLiteral("4.4.12"), address, serial));
        setValue(address, OID_FunctionsSelected, controller ? QStringLiteral("1") : QStringLiteral("0"));
        saveSection(serial, 4, QString::number(address), QStringLiteral("1"));
    }
    // The measured flow that a channel logged last.
    double lastFlow(int channel) const
    {
        const TDocGasLogger *c = project->GetChannel(channel);
        return c->GetValueCount() ? floatTextToDouble(c->GetValue(c->GetValueCount() - 1).GetValueOrZero("FlowIst"))
                                  : -1;
    }
    // Waits until the controllers' logged flows lie within 1 % of a and b.
    bool settlesOn(double a, double b)
    {
        return waitUntilServed(
            [&] { return std::fabs(lastFlow(1) - a) < a * 0.01 && std::fabs(lastFlow(2) - b) < b * 0.01; }, 60000);
    }

    TProgramParts parts;
    sim::LiveValueDriver live{line->simulator()};
    std::unique_ptr<TMixDocProject> project;
};

TEST_F(MixWired, AMixFollowsTheTotalSetpointAndThenTheMeterBesideThePolling)
{
    place(kMeter, 3, false);
    place(kA, 5, true);
    place(kB, 7, true);
    setValue(3, OID_FlowIst, QStringLiteral("8"));
    live.start(50);
    portAtStrictLineRate();
    startWindow();
    wireMainWindow(*window);
    makeLineStrict();
    int polls = 0;
    countPollsHandingTheNext(polls);
    ASSERT_TRUE(waitUntilServed([&] { return polls >= 2; })) << "the window polls before the run";

    project = std::make_unique<TMixDocProject>();
    project->SetBus(window->comm);
    project->ApplyMixDefaults();
    project->SetFile(folder.path() + QStringLiteral("Mix.mix"));
    for (const QString &serial : {kMeter, kA, kB}) {
        TDocGasLogger *c = project->AddChannel(serial);
        c->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
        c->AddSignal(QStringLiteral("FlowIst"));
        if (serial != kMeter)
            c->AddSignal(QStringLiteral("FlowSoll"))->Percentage = serial == kA ? 30 : 70;
    }
    project->SetProperty(TMixDocProject::PROP_SOLL_WERT_MIX, 10.0f);
    project->SetProperty(TMixDocProject::PROP_SAMPLE_RATE, 200.0 / platform::kMsPerDay);
    project->ClearAllValues();
    project->CreateLogFiles();

    project->SetProperty(TMixDocProject::PROP_RUN_STATE, RUN_STATE_RUNNING);
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_PAUSED);
    // The tabs that would use the bus go while the mix runs, the data logger's among them.
    for (QWidget *page : {window->tsConnection, window->tsParameter, window->tsJustieren, window->tsDataLogger})
        EXPECT_FALSE(window->isPageTabVisible(page));
    ASSERT_TRUE(waitUntilServed([&] { return project->IsBusGranted(); }));
    // The report of the polling step that ended before the grant goes out to the controller and to
    // this count one after the other, and the grant may come between them: a job's round through the
    // bus, which runs after that step, lets the count catch up.
    onBus([] {});
    const int pollsWhenGranted = polls;
    ASSERT_TRUE(settlesOn(3, 7)) << lastFlow(1) << " " << lastFlow(2);
    // A command of the window runs on the bus between the engine's steps.
    refreshAndWait();

    // The meter's flow becomes the reference at the next step.
    project->SetProperty(TMixDocProject::PROP_MIX_MODE, MIX_MODE_METER_REFERENCE);
    ASSERT_TRUE(settlesOn(2.4, 5.6)) << lastFlow(1) << " " << lastFlow(2);
    EXPECT_EQ(polls, pollsWhenGranted) << "no polling step while the run holds the bus";
    EXPECT_EQ(writesTo(3, OID_FlowSoll), 0) << "a meter is never dosed";

    project->SetProperty(TMixDocProject::PROP_RUN_STATE, RUN_STATE_STOPPED);
    EXPECT_EQ(project->GetEngine(), nullptr);
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);
    for (QWidget *page : {window->tsConnection, window->tsParameter, window->tsJustieren, window->tsDataLogger})
        EXPECT_TRUE(window->isPageTabVisible(page));
    const int pollsAfterStop = polls;
    ASSERT_TRUE(waitUntilServed([&] { return polls >= pollsAfterStop + 2; })) << "the polling resumes";

    const std::vector<sim::LoggedRequest> log = line->simulator().requestLog();
    EXPECT_EQ(line->simulator().earlyFrames(), 0u);
    for (const sim::LoggedRequest &r : log) {
        EXPECT_TRUE(r.crcOk);
        EXPECT_TRUE(r.answered);
    }
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
}

} // namespace
