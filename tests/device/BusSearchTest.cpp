// The bus search against database instruments on the simulator: the order of the addresses asked,
// the kinds found, stopping, aborting, silent addresses, and the earlier instruments.

#include "ContainerLine.h"

#include "CException.h"
#include "OstraLine.h"
#include "TimeOutClock.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace containertest;

namespace {

class BusSearchTest : public ContainerLine
{
protected:
    // Every address from 1 to 247 that holds no instrument answers the serial number question with 0.
    void fillTheBus()
    {
        std::vector<int> all;
        for (int a = 1; a <= 247; ++a)
            all.push_back(a);
        addBlankAnswerers(all);
    }
    // A database instrument at address 2 whose firmware word (register 33) reads firmwareWord, and
    // a search that stops after the first instrument.
    void searchTheOneAtAddressTwo(const QString &version, const QString &serial, uint16_t firmwareWord)
    {
        addInstrument(version, 2, serial);
        line->simulator().setRegister(2, 33, firmwareWord);
        fillTheBus();
        ASSERT_TRUE(container()->searchDevices(settingsOf().get(), 1, true));
    }
    // A search of the Vireo addresses that fails: the failure is told with text 364, and the search
    // is over.
    void expectTheSearchToFail(CInterfaceSettings *settings)
    {
        try {
            container()->searchDevices(settings, 1, false);
            ADD_FAILURE() << "no error";
        } catch (const CExceptions &e) {
            EXPECT_EQ(e.last().getMessage(), SLanguageManager::getText(364));
            EXPECT_EQ(e.last().getLine(), 704);
        }
        EXPECT_FALSE(container()->isSearching());
        EXPECT_FALSE(container()->isAbortRequested());
    }
};

TEST_F(BusSearchTest, FindsEachInstrumentOnceInTheOrderAsked)
{
    addInstrument(QStringLiteral("6.0.10"), 247, QStringLiteral("40000247"));
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    addInstrument(QStringLiteral("5.4.15"), 5, QStringLiteral("40000005"));
    fillTheBus();
    auto settings = settingsOf();
    TDeviceList seenWhileSearching;
    onStatus = [&](int, const QString &, const QList<TTextNo> &) {
        if (container()->isSearching())
            seenWhileSearching = container()->getSearchResults();
    };

    ASSERT_TRUE(container()->searchDevices(settings.get(), 1, false));

    std::vector<int> expected{247};
    for (int a = 1; a <= 247; ++a)
        expected.push_back(a);
    // then each instrument once more when its own object is made and checked
    for (int a : {247, 1, 5})
        expected.push_back(a);
    EXPECT_EQ(serialQuestions(), expected);
    EXPECT_FALSE(container()->isSearching());
    EXPECT_EQ(seenWhileSearching.size(), 3);

    const TDeviceList list = container()->getDevices();
    ASSERT_EQ(list.size(), 3);
    const struct {
        const char *name;
        int address;
        enumDeviceType type;
    } want[] = {{"40000247", 247, enumDeviceType::Vireo6},
                {"40000001", 1, enumDeviceType::Vireo4},
                {"40000005", 5, enumDeviceType::Vireo5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].name, QLatin1String(want[i].name));
        EXPECT_EQ(list[i].address, want[i].address);
        EXPECT_EQ(list[i].type, want[i].type);
        EXPECT_EQ(list[i].device->getTypeNumber(), want[i].type);
        EXPECT_TRUE(list[i].device->getDeviceIsOn());
        EXPECT_TRUE(list[i].verified);
    }
    EXPECT_EQ(container()->getSearchResults().size(), 3);
    EXPECT_TRUE(statusTexts.contains(QStringLiteral("%s 128. %s")));
    EXPECT_TRUE(statusTexts.last().isEmpty());
}

TEST_F(BusSearchTest, StopAfterFirstEndsTheScanAtTheFirstInstrument)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    addInstrument(QStringLiteral("4.4.12"), 4, QStringLiteral("40000004"));
    fillTheBus();
    auto settings = settingsOf();

    ASSERT_TRUE(container()->searchDevices(settings.get(), 0, true));

    EXPECT_EQ(serialQuestions(), std::vector<int>({247, 1, 2, 3, /* its own object */ 3}));
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("40000003")}));
    EXPECT_TRUE(container()->isAbortRequested());
}

TEST_F(BusSearchTest, AbortKeepsWhatWasFound)
{
    addInstrument(QStringLiteral("4.4.12"), 1, QStringLiteral("40000001"));
    addInstrument(QStringLiteral("5.4.15"), 5, QStringLiteral("40000005"));
    addInstrument(QStringLiteral("6.0.10"), 9, QStringLiteral("40000009"));
    fillTheBus();
    auto settings = settingsOf();
    // the stop button, pressed while address 6 is asked
    onStatus = [&](int, const QString &text, const QList<TTextNo> &) {
        if (text == QStringLiteral("%s 6. %s"))
            container()->abortSearch();
    };

    ASSERT_TRUE(container()->searchDevices(settings.get(), 1, false));

    EXPECT_EQ(serialQuestions(), std::vector<int>({247, 1, 2, 3, 4, 5, 6, /* their own objects */ 1, 5}));
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("40000001"), QStringLiteral("40000005")}));
}

TEST_F(BusSearchTest, SilentAddressesCostTheTimeOutButNeverLoseThePort)
{
    // Eleven silent addresses in a row would mark the port as lost if the search did not forgive them.
    addInstrument(QStringLiteral("4.4.12"), 11, QStringLiteral("40000011"));
    auto settings = settingsOf();
    // what the time-outs would have cost on a real line when each address was asked
    testsupport::TimeOutClock timeOuts;
    platform::ScopedClock useTimeOuts(&timeOuts);
    QList<quint64> askedAt;
    onStatus = [&](int, const QString &, const QList<TTextNo> &numbers) {
        if (numbers == QList<TTextNo>{textNo(361), textNo(362)})
            askedAt << timeOuts.ranOutMs();
    };

    ASSERT_TRUE(container()->searchDevices(settings.get(), 1, true));

    // The serial number question awaits nine bytes: 900 ms of time-out. A silent address costs it
    // once; the next address, whose answer a late one could never pass for, is asked at once.
    ASSERT_EQ(askedAt.size(), 12);
    for (int i = 1; i < askedAt.size(); ++i)
        EXPECT_EQ(askedAt[i] - askedAt[i - 1], 900u) << "the silent address asked before address " << i;

    EXPECT_EQ(serialQuestions(), std::vector<int>({247, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, /* its own object */ 11}));
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("40000011")}));
    // each silent address was asked once and left unanswered
    int unanswered = 0;
    for (const sim::LoggedRequest &r : line->simulator().requestLog())
        if (r.reg == serialRegister && r.address != 11) {
            EXPECT_FALSE(r.answered);
            ++unanswered;
        }
    EXPECT_EQ(unanswered, 11);
}

TEST_F(BusSearchTest, DeviceKindByFirmwareVersion)
{
    const struct {
        const char *version;
        enumDeviceType type;
    } cases[] = {{"2.0.00", enumDeviceType::Ostra2},
                 {"3.1.09", enumDeviceType::Vireo3},
                 {"3.2.01", enumDeviceType::Vireo6},
                 {"4.4.12", enumDeviceType::Vireo4},
                 {"5.4.15", enumDeviceType::Vireo5},
                 {"6.0.10", enumDeviceType::Vireo6},
                 {"7.0.00", enumDeviceType::None},
                 {"1.0.00", enumDeviceType::None},
                 {"", enumDeviceType::None},
                 // the kind goes by the version text's third character: 3.10 to 3.15 are generation 3
                 {"3.10.00", enumDeviceType::Vireo3},
                 {"3.15.09", enumDeviceType::Vireo3},
                 {"3.1.15", enumDeviceType::Vireo3},
                 {"3.0.09", enumDeviceType::Vireo6},
                 {"3.9.00", enumDeviceType::Vireo6},
                 {"10.0.00", enumDeviceType::None}};
    for (const auto &c : cases)
        EXPECT_EQ(CDeviceContainer::deviceTypeOfVersion(QLatin1String(c.version)), c.type) << c.version;
}

// An instrument whose firmware word reads 3.10.05 is found and listed as the generation-3 instrument
// it is, by the generation-3 model.
TEST_F(BusSearchTest, FirmwareThreeTenIsListedAsGenerationThree)
{
    searchTheOneAtAddressTwo(QStringLiteral("3.1.09"), QStringLiteral("30000002"), 0x03A5); // firmware 3.10.05

    ASSERT_EQ(listedNames(), QStringList({QStringLiteral("30000002")}));
    const TDeviceListEntry listed = container()->getDevices().first();
    EXPECT_EQ(listed.type, enumDeviceType::Vireo3);
    EXPECT_EQ(listed.device->getTypeNumber(), enumDeviceType::Vireo3);
}

TEST_F(BusSearchTest, InstrumentOfUnknownFirmwareIsShownAndNotTaken)
{
    searchTheOneAtAddressTwo(QStringLiteral("4.4.12"), QStringLiteral("40000002"), 0x0700); // firmware 7.0.00

    EXPECT_EQ(serialQuestions(), std::vector<int>({247, 1, 2}));
    EXPECT_EQ(container()->getDeviceCount(), 0);
    int shown = 0;
    for (const auto &m : ui.messageBoxes())
        if (m.text == SLanguageManager::getText(713) + QStringLiteral(" SN:40000002 Addr:2") &&
            m.caption == SLanguageManager::getText(103))
            ++shown;
    EXPECT_EQ(shown, 1);
}

TEST_F(BusSearchTest, AGarbledOrRefusedFirmwareAnswerNeverChoosesTheKind)
{
    // The version word is never read from an answer that fails the frame check or refuses: such an
    // instrument is shown as one of unknown kind and not taken, whatever its bytes would decode to.
    addInstrument(QStringLiteral("4.4.12"), 2, QStringLiteral("40000002"));
    fillTheBus();
    auto settings = settingsOf();
    for (sim::FaultKind kind : {sim::FaultKind::badCrc, sim::FaultKind::wrongAddress, sim::FaultKind::wrongFunction,
                                sim::FaultKind::exception}) {
        SCOPED_TRACE(int(kind));
        ui.clear();
        sim::Fault f;
        f.kind = kind;
        f.onlyAddress = 2;
        f.onlyFunction = 3;
        f.onlyRegister = 33;
        line->simulator().injectFault(f);

        ASSERT_TRUE(container()->searchDevices(settings.get(), 1, true));

        EXPECT_EQ(container()->getDeviceCount(), 0);
        int shown = 0;
        for (const auto &m : ui.messageBoxes())
            if (m.text == SLanguageManager::getText(713) + QStringLiteral(" SN:40000002 Addr:2"))
                ++shown;
        EXPECT_EQ(shown, 1);
    }
    // answered properly, the same instrument is taken as what it is
    ASSERT_TRUE(container()->searchDevices(settings.get(), 1, true));
    ASSERT_EQ(container()->getDeviceCount(), 1);
    EXPECT_EQ(container()->getDevices().first().type, enumDeviceType::Vireo4);
}

TEST_F(BusSearchTest, EarlierInstrumentsAreListedAgainAndSilentOnesDropped)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    addInstrument(QStringLiteral("5.4.15"), 4, QStringLiteral("40000004"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    saveSection(QStringLiteral("40000004"), 5, QStringLiteral("4"), QStringLiteral("1"));
    ASSERT_TRUE(container()->loadDevices());
    line->simulator().removeSlave(4); // switched off since the start
    addInstrument(QStringLiteral("6.0.10"), 8, QStringLiteral("40000008"));
    fillTheBus();
    auto settings = settingsOf();

    ASSERT_TRUE(container()->searchDevices(settings.get(), 1, false));

    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("40000003"), QStringLiteral("40000008")}));
    // gone from the list, not from the settings file
    EXPECT_TRUE(hasSection(QStringLiteral("40000004")));
}

// An instrument that was silent at start is not listed; switched on later, a search finds it and
// lists it switched on, beside the instrument the start restored.
TEST_F(BusSearchTest, AnInstrumentSilentAtStartIsListedByASearchOnceItAnswers)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    saveSection(QStringLiteral("40000009"), 4, QStringLiteral("9"), QStringLiteral("1"));
    ASSERT_TRUE(container()->loadDevices());
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("40000003")}));
    EXPECT_TRUE(hasSection(QStringLiteral("40000009")));

    addInstrument(QStringLiteral("4.4.12"), 9, QStringLiteral("40000009"));
    fillTheBus();
    auto settings = settingsOf();
    ASSERT_TRUE(container()->searchDevices(settings.get(), 1, false));

    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("40000003"), QStringLiteral("40000009")}));
    const TDeviceListEntry found = container()->getDevices().at(1);
    EXPECT_TRUE(found.verified);
    EXPECT_EQ(found.address, 9);
    EXPECT_TRUE(found.device->getDeviceIsOn());
    EXPECT_EQ(found.device->getSerialNumber(true), QStringLiteral("40000009"));
    EXPECT_TRUE(container()->getDeviceByName(QStringLiteral("40000003"))->getDeviceIsOn());
}

// A failure while the results are listed keeps what was listed before it: the earlier instrument,
// listed again first, stays.
TEST_F(BusSearchTest, ASearchThatFailsWhileListingKeepsWhatItListedBefore)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    ASSERT_TRUE(container()->loadDevices());
    CDeviceNew *earlier = container()->getDeviceByName(QStringLiteral("40000003"));
    addInstrument(QStringLiteral("6.0.10"), 8, QStringLiteral("40000008"));
    fillTheBus();
    // the generation-6 model cannot be made (as when the device database cannot be read)
    container()->models().registerModel(enumDeviceType::Vireo6, [](int, CInterfaceSettings *, bool) -> CDeviceNew * {
        throw CExceptions(QStringLiteral("database gone"), QStringLiteral("Test"), QStringLiteral("Test"), 1);
    });
    auto settings = settingsOf();

    expectTheSearchToFail(settings.get());
    registerDeviceModels(container()->models());

    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("40000003")}));
    EXPECT_TRUE(container()->getDeviceByName(QStringLiteral("40000003")) != nullptr);
    // the earlier instrument was taken again as a new object before the failure, and still answers
    EXPECT_EQ(container()->getDeviceByName(QStringLiteral("40000003"))->getSerialNumber(true),
              QStringLiteral("40000003"));
    (void)earlier;

    // a following search works as usual
    ASSERT_TRUE(container()->searchDevices(settings.get(), 1, false));
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("40000003"), QStringLiteral("40000008")}));
}

// A search that fails during the address scan lists none of the instruments listed before it: they
// keep their saved sections, and the next search lists them again.
TEST_F(BusSearchTest, AFailureDuringTheScanLeavesTheEarlierInstrumentsUnlisted)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    ASSERT_TRUE(container()->loadDevices());
    container()->setActiveDevice(QStringLiteral("40000003"));
    fillTheBus();
    auto settings = settingsOf();
    onStatus = [&](int, const QString &text, const QList<TTextNo> &) {
        if (text == QStringLiteral("%s 10. %s"))
            throw CExceptions(QStringLiteral("window gone"), QStringLiteral("Test"), QStringLiteral("Test"), 1);
    };

    expectTheSearchToFail(settings.get());

    EXPECT_TRUE(listedNames().isEmpty());
    EXPECT_EQ(container()->getDeviceByName(QStringLiteral("40000003")), nullptr);
    EXPECT_EQ(container()->getActiveDevice(), nullptr);
    EXPECT_TRUE(container()->getSearchResults().isEmpty());
    EXPECT_TRUE(hasSection(QStringLiteral("40000003")));

    onStatus = nullptr;
    ASSERT_TRUE(container()->searchDevices(settings.get(), 1, false));
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("40000003")}));
}

// Every object the container made, listed, taken apart by a search or found by it, goes with the
// container, and those a failed search left unlisted go with that search: afterwards no port object
// holds the line open.
TEST_F(BusSearchTest, NoObjectOutlivesTheContainer)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    addInstrument(QStringLiteral("5.4.15"), 5, QStringLiteral("40000005"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    ASSERT_TRUE(container()->loadDevices());
    fillTheBus();
    auto settings = settingsOf();
    auto lineHeld = [] {
        std::lock_guard<std::recursive_mutex> guard(CInterface::usedPortsLock());
        return CInterface::getUsedPorts().count(QStringLiteral("COM5")) == 1;
    };

    ASSERT_TRUE(container()->searchDevices(settings.get(), 1, false));
    ASSERT_EQ(listedNames(), QStringList({QStringLiteral("40000003"), QStringLiteral("40000005")}));
    onStatus = [&](int, const QString &text, const QList<TTextNo> &) {
        if (text == QStringLiteral("%s 10. %s"))
            throw CExceptions(QStringLiteral("window gone"), QStringLiteral("Test"), QStringLiteral("Test"), 1);
    };
    EXPECT_THROW(container()->searchDevices(settings.get(), 1, false), CExceptions);
    onStatus = nullptr;
    EXPECT_TRUE(listedNames().isEmpty());
    EXPECT_FALSE(lineHeld()) << "the objects of the instruments left unlisted outlived the search";

    ASSERT_TRUE(container()->searchDevices(settings.get(), 1, false));
    ASSERT_EQ(listedNames(), QStringList({QStringLiteral("40000003"), QStringLiteral("40000005")}));
    ASSERT_TRUE(lineHeld());
    CDeviceContainer::destroyInstance();
    EXPECT_FALSE(lineHeld());
}

TEST_F(BusSearchTest, ProbePortThatCannotBeOpenedEndsTheSearchCleanly)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    ASSERT_TRUE(container()->loadDevices());
    staticIniFile().writeString(QStringLiteral("COM9"), QStringLiteral("Device"),
                                folder.path() + QStringLiteral("no-such-line"));
    auto settings = settingsOf(QStringLiteral("COM9"));

    EXPECT_FALSE(container()->searchDevices(settings.get(), 1, false));

    EXPECT_FALSE(container()->isSearching());
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("40000003")}));
    EXPECT_EQ(idleCalls, QList<bool>({true}));
}

TEST_F(BusSearchTest, OstraSearchAsksThePortsInstrumentOnce)
{
    testsupport::OstraLine ostra(staticIniFile(), QStringLiteral("COM2"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("protocol"), QStringLiteral("0"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("baudRate"), QStringLiteral("19200"));
    auto settings = settingsOf(QStringLiteral("COM2"));
    ASSERT_EQ(settings->protocol, 0);

    ASSERT_TRUE(container()->searchDevices(settings.get(), 0, true));
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("20012345")}));
    EXPECT_EQ(container()->getDevices().first().type, enumDeviceType::Ostra2);
    EXPECT_TRUE(container()->getDevices().first().device->getDeviceIsOn());
    EXPECT_EQ(stopSearchCalls, 1);

    // a second search finds the same instrument through its listed object and lists it again
    CDeviceNew *listed = container()->getDeviceByName(QStringLiteral("20012345"));
    ASSERT_TRUE(container()->searchDevices(settings.get(), 2, true));
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("20012345")}));
    EXPECT_EQ(container()->getDeviceByName(QStringLiteral("20012345")), listed);
    EXPECT_EQ(stopSearchCalls, 3);
}

// An Ostra instrument whose answers to the serial number's bytes are damaged (a refusal behind a
// whole echo) is not listed under a number it never sent.
TEST_F(BusSearchTest, AnOstraInstrumentWhoseSerialNumberAnswerIsDamagedIsNotListed)
{
    testsupport::OstraLine ostra(staticIniFile(), QStringLiteral("COM2"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("protocol"), QStringLiteral("0"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("baudRate"), QStringLiteral("19200"));
    sim::OstraFault damaged;
    damaged.kind = sim::OstraFaultKind::rawReply;
    damaged.command = "RBEEPROM=1002";
    damaged.reply = "RBEEPROM=1002\r\nError 3\r\n";
    damaged.times = -1;
    ostra.simulator().injectFault(damaged);
    auto settings = settingsOf(QStringLiteral("COM2"));

    ASSERT_TRUE(container()->searchDevices(settings.get(), 0, true));
    EXPECT_TRUE(listedNames().isEmpty()) << listedNames().join(' ').toStdString();
    const std::vector<std::string> asked = ostra.simulator().commands();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "RBEEPROM=1002"), asked.end()) << "the damaged byte was asked";

    // answered whole, the same instrument is listed under its own number
    ostra.simulator().clearFaults();
    ASSERT_TRUE(container()->searchDevices(settings.get(), 0, true));
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("20012345")}));
}

// A search touches only the instruments of its own port: an Ostra instrument on another port that
// the user switched off stays listed with its object and off, and neither it nor a Vireo instrument
// on a third port is asked; the searched port's instruments are listed after them.
TEST_F(BusSearchTest, ASearchTouchesOnlyItsOwnPortsInstruments)
{
    testsupport::OstraLine ostra(staticIniFile(), QStringLiteral("COM2"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("protocol"), QStringLiteral("0"));
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("baudRate"), QStringLiteral("19200"));
    testsupport::SimulatedLine third(staticIniFile(), QStringLiteral("COM6"));
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    fillTheBus();
    {
        QString error;
        sim::DbInstrument other;
        ASSERT_TRUE(sim::buildDbInstrument(folder.path(), QStringLiteral("4.4.12"), 247, QStringLiteral("40000247"),
                                           &other, &error))
            << error.toStdString();
        third.simulator().addSlave(other.image);
    }
    ASSERT_TRUE(container()->searchDevices(settingsOf(QStringLiteral("COM2")).get(), 0, true));
    ASSERT_TRUE(container()->searchDevices(settingsOf(QStringLiteral("COM6")).get(), 1, true));
    ASSERT_EQ(listedNames(), QStringList({QStringLiteral("20012345"), QStringLiteral("40000247")}));
    CDeviceNew *ostraDevice = container()->getDeviceByName(QStringLiteral("20012345"));
    CDeviceNew *thirdDevice = container()->getDeviceByName(QStringLiteral("40000247"));
    ostraDevice->setDeviceIsOn(false);
    ostra.simulator().clearLog();
    third.simulator().clearLog();

    ASSERT_TRUE(container()->searchDevices(settingsOf().get(), 1, false));

    EXPECT_EQ(listedNames(),
              QStringList({QStringLiteral("20012345"), QStringLiteral("40000247"), QStringLiteral("40000003")}));
    EXPECT_EQ(container()->getDeviceByName(QStringLiteral("20012345")), ostraDevice);
    EXPECT_FALSE(ostraDevice->getDeviceIsOn()) << "switched on by a search of another port";
    EXPECT_EQ(container()->getDeviceByName(QStringLiteral("40000247")), thirdDevice);
    EXPECT_TRUE(thirdDevice->getDeviceIsOn());
    EXPECT_TRUE(ostra.simulator().requestLog().empty());
    EXPECT_TRUE(third.simulator().requestLog().empty());
    EXPECT_EQ(container()->devicesOnPort(QStringLiteral("COM5")), QStringList({QStringLiteral("40000003")}));
}

} // namespace
