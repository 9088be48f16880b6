// The register tool: its rules as tables, and the tool itself opened from the device list's pop-up
// entry through the program's wiring, against a Vireo instrument from the device database on the
// simulator (reads and writes run on the controller's bus).

#include "DeviceListLine.h"
#include "ModalScript.h"
#include "OstraLine.h"

#include "CDeviceContainer.h"
#include "CInterfaceSettings.h"
#include "ExceptionsForm.h"
#include "FormatSettings.h"
#include "ProgramWiring.h"
#include "SLanguageManager.h"
#include "SimRegisters.h"
#include "TRegisterToolRules.h"
#include "TfRegisterTool.h"
#include "deviceNew.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include <functional>

using namespace devicelisttest;
using namespace registertool;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// ---- the rules ----

TEST(RegisterToolRules, TheNameListLeavesOutTheBlockRegistersAndSortsWithoutLetterCase)
{
    const t_mapKeyID vireo = {{"#LookupTicks", 55},       {"#FlowTicks_0x4000", 56}, {"#FlowTicks_0xC000", 57},
                              {"FilterSamplesFirst", 90}, {"MultiSample", 91},       {"#FlowRange", 29},
                              {"baudrate", 112},          {"ModbusAddress", 16},     {"Alarm", 40}};
    const t_mapKeyID ostra = {{"Ostra_Lookup_2000", 60}, {"X_Ostra_Lookup_E000_Y", 61},
                              {"Ostra_Lookup_2001", 62}, {"Sample", 63},
                              {"LookupBlock3", 232},     {"TagName", 41}};
    struct Case {
        enumDeviceType type;
        t_mapKeyID names;
        QStringList offered;
    } cases[] = {
        // "#FlowTicks_0xC000" is not among the names left out: it is offered and read raw only.
        {enumDeviceType::Vireo4, vireo, {"#FlowRange", "#FlowTicks_0xC000", "Alarm", "baudrate", "ModbusAddress"}},
        {enumDeviceType::Vireo3, vireo, {"#FlowRange", "#FlowTicks_0xC000", "Alarm", "baudrate", "ModbusAddress"}},
        {enumDeviceType::Ostra2, ostra, {"Ostra_Lookup_2001", "Sample", "TagName"}},
        {enumDeviceType::Ostra2,
         vireo,
         {"#FlowRange", "#FlowTicks_0x4000", "#FlowTicks_0xC000", "#LookupTicks", "Alarm", "baudrate",
          "FilterSamplesFirst", "ModbusAddress", "MultiSample"}},
        {enumDeviceType::ExternalReference, vireo, {}},
        {enumDeviceType::None, vireo, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(offeredNames(c.type, c.names), c.offered) << int(c.type);
}

TEST(RegisterToolRules, EachCastTypeShowsItsDataTypeAndEachDataTypeReadsAsItsCastType)
{
    const std::pair<int, int> shown[] = {{1, Float32}, {5, Float32}, {2, UInt16},   {3, UInt16},   {4, UInt32},
                                         {6, Int16},   {8, String8}, {15, String8}, {16, String8}, {11, String50},
                                         {0, -1},      {13, -1},     {17, -1},      {99999999, -1}};
    for (const auto& [cast, type] : shown)
        EXPECT_EQ(dataTypeOfCast(enumCastType(cast)), type) << cast;
    const std::pair<int, int> read[] = {{String8, 8}, {String50, 11}, {Float32, 1},
                                        {Int16, 6},   {UInt16, 3},    {UInt32, 4}};
    for (const auto& [type, cast] : read)
        EXPECT_EQ(int(castOfDataType(type)), cast) << type;
    EXPECT_EQ(dataTypeCaption(UInt32), "uint 32");
}

TEST(RegisterToolRules, AddressFieldsTakeOnlyWholeNumbersOfSixteenBits)
{
    struct Case {
        QString text;
        bool ok;
        quint16 address;
    } decimal[] = {{"", true, 0},       {"26", true, 26},    {"065535", true, 65535}, {"65536", false, 0},
                   {"99999", false, 0}, {"abc", false, 0},   {"-1", false, 0},        {"1 2", false, 0},
                   {"+5", false, 0},    {"\u0661", false, 0}};
    for (const Case& c : decimal) {
        quint16 address = 0;
        EXPECT_EQ(decimalAddress(c.text, &address), c.ok) << c.text.toStdString();
        if (c.ok) {
            EXPECT_EQ(address, c.address) << c.text.toStdString();
        }
    }
    struct HexCase {
        QString typed;
        QString kept;
        quint16 address;
    } hex[] = {{"1A", "1A", 26}, {"1AG", "1A", 26}, {"ffff", "ffff", 65535}, {"G", "", 0}, {"-1", "", 0}, {"", "", 0}};
    for (const HexCase& c : hex) {
        quint16 address = 1;
        EXPECT_EQ(trimmedHexText(c.typed, &address), c.kept) << c.typed.toStdString();
        EXPECT_EQ(address, c.address) << c.typed.toStdString();
    }
    EXPECT_EQ(hexText(512), "200");
    EXPECT_FALSE(rawWriteAllowed("19"));
    EXPECT_TRUE(rawWriteAllowed("019"));
    EXPECT_TRUE(rawWriteAllowed("20"));
}

TEST(RegisterToolRules, AValueIsWrittenOnlyWithinItsDataType)
{
    platform::ScopedFormatSettings format{'.', ','};
    struct Case {
        int type;
        QString text;
        bool ok;
    } cases[] = {
        {Int16, "70000", false},
        {Int16, "-32768", true},
        {Int16, "32767", true},
        {Int16, "32768", false},
        {Int16, "1.5", false},
        {UInt16, "-1", false},
        {UInt16, "65535", true},
        {UInt16, "65536", false},
        {UInt32, "4294967295", true},
        {UInt32, "4294967296", false},
        {UInt32, "-1", false},
        {Float32, "abc", false},
        {Float32, "1.5", true},
        {Float32, "1e39", false},
        {Float32, "-3.25", true},
        {String8, "ABCDEFGH", true},
        {String8, "ABCDEFGHI", false},
        {String8, "\u20ac", false},
        {String50, QString(60, 'x'), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkValue(c.type, c.text).ok, c.ok) << c.type << " " << c.text.toStdString();
    const TValueCheck padded = checkValue(String50, "abc");
    ASSERT_TRUE(padded.ok);
    EXPECT_EQ(padded.value.size(), 50);
    EXPECT_EQ(padded.value.left(3), "abc");
    EXPECT_EQ(padded.value.at(3), QChar(0));
    EXPECT_EQ(checkValue(String50, QString(60, 'x')).value, QString(50, 'x'));
}

// ---- the tool against the simulator ----

class RegisterToolTest : public DeviceListLine
{
protected:
    RegisterToolTest()
    {
        // The tool is reached through the hook the program's wiring fills.
        mainWindowServices() = TMainWindowServices();
        CInterfaceSettings::setChosenPortProvider(nullptr);
        parts = wireProgram();
        parts.container->setHost(host());
    }

    // A generation-4 controller at address 3, restored and polled, its row selected.
    void start()
    {
        addMovingInstrument(QStringLiteral("4.4.12"), 3, kSerial);
        setValue(3, OID_FlowRange, QStringLiteral("100"));
        saveSection(kSerial, 4, QStringLiteral("3"), QStringLiteral("1"));
        startWindow();
        wireMainWindow(*window);
        clickRow(0, 3);
        line->simulator().clearLog();
        ui.clear();
    }

    // Opens the tool from the device list's pop-up entry and runs script on it while it is shown;
    // the tool is closed afterwards unless it closed itself. Returns whether the tool opened.
    bool runTool(const std::function<void(TfRegisterTool&)>& script)
    {
        window->pmStringGridDevicePopup();
        EXPECT_TRUE(window->popupMnuRegisterTool->isEnabled()) << "the pop-up entry is off";
        EXPECT_TRUE(window->pmStringGridConnectionRegisterTool->isEnabled()) << "the search menu's entry is off";
        // the tool opens when the bus has copied the instrument's register map
        const bool opened = shelltest::runModal<TfRegisterTool>([&] { window->popupMnuRegisterTool->trigger(); },
                                                                script, 30000);
        settle();
        return opened;
    }

    // Chooses a register name as the user does in the list.
    static void choose(TfRegisterTool& tool, const QString& name)
    {
        const int index = tool.cbCmdCode->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        tool.cbCmdCode->setCurrentIndex(index);
        emit tool.cbCmdCode->activated(index);
    }

    static void type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, text);
    }

    static void finish(TfRegisterTool& tool)
    {
        EXPECT_TRUE(testsupport::waitUntil([&] { return !tool.jobRuns(); })) << "the job never ended";
    }

    // The raw mode with a data type.
    static void goRaw(TfRegisterTool& tool, int dataType)
    {
        if (tool.rbCmdCode->isChecked())
            tool.rbCmdCode->click();
        tool.rgDatatypesGroup->button(dataType)->click();
    }

    int requestsTo(uint16_t reg, int function) const
    {
        int n = 0;
        for (const sim::LoggedRequest& r : line->simulator().requestLog())
            if (r.reg == reg && r.function == function)
                ++n;
        return n;
    }

    CDeviceNew* device() { return CDeviceContainer::getInstance()->getDeviceByName(kSerial); }

    const QString kSerial = QStringLiteral("40000003");
    platform::ScopedFormatSettings format{'.', ','};
    TProgramParts parts;
};

TEST_F(RegisterToolTest, OpensFromThePopUpEntryInByNameModeThenReadsAndWritesARegisterByItsName)
{
    start();
    const uint16_t flowRange = reg(3, OID_FlowRange);
    ASSERT_TRUE(runTool([&](TfRegisterTool& tool) {
        // The first name of the sorted list, its data type and its address in both fields.
        EXPECT_EQ(tool.eSlaveAdr->text(), "3");
        EXPECT_FALSE(tool.eSlaveAdr->isEnabled());
        EXPECT_TRUE(tool.rbCmdCode->isChecked());
        EXPECT_EQ(tool.cbCmdCode->currentIndex(), 0);
        EXPECT_FALSE(tool.eRegAdrDec->isEnabled());
        EXPECT_TRUE(tool.bRead->isEnabled());
        EXPECT_EQ(tool.windowTitle(), t(298));
        EXPECT_EQ(ui.hourglassDepth(), 0) << "the hourglass shows while the tool waits for the user";

        choose(tool, "#FlowRange");
        EXPECT_EQ(tool.chosenId(), OID_FlowRange);
        EXPECT_EQ(tool.dataTypeIndex(), Float32);
        EXPECT_EQ(tool.eRegAdrDec->text(), QString::number(flowRange));
        EXPECT_EQ(tool.eRegAdr->text(), QString::number(flowRange, 16).toUpper());
        EXPECT_EQ(tool.eValue->text(), "");

        // The mouse over the value field gives it the keyboard focus.
        tool.bRead->setFocus();
        ASSERT_EQ(tool.focusWidget(), tool.bRead);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(tool.eValue, &enter);
        EXPECT_EQ(tool.focusWidget(), tool.eValue);

        tool.bRead->click();
        EXPECT_TRUE(tool.jobRuns());
        EXPECT_EQ(ui.hourglassDepth(), 1);
        EXPECT_FALSE(tool.bRead->isEnabled()) << "a second read while one is on the bus";
        finish(tool);
        EXPECT_EQ(tool.eValue->text(), "100");
        EXPECT_GE(requestsTo(flowRange, 3), 1) << "read from the store, not the instrument";

        type(tool.eValue, "250");
        tool.bWrite->click();
        finish(tool);
        EXPECT_FLOAT_EQ(testsupport::floatAt(line->simulator(), 3, flowRange), 250.0f);
        EXPECT_TRUE(tool.isVisible());
    }));
    EXPECT_EQ(ui.messageBoxes().size(), 0) << ui.texts().join("|").toStdString();
}

// A service tool sends what the user writes: a value the program's store already holds for the
// register is written all the same, by name and by raw address.
TEST_F(RegisterToolTest, AValueTheStoreAlreadyHoldsIsSentAllTheSame)
{
    start();
    const uint16_t flowRange = reg(3, OID_FlowRange);
    ASSERT_TRUE(runTool([&](TfRegisterTool& tool) {
        choose(tool, "#FlowRange");
        tool.bRead->click();
        finish(tool);
        ASSERT_EQ(tool.eValue->text(), "100");
        for (bool raw : {false, true}) {
            SCOPED_TRACE(raw ? "raw" : "by name");
            if (raw) {
                goRaw(tool, Float32);
                type(tool.eRegAdrDec, QString::number(flowRange));
            }
            line->simulator().clearLog();
            type(tool.eValue, "100");
            tool.bWrite->click();
            finish(tool);
            EXPECT_GE(requestsTo(flowRange, 16), 1) << "nothing was sent";
        }
    }));
    EXPECT_EQ(ui.messageBoxes().size(), 0) << ui.texts().join("|").toStdString();
}

TEST_F(RegisterToolTest, RawAddressesReadAndWriteThroughTheRegisterMapOrTheChosenDataType)
{
    start();
    const uint16_t flowRange = reg(3, OID_FlowRange);
    // A register the instrument has but its map does not name.
    const uint16_t unnamed = 3000;
    ASSERT_EQ(device()->getOrderIdByAddress(unnamed), enumOrderID(0));
    line->simulator().setRegister(3, unnamed, 1234);
    ASSERT_TRUE(runTool([&](TfRegisterTool& tool) {
        goRaw(tool, UInt16);
        EXPECT_TRUE(tool.eRegAdrDec->isEnabled());
        EXPECT_FALSE(tool.cbCmdCode->isEnabled());

        struct Read {
            uint16_t address;
            int dataType;
            QString value;
        } reads[] = {
            {unnamed, UInt16, "1234"},
            {unnamed, Int16, "1234"},
            // A named register is read as its own data type, whatever is chosen.
            {flowRange, UInt16, "100"},
        };
        for (const Read& r : reads) {
            tool.rgDatatypesGroup->button(r.dataType)->click();
            type(tool.eRegAdrDec, QString::number(r.address));
            tool.bRead->click();
            finish(tool);
            EXPECT_EQ(tool.eValue->text(), r.value) << r.address;
        }

        tool.rgDatatypesGroup->button(UInt16)->click();
        type(tool.eRegAdrDec, QString::number(unnamed));
        type(tool.eValue, "4321");
        tool.bWrite->click();
        finish(tool);
        EXPECT_EQ(line->simulator().registerValue(3, unnamed), 4321);

        // A value beyond its data type is refused before anything is sent.
        line->simulator().clearLog();
        tool.rgDatatypesGroup->button(Int16)->click();
        type(tool.eValue, "70000");
        tool.bWrite->click();
        EXPECT_FALSE(tool.jobRuns());
        EXPECT_EQ(requestsTo(unnamed, 6) + requestsTo(unnamed, 16), 0);
        EXPECT_EQ(line->simulator().registerValue(3, unnamed), 4321);
    }));
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].text, t(96));
    EXPECT_EQ(ui.messageBoxes()[0].caption, t(97));
}

TEST_F(RegisterToolTest, AnInstrumentThatRefusesIsShownAsAFailureNeverAsAValueOrAsWritten)
{
    start();
    const uint16_t flowRange = reg(3, OID_FlowRange);
    struct Case {
        const char* what;
        int function; // the exchange the instrument refuses
        bool write;
    } cases[] = {{"read", 3, false}, {"write", 16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        bool stayedOpen = false;
        ASSERT_TRUE(runTool([&](TfRegisterTool& tool) {
            choose(tool, "#FlowRange");
            type(tool.eValue, "77");
            sim::Fault refuse;
            refuse.kind = sim::FaultKind::exception;
            refuse.exceptionCode = 2;
            refuse.onlyRegister = flowRange;
            refuse.onlyFunction = c.function;
            refuse.times = -1;
            line->simulator().injectFault(refuse);
            (c.write ? tool.bWrite : tool.bRead)->click();
            finish(tool);
            line->simulator().clearFaults();
            stayedOpen = tool.isVisible();
            // A failed read puts no value (the "0" it gives) in the field; a refused write leaves
            // what the user wrote.
            EXPECT_EQ(tool.eValue->text(), "77");
        }));
        // The tool's own message alone (a read's ends with a line break), and the tool closes.
        ASSERT_EQ(ui.messageBoxes().size(), 1);
        EXPECT_EQ(ui.messageBoxes()[0].text, c.write ? t(94) : t(94) + "\n");
        EXPECT_EQ(ui.messageBoxes()[0].caption, t(95));
        EXPECT_FLOAT_EQ(testsupport::floatAt(line->simulator(), 3, flowRange), 100.0f);
        EXPECT_FALSE(stayedOpen);
    }
}

TEST_F(RegisterToolTest, TheLookupTableRegisterIsReadRawOnlyAndTheBlockRegistersAreNotOffered)
{
    start();
    ASSERT_TRUE(runTool([&](TfRegisterTool& tool) {
        QStringList names;
        for (int i = 0; i < tool.cbCmdCode->count(); ++i)
            names << tool.cbCmdCode->itemText(i);
        for (const char* hidden : {"#LookupTicks", "#FlowTicks_0x4000", "FilterSamplesFirst", "MultiSample"})
            EXPECT_FALSE(names.contains(hidden)) << hidden;
        EXPECT_TRUE(names.contains("#FlowRange"));
        for (const QString& name : names)
            EXPECT_FALSE(name.contains("Sample")) << name.toStdString();

        choose(tool, "#FlowTicks_0xC000");
        EXPECT_EQ(int(tool.chosenId()), 57);
        EXPECT_FALSE(tool.rbCmdCode->isChecked());
        EXPECT_EQ(tool.dataTypeIndex(), Int16);
        EXPECT_TRUE(tool.bRead->isEnabled());
        EXPECT_FALSE(tool.bWrite->isEnabled());
        EXPECT_EQ(TfrmExceptionsForm::getOpenCount(), 0);
        tool.bRead->click();
        finish(tool);
        EXPECT_FALSE(tool.bWrite->isEnabled());
        EXPECT_TRUE(tool.bRead->isEnabled());

        // Ticking the box again: the lookup register cannot be read by name either.
        tool.rbCmdCode->click();
        EXPECT_FALSE(tool.bRead->isEnabled());
        EXPECT_FALSE(tool.bWrite->isEnabled());
    }));
    EXPECT_EQ(ui.messageBoxes().size(), 0) << ui.texts().join("|").toStdString();
}

TEST_F(RegisterToolTest, ARegisterOfADataTypeTheToolHasNoneForIsReportedAndNeitherReadNorWritten)
{
    start();
    ASSERT_TRUE(runTool([&](TfRegisterTool& tool) {
        QString shown;
        // The live value block has no entry in the data type list.
        const bool reported = shelltest::runModal<TfrmExceptionsForm>(
            [&] { choose(tool, "LiveValues"); },
            [&](TfrmExceptionsForm& form) { shown = form.m_txtMessage->toPlainText(); });
        EXPECT_TRUE(reported);
        EXPECT_TRUE(shown.contains(t(431))) << shown.toStdString();
        EXPECT_TRUE(tool.rbCmdCode->isChecked());
        EXPECT_FALSE(tool.bRead->isEnabled());
        EXPECT_FALSE(tool.bWrite->isEnabled());

        // Another name makes the tool usable again.
        choose(tool, "#FlowRange");
        EXPECT_TRUE(tool.bRead->isEnabled());
        EXPECT_TRUE(tool.bWrite->isEnabled());
    }));
}

TEST_F(RegisterToolTest, TheAddressFieldsMirrorEachOtherAndRefuseWhatIsNoRegisterAddress)
{
    start();
    ASSERT_TRUE(runTool([&](TfRegisterTool& tool) {
        goRaw(tool, UInt16);
        struct Case {
            QLineEdit* field;
            QString typed;
            QString hex;
            QString decimal;
            bool readable;
            bool writable;
        } cases[] = {
            {tool.eRegAdr, "1a", "1A", "26", true, true},
            {tool.eRegAdr, "1AZ", "1A", "26", true, true},
            {tool.eRegAdrDec, "512", "200", "512", true, true},
            {tool.eRegAdrDec, "19", "13", "19", true, false},
            {tool.eRegAdrDec, "019", "13", "019", true, true},
            {tool.eRegAdrDec, "65535", "FFFF", "65535", true, true},
            // Beyond 16 bits: no register, nothing to read or write (the hex field keeps the last
            // address typed on the way, 9999).
            {tool.eRegAdrDec, "99999", "270F", "99999", false, false},
            {tool.eRegAdr, "", "", "0", true, true},
        };
        for (const Case& c : cases) {
            type(c.field, c.typed);
            EXPECT_EQ(tool.eRegAdr->text(), c.hex) << c.typed.toStdString();
            EXPECT_EQ(tool.eRegAdrDec->text(), c.decimal) << c.typed.toStdString();
            EXPECT_EQ(tool.bRead->isEnabled(), c.readable) << c.typed.toStdString();
            EXPECT_EQ(tool.bWrite->isEnabled(), c.writable) << c.typed.toStdString();
        }
    }));
    bool balloon = false;
    for (const testsupport::ShownMessage& m : ui.shown())
        balloon |= m.kind == testsupport::ShownMessage::Balloon && m.text == t(96) && m.caption == t(103);
    EXPECT_TRUE(balloon) << "the address beyond 16 bits was not named";
}

// The Write button: a mode switch takes it from the bus address (only choosing its name again gives
// it back), and the decimal address "19" takes it in by-name mode as in raw mode.
TEST_F(RegisterToolTest, TheModeSwitchAndTheAddressNineteenTakeTheWriteButton)
{
    start();
    ASSERT_TRUE(runTool([&](TfRegisterTool& tool) {
        choose(tool, "ModbusAddress");
        EXPECT_TRUE(tool.bWrite->isEnabled());
        tool.rbCmdCode->click(); // raw
        EXPECT_FALSE(tool.bWrite->isEnabled());
        tool.rbCmdCode->click(); // by name again
        EXPECT_TRUE(tool.rbCmdCode->isChecked());
        EXPECT_FALSE(tool.bWrite->isEnabled());
        choose(tool, "ModbusAddress");
        EXPECT_TRUE(tool.bWrite->isEnabled());

        choose(tool, "Baudrate");
        EXPECT_TRUE(tool.bWrite->isEnabled());
        const struct {
            const char* decimal;
            bool writable;
        } cases[] = {{"19", false}, {"019", true}, {"17", true}};
        for (const auto& c : cases) {
            tool.eRegAdrDec->setText(QString::fromLatin1(c.decimal));
            tool.eRegAdrDecChange();
            EXPECT_TRUE(tool.rbCmdCode->isChecked());
            EXPECT_EQ(tool.bWrite->isEnabled(), c.writable) << c.decimal;
        }
    }));
}

// A text that is no number as "float 32": the number reader names it, then the check refuses it, and
// nothing is written.
TEST_F(RegisterToolTest, AFloatThatIsNoNumberIsNamedByTheNumberReaderThenRefused)
{
    start();
    ASSERT_TRUE(runTool([&](TfRegisterTool& tool) {
        goRaw(tool, Float32);
        type(tool.eRegAdrDec, "600");
        type(tool.eValue, "abc");
        tool.bWrite->click();
        EXPECT_FALSE(tool.jobRuns());
    }));
    ASSERT_EQ(ui.messageBoxes().size(), 2) << ui.texts().join(" | ").toStdString();
    EXPECT_TRUE(ui.messageBoxes()[0].text.contains("abc")) << ui.messageBoxes()[0].text.toStdString();
    EXPECT_EQ(ui.messageBoxes()[1].text, t(96));
    EXPECT_EQ(ui.messageBoxes()[1].caption, t(97));
    EXPECT_EQ(requestsTo(600, 16), 0);
    EXPECT_EQ(requestsTo(600, 6), 0);
}

TEST_F(RegisterToolTest, WritingTheBaudRateByNameSwitchesTheInstrumentOffAndClosesTheTool)
{
    start();
    bool closedItself = false;
    ASSERT_TRUE(runTool([&](TfRegisterTool& tool) {
        choose(tool, "Baudrate");
        type(tool.eValue, "2");
        tool.bWrite->click();
        finish(tool);
        closedItself = !tool.isVisible();
    }));
    EXPECT_TRUE(closedItself);
    EXPECT_EQ(line->simulator().registerValue(3, reg(3, OID_Baudrate)), 2);
    EXPECT_FALSE(device()->getDeviceIsOn());
    EXPECT_FALSE(window->DeviceList->isOn(window->DeviceList->rowOf(kSerial)));
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].text, t(1159));
    EXPECT_EQ(ui.messageBoxes()[0].caption, t(194));
}

// The address the instrument has now goes to the address change, which does not write it: the write
// fails with the tool's failure message and the tool closes. A new address moves the instrument.
TEST_F(RegisterToolTest, WritingTheBusAddressByNameMovesTheInstrumentOnlyToAnAddressItCanHave)
{
    start();
    int writes = -1;
    ASSERT_TRUE(runTool([&](TfRegisterTool& tool) {
        choose(tool, "ModbusAddress");
        for (const char* refused : {"248", "-1", "x"}) {
            type(tool.eValue, refused);
            tool.bWrite->click();
            EXPECT_FALSE(tool.jobRuns()) << refused;
        }
        line->simulator().clearLog();
        type(tool.eValue, "3");
        tool.bWrite->click();
        finish(tool);
        // The access code goes first, as before every write of the tool, and the address is read
        // to be compared; the address itself is not sent.
        writes = writesTo(3, OID_ModbusAddress);
        EXPECT_FALSE(tool.isVisible()) << "the tool stayed open as after a write";
    }));
    EXPECT_EQ(writes, 0) << "the address the instrument has was written";
    ASSERT_EQ(ui.messageBoxes().size(), 4) << ui.texts().join('|').toStdString();
    EXPECT_EQ(ui.messageBoxes()[0].text, t(1161));
    EXPECT_EQ(ui.messageBoxes()[1].text, t(96));
    EXPECT_EQ(ui.messageBoxes()[2].text, t(96));
    EXPECT_EQ(ui.messageBoxes()[3].text, t(94));
    EXPECT_EQ(ui.messageBoxes()[3].caption, t(95));
    EXPECT_EQ(device()->getModbusAddress(), 3);
    EXPECT_EQ(window->DeviceList->text(window->DeviceList->rowOf(kSerial), 1), "3");
    EXPECT_EQ(window->getCommunicationState(), COMM_STATE_POLLING);

    ui.clear();
    ASSERT_TRUE(runTool([&](TfRegisterTool& tool) {
        choose(tool, "ModbusAddress");
        type(tool.eValue, "7");
        tool.bWrite->click();
        finish(tool);
        EXPECT_EQ(tool.eSlaveAdr->text(), "7");
    }));
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_TRUE(line->simulator().hasSlave(7));
    EXPECT_EQ(device()->getModbusAddress(), 7);
    EXPECT_EQ(window->DeviceList->text(window->DeviceList->rowOf(kSerial), 1), "7");
}

TEST_F(RegisterToolTest, WithoutAnInstrumentInTheSelectedRowTheToolDoesNotOpen)
{
    start();
    window->StringGridDeviceConnections->setCurrentIndex(QModelIndex());
    ASSERT_TRUE(window->currentGridSerial().isEmpty());
    // The menu's entry (next round) calls the same handler as the pop-up entry.
    const bool opened = shelltest::runModal<TfRegisterTool>([&] { window->MenuItemDatei_RegisterToolClick(); },
                                                            [](TfRegisterTool&) {});
    EXPECT_FALSE(opened);
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].text, t(302));
}

// ---- an Ostra instrument ----

class OstraRegisterToolTest : public RegisterToolTest
{
protected:
    // An Ostra instrument on COM2, listed from its port settings and selected in the grid.
    void startOstra()
    {
        ostra = std::make_unique<testsupport::OstraLine>(staticIniFile(), QStringLiteral("COM2"));
        window = std::make_unique<TfrmMain>();
        wireMainWindow(*window);
        window->startCommunication();
        ASSERT_TRUE(testsupport::waitUntil([&] { return window->getCommunicationState() != COMM_STATE_INIT; }));
        // On the bus, as the program lists an instrument: the machine there closes the ports no listed
        // instrument holds, and would close this one's under an object made on another thread.
        bool listed = false;
        onBus([&] {
            CInterfaceSettings settings(QStringLiteral("COM2"));
            settings.protocol = 0;
            listed = CDeviceContainer::getInstance()->addOstraDeviceFromSettings(true, &settings, kOstraSerial);
        });
        ASSERT_TRUE(listed);
        QSignalSpy refreshed(window.get(), &TfrmMain::deviceGridRefreshed);
        window->fillDeviceGrid();
        ASSERT_TRUE(testsupport::waitUntil([&] { return refreshed.count() >= 1; }));
        window->StringGridDeviceConnections->setCurrentIndex(window->DeviceList->index(0, 0));
        settle();
        ui.clear();
    }

    const QString kOstraSerial = QStringLiteral("20012345");
    std::unique_ptr<testsupport::OstraLine> ostra;
};

TEST_F(OstraRegisterToolTest, OffersItsNamesWithoutTheLookupBlocksReadsAndWritesByNameAndShowsARefusal)
{
    startOstra();
    ASSERT_EQ(window->currentGridSerial(), kOstraSerial);
    bool stayedOpen = true;
    ASSERT_TRUE(runTool([&](TfRegisterTool& tool) {
        EXPECT_EQ(tool.eSlaveAdr->text(), "AP");
        QStringList names;
        for (int i = 0; i < tool.cbCmdCode->count(); ++i)
            names << tool.cbCmdCode->itemText(i);
        EXPECT_TRUE(names.contains("TagName"));
        for (const QString& name : names)
            EXPECT_FALSE(name.startsWith("LookupBlock")) << name.toStdString();

        choose(tool, "SerialNumber");
        EXPECT_EQ(tool.dataTypeIndex(), UInt32);
        tool.bRead->click();
        finish(tool);
        EXPECT_EQ(tool.eValue->text(), kOstraSerial);

        choose(tool, "ZeroCut");
        EXPECT_EQ(tool.dataTypeIndex(), Int16);
        type(tool.eValue, "12");
        tool.bWrite->click();
        finish(tool);
        ASSERT_TRUE(tool.isVisible()) << ui.texts().join("|").toStdString();
        tool.eValue->clear();
        tool.bRead->click();
        finish(tool);
        EXPECT_EQ(tool.eValue->text(), "12");

        // The instrument answers "Error n": the tool says so and closes.
        ostra->inject(sim::OstraFaultKind::errorReply, -1, "WBEEPROM");
        type(tool.eValue, "13");
        tool.bWrite->click();
        finish(tool);
        stayedOpen = tool.isVisible();
    }));
    EXPECT_FALSE(stayedOpen);
    // The port names the instrument's answer, the tool the failed write.
    ASSERT_EQ(ui.messageBoxes().size(), 2) << ui.texts().join("|").toStdString();
    EXPECT_TRUE(ui.messageBoxes()[0].text.contains("Error 7"));
    EXPECT_EQ(ui.messageBoxes()[1].text, t(94));
    EXPECT_EQ(ui.messageBoxes()[1].caption, t(95));
}

// The model passes over some ids when it writes (a restored parameter set carries them); a single
// write of one of them must not look done.
TEST_F(OstraRegisterToolTest, AWriteOfAValueTheInstrumentDoesNotTakeIsReportedNotShownAsWritten)
{
    startOstra();
    ASSERT_EQ(window->currentGridSerial(), kOstraSerial);
    bool stayedOpen = true;
    ASSERT_TRUE(runTool([&](TfRegisterTool& tool) {
        choose(tool, "TagName");
        type(tool.eValue, "Line 9");
        tool.bWrite->click();
        finish(tool);
        stayedOpen = tool.isVisible();
    }));
    EXPECT_FALSE(stayedOpen);
    ASSERT_EQ(ui.messageBoxes().size(), 1) << ui.texts().join("|").toStdString();
    EXPECT_EQ(ui.messageBoxes()[0].text, t(94));
    EXPECT_EQ(ui.messageBoxes()[0].caption, t(95));
}

} // namespace
