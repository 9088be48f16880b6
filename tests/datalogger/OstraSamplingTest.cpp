// A channel sampling an Ostra instrument on the simulator's pseudo-terminal through the Ostra model
// and the program's device list: the flow as the instrument gives it, and an instrument that refuses
// or stops answering switches the channel off with one notice of the channel's own.

#include "ChannelFixture.h"
#include "PendingMessages.h"

#include "CDeviceContainer.h"
#include "CInterfaceSettings.h"
#include "CPortFactory.h"
#include "DeviceModels.h"
#include "DeviceTestFolder.h"
#include "FormatSettings.h"
#include "OstraLine.h"
#include "SProjectManager.h"
#include "StaticIniFile.h"
#include "deviceNew.h"

#include <memory>

using namespace channeltest;

namespace {

// Runs a channel against a simulated Ostra instrument, from the device list down to the serial
// line. The fixture puts the simulator on COM2 and adds the device under this serial number; each
// test switches a channel on for it and draws samples one by one. The device container, ini file
// name and project manager are process-wide, so the destructor resets them after each test.
const QString kSerial = QStringLiteral("20012345");

class OstraSampling : public ::testing::Test
{
protected:
    // The port factory, models and simulated line are set up before the device is added. The
    // command log and the ui are cleared afterwards, so nothing left from adding it counts in a
    // test.
    OstraSampling()
    {
        CDeviceNew::setPortFactory(std::make_shared<const CPortFactory>());
        registerDeviceModels(CDeviceContainer::getInstance()->models());
        SLanguageManager::setLanguage(QStringLiteral("DE"));
        staticIniFile().setFileName(folder.path() + QStringLiteral("Trelvan.INI"));
        line = std::make_unique<testsupport::OstraLine>(staticIniFile(), QStringLiteral("COM2"));
        CInterfaceSettings settings(QStringLiteral("COM2"));
        settings.protocol = 0;
        EXPECT_TRUE(CDeviceContainer::getInstance()->addOstraDeviceFromSettings(true, &settings, kSerial));
        line->simulator().clearLog();
        ui.clear();
        project.SetFile(folder.path() + QStringLiteral("run.tprj"));
        project.AddView(&projectView);
    }
    ~OstraSampling() override
    {
        // The container goes while the simulated line still exists, and the ini file name is reset
        // only after the line built on that file is gone.
        CDeviceContainer::destroyInstance();
        line.reset();
        staticIniFile().setFileName(QString());
        SProjectManager::destroyInstance();
    }

    std::unique_ptr<TDocDataLogger> channel(const QStringList &signalNames)
    {
        auto c = switchedOnChannel(&project, kSerial, signalNames);
        c->CreateLogFile();
        return c;
    }
    // The channel's own notice among what the model may have shown itself.
    int channelNotices() const
    {
        // Messages still pending are shown first, or the count would miss them.
        testsupport::showPendingMessages();
        int n = 0;
        for (const testsupport::ShownMessage &m : ui.messageBoxes())
            n += m.caption == SLanguageManager::getText(145) && m.text.contains(kSerial);
        return n;
    }

    // Members are destroyed in reverse order, so the scoped clock and ui service end before the
    // objects they point to.
    devicetest::DeviceTestFolder folder;
    platform::ScopedFormatSettings format{QChar('.'), QChar(',')};
    platform::SteppingClock clock;
    platform::ScopedClock useClock{&clock};
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    std::unique_ptr<testsupport::OstraLine> line;
    ProjectDoc project;
    RecordingView projectView;
};

TEST_F(OstraSampling, TheFlowIsLoggedAsTheInstrumentGivesIt)
{
    auto c = channel({"FlowIst"});
    // The rule's result enters the sample as xActionNo1: a flow of 12.345 gives 1, 2.500 gives 0.
    c->AddSigAction(makeRule("FlowIst", ">", "12", true));
    line->simulator().setFlowTicks(12345);
    const TDataLogValue first = sampleOnce(*c);
    EXPECT_EQ(first.GetValueOrZero("FlowIst"), "12.345");
    EXPECT_EQ(first.GetValueOrZero("xActionNo1"), "1");
    line->simulator().setFlowTicks(2500);
    const TDataLogValue second = sampleOnce(*c);
    EXPECT_EQ(second.GetValueOrZero("FlowIst"), "2.500");
    EXPECT_EQ(second.GetValueOrZero("xActionNo1"), "0");
    const QList<QByteArray> lines = fileBytes(c->GetLogFileName()).split('\n');
    // Splitting at line feeds leaves a piece after the last one, and a carriage return at the end
    // of the second sample's line, index 2.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[2].endsWith("\t2.500\t 0\t \r")) << lines[2].toStdString();
    EXPECT_EQ(c->GetState(), CHANNEL_STATE_READING);
    EXPECT_EQ(ui.count(), 0);
}

TEST_F(OstraSampling, AnInstrumentThatRefusesOrStopsAnsweringSwitchesTheChannelOff)
{
    struct Case {
        const char *name;
        sim::OstraFaultKind kind;
    };
    const Case cases[] = {
        {"the flow read refused with an error answer", sim::OstraFaultKind::errorReply},
        {"the flow answered with no number until the port is lost", sim::OstraFaultKind::nonNumericFlow},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture, so leftovers of the first would push the second's counts
        // past 1.
        ui.clear();
        projectView.messages.clear();
        line->simulator().clearFaults();
        auto ch = channel({"FlowIst"});
        line->simulator().setFlowTicks(1000);
        // One good sample before the fault shows that the channel was reading, so the switch-off
        // comes from the fault.
        sampleOnce(*ch);
        ASSERT_EQ(ch->GetState(), CHANNEL_STATE_READING);
        line->inject(c.kind, -1, "GETFV");
        int samples = 0;
        // A fault may take several samples to switch the channel off; the limit of 5 ends the loop
        // if it never does, and the state check then fails.
        while (ch->GetState() == CHANNEL_STATE_READING && samples < 5) {
            sampleOnce(*ch);
            ++samples;
        }
        EXPECT_EQ(ch->GetState(), CHANNEL_STATE_READ_FAILED);
        EXPECT_FALSE(ch->GetPropertyByName("ChannelOnOff").toBool());
        EXPECT_EQ(projectView.count(WM_DOC_CHANGED), 1);
        const size_t commands = line->simulator().commands().size();
        for (int i = 0; i < 3; ++i)
            sampleOnce(*ch);
        EXPECT_EQ(line->simulator().commands().size(), commands) << "a switched-off channel leaves the line alone";
        // Counted after three further samples, so a notice repeated by any of them would show
        // here.
        EXPECT_EQ(channelNotices(), 1);
        line->simulator().clearFaults();
    }
}

} // namespace
