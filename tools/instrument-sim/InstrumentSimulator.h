#pragma once
// Instruments on the far side of a pseudo-terminal: one or several Modbus RTU slaves on one line,
// answering function codes 3, 6 and 16 from a register image, keeping a log of the requests they
// saw, and misbehaving on request (no answer, bad CRC, short or late answers, slow bytes, wrong
// address or function code, exception answers, the line vanishing).
//
// The simulator has its own frame coding on purpose: it must not share a mistake with the
// program's master it is meant to check.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PtyLine.h"

namespace sim {

// CRC-16 of Modbus RTU (reflected polynomial 0xA001, start 0xFFFF); sent low byte first.
uint16_t crc16(const uint8_t* data, size_t length);

struct SlaveImage;

// What a write does beyond setting its registers.
struct WriteOutcome {
    bool answer = true;   // false: the instrument takes the write without answering (a reset)
    int newAddress = -1;  // >= 0: the slave answers at its old address, then moves to this one
    uint8_t refuse = 0;   // not 0: the write is refused with this exception code and changes nothing
    bool restart = false; // the write restarts the instrument (its bootloader listens for a while first)
};

// Instrument behaviour beyond a plain register image (banked registers, a register that moves the
// slave, a write that goes unanswered, a value the instrument does not take). Called under the
// simulator's lock, after a write has passed the access checks and before its values are stored.
class SlaveBehaviour
{
public:
    virtual ~SlaveBehaviour() = default;
    virtual WriteOutcome beforeWrite(SlaveImage& image, uint16_t reg, const std::vector<uint16_t>& values) = 0;
};

// One slave's register image and access rules.
struct SlaveImage {
    uint8_t address = 1;
    std::map<uint16_t, uint16_t> registers; // holding registers that exist
    // While locked, writes to any register but unlockRegister are refused with exception 128 (register
    // access without rights) until the access code is written to unlockRegister (one register: the
    // low 16 bits; two registers: the 32-bit code, high word first).
    bool locked = false;
    uint16_t unlockRegister = 0;
    uint32_t accessCode = 0;
    std::set<uint16_t> readOnly;               // writes refused with exception 2
    std::shared_ptr<SlaveBehaviour> behaviour; // none: a plain register image
};

enum class FaultKind {
    silence,       // no answer at all
    badCrc,        // the two CRC bytes swapped
    shortAnswer,   // the last `bytes` bytes left off
    lateAnswer,    // the answer starts `delayMs` late
    slowBytes,     // `delayMs` between the bytes of the answer
    wrongAddress,  // answer carries another slave address
    wrongFunction, // answer carries another function code
    exception,     // exception answer with `exceptionCode`
    vanish,        // the line goes away instead of answering
    storesOther,   // a write is carried out and answered, but its first register keeps the value plus `storedOffset`
};

struct Fault {
    FaultKind kind = FaultKind::silence;
    int times = 1;           // requests it applies to; -1: until cleared
    uint8_t onlyAddress = 0; // 0: requests to any slave
    int onlyFunction = -1;   // -1: any function code
    int onlyRegister = -1;   // -1: any start register
    int delayMs = 0;
    int bytes = 1;
    uint8_t exceptionCode = 2;
    int trailingNoise = 0; // bytes of line noise (0xFF) after the answer, with any kind
    int storedOffset = 1;  // storesOther: what the instrument adds to the first value written
    // With any kind: the answer waits until releaseHeldAnswer() lets it go, however long that takes.
    // A master whose time runs in real time (one the test cannot step) then times out before it
    // comes, on any machine and under any load.
    bool held = false;
};

// The bootloader that a restarted instrument runs, and how it misbehaves on request. After a restart
// the bootloader listens for its wake-up word for listenMs, silent on the bus; only when the word
// comes in that time (a firmware update talks to it) does it keep the line, otherwise it starts the
// firmware and the instrument answers again.
struct BootloaderOptions {
    // How long a restarted instrument's bootloader waits for the wake-up word: longer than a firmware
    // update takes to send its first one, shorter than the program waits after an ordinary reset.
    int listenMs = 2500;
    int ignoredWakeUps = 0;     // wake-up words that go unanswered before the greeting (a late greeting)
    bool silent = false;        // never greets
    bool splitGreeting = false; // the greeting comes in two pieces with a pause between them
    int eraseErrors = 0;        // update requests answered with "Error:" before one is carried out
    bool noRun = false;         // the new firmware never confirms its start
    std::string confirmation = "UPDATE OK\r\n"; // what it says when it has taken a good file
    // After every holdEvery bytes of the file: XOFF, a hold of holdMs, XON (0: never).
    size_t holdEvery = 0;
    int holdMs = 0;
    std::string version = " 2.1.07\r\n"; // what follows "BOOTLOADER" in the greeting
};

// What the bootloader saw and did.
struct BootloaderReport {
    bool active = false; // the instrument runs its bootloader now (listening, or woken up)
    bool woken = false;  // woken up: it keeps the line until it is told to run, however long it listened
    int address = 0;     // the instrument whose bootloader it is (0: one entered without a restart)
    int wakeUps = 0;     // wake-up words received
    int greetings = 0;
    int updateRequests = 0;
    int errorsSent = 0;
    std::vector<uint8_t> received; // the file's bytes as they came
    bool fileComplete = false;     // as many bytes as the file's header announced came
    bool fileAccepted = false;     // ... and its check sum was right ("UPDATE OK")
    int runRequests = 0;
    int holds = 0;               // XOFF holds made
    size_t bytesDuringHolds = 0; // bytes that came while a hold should have stopped them
};

// A firmware file of the simulated instrument: "KFW1", the payload's length (32 bits, low byte
// first), the payload and a CRC-32 of all that went before (low byte first).
std::vector<uint8_t> firmwareImage(const std::vector<uint8_t>& payload);
uint32_t crc32(const uint8_t* data, size_t length);

// One complete frame the simulator read from the line.
struct LoggedRequest {
    std::vector<uint8_t> frame;
    uint8_t address = 0;
    uint8_t function = 0;
    uint16_t reg = 0;
    uint16_t count = 0;
    bool crcOk = false;
    bool answered = false;
    std::vector<uint8_t> answer; // bytes put on the line (after faults)
    // Silence on the line before this frame began, in microseconds (-1: nothing went before), and
    // whether it was shorter than the frame gap of Modbus RTU (only judged with the silence check on).
    double silenceBeforeUs = -1;
    bool early = false;
    // When the frame began on the line, and the injected fault it met (none: faulted false).
    std::chrono::steady_clock::time_point at{};
    bool faulted = false;
    FaultKind fault = FaultKind::silence;
};

class InstrumentSimulator : public PtyLine
{
public:
    InstrumentSimulator();
    ~InstrumentSimulator() override;
    InstrumentSimulator(const InstrumentSimulator&) = delete;
    InstrumentSimulator& operator=(const InstrumentSimulator&) = delete;

    // start(), stop(), running(), vanish() and devicePath() come with the line (PtyLine).

    // Emulates the wire time of this baud rate (10 or 11 bits a character) for answers; 0: none.
    void setBaudRate(uint32_t baudRate, int bitsPerCharacter = 11);

    void addSlave(const SlaveImage& image);
    void removeSlave(uint8_t address);
    bool hasSlave(uint8_t address) const;
    void setRegister(uint8_t address, uint16_t reg, uint16_t value);
    void setRegisters(uint8_t address, uint16_t firstReg, const std::vector<uint16_t>& values);
    uint16_t registerValue(uint8_t address, uint16_t reg) const;
    std::vector<uint16_t> registerValues(uint8_t address, uint16_t firstReg, uint16_t count) const;
    // Changes registers [first, first + count) of a slave in one step, so that no write of the master
    // falls between reading and writing them; false (nothing changed) when a register is missing.
    bool modifyRegisters(uint8_t address, uint16_t first, uint16_t count,
                         const std::function<void(std::vector<uint16_t>& words)>& change);
    // The bus address of the slave with this behaviour now (a write of its address register moves
    // it); -1 when no slave has it.
    int addressOf(const SlaveBehaviour* behaviour) const;
    void setLocked(uint8_t address, bool locked);
    bool isLocked(uint8_t address) const;

    void injectFault(const Fault& fault);
    void clearFaults();
    // Lets the next answer held by a fault (Fault::held) go out; one held after this call goes at once.
    void releaseHeldAnswer();

    // Strict about the frame gap: a frame that begins less than three and a half characters (1750
    // microseconds above 19200 bit/s) after the last byte on the line is logged as early and left
    // unanswered, as an instrument that took it for the tail of the frame before would. Judged
    // against the wire time of setBaudRate, which must be set.
    void setSilenceCheck(bool on);
    // Frames logged as early since the start or the last clearLog().
    size_t earlyFrames() const;

    std::vector<LoggedRequest> requestLog() const;
    void clearLog();
    // The log so far, emptied in the same step: a reader that comes back now and then loses no entry.
    std::vector<LoggedRequest> takeLog();
    // Waits until the log holds at least n entries or timeoutMs passed; true when it does.
    bool waitForRequests(size_t n, int timeoutMs) const;

    // Gives the instruments a bootloader: a soft reset (a write that restarts a slave) runs that
    // slave's bootloader, which listens for the wake-up word (the other slaves answer on). Woken in
    // time it has the line until it has started a new firmware ("RUN"); otherwise the slave answers
    // again once the listening time is over. Without a bootloader a restart is over at once.
    void setBootloader(const BootloaderOptions& options);
    // Runs the bootloader at once and keeps it waiting for its wake-up word however long that takes,
    // as an instrument without a firmware to start does.
    void enterBootloader();
    BootloaderReport bootloaderReport() const;

private:
    void run() override;
    bool timedStateRuns() const override;
    platform::serial::TimePoint timedStateEnd() const override;
    bool judgesSilence() const override;
    using TimePoint = std::chrono::steady_clock::time_point;
    // When bytes came on the line, as this thread can tell: after a moment it found the line empty,
    // and by the time it read them.
    struct Arrival {
        TimePoint after;
        TimePoint by;
    };
    void handleBytes(std::vector<uint8_t>& pending, bool gapSeen, Arrival& pendingCame, TimePoint lastRead);
    void handleFrame(const std::vector<uint8_t>& frame, Arrival came);
    // Microseconds a character takes on the emulated wire; 0 without a baud rate. Under m_mutex.
    double characterUs() const;
    std::vector<uint8_t> answerFor(const std::vector<uint8_t>& frame, LoggedRequest& entry);
    // Keeps a held answer back until it is released or the line stops; on the line's thread.
    void holdAnswer();
    bool takeFault(const LoggedRequest& request, Fault* fault);
    // The bootloader's side of the line (InstrumentBootloader.cpp), on the line's thread.
    void bootloaderBytes(const uint8_t* bytes, size_t n);
    void bootloaderChunk(const uint8_t* bytes, size_t n);
    void bootloaderText();
    void bootloaderFile(const uint8_t* bytes, size_t n);
    void bootloaderWrite(const std::string& text);
    // XOFF, a hold, XON; the bytes that came meanwhile.
    std::vector<uint8_t> bootloaderHold();

    std::map<uint8_t, SlaveImage> m_slaves;
    std::deque<Fault> m_faults;
    int m_heldReleases = 0; // releases of held answers not yet used, under m_mutex
    std::vector<LoggedRequest> m_log;
    uint32_t m_baudRate = 0;
    int m_bitsPerCharacter = 11;
    std::atomic<bool> m_silenceCheck{false}; // read by lineNow() under m_mutex
    bool m_lineUsed = false;
    TimePoint m_lineQuietSince{}; // the earliest the last byte on the line (either way) can have ended

    // Under m_mutex: the restarted slave whose bootloader listens now, or -1; the listening ends at
    // m_listenUntil (the slave answers again) unless the wake-up word came first.
    int listeningSlave(TimePoint now);
    // Routes bytes of the line to a listening bootloader; true when they woke it (it has the line now).
    bool bootloaderListens(const uint8_t* bytes, size_t n);

    enum class BootState { waiting, ready, receiving, done };
    bool m_hasBootloader = false;
    int m_restartRequested = -1;      // the slave a write restarted, or -1
    std::atomic<int> m_listening{-1}; // the slave whose bootloader listens for the wake-up word, or -1
    TimePoint m_listenUntil{};
    std::atomic<bool> m_inBootloader{false};
    BootloaderOptions m_bootOptions;
    BootloaderReport m_boot;
    BootState m_bootState = BootState::waiting;
    std::string m_bootText;
    size_t m_fileTotal = 0;
    size_t m_nextHoldAt = 0;
    bool m_holdDue = false;
};

} // namespace sim
