// The raw update port and the bootloader dialogue against the simulated instrument's bootloader on
// a pseudo-terminal, through the real serial code: the line settings of the raw port, the firmware
// file streamed byte for byte under XON/XOFF, and each way the bootloader can misbehave.

#include "CBootloaderDialogue.h"
#include "FirmwareSamples.h"
#include "InstrumentSimulator.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "TSerialComUpdate.h"
#include "TestProgramFolder.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <termios.h>

#include <functional>
#include <mutex>

namespace {

using testsupport::sampleFirmware;

QString t(int n) { return SLanguageManager::getText(n); }

class BootloaderLine : public ::testing::Test
{
protected:
    BootloaderLine()
    {
        std::string error;
        EXPECT_TRUE(simulator.start(&error)) << error;
    }
    ~BootloaderLine() override
    {
        TSerialComUpdate::Close(handle);
        simulator.stop();
    }

    // The bootloader running on the line, the raw port open on it.
    void openWith(const sim::BootloaderOptions& options)
    {
        simulator.setBootloader(options);
        simulator.enterBootloader();
        handle = TSerialComUpdate::Open(QString::fromStdString(simulator.devicePath()));
        ASSERT_NE(handle, TSerialComUpdate::kClosed);
    }

    QString firmwareFile(const QByteArray& bytes)
    {
        const QString path = folder.filePath(QStringLiteral("vireo_5.4.16.kfw"));
        testsupport::writeFile(path, bytes);
        return path;
    }

    CBootloaderDialogue dialogue(std::function<void(qint64, qint64)> progress = nullptr)
    {
        CBootloaderDialogue::THooks hooks;
        hooks.statusLine = [this](const QString& line) {
            std::lock_guard<std::mutex> lock(linesMutex);
            lines << line;
        };
        hooks.progress = std::move(progress);
        return CBootloaderDialogue(handle, QStringLiteral("50001234"), hooks);
    }

    QStringList statusLines()
    {
        std::lock_guard<std::mutex> lock(linesMutex);
        return lines;
    }

    testsupport::TestProgramFolder program;
    testsupport::YieldingClock clock;
    platform::ScopedClock useClock{&clock};
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    sim::InstrumentSimulator simulator;
    QTemporaryDir folder;
    int handle = TSerialComUpdate::kClosed;
    std::mutex linesMutex;
    QStringList lines;
};

// The raw port takes the bootloader's line settings: 57600 bit/s, 8 data bits, no parity, one stop
// bit, XON/XOFF for what it sends and what it receives; a device that is not there gives no port.
TEST_F(BootloaderLine, TheRawPortRunsAtTheBootloadersLineSettings)
{
    openWith({});
    termios tio{};
    ASSERT_EQ(::tcgetattr(handle, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B57600));
    EXPECT_EQ(::cfgetispeed(&tio), speed_t(B57600));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
    EXPECT_EQ(tio.c_cc[VSTART], cc_t(0x11));
    EXPECT_EQ(tio.c_cc[VSTOP], cc_t(0x13));

    EXPECT_EQ(TSerialComUpdate::Open(folder.filePath(QStringLiteral("no-such-tty"))), TSerialComUpdate::kClosed);
    EXPECT_EQ(TSerialComUpdate::Open(firmwareFile(sampleFirmware(16))), TSerialComUpdate::kClosed)
        << "a file is no serial line";
}

// A firmware file of several blocks reaches the instrument byte for byte, every byte value among
// them, while the instrument holds the line with XOFF now and then: nothing comes while it holds.
TEST_F(BootloaderLine, TheFileIsStreamedByteExactUnderXonXoff)
{
    sim::BootloaderOptions options;
    options.holdEvery = 20000;
    options.holdMs = 150;
    openWith(options);
    const QByteArray file = sampleFirmware(70000);
    const QString path = firmwareFile(file);
    qint64 lastSent = -1, total = -1;
    CBootloaderDialogue d = dialogue([&](qint64 sent, qint64 of) {
        lastSent = sent;
        total = of;
    });

    EXPECT_EQ(d.RunTransfer(path, file.size()), CBootloaderDialogue::kNone);

    const sim::BootloaderReport report = simulator.bootloaderReport();
    EXPECT_TRUE(report.fileAccepted);
    EXPECT_EQ(report.received, testsupport::bytesOf(file));
    EXPECT_GE(report.holds, 3);
    EXPECT_EQ(report.bytesDuringHolds, 0u) << "the port went on sending after XOFF";
    EXPECT_EQ(lastSent, file.size());
    EXPECT_EQ(total, file.size());
    EXPECT_EQ(report.runRequests, 1);
    EXPECT_FALSE(report.active) << "the new firmware runs";
    EXPECT_EQ(statusLines(), (QStringList{QStringLiteral("Bootloader  2.1.07"), QStringLiteral("3. -> ") + t(897),
                                          QStringLiteral("4. -> ") + t(871),
                                          QStringLiteral("5. -> ") + t(892) + QLatin1Char(' ') + path,
                                          QStringLiteral("6. -> ") + t(899), QStringLiteral("7. -> ") + t(898),
                                          QStringLiteral("8. -> ") + t(865)}));
    EXPECT_EQ(ui.count(), 0);
}

// How the transfer ends for each way the bootloader behaves, and what the user was asked.
TEST_F(BootloaderLine, EachMisbehaviourOfTheBootloaderEndsTheTransferAsItShould)
{
    const QString restart = t(900) + QStringLiteral("50001234");
    const QString noContact = QStringLiteral("Can't connect to device bootloader");
    struct Case {
        const char* name;
        std::function<void(sim::BootloaderOptions&)> shape;
        bool badFile;
        int result;
        QStringList boxes;  // message boxes shown, in order
        int updateRequests; // "UPDATE" requests the bootloader saw
        bool fileComplete;
    } cases[] = {
        {"answers at once", [](sim::BootloaderOptions&) {}, false, CBootloaderDialogue::kNone, {}, 1, true},
        {"greets only in the third pass",
         [](sim::BootloaderOptions& o) { o.ignoredWakeUps = 40; },
         false,
         CBootloaderDialogue::kNone,
         {restart},
         1,
         true},
        {"greets only in the fourth pass",
         [](sim::BootloaderOptions& o) { o.ignoredWakeUps = 140; },
         false,
         CBootloaderDialogue::kNone,
         {restart, restart},
         1,
         true},
        {"greets in two pieces",
         [](sim::BootloaderOptions& o) { o.splitGreeting = true; },
         false,
         CBootloaderDialogue::kNone,
         {},
         1,
         true},
        {"never greets",
         [](sim::BootloaderOptions& o) { o.silent = true; },
         false,
         CBootloaderDialogue::kNoBootloader,
         {restart, restart, noContact},
         0,
         false},
        {"reports errors to the first two requests",
         [](sim::BootloaderOptions& o) { o.eraseErrors = 2; },
         false,
         CBootloaderDialogue::kNone,
         {},
         3,
         true},
        {"confirms the file with a bare OK",
         [](sim::BootloaderOptions& o) { o.confirmation = "OK\r\n"; },
         false,
         CBootloaderDialogue::kNone,
         {},
         1,
         true},
        {"refuses the file's check sum",
         [](sim::BootloaderOptions&) {},
         true,
         CBootloaderDialogue::kNotConfirmed,
         {},
         1,
         true},
        {"never confirms the start",
         [](sim::BootloaderOptions& o) { o.noRun = true; },
         false,
         CBootloaderDialogue::kNotStarted,
         {},
         1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSerialComUpdate::Close(handle);
        ui.clear();
        sim::BootloaderOptions options;
        c.shape(options);
        openWith(options);
        QByteArray file = sampleFirmware(9000, 7);
        if (c.badFile)
            file[100] = char(file[100] ^ 0x40);
        const QString path = firmwareFile(file);
        CBootloaderDialogue d = dialogue();

        const int result = d.RunTransfer(path, file.size());

        const sim::BootloaderReport report = simulator.bootloaderReport();
        EXPECT_EQ(result, c.result) << "wake-up words seen " << report.wakeUps << ", greetings " << report.greetings;
        EXPECT_EQ(ui.texts(), c.boxes);
        EXPECT_EQ(report.updateRequests, c.updateRequests);
        EXPECT_EQ(report.fileComplete, c.fileComplete);
        if (c.fileComplete) {
            EXPECT_EQ(report.received, testsupport::bytesOf(file));
        }
        EXPECT_EQ(report.errorsSent, c.updateRequests > 1 ? c.updateRequests - 1 : 0)
            << "each repeated request followed an error";
    }
}

// The greeting's seven characters after "BOOTLOADER" make the status line, also when the greeting
// came in two pieces over two reads.
TEST_F(BootloaderLine, TheBootloadersVersionIsFoundInASplitGreeting)
{
    sim::BootloaderOptions options;
    options.splitGreeting = true;
    options.version = " 3.0.1\r\n";
    openWith(options);
    CBootloaderDialogue d = dialogue();
    ASSERT_TRUE(d.ContactBootloader());
    EXPECT_EQ(statusLines(), QStringList{QStringLiteral("Bootloader  3.0.1\r")});
    EXPECT_EQ(simulator.bootloaderReport().greetings, 1);
}

// A line that goes away in the middle of the file, or a file that is no longer what was listed,
// never ends as a transfer that went well.
TEST_F(BootloaderLine, AFileNotSentWholeIsAFailure)
{
    openWith({});
    const QByteArray file = sampleFirmware(60000);
    const QString path = firmwareFile(file);
    bool vanished = false;
    CBootloaderDialogue d = dialogue([&](qint64 sent, qint64) {
        if (sent >= 8192 && !vanished) {
            vanished = true;
            simulator.vanish();
        }
    });
    EXPECT_EQ(d.RunTransfer(path, file.size()), CBootloaderDialogue::kSendFailed);
    EXPECT_TRUE(vanished);
    EXPECT_FALSE(statusLines().contains(QStringLiteral("6. -> ") + t(899)));

    // listed at another size: nothing of it is sent
    ASSERT_TRUE(simulator.start());
    TSerialComUpdate::Close(handle);
    openWith({});
    CBootloaderDialogue changed = dialogue();
    EXPECT_EQ(changed.RunTransfer(path, file.size() + 1), CBootloaderDialogue::kSendFailed);
    EXPECT_TRUE(simulator.bootloaderReport().received.empty());
}

} // namespace
