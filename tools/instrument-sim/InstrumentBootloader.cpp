// The bootloader of a simulated Vireo instrument: after a soft reset it waits for the wake-up word,
// greets, erases its flash on "UPDATE", takes a firmware file whose length its header announces,
// checks it, and starts the new firmware on "RUN". Runs on the line's own thread.

#include "InstrumentSimulator.h"

#include <chrono>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace sim {

namespace {

const std::string kWakeUpWord = "KELKEL";
constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;
constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 4;

uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void putLe32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

} // namespace

uint32_t crc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::vector<uint8_t> firmwareImage(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> image{'K', 'F', 'W', '1'};
    putLe32(image, static_cast<uint32_t>(payload.size()));
    image.insert(image.end(), payload.begin(), payload.end());
    putLe32(image, crc32(image.data(), image.size()));
    return image;
}

void InstrumentSimulator::setBootloader(const BootloaderOptions& options)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hasBootloader = true;
    m_bootOptions = options;
}

void InstrumentSimulator::enterBootloader()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hasBootloader = true;
    m_boot = BootloaderReport();
    m_boot.active = true;
    m_bootState = BootState::waiting;
    m_bootText.clear();
    m_listening = -1;
    m_inBootloader = true;
}

BootloaderReport InstrumentSimulator::bootloaderReport() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    BootloaderReport report = m_boot;
    report.active = m_inBootloader || (m_listening >= 0 && lineNow() < m_listenUntil);
    report.woken = m_inBootloader;
    return report;
}

bool InstrumentSimulator::timedStateRuns() const
{
    // A restarted slave is silent only until its bootloader stops listening. In its dialogue the
    // bootloader waits for the program; the pauses it makes there (a greeting in two pieces, a hold)
    // are kept as pauses of the line.
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_inBootloader && m_listening >= 0 && lineNow() < m_listenUntil;
}

platform::serial::TimePoint InstrumentSimulator::timedStateEnd() const
{
    // A listening bootloader starts the firmware when its time is over.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listenUntil;
}

int InstrumentSimulator::listeningSlave(TimePoint now)
{
    if (m_listening >= 0 && now >= m_listenUntil) {
        // Nobody woke the bootloader: it starts the firmware, and the instrument answers again.
        m_listening = -1;
        m_bootText.clear();
    }
    return m_listening;
}

bool InstrumentSimulator::bootloaderListens(const uint8_t* bytes, size_t n)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (listeningSlave(lineNow()) < 0)
            return false;
    }
    // The bootloader hears the line as the other instruments do; a wake-up word (even one it leaves
    // unanswered) keeps it from starting the firmware, and from then on it has the line.
    bootloaderChunk(bytes, n);
    return m_inBootloader;
}

void InstrumentSimulator::bootloaderWrite(const std::string& text)
{
    if (m_master >= 0 && !text.empty()) [[maybe_unused]]
        ssize_t w = writeLine(text.data(), text.size());
}

void InstrumentSimulator::bootloaderBytes(const uint8_t* bytes, size_t n)
{
    std::vector<uint8_t> chunk(bytes, bytes + n);
    while (!chunk.empty()) {
        bootloaderChunk(chunk.data(), chunk.size());
        chunk.clear();
        // A hold comes after the whole chunk, so that what came later is taken after it.
        if (m_holdDue) {
            m_holdDue = false;
            chunk = bootloaderHold();
        }
    }
}

void InstrumentSimulator::bootloaderChunk(const uint8_t* bytes, size_t n)
{
    size_t at = 0;
    while (at < n && (m_inBootloader || m_listening >= 0)) {
        BootState state;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            state = m_bootState;
        }
        if (state == BootState::receiving) {
            size_t before = n - at;
            size_t taken;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                const size_t had = m_boot.received.size();
                size_t want = before;
                if (m_fileTotal != 0 && had + want > m_fileTotal)
                    want = m_fileTotal - had;
                // Without the header yet, take only up to it, so that the length is known before more.
                if (m_fileTotal == 0 && had + want > kHeaderSize)
                    want = kHeaderSize - had;
                taken = want;
            }
            bootloaderFile(bytes + at, taken);
            at += taken;
            continue;
        }
        m_bootText.push_back(static_cast<char>(bytes[at++]));
        bootloaderText();
    }
}

void InstrumentSimulator::bootloaderText()
{
    BootState state;
    BootloaderOptions options;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        state = m_bootState;
        options = m_bootOptions;
    }
    if (state == BootState::waiting) {
        if (m_bootText.size() < kWakeUpWord.size() ||
            m_bootText.compare(m_bootText.size() - kWakeUpWord.size(), kWakeUpWord.size(), kWakeUpWord) != 0) {
            // only the word's length matters while it waits
            if (m_bootText.size() > kWakeUpWord.size())
                m_bootText.erase(0, m_bootText.size() - kWakeUpWord.size());
            return;
        }
        m_bootText.clear();
        bool greet = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_boot.wakeUps;
            m_listening = -1;
            m_inBootloader = true;
            greet = !options.silent && m_boot.wakeUps > options.ignoredWakeUps;
            if (greet) {
                ++m_boot.greetings;
                m_bootState = BootState::ready;
            }
        }
        if (!greet)
            return;
        const std::string greeting = "BOOTLOADER" + options.version;
        if (options.splitGreeting) {
            bootloaderWrite(greeting.substr(0, 4));
            pauseUntil(lineNow() + std::chrono::milliseconds(40));
            bootloaderWrite(greeting.substr(4));
        } else {
            bootloaderWrite(greeting);
        }
        return;
    }
    if (m_bootText.empty() || m_bootText.back() != '\n')
        return;
    std::string line = m_bootText.substr(0, m_bootText.size() - 1);
    m_bootText.clear();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (state == BootState::ready && line == "UPDATE") {
        bool refuse = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_boot.updateRequests;
            refuse = m_boot.errorsSent < options.eraseErrors;
            if (refuse) {
                ++m_boot.errorsSent;
            } else {
                m_bootState = BootState::receiving;
                m_boot.received.clear();
                m_fileTotal = 0;
                m_nextHoldAt = options.holdEvery;
            }
        }
        bootloaderWrite(refuse ? "Error: flash not erased\r\n" : "ERASING DONE\r\nSET XON/XOFF\r\nSEND FILE\r\n");
        return;
    }
    if (state == BootState::done && line == "RUN") {
        bool answer = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_boot.runRequests;
            answer = !options.noRun;
            // The new firmware speaks Modbus again, before its answer is out: whoever reads the
            // answer may send the bootloader's wake-up word at once and must meet the bootloader.
            if (answer)
                m_inBootloader = false;
        }
        if (answer)
            bootloaderWrite("RUN\r\n");
    }
}

void InstrumentSimulator::bootloaderFile(const uint8_t* bytes, size_t n)
{
    std::string answer;
    bool hold = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_boot.received.insert(m_boot.received.end(), bytes, bytes + n);
        const std::vector<uint8_t>& got = m_boot.received;
        if (m_fileTotal == 0 && got.size() >= kHeaderSize) {
            if (got[0] != 'K' || got[1] != 'F' || got[2] != 'W' || got[3] != '1') {
                m_bootState = BootState::done;
                answer = "Error: no firmware file\r\n";
            } else {
                m_fileTotal = kHeaderSize + le32(got.data() + 4) + kTrailerSize;
            }
        }
        if (answer.empty() && m_fileTotal != 0 && got.size() >= m_fileTotal) {
            m_boot.fileComplete = true;
            m_boot.fileAccepted = crc32(got.data(), m_fileTotal - kTrailerSize) ==
                                  le32(got.data() + m_fileTotal - kTrailerSize);
            m_bootState = BootState::done;
            answer = m_boot.fileAccepted ? m_bootOptions.confirmation : "UPDATE FAILED\r\n";
        }
        hold = answer.empty() && m_bootOptions.holdEvery != 0 && got.size() >= m_nextHoldAt;
    }
    if (hold)
        m_holdDue = true;
    bootloaderWrite(answer);
}

std::vector<uint8_t> InstrumentSimulator::bootloaderHold()
{
    std::vector<uint8_t> late;
    int holdMs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        holdMs = m_bootOptions.holdMs;
        m_nextHoldAt += m_bootOptions.holdEvery;
        ++m_boot.holds;
    }
    const uint8_t xoff = kXoff;
    [[maybe_unused]] ssize_t w = writeTakenByLine(&xoff, 1);
    auto drain = [&](int ms, bool count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_running) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0)
                break;
            uint8_t buf[512];
            const ssize_t r = readLine(buf, sizeof buf);
            if (r <= 0)
                break;
            late.insert(late.end(), buf, buf + r);
            if (count) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_boot.bytesDuringHolds += static_cast<size_t>(r);
            }
        }
    };
    // What was already on its way when the XOFF went out still comes; after that the line is quiet.
    drain(50, false);
    drain(holdMs, true);
    const uint8_t xon = kXon;
    w = writeTakenByLine(&xon, 1);
    return late;
}

} // namespace sim
