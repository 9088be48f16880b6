#include "InstrumentSimulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// A partial frame older than this is garbage: a master never pauses that long inside a frame.
constexpr int kFrameGapMs = 30;
// How often an instrument strict about the frame gap looks at an idle line.
constexpr int kStrictLookMs = 1;

uint16_t word(const std::vector<uint8_t>& f, size_t at) { return static_cast<uint16_t>((f[at] << 8) | f[at + 1]); }

void appendCrc(std::vector<uint8_t>& frame)
{
    uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xff));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

void recomputeCrc(std::vector<uint8_t>& frame)
{
    if (frame.size() < 2)
        return;
    frame.resize(frame.size() - 2);
    appendCrc(frame);
}

std::vector<uint8_t> exceptionAnswer(uint8_t address, uint8_t function, uint8_t code)
{
    std::vector<uint8_t> a{address, static_cast<uint8_t>(function | 0x80), code};
    appendCrc(a);
    return a;
}

} // namespace

uint16_t crc16(const uint8_t* data, size_t length)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

InstrumentSimulator::InstrumentSimulator() = default;

InstrumentSimulator::~InstrumentSimulator() { stop(); }

void InstrumentSimulator::setBaudRate(uint32_t baudRate, int bitsPerCharacter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_baudRate = baudRate;
    m_bitsPerCharacter = bitsPerCharacter > 0 ? bitsPerCharacter : 11;
}

void InstrumentSimulator::addSlave(const SlaveImage& image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slaves[image.address] = image;
}

void InstrumentSimulator::removeSlave(uint8_t address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slaves.erase(address);
}

bool InstrumentSimulator::hasSlave(uint8_t address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_slaves.count(address) != 0;
}

void InstrumentSimulator::setRegister(uint8_t address, uint16_t reg, uint16_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slaves[address].address = address;
    m_slaves[address].registers[reg] = value;
}

void InstrumentSimulator::setRegisters(uint8_t address, uint16_t firstReg, const std::vector<uint16_t>& values)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SlaveImage& s = m_slaves[address];
    s.address = address;
    for (size_t i = 0; i < values.size(); ++i)
        s.registers[static_cast<uint16_t>(firstReg + i)] = values[i];
}

uint16_t InstrumentSimulator::registerValue(uint8_t address, uint16_t reg) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto s = m_slaves.find(address);
    if (s == m_slaves.end())
        return 0;
    auto r = s->second.registers.find(reg);
    return r == s->second.registers.end() ? 0 : r->second;
}

std::vector<uint16_t> InstrumentSimulator::registerValues(uint8_t address, uint16_t firstReg, uint16_t count) const
{
    std::vector<uint16_t> v;
    for (uint16_t i = 0; i < count; ++i)
        v.push_back(registerValue(address, static_cast<uint16_t>(firstReg + i)));
    return v;
}

bool InstrumentSimulator::modifyRegisters(uint8_t address, uint16_t first, uint16_t count,
                                          const std::function<void(std::vector<uint16_t>& words)>& change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto s = m_slaves.find(address);
    if (s == m_slaves.end())
        return false;
    std::vector<uint16_t> words;
    for (uint32_t r = first; r < static_cast<uint32_t>(first) + count; ++r) {
        auto it = s->second.registers.find(static_cast<uint16_t>(r));
        if (it == s->second.registers.end())
            return false;
        words.push_back(it->second);
    }
    change(words);
    for (size_t i = 0; i < words.size() && i < count; ++i)
        s->second.registers[static_cast<uint16_t>(first + i)] = words[i];
    return true;
}

int InstrumentSimulator::addressOf(const SlaveBehaviour* behaviour) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& s : m_slaves)
        if (behaviour && s.second.behaviour.get() == behaviour)
            return s.first;
    return -1;
}

void InstrumentSimulator::setLocked(uint8_t address, bool locked)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto s = m_slaves.find(address);
    if (s != m_slaves.end())
        s->second.locked = locked;
}

bool InstrumentSimulator::isLocked(uint8_t address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto s = m_slaves.find(address);
    return s != m_slaves.end() && s->second.locked;
}

void InstrumentSimulator::injectFault(const Fault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(fault);
}

void InstrumentSimulator::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

void InstrumentSimulator::releaseHeldAnswer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_heldReleases;
    }
    m_logChanged.notify_all();
}

void InstrumentSimulator::holdAnswer()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // stop() wakes the log's waiters; the slices only bound how late a vanish is seen
    while (m_running && !m_vanishRequested && m_heldReleases == 0)
        m_logChanged.wait_for(lock, std::chrono::milliseconds(5));
    if (m_heldReleases > 0)
        --m_heldReleases;
}

std::vector<LoggedRequest> InstrumentSimulator::requestLog() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void InstrumentSimulator::clearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

std::vector<LoggedRequest> InstrumentSimulator::takeLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<LoggedRequest> taken;
    taken.swap(m_log);
    return taken;
}

void InstrumentSimulator::setSilenceCheck(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silenceCheck = on;
}

bool InstrumentSimulator::judgesSilence() const { return m_silenceCheck; }

size_t InstrumentSimulator::earlyFrames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(
        std::count_if(m_log.begin(), m_log.end(), [](const LoggedRequest& r) { return r.early; }));
}

double InstrumentSimulator::characterUs() const { return m_baudRate ? m_bitsPerCharacter * 1e6 / m_baudRate : 0.0; }

bool InstrumentSimulator::waitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_logChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_log.size() >= n; });
}

bool InstrumentSimulator::takeFault(const LoggedRequest& request, Fault* fault)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->onlyAddress != 0 && it->onlyAddress != request.address)
            continue;
        if (it->onlyFunction >= 0 && it->onlyFunction != request.function)
            continue;
        if (it->onlyRegister >= 0 && it->onlyRegister != request.reg)
            continue;
        *fault = *it;
        if (it->times > 0 && --it->times == 0)
            m_faults.erase(it);
        return true;
    }
    return false;
}

void InstrumentSimulator::run()
{
    std::vector<uint8_t> pending;
    auto lastByte = Clock::now();
    Arrival pendingCame{lastByte, lastByte}; // when the first byte of what is pending arrived
    // A moment at which the line held nothing unread: what is read next came after it.
    auto emptyAt = lastByte;
    while (m_running) {
        int timeout = -1;
        if (!pending.empty()) {
            auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastByte).count();
            timeout = std::max<int>(0, kFrameGapMs - static_cast<int>(since));
        }
        // An instrument strict about the frame gap looks at the line often, so that the last look that
        // found it empty tells closely when the next request came, however late this thread reads it.
        const bool strict = judgesSilence();
        if (strict && (timeout < 0 || timeout > kStrictLookMs))
            timeout = kStrictLookMs;
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        const auto lookedAt = Clock::now();
        int pr = waitForRequest(fds, 2, timeout, pending.empty());
        if (pr < 0 && errno == EINTR)
            continue;
        if (m_vanishRequested) {
            closeLine();
            break;
        }
        if (!m_running)
            break;
        if (pr == 0) {
            emptyAt = lookedAt;
            const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastByte).count();
            if (!pending.empty() && (!strict || since >= kFrameGapMs))
                handleBytes(pending, true, pendingCame, lastByte);
            continue;
        }
        if (fds[1].revents & POLLIN)
            drainWake();
        if (fds[0].revents & POLLIN) {
            uint8_t buf[512];
            const auto readAt = Clock::now();
            ssize_t r = readLine(buf, sizeof buf);
            const auto cameAfter = emptyAt;
            // A read that left room took all there was: the line was empty during it.
            if (r >= 0 && static_cast<size_t>(r) < sizeof buf)
                emptyAt = readAt;
            if (r > 0 && m_inBootloader) {
                pending.clear();
                bootloaderBytes(buf, static_cast<size_t>(r));
            } else if (r > 0 && bootloaderListens(buf, static_cast<size_t>(r))) {
                pending.clear();
            } else if (r > 0) {
                lastByte = Clock::now();
                if (pending.empty())
                    pendingCame = Arrival{cameAfter, lastByte};
                pending.insert(pending.end(), buf, buf + r);
                handleBytes(pending, false, pendingCame, lastByte);
            }
        }
        if (!m_running || m_master < 0)
            break;
    }
    // A vanished line answers nothing any more.
    m_running = false;
}

void InstrumentSimulator::handleBytes(std::vector<uint8_t>& pending, bool gapSeen, Arrival& pendingCame,
                                      TimePoint lastRead)
{
    while (!pending.empty() && m_master >= 0) {
        size_t expected = 0;
        if (pending.size() >= 2) {
            uint8_t fc = pending[1];
            if (fc == 3 || fc == 6)
                expected = 8;
            else if (fc == 16 && pending.size() >= 7)
                expected = 9 + pending[6];
        }
        if (expected != 0 && pending.size() >= expected) {
            std::vector<uint8_t> frame(pending.begin(), pending.begin() + static_cast<long>(expected));
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(expected));
            bool crcOk = crc16(frame.data(), frame.size() - 2) ==
                         static_cast<uint16_t>(frame[expected - 2] | (frame[expected - 1] << 8));
            handleFrame(frame, pendingCame);
            if (!crcOk)
                pending.clear(); // out of step: wait for the next gap
            // what follows came with the latest read at the latest, and after the frame before it began
            pendingCame.by = lastRead;
            continue;
        }
        if (!gapSeen)
            return;
        // Silence after an incomplete or unknown frame: take what came as one frame.
        std::vector<uint8_t> frame;
        frame.swap(pending);
        handleFrame(frame, pendingCame);
    }
}

void InstrumentSimulator::handleFrame(const std::vector<uint8_t>& frame, Arrival came)
{
    const TimePoint began = came.by;
    LoggedRequest entry;
    entry.frame = frame;
    if (frame.size() >= 1)
        entry.address = frame[0];
    if (frame.size() >= 2)
        entry.function = frame[1];
    if (frame.size() >= 6) {
        entry.reg = word(frame, 2);
        entry.count = entry.function == 6 ? 1 : word(frame, 4);
    }
    entry.crcOk = frame.size() >= 4 &&
                  crc16(frame.data(), frame.size() - 2) ==
                      static_cast<uint16_t>(frame[frame.size() - 2] | (frame[frame.size() - 1] << 8));

    std::vector<uint8_t> answer;
    Fault fault;
    bool faulted = false;
    uint32_t baud = 0;
    int bits = 11;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        baud = m_baudRate;
        bits = m_bitsPerCharacter;
        const double charUs = characterUs();
        // The silence is measured from the earliest the line can have gone quiet to the latest this
        // frame can have come: a busy machine that holds this thread back makes it look longer, never
        // shorter, so only a frame that surely came early is taken for one.
        if (m_lineUsed)
            entry.silenceBeforeUs =
                std::chrono::duration_cast<std::chrono::duration<double, std::micro>>(began - m_lineQuietSince).count();
        const double frameGapUs = baud > 19200 ? 1750.0 : 3.5 * charUs;
        entry.early = m_silenceCheck && charUs > 0 && m_lineUsed && entry.silenceBeforeUs < frameGapUs;
        m_lineUsed = true;
        // the request itself holds the line for its characters from the earliest it can have come
        m_lineQuietSince = came.after + std::chrono::microseconds(static_cast<long>(charUs * frame.size()));
        // A slave whose bootloader listens after a restart hears nothing of Modbus.
        const bool restarting = entry.address != 0 && listeningSlave(lineNow()) == entry.address;
        if (!entry.early && entry.crcOk && !restarting && (entry.address == 0 || m_slaves.count(entry.address))) {
            if (entry.address != 0)
                faulted = takeFault(entry, &fault);
            // An instrument that refuses a request carries none of it out.
            if (!faulted || fault.kind != FaultKind::exception)
                answer = answerFor(frame, entry);
            if (faulted && fault.kind == FaultKind::storesOther && (entry.function == 6 || entry.function == 16)) {
                uint16_t& stored = m_slaves[entry.address].registers[entry.reg];
                stored = static_cast<uint16_t>(stored + fault.storedOffset);
            }
        }
    }

    if (faulted) {
        switch (fault.kind) {
        case FaultKind::silence: answer.clear(); break;
        case FaultKind::badCrc:
            if (answer.size() >= 2) {
                std::swap(answer[answer.size() - 1], answer[answer.size() - 2]);
                if (answer[answer.size() - 1] == answer[answer.size() - 2]) {
                    answer[answer.size() - 1] ^= 0xff;
                    answer[answer.size() - 2] ^= 0xff;
                }
            }
            break;
        case FaultKind::shortAnswer:
            answer.resize(answer.size() > static_cast<size_t>(fault.bytes) ? answer.size() - fault.bytes : 0);
            break;
        case FaultKind::wrongAddress:
            if (!answer.empty()) {
                answer[0] = static_cast<uint8_t>(answer[0] + 1);
                recomputeCrc(answer);
            }
            break;
        case FaultKind::wrongFunction:
            if (answer.size() >= 2) {
                answer[1] = static_cast<uint8_t>(answer[1] ^ 0x01);
                recomputeCrc(answer);
            }
            break;
        case FaultKind::exception: answer = exceptionAnswer(entry.address, entry.function, fault.exceptionCode); break;
        case FaultKind::vanish:
            m_vanishRequested = true;
            answer.clear();
            break;
        case FaultKind::lateAnswer:
        case FaultKind::slowBytes:
        case FaultKind::storesOther: break;
        }
    }
    if (faulted && fault.trailingNoise > 0 && !answer.empty())
        answer.insert(answer.end(), fault.trailingNoise, 0xFF);
    entry.answered = !answer.empty();
    entry.answer = answer;
    entry.at = began;
    entry.faulted = faulted;
    if (faulted)
        entry.fault = fault.kind;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(entry);
        // A restart runs the slave's bootloader, which listens for its wake-up word for a while.
        if (m_restartRequested >= 0 && m_hasBootloader && !m_inBootloader) {
            m_boot = BootloaderReport();
            m_boot.active = true;
            m_boot.address = m_restartRequested;
            m_bootState = BootState::waiting;
            m_bootText.clear();
            m_listening = m_restartRequested;
            m_listenUntil = lineNow() + std::chrono::milliseconds(m_bootOptions.listenMs);
        }
        m_restartRequested = -1;
    }
    m_logChanged.notify_all();
    if (m_vanishRequested) {
        m_running = false;
        closeLine();
        return;
    }
    if (answer.empty())
        return;
    if (faulted && fault.held)
        holdAnswer();

    // On a real line the request is still arriving while the pseudo-terminal has already passed it on.
    // The answer's timing runs in the line's time (a test's clock may step it).
    auto begin = lineNow();
    double charUs = baud ? bits * 1e6 / baud : 0.0;
    if (charUs > 0)
        begin += std::chrono::microseconds(static_cast<long>(charUs * frame.size()));
    if (faulted && fault.kind == FaultKind::lateAnswer)
        begin += std::chrono::milliseconds(fault.delayMs);
    int gapMs = faulted && fault.kind == FaultKind::slowBytes ? fault.delayMs : 0;

    // The wire time and a late answer's delay are the instrument's own silence.
    // Times reckoned in the stepped line time mean nothing once the line's time is real again (the
    // instrument began to judge the real silence between frames, or the test's clock went): the line
    // time may have run seconds ahead of the real time, so the rest of the answer goes out at once.
    const bool stepped = lineTimeStepped();
    auto sleepUntil = [&](Clock::time_point t) {
        if (lineTimeStepped() == stepped && lineNow() < t)
            pauseUntil(t);
    };
    // The line is quiet from the moment the last byte is handed to the line: taking the time after
    // the write would count a pause of this thread (a busy machine) as wire time, and an early frame
    // would be reported that the master never sent.
    Clock::time_point lastWrite = Clock::now();
    auto lineQuiet = [&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lineQuietSince = lastWrite;
    };
    if (charUs <= 0 && gapMs == 0) {
        sleepUntil(begin);
        lastWrite = Clock::now();
        if (m_master >= 0 && m_running) [[maybe_unused]]
            ssize_t w = writeLine(answer.data(), answer.size());
        lineQuiet();
        return;
    }
    for (size_t i = 0; i < answer.size(); ++i) {
        auto due = begin + std::chrono::microseconds(static_cast<long>(charUs * (i + 1))) +
                   std::chrono::milliseconds(static_cast<long>(gapMs) * static_cast<long>(i));
        sleepUntil(due);
        if (!m_running || m_master < 0 || m_vanishRequested)
            return;
        lastWrite = Clock::now();
        [[maybe_unused]] ssize_t w = writeLine(&answer[i], 1);
    }
    // each byte went out at the end of its character: the line is quiet from here on
    lineQuiet();
}

std::vector<uint8_t> InstrumentSimulator::answerFor(const std::vector<uint8_t>& f, LoggedRequest& entry)
{
    uint8_t address = entry.address;
    uint8_t fc = entry.function;
    bool broadcast = address == 0;
    std::vector<SlaveImage*> targets;
    if (broadcast) {
        for (auto& s : m_slaves)
            targets.push_back(&s.second);
    } else {
        targets.push_back(&m_slaves[address]);
    }
    auto fail = [&](uint8_t code) { return broadcast ? std::vector<uint8_t>{} : exceptionAnswer(address, fc, code); };

    if (fc == 3) {
        if (broadcast)
            return {};
        SlaveImage& s = *targets.front();
        uint16_t reg = entry.reg, count = entry.count;
        if (count < 1 || count > 125)
            return fail(3);
        for (uint32_t r = reg; r < static_cast<uint32_t>(reg) + count; ++r)
            if (r > 0xffff || !s.registers.count(static_cast<uint16_t>(r)))
                return fail(2);
        std::vector<uint8_t> a{address, 3, static_cast<uint8_t>(2 * count)};
        for (uint16_t i = 0; i < count; ++i) {
            uint16_t v = s.registers[static_cast<uint16_t>(reg + i)];
            a.push_back(static_cast<uint8_t>(v >> 8));
            a.push_back(static_cast<uint8_t>(v & 0xff));
        }
        appendCrc(a);
        return a;
    }
    if (fc == 6 || fc == 16) {
        uint16_t reg = entry.reg;
        std::vector<uint16_t> values;
        if (fc == 6) {
            values.push_back(word(f, 4));
        } else {
            uint16_t count = entry.count;
            if (count < 1 || count > 123 || f[6] != 2 * count || f.size() != 9u + f[6])
                return fail(3);
            for (uint16_t i = 0; i < count; ++i)
                values.push_back(word(f, 7 + 2 * i));
        }
        WriteOutcome outcome;
        for (SlaveImage* s : targets) {
            for (size_t i = 0; i < values.size(); ++i) {
                uint32_t r = reg + i;
                if (r > 0xffff || !s->registers.count(static_cast<uint16_t>(r)))
                    return fail(2);
                if (s->readOnly.count(static_cast<uint16_t>(r)))
                    return fail(2);
            }
            bool unlockWrite = reg == s->unlockRegister;
            if (s->locked && !unlockWrite)
                return fail(0x80);
            if (s->behaviour)
                outcome = s->behaviour->beforeWrite(*s, reg, values);
            if (outcome.refuse != 0)
                return fail(outcome.refuse);
            if (outcome.restart && !broadcast)
                m_restartRequested = s->address;
            for (size_t i = 0; i < values.size(); ++i)
                s->registers[static_cast<uint16_t>(reg + i)] = values[i];
            if (unlockWrite && s->locked) {
                uint32_t code = values.size() >= 2 ? (static_cast<uint32_t>(values[0]) << 16) | values[1] : values[0];
                uint32_t expected = values.size() >= 2 ? s->accessCode : (s->accessCode & 0xffff);
                if (code == expected)
                    s->locked = false;
            }
        }
        if (broadcast)
            return {};
        std::vector<uint8_t> a(f.begin(), f.begin() + 6);
        appendCrc(a);
        if (outcome.newAddress >= 0 && outcome.newAddress != address) {
            SlaveImage moved = m_slaves[address];
            moved.address = static_cast<uint8_t>(outcome.newAddress);
            m_slaves.erase(address);
            m_slaves[moved.address] = moved;
        }
        if (!outcome.answer)
            a.clear();
        return a;
    }
    return fail(1);
}

} // namespace sim
