// The device container: the saved instruments restored at start, the list operations and the
// closing of unused ports, against database instruments on the simulator.

#include "ContainerLine.h"
#include "TDeviceGrid.h"

#include "CException.h"
#include "OstraLine.h"
#include "SimRegisters.h"

#include "TDeviceListModel.h"
#include <QDir>
#include <QFile>

using namespace containertest;

namespace {

// The fixture adds nothing of its own; the tests share one cycle. They put instruments on a
// simulated line, write matching sections into the settings file, call loadDevices and then
// compare the container's list with the sections that are left. The two sides are set up
// separately, so a test can save an instrument that does not answer, or let one answer with a
// serial number other than the saved one. Instruments and sections must be in place before
// loadDevices, since the restore reads the sections and asks the line. Messages, status texts and
// chosen ports are collected by the fixture and checked afterwards.
class DeviceContainerTest : public ContainerLine
{};

// The list follows the order of the sections in the settings file, neither address nor serial
// number: 40000007 at address 7 is saved first and becomes entry 0, although 40000003 was put on
// the line first.
TEST_F(DeviceContainerTest, RestoresTwoSavedInstrumentsInSectionOrderWithTheirOnFlags)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    addInstrument(QStringLiteral("6.0.10"), 7, QStringLiteral("40000007"));
    // The arguments are the serial number, the device type, the address and the on flag. Without a
    // fifth argument the section names COM5.
    saveSection(QStringLiteral("40000007"), 6, QStringLiteral("7"), QStringLiteral("1"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("0"));

    ASSERT_TRUE(container()->loadDevices());

    const TDeviceList list = container()->getDevices();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, QStringLiteral("40000007"));
    EXPECT_EQ(list[0].address, 7);
    EXPECT_EQ(list[0].type, enumDeviceType::Vireo6);
    EXPECT_TRUE(list[0].verified);
    EXPECT_EQ(list[0].device->getTypeNumber(), enumDeviceType::Vireo6);
    EXPECT_EQ(list[0].device->getModbusAddress(), 7);
    EXPECT_TRUE(list[0].device->getDeviceIsOn());
    EXPECT_EQ(list[1].name, QStringLiteral("40000003"));
    EXPECT_EQ(list[1].device->getTypeNumber(), enumDeviceType::Vireo4);
    EXPECT_FALSE(list[1].device->getDeviceIsOn());
    EXPECT_EQ(container()->getDeviceByName(QStringLiteral("40000003")), list[1].device);
    // The port is chosen once for each restored instrument, so two instruments on the same line
    // give COM5 twice.
    EXPECT_EQ(chosenPorts, QStringList({QStringLiteral("COM5"), QStringLiteral("COM5")}));
    EXPECT_TRUE(statusTexts.last().endsWith(QStringLiteral("Trelvan.INI")));
}

// A saved instrument that is silent at start is not listed. Its section stays as it was, saving the
// settings leaves it, and the next start lists it once it answers.
TEST_F(DeviceContainerTest, SilentInstrumentIsNotListedAndKeepsItsSection)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    // Nothing was put on the line at address 9, so this section stands for an instrument that is
    // switched off.
    saveSection(QStringLiteral("40000009"), 5, QStringLiteral("9"), QStringLiteral("1"));
    // The whole section is joined into one string, so a changed, added or dropped value shows up
    // in a single comparison later.
    const QString savedSection =
        staticIniFile().readSectionValues(QStringLiteral("Device40000009")).join(QLatin1Char('|'));

    // One listed instrument is enough for true, even though the other section could not be
    // restored. The tests that end with an empty list expect false.
    ASSERT_TRUE(container()->loadDevices());

    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("40000003")}));
    EXPECT_EQ(container()->getDeviceByName(QStringLiteral("40000009")), nullptr);
    EXPECT_TRUE(hasSection(QStringLiteral("40000009")));

    // Saving the settings writes the instrument that answered and leaves the silent one's section.
    container()->saveAllDevices();
    EXPECT_EQ(staticIniFile().readSectionValues(QStringLiteral("Device40000009")).join(QLatin1Char('|')), savedSection);

    // Switched on, it is listed at the next start, with its saved place and on flag.
    addInstrument(QStringLiteral("5.4.15"), 9, QStringLiteral("40000009"));
    // The list still holds 40000003 from the first start. Loading again must not list it twice, so
    // exactly two names are expected below.
    ASSERT_TRUE(container()->loadDevices());
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("40000003"), QStringLiteral("40000009")}));
    CDeviceNew *answered = container()->getDeviceByName(QStringLiteral("40000009"));
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->getModbusAddress(), 9);
    EXPECT_EQ(answered->getTypeNumber(), enumDeviceType::Vireo5);
    EXPECT_TRUE(answered->getDeviceIsOn());
}

TEST_F(DeviceContainerTest, PortThatCannotBeOpenedKeepsTheSectionAndListsNothing)
{
    // The line for COM9 is pointed at a path in the test folder where nothing was created, so
    // opening the port fails before any instrument can be asked.
    staticIniFile().writeString(QStringLiteral("COM9"), QStringLiteral("Device"),
                                folder.path() + QStringLiteral("no-such-line"));
    saveSection(QStringLiteral("40000004"), 4, QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("COM9"));

    // A port that does not open says nothing about the instrument behind it. It is therefore
    // treated like silence: nothing is listed, but the section stays for a later start.
    EXPECT_FALSE(container()->loadDevices());

    EXPECT_TRUE(listedNames().isEmpty());
    EXPECT_TRUE(hasSection(QStringLiteral("40000004")));
    EXPECT_TRUE(statusTexts.last().endsWith(QStringLiteral("Trelvan.INI")));
}

// An answer with a different serial number shows that the saved instrument is no longer at that
// address. This is the difference from silence, which proves nothing and keeps the section.
TEST_F(DeviceContainerTest, AnotherSerialNumberAtTheSavedAddressErasesTheSection)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    // The section expects 40000011 at address 3, where 40000003 answers.
    saveSection(QStringLiteral("40000011"), 4, QStringLiteral("3"), QStringLiteral("1"));

    EXPECT_FALSE(container()->loadDevices());

    EXPECT_EQ(container()->getDeviceCount(), 0);
    EXPECT_FALSE(hasSection(QStringLiteral("40000011")));
}

// No instrument is put on the line here, so the outcome rests on the section alone: an unusable
// type number keeps the section, while a usable type with an empty serial number loses it.
TEST_F(DeviceContainerTest, SectionsThatNameNoInstrumentOfTheProgram)
{
    struct Case {
        const char *section;
        const char *type;
        bool kept;
    };
    const Case cases[] = {
        {"Device40000070", "7", true}, // the external reference instrument is never saved this way
        {"Device40000071", "0", true}, {"Device40000072", "9", true}, // numbers that name no device type at all
        {"Device40000073", "1", true}, {"Device40000074", "-4", true},
        {"Device", "4", false}, // no instrument answers with an empty serial number
    };
    // This is the same settings object the container reads, so the sections can be checked through
    // it after the load without reopening the file.
    platform::CIniFile &ini = staticIniFile();
    for (const Case &c : cases) {
        ini.writeString(QLatin1String(c.section), QStringLiteral("interfaceName"), QStringLiteral("COM5"));
        ini.writeString(QLatin1String(c.section), QStringLiteral("DeviceType"), QLatin1String(c.type));
        ini.writeString(QLatin1String(c.section), QStringLiteral("ModbusAddress"), QStringLiteral("3"));
        ini.writeString(QLatin1String(c.section), QStringLiteral("DeviceIsOn"), QStringLiteral("1"));
    }

    EXPECT_FALSE(container()->loadDevices());

    EXPECT_EQ(container()->getDeviceCount(), 0);
    for (const Case &c : cases)
        EXPECT_EQ(ini.sectionExists(QLatin1String(c.section)), c.kept) << c.section;
}

// A section whose name has something before "Device" is erased by its own name: never the section
// of another name that the serial number would make.
TEST_F(DeviceContainerTest, ASectionIsErasedByItsOwnName)
{
    // The only instrument answers at address 3, the address that all four sections below name.
    // XDevice42 therefore meets serial number 40000003 instead of 42 and is erased.
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    platform::CIniFile &ini = staticIniFile();
    // The section name is passed in whole, because saveSection takes a serial number and these
    // cases need names with something in front of "Device".
    auto write = [&ini](const char *section, const char *type, const char *address) {
        ini.writeString(QLatin1String(section), QStringLiteral("interfaceName"), QStringLiteral("COM5"));
        ini.writeString(QLatin1String(section), QStringLiteral("DeviceType"), QLatin1String(type));
        ini.writeString(QLatin1String(section), QStringLiteral("ModbusAddress"), QLatin1String(address));
        ini.writeString(QLatin1String(section), QStringLiteral("DeviceIsOn"), QStringLiteral("1"));
    };
    // Each erased section has a kept neighbour whose name could be built from the same serial
    // number: for XDevice42 the serial number is 42, and "Device" plus 42 would hit Device42. Type
    // 7 also keeps plain "Device", which type 4 would lose, so the type is judged before the empty
    // serial number.
    const struct {
        const char *section;
        const char *type;
        const char *address;
        bool kept;
    } cases[] = {
        {"Device", "7", "3", true}, // no instrument of the program: left as it is
        {"Device42", "7", "3", true},
        {"XDevice", "4", "3", false},   // empty serial number: this section goes, not "Device"
        {"XDevice42", "4", "3", false}, // another serial number answers: this one goes, not "Device42"
    };
    // All four sections must exist before the load, otherwise erasing the wrong neighbour could go
    // unnoticed.
    for (const auto &c : cases)
        write(c.section, c.type, c.address);

    EXPECT_FALSE(container()->loadDevices());

    for (const auto &c : cases)
        EXPECT_EQ(ini.sectionExists(QLatin1String(c.section)), c.kept) << c.section;
    // What was erased is on the disk at once.
    const platform::CIniFile disk(ini.fileName());
    // The second object is built from the file itself, so this loop checks what was written,
    // whereas the loop above checks what the container's own settings object holds.
    for (const auto &c : cases)
        EXPECT_EQ(disk.sectionExists(QLatin1String(c.section)), c.kept) << c.section;
}

// A restore that fails for another reason than a lost line (here the device database is gone) keeps
// the sections and says once which ones could not be restored.
TEST_F(DeviceContainerTest, SectionsThatCannotBeRestoredAreNamedOnceAndKept)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    addInstrument(QStringLiteral("6.0.10"), 7, QStringLiteral("40000007"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    saveSection(QStringLiteral("40000007"), 6, QStringLiteral("7"), QStringLiteral("1"));
    // The database is renamed so that it can be brought back for the second start. The
    // DevicesConfig folder is deleted for good, so that start has to manage without its former
    // contents.
    ASSERT_TRUE(QFile::rename(folder.database(), folder.database() + QStringLiteral(".away")));
    QDir(folder.resources() + QStringLiteral("DevicesConfig")).removeRecursively();
    // Whatever was shown during the set-up is dropped, so that the count below covers this start
    // only.
    ui.clear();

    EXPECT_FALSE(container()->loadDevices());

    EXPECT_TRUE(hasSection(QStringLiteral("40000003")));
    EXPECT_TRUE(hasSection(QStringLiteral("40000007")));
    // Other messages may appear as well when the database is gone. Only those that begin with text
    // 1167 are counted, and a single one has to name both sections.
    QStringList restoreMessages;
    for (const testsupport::ShownMessage &m : ui.messageBoxes())
        if (m.text.startsWith(SLanguageManager::getText(1167)))
            restoreMessages << m.text;
    // This must stop the test when the count is wrong, because element 0 is read next. On failure
    // the texts shown are printed.
    ASSERT_EQ(restoreMessages.size(), 1) << ui.texts().join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(restoreMessages[0].contains(QStringLiteral("Device40000003")));
    EXPECT_TRUE(restoreMessages[0].contains(QStringLiteral("Device40000007")));

    // With the database back, the next start restores both.
    ASSERT_TRUE(QFile::rename(folder.database() + QStringLiteral(".away"), folder.database()));
    ui.clear();
    // Both sections survived the failed start unchanged enough to be restored in their saved
    // order, with no step in between other than returning the database.
    EXPECT_TRUE(container()->loadDevices());
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("40000003"), QStringLiteral("40000007")}));
    for (const testsupport::ShownMessage &m : ui.messageBoxes())
        EXPECT_FALSE(m.text.startsWith(SLanguageManager::getText(1167)));
}

TEST_F(DeviceContainerTest, UnreadableDeviceTypeShowsTheConversionMessageAndListsNothing)
{
    saveSection(QStringLiteral("40000005"), 4, QStringLiteral("5"), QStringLiteral("1"));
    // saveSection takes the type as a number, so the unreadable value has to be written over it
    // afterwards.
    staticIniFile().writeString(QStringLiteral("Device40000005"), QStringLiteral("DeviceType"), QStringLiteral("x"));

    EXPECT_FALSE(container()->loadDevices());

    // Exactly one message is expected, and the messages are not cleared beforehand, so the set-up
    // must not show one either. The section is kept although its type cannot be converted.
    EXPECT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_TRUE(hasSection(QStringLiteral("40000005")));
}

TEST_F(DeviceContainerTest, ActiveDeviceByName)
{
    addInstrument(QStringLiteral("5.4.15"), 2, QStringLiteral("40000002"));
    saveSection(QStringLiteral("40000002"), 5, QStringLiteral("2"), QStringLiteral("1"));
    ASSERT_TRUE(container()->loadDevices());

    // Loading lists the instrument but makes none active; until a name is set the device is null
    // and its type is None.
    EXPECT_EQ(container()->getActiveDevice(), nullptr);
    EXPECT_EQ(container()->getActiveDeviceType(), enumDeviceType::None);
    container()->setActiveDevice(QStringLiteral("40000002"));
    ASSERT_NE(container()->getActiveDevice(), nullptr);
    EXPECT_EQ(container()->getActiveDeviceType(), enumDeviceType::Vireo5);
    // No listed instrument has this name, so the active device becomes null again without an
    // error.
    container()->setActiveDevice(QStringLiteral("0"));
    EXPECT_EQ(container()->getActiveDevice(), nullptr);

    container()->setActiveDevice(QStringLiteral("40000002"));
    // With false as second argument the instrument leaves the list but its section stays, which is
    // checked below.
    container()->removeDevice(QStringLiteral("40000002"), false);
    // the name stays, the device is gone
    EXPECT_EQ(container()->getActiveDeviceName(), QStringLiteral("40000002"));
    // A caller must test the device for null even when an active name is set, because the name
    // outlives the list entry.
    EXPECT_EQ(container()->getActiveDevice(), nullptr);
    EXPECT_TRUE(hasSection(QStringLiteral("40000002")));
    // The instrument is no longer listed, so there is nothing to remove and the result is false,
    // even with erasing requested.
    EXPECT_FALSE(container()->removeDevice(QStringLiteral("40000002"), true));
}

// All set-points zero: every listed controller takes set-point 0, also one switched off in the list
// (not polled, it still holds its set-point); an instrument without the controller function is
// left alone.
TEST_F(DeviceContainerTest, ResetSetpointsZeroesEveryListedController)
{
    // The second row is switched off and still zeroed, the third is switched on and still left
    // alone: bit 0 of the function word decides, not the on flag.
    const struct {
        const char *serial;
        uint8_t address;
        const char *isOn;
        uint16_t functions; // bit 0: controller
        bool zeroed;
    } cases[] = {{"40000003", 3, "1", 1, true}, {"40000007", 7, "0", 1, true}, {"40000009", 9, "1", 0, false}};
    std::vector<sim::DbInstrument> instruments;
    for (const auto &c : cases) {
        // The returned instrument is kept because the register addresses of the function word and
        // the set-point are looked up through it, both here and in the check at the end.
        instruments.push_back(addInstrument(QStringLiteral("4.4.12"), c.address, QLatin1String(c.serial)));
        line->simulator().setRegisters(
            c.address, testsupport::registerAddress(instruments.back(), OID_FunctionsSelected), {c.functions});
        // 10.0 as a float, high word first
        line->simulator().setRegisters(c.address, testsupport::registerAddress(instruments.back(), OID_FlowSoll),
                                       {0x4120, 0});
        saveSection(QLatin1String(c.serial), 4, QString::number(c.address), QLatin1String(c.isOn));
    }
    // All three must be listed, including the one switched off, or the test would say nothing
    // about instruments that are skipped.
    ASSERT_TRUE(container()->loadDevices());
    ASSERT_EQ(listedNames().size(), 3);

    // The returned list is empty although 40000009 was not zeroed, so an instrument without the
    // controller function is not reported in it.
    EXPECT_EQ(container()->resetSetpoints(), QStringList());
    for (size_t i = 0; i < instruments.size(); ++i) {
        SCOPED_TRACE(cases[i].serial);
        // The words 0x4120 and 0 form 0x41200000: exponent 130 minus 127 gives 2 to the power 3,
        // the mantissa is 1.25, and 1.25 times 8 is 10. That value must still stand in the third
        // instrument, while the first two read 0.
        EXPECT_EQ(testsupport::floatAt(line->simulator(), cases[i].address,
                                       testsupport::registerAddress(instruments[i], OID_FlowSoll)),
                  cases[i].zeroed ? 0.0f : 10.0f);
    }
}

TEST_F(DeviceContainerTest, AddRefusesKindsThatAreNoVireo)
{
    // The instrument would answer at the address and with the name used below, so a refusal can
    // only come from the type.
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    auto settings = settingsOf();
    for (enumDeviceType type : {enumDeviceType::None, enumDeviceType::Ostra2, enumDeviceType::ExternalReference}) {
        // ADD_FAILURE is reached only when nothing is thrown, and it does not end the test, so the
        // remaining types are still tried.
        try {
            container()->addDeviceFromSettings(true, 3, settings.get(), type, QStringLiteral("40000003"));
            ADD_FAILURE() << "type " << deviceTypeNumber(type) << " accepted";
        } catch (const CRefusal &e) {
            EXPECT_EQ(e.getText(), SLanguageManager::getText(365));
        }
    }
    // A refusal must leave nothing behind in the list.
    EXPECT_EQ(container()->getDeviceCount(), 0);
}

TEST_F(DeviceContainerTest, AddListsOnlyAnInstrumentThatAnswersWithTheName)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    auto settings = settingsOf();
    // Address 3 answers as 40000003 while 40000099 is asked for. That is an ordinary false, unlike
    // an unsuitable type, which throws.
    EXPECT_FALSE(container()->addDeviceFromSettings(true, 3, settings.get(), enumDeviceType::Vireo4,
                                                    QStringLiteral("40000099")));
    EXPECT_TRUE(container()->addDeviceFromSettings(true, 3, settings.get(), enumDeviceType::Vireo4,
                                                   QStringLiteral("40000003")));
    // listed already: true at once, nothing new made
    EXPECT_TRUE(container()->addDeviceFromSettings(true, 3, settings.get(), enumDeviceType::Vireo4,
                                                   QStringLiteral("40000003")));
    // Three calls, two of them true, leave a single entry.
    EXPECT_EQ(listedNames(), QStringList({QStringLiteral("40000003")}));
}

TEST_F(DeviceContainerTest, RemoveAllErasesTheSectionsOnlyWhenAsked)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    addInstrument(QStringLiteral("6.0.10"), 7, QStringLiteral("40000007"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    saveSection(QStringLiteral("40000007"), 6, QStringLiteral("7"), QStringLiteral("1"));
    ASSERT_TRUE(container()->loadDevices());

    // Only the list is emptied. The sections have to survive, because the second load below
    // restores from them.
    container()->removeAllDevices(false);
    EXPECT_EQ(container()->getDeviceCount(), 0);
    EXPECT_TRUE(hasSection(QStringLiteral("40000003")));

    ASSERT_TRUE(container()->loadDevices());
    // With true the list is emptied and the section of each listed instrument is erased as well.
    container()->removeAllDevices(true);
    EXPECT_FALSE(hasSection(QStringLiteral("40000003")));
    EXPECT_FALSE(hasSection(QStringLiteral("40000007")));
}

TEST_F(DeviceContainerTest, CloseUnusedPortsKeepsTheHandlesOfListedInstruments)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    ASSERT_TRUE(container()->loadDevices());
    // Gives the number of users of COM5, or -1 when the port has no entry at all, so a closed port
    // cannot be confused with a count. The lock is held until the iterator has been read, as the
    // table of ports is shared.
    auto portUsers = [] {
        std::lock_guard<std::recursive_mutex> guard(CInterface::usedPortsLock());
        auto it = CInterface::getUsedPorts().find(QStringLiteral("COM5"));
        return it == CInterface::getUsedPorts().end() ? -1 : it->second.count;
    };

    container()->closeUnusedPorts();
    // One listed instrument holds one handle, and closing unused ports must not take it away.
    EXPECT_EQ(portUsers(), 1);
    // the instrument still answers through its handle
    EXPECT_EQ(container()->getDeviceByName(QStringLiteral("40000003"))->getSerialNumber(true),
              QStringLiteral("40000003"));

    container()->removeAllDevices(false);
    // The entry is already gone when the last instrument is removed, before closeUnusedPorts is
    // called again. That further call then has to cope with a port that is not open.
    EXPECT_EQ(portUsers(), -1);
    container()->closeUnusedPorts();
    EXPECT_EQ(portUsers(), -1);
}

TEST_F(DeviceContainerTest, CloseUnusedPortsWithAnEmptyListClosesEveryHandle)
{
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    // Declared before the stray device that is made from it, so the device is destroyed first and
    // the settings outlive it.
    auto settings = settingsOf();
    // a port object that belongs to nobody the container knows
    std::unique_ptr<CDeviceNew> stray(container()->models().create(enumDeviceType::Vireo4, 3, settings.get(), true));
    {
        std::lock_guard<std::recursive_mutex> guard(CInterface::usedPortsLock());
        // Shows that making the device really opened COM5. Without this the final check would also
        // pass if there had been nothing to close. The count of the table is 1 for a present key,
        // not a number of users.
        ASSERT_EQ(CInterface::getUsedPorts().count(QStringLiteral("COM5")), 1u);
    }
    // The test's guard has been released by the end of the block above, so the container runs
    // without the test holding the lock.
    container()->closeUnusedPorts();
    std::lock_guard<std::recursive_mutex> guard(CInterface::usedPortsLock());
    // The stray device still exists here, yet its port is closed: with an empty list only the
    // container's own instruments would count as users, and there are none.
    EXPECT_TRUE(CInterface::getUsedPorts().empty());
}

TEST_F(DeviceContainerTest, ConnectionGridShowsTheListedInstruments)
{
    TDeviceListModel shownList;
    TDeviceContainerHost h = host();
    h.showDeviceList = [&shownList](const TDeviceList &entries) {
        showDeviceEntriesInList(&shownList, entries, false);
    };
    // The host must be set before loadDevices, since the grid is filled through its showDeviceList
    // callback during the load.
    container()->setHost(h);
    addInstrument(QStringLiteral("4.4.12"), 3, QStringLiteral("40000003"));
    addInstrument(QStringLiteral("4.4.12"), 9, QStringLiteral("40000009"));
    saveSection(QStringLiteral("40000003"), 4, QStringLiteral("3"), QStringLiteral("1"));
    saveSection(QStringLiteral("40000009"), 4, QStringLiteral("9"), QStringLiteral("0"));
    saveSection(QStringLiteral("40000011"), 4, QStringLiteral("11"), QStringLiteral("1")); // silent: no row
    ASSERT_TRUE(container()->loadDevices());

    // Three sections were saved but only two instruments answer, so there are two rows. The saved
    // flags 1 and 0 appear as "on" and "off", and switched off does not mean hidden.
    ASSERT_EQ(shownList.rowCount(), 2);
    EXPECT_EQ(shownList.text(0, TDeviceListModel::OnOff), QStringLiteral("on"));
    EXPECT_EQ(shownList.text(0, TDeviceListModel::Address), QStringLiteral("3"));
    EXPECT_EQ(shownList.text(0, TDeviceListModel::SerialNumber), QStringLiteral("40000003"));
    EXPECT_EQ(shownList.text(1, TDeviceListModel::OnOff), QStringLiteral("off"));
    EXPECT_EQ(shownList.text(1, TDeviceListModel::Address), QStringLiteral("9"));
    EXPECT_EQ(shownList.text(1, TDeviceListModel::SerialNumber), QStringLiteral("40000009"));
}

// Saved instruments that are silent at start, an Ostra instrument and a generation-3 Vireo, are not
// listed and get no row in the grid; their sections stay as they were, nothing is said, and no
// firmware is taken from the silence. Once they answer, the next start lists them with objects of
// their own.
TEST_F(DeviceContainerTest, SilentOstraAndGenerationThreeInstrumentsAreListedOnlyOnceTheyAnswer)
{
    TDeviceListModel shownList;
    TDeviceContainerHost h = host();
    h.showDeviceList = [&shownList](const TDeviceList &entries) {
        showDeviceEntriesInList(&shownList, entries, false);
    };
    container()->setHost(h);
    testsupport::OstraLine ostraLine(staticIniFile(), QStringLiteral("COM2"));
    // The Ostra simulator exists on COM2 but does not reply; this lasts over both starts until
    // clearFaults is called.
    ostraLine.inject(sim::OstraFaultKind::silence, -1);
    saveSection(QStringLiteral("20012345"), 2, QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("COM2"));
    // No instrument is on COM5 at address 4 yet; it is added after the two silent starts.
    saveSection(QStringLiteral("30000004"), 3, QStringLiteral("4"), QStringLiteral("1"));
    const QString ostraSection = staticIniFile().readSectionValues(QStringLiteral("Device20012345")).join('|');
    const QString vireoSection = staticIniFile().readSectionValues(QStringLiteral("Device30000004")).join('|');

    // The second pass shows that a failed start leaves nothing behind that changes the next one:
    // list, grid and both sections have to be the same again.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start");
        // Each start is judged by its own messages only.
        ui.clear();
        EXPECT_FALSE(container()->loadDevices());
        EXPECT_TRUE(listedNames().isEmpty());
        EXPECT_EQ(shownList.rowCount(), 0);
        // A register file is written once, when it is first needed, and said so: the next start has
        // nothing to say.
        if (start == 1) {
            EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join(QLatin1String(" | ")).toStdString();
        }
        // 0.0.00 is the text that would appear if a version had been made up from a missing
        // answer.
        for (const QString &text : ui.texts())
            EXPECT_FALSE(text.contains(QStringLiteral("0.0.00"))) << text.toStdString();
        EXPECT_EQ(staticIniFile().readSectionValues(QStringLiteral("Device20012345")).join('|'), ostraSection);
        EXPECT_EQ(staticIniFile().readSectionValues(QStringLiteral("Device30000004")).join('|'), vireoSection);
    }

    // They answer now.
    ostraLine.simulator().clearFaults();
    addInstrument(QStringLiteral("3.1.09"), 4, QStringLiteral("30000004"));
    ASSERT_TRUE(container()->loadDevices());
    const TDeviceList list = container()->getDevices();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, QStringLiteral("20012345"));
    // The section was saved with address 0, but the listed Ostra instrument has -1, which the grid
    // shows as "AP" further down.
    EXPECT_EQ(list[0].address, -1);
    EXPECT_EQ(list[1].name, QStringLiteral("30000004"));
    EXPECT_EQ(list[1].address, 4);
    EXPECT_EQ(list[1].device->getTypeNumber(), enumDeviceType::Vireo3);
    // The version now comes from the instrument that answers, matching the one given to the
    // simulator.
    EXPECT_EQ(list[1].device->getSoftwareVersion(), QStringLiteral("3.1.09"));
    for (const TDeviceListEntry &entry : list) {
        SCOPED_TRACE(entry.name.toStdString());
        EXPECT_TRUE(entry.verified);
        EXPECT_TRUE(entry.device->getDeviceIsOn());
        // The serial number is asked for through each entry's own object, so two entries sharing
        // one object or line would fail here.
        EXPECT_EQ(entry.device->getSerialNumber(true), entry.name);
    }
    ASSERT_EQ(shownList.rowCount(), 2);
    EXPECT_EQ(shownList.text(0, TDeviceListModel::Address), QStringLiteral("AP"));
    EXPECT_EQ(shownList.text(1, TDeviceListModel::Address), QStringLiteral("4"));
}

TEST_F(DeviceContainerTest, EachSavedOstraInstrumentIsRestoredFromItsOwnPort)
{
    testsupport::OstraLine first(staticIniFile(), QStringLiteral("COM2"));
    testsupport::OstraLine second(staticIniFile(), QStringLiteral("COM3"));
    // The second simulator needs a serial number of its own. Both would otherwise answer alike,
    // and the section for COM3 would not find 20054321.
    second.simulator().setInt32(0x1000, 20054321);
    saveSection(QStringLiteral("20012345"), 2, QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("COM2"));
    // Both sections carry the same type and address, so only the port tells the two instruments
    // apart. The on flags differ to show that the sections are not mixed up.
    saveSection(QStringLiteral("20054321"), 2, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("COM3"));

    ASSERT_TRUE(container()->loadDevices());

    const TDeviceList list = container()->getDevices();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, QStringLiteral("20012345"));
    EXPECT_EQ(list[0].type, enumDeviceType::Ostra2);
    EXPECT_EQ(list[0].address, -1); // shown as "AP" in the device grid
    EXPECT_TRUE(list[0].device->getDeviceIsOn());
    // The interface name proves that each object talks over its saved port, which the names and
    // flags alone would not show.
    EXPECT_EQ(list[0].device->getInterface()->getInterfaceName(), QStringLiteral("COM2"));
    EXPECT_EQ(list[1].name, QStringLiteral("20054321"));
    EXPECT_FALSE(list[1].device->getDeviceIsOn());
    EXPECT_EQ(list[1].device->getInterface()->getInterfaceName(), QStringLiteral("COM3"));
    EXPECT_TRUE(hasSection(QStringLiteral("20054321")));
    // a restored Ostra instrument ends a search the restore might meet
    EXPECT_EQ(stopSearchCalls, 2);
}

} // namespace
