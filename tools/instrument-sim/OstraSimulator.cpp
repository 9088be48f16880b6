/*
 * Simulates a flow instrument at the far end of a pseudo-terminal that takes text commands ended
 * by CR LF and keeps a byte image as its EEPROM. The line's thread runs the read loop, which
 * passes bytes either to an open data block or to a line buffer; a complete line is matched to a
 * command, answered from the image and logged. A queued fault can change what the command does or
 * how its answer looks. Tests use the public accessors from their own threads, so image, faults,
 * log and block state are shared under m_mutex, which is released before an answer is written.
 */
#include "OstraSimulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace sim {

namespace {

// In the middle of a data block the instrument gives up after this long a silence.
constexpr std::chrono::seconds kDataGiveUp{10};

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

bool startsWith(const std::string& text, const std::string& prefix)
{
    // compare() clips the range to the text's length, so a text shorter than the prefix simply
    // doesn't match.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A hexadecimal number as the instrument reads it; false for anything else.
bool parseHex(const std::string& text, int* value)
{
    // Six digits at most keep the value within an int: FFFFFF is 16777215. On false, *value is
    // left untouched.
    if (text.empty() || text.size() > 6)
        return false;
    int v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        // "1F" gives 1, then 1 * 16 + 15 = 31.
        v = v * 16 + d;
    }
    *value = v;
    return true;
}

// Stores the lowest size bytes of value, high byte first: 0x1234 with size 2 puts 0x12 at address
// and 0x34 after it. There is no range check here, so address + size must stay within the image.
void putBig(std::vector<uint8_t>& image, int address, uint32_t value, int size)
{
    for (int k = 0; k < size; ++k)
        image[address + k] = static_cast<uint8_t>(value >> (8 * (size - 1 - k)));
}

// Fills a field of fixed width: "N2" in 8 bytes becomes two characters and six zeros. A text as
// long as the field or longer is cut to size and has no terminating zero.
void putText(std::vector<uint8_t>& image, int address, const std::string& text, int size)
{
    for (int k = 0; k < size; ++k)
        image[address + k] = k < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[k]) : 0;
}

void putFloat(std::vector<uint8_t>& image, int address, float value)
{
    // The float's bit pattern is copied, not its value converted, then stored high byte first:
    // 10.0f is 0x41200000, so the bytes are 41 20 00 00.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    putBig(image, address, bits, 4);
}

} // namespace

OstraSimulator::OstraSimulator() : m_image(defaultImage()) {}

// The line's thread runs this class's run() on this class's members, so it has to end before they
// are destroyed; the base class's destructor would come too late.
OstraSimulator::~OstraSimulator() { stop(); }

// Builds the image a new simulator starts with. The lookup blocks fill addresses 0 to 0xFFF; their
// steepest line runs from -128 * 8 * 16 = -16384 to 127 * 8 * 16 = 16256, so each value fits 16
// signed bits.
std::vector<uint8_t> OstraSimulator::defaultImage()
{
    std::vector<uint8_t> image(kImageSize, 0);
    // Eight lookup blocks of 256 signed 16-bit values, each block a line of its own slope.
    for (int block = 0; block < 8; ++block)
        for (int i = 0; i < 256; ++i)
            putBig(image, 512 * block + 2 * i,
                   static_cast<uint16_t>(static_cast<int16_t>((i - 128) * (block + 1) * 16)), 2);
    putBig(image, kSerialNumberAddress, 20012345, 4);
    putBig(image, 0x1008, 0, 2);
    putBig(image, 0x100A, 0, 4);
    image[0x100E] = 1; // gain
    image[0x100F] = 7;
    image[0x1021] = 0;
    image[0x1022] = 2; // flow decimals
    image[0x1023] = 2; // flow unit code: l/min
    putBig(image, 0x1024, 0, 2);
    putBig(image, 0x1026, 0, 2);
    putBig(image, 0x1028, 5, 2); // zero cut of the flow ticks
    image[0x102A] = 0;
    image[0x102B] = 10; // flow divisor
    image[0x102C] = 0;
    putText(image, 0x1200, "OS-2", 8);
    putText(image, 0x1208, "N2-10", 8);
    putText(image, 0x1210, "N2", 8);
    putFloat(image, 0x1218, 10.0f); // flow range
    putText(image, 0x121C, "l/min", 8);
    putText(image, 0x1230, "2.05.5", 8);
    putBig(image, 0x1238, 2, 2); // hardware version
    putText(image, 0x1240, "Ostra", 8);
    image[0x1301] = 0;              // totaliser mode
    putBig(image, 0x1304, 1234, 4); // totaliser
    // Has to stay the last write below the checksum's address: the sum covers the bytes set above,
    // and a later change would leave it stale.
    putBig(image, kChecksumAddress, checksumOf(image), 2);
    return image;
}

// Adds the bytes before the checksum's own address to a start value of 1 and keeps the low 16
// bits, so a sum of 0x12345 is stored as 0x2345. The checksum's own bytes are not part of the sum,
// so storing it doesn't change it.
uint16_t OstraSimulator::checksumOf(const std::vector<uint8_t>& image)
{
    uint32_t sum = 1;
    for (int a = 0; a < kChecksumAddress && a < static_cast<int>(image.size()); ++a)
        sum += image[a];
    return static_cast<uint16_t>(sum & 0xffff);
}

std::vector<uint8_t> OstraSimulator::image() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}

void OstraSimulator::setImage(const std::vector<uint8_t>& image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_image = image;
    // A short image is filled up with zeros and a long one is cut, because the command handling
    // indexes up to kImageSize without asking the vector's size. The checksum is taken as given.
    m_image.resize(kImageSize, 0);
}

uint8_t OstraSimulator::byteAt(int address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An address outside the image reads as 0, which a caller can't tell from a stored zero.
    return address >= 0 && address < kImageSize ? m_image[address] : 0;
}

// Bytes that would run past the image's end are dropped. The stored checksum is not recomputed by
// this or the other setters; call updateChecksum() after the last change when it has to match.
void OstraSimulator::setBytes(int address, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < bytes.size() && address + static_cast<int>(i) < kImageSize; ++i)
        m_image[address + i] = bytes[i];
}

void OstraSimulator::setUint16(int address, uint16_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    putBig(m_image, address, value, 2);
}

void OstraSimulator::setInt32(int address, int32_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The cast keeps the two's complement pattern: -1 is stored as FF FF FF FF.
    putBig(m_image, address, static_cast<uint32_t>(value), 4);
}

void OstraSimulator::setText(int address, const std::string& text, int size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    putText(m_image, address, text, size);
}

void OstraSimulator::updateChecksum()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    putBig(m_image, kChecksumAddress, checksumOf(m_image), 2);
}

// Returns what the image holds at the checksum's address, possibly written there by the program,
// without computing anything. Compare it with checksumOf(image()) to see whether they agree.
uint16_t OstraSimulator::storedChecksum() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<uint16_t>((m_image[kChecksumAddress] << 8) | m_image[kChecksumAddress + 1]);
}

// Block 0 to 7, index 0 to 255. Block 1, index 2 is read at 512 + 4 = 516; the default image holds
// F0 40 there, which the cast to a signed type turns into -4032.
int16_t OstraSimulator::lookupValue(int block, int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int a = 512 * block + 2 * index;
    return static_cast<int16_t>(static_cast<uint16_t>((m_image[a] << 8) | m_image[a + 1]));
}

// Applies to the answer of RBEEPROM only: the echo goes out at once, the digits after this delay.
void OstraSimulator::setFetchDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fetchDelayMs = ms;
}

void OstraSimulator::setFlowTicks(int ticks)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_flowTicks = ticks;
}

int OstraSimulator::mode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mode;
}

// Counts the SETMODE commands that were carried out; those met by an errorReply or rawReply fault
// are left out.
int OstraSimulator::modeCommands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_modeCommands;
}

void OstraSimulator::injectFault(const OstraFault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(fault);
}

void OstraSimulator::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

std::vector<OstraRequest> OstraSimulator::requestLog() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

std::vector<std::string> OstraSimulator::commands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> lines;
    for (const OstraRequest& r : m_log)
        lines.push_back(r.command);
    return lines;
}

void OstraSimulator::clearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

// Swapping under one lock means that no request can be logged between the copy and the emptying.
std::vector<OstraRequest> OstraSimulator::takeLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<OstraRequest> taken;
    taken.swap(m_log);
    return taken;
}

bool OstraSimulator::waitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The wait gives m_mutex up while it sleeps, so the line's thread can log meanwhile. On a
    // timeout the result is that of a last look at the log's size.
    return m_logChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_log.size() >= n; });
}

// Finds the first fault, in the order of injection, whose command is a prefix of the line, and
// uses up one of its times. With times 1 it is removed on its first match; with 0 or a negative
// count it stays until clearFaults(). The caller must hold m_mutex.
bool OstraSimulator::takeFault(const std::string& line, OstraFault* fault)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!startsWith(line, it->command))
            continue;
        *fault = *it;
        // The fault was copied out before this, since erasing ends its life in the queue;
        // returning right after keeps the loop from using the invalid iterator.
        if (it->times > 0 && --it->times == 0)
            m_faults.erase(it);
        return true;
    }
    return false;
}

void OstraSimulator::run()
{
    while (m_running) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        int pr = waitForRequest(fds, 2, -1);
        if (pr < 0 && errno == EINTR)
            continue;
        if (!m_running)
            break;
        if (m_vanishRequested) {
            closeLine();
            break;
        }
        // The wake pipe must be emptied, or poll would report it readable again at once and the
        // loop would spin.
        if (fds[1].revents & POLLIN)
            drainWake();
        if (fds[0].revents & POLLIN) {
            uint8_t buf[1024];
            ssize_t r = readLine(buf, sizeof buf);
            if (r > 0)
                handleInput(buf, static_cast<size_t>(r));
        }
        // Asked a second time because handling the input can itself request the vanishing, in the
        // middle of a data block.
        if (m_vanishRequested) {
            closeLine();
            break;
        }
        if (!m_running || m_master < 0)
            break;
    }
}

bool OstraSimulator::timedStateRuns() const
{
    // In the middle of a data block the instrument gives up after a long silence.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataLeft > 0;
}

platform::serial::TimePoint OstraSimulator::timedStateEnd() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The limit moves on with each data byte, as m_dataSeen does. It means something only while
    // timedStateRuns() is true.
    return m_dataSeen + kDataGiveUp;
}

// Takes bytes one at a time, because a single read may hold the end of a data block and the start
// of the next command. m_line keeps an unfinished command between calls. The lock is taken for
// each byte and dropped before handleLine(), which locks m_mutex itself.
void OstraSimulator::handleInput(const uint8_t* bytes, size_t n)
{
    // bytesRead() already counts this chunk: with 105 bytes read and n = 5, the chunk's first byte
    // is number 100.
    const uint64_t first = bytesRead() - n;
    for (size_t i = 0; i < n && !m_vanishRequested; ++i) {
        bool dataDone = false;
        // When the byte came on the line, asked before the instrument's lock: the line's table asks
        // the instrument under its own lock.
        const auto came = cameAt(first + i);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A program that went away in the middle of a block leaves the instrument waiting; it
            // gives up after a long silence and listens for commands again. The silence is the one
            // on the line before the byte came, not the time this thread was held back meanwhile.
            if (m_dataLeft > 0 && came - m_dataSeen > kDataGiveUp)
                m_dataLeft = 0;
            if (m_dataLeft > 0) {
                m_dataSeen = came;
                // Refused data is still counted, so that the block ends at the right byte, but the
                // image keeps its old content.
                if (m_dataKept && m_dataNext < kImageSize)
                    m_image[m_dataNext] = bytes[i];
                ++m_dataNext;
                --m_dataLeft;
                // The log may have been emptied since the command came; then there is no entry to
                // count the byte in.
                if (!m_log.empty())
                    ++m_log.back().dataBytes;
                // m_dataNext already includes this byte, so a limit of 3 makes the line vanish
                // once the third byte is stored. The loop's condition then ends the handling of
                // the chunk.
                if (m_vanishAfter >= 0 && m_dataNext >= m_vanishAfter) {
                    m_vanishRequested = true;
                    m_dataLeft = 0;
                    continue;
                }
                dataDone = m_dataLeft == 0;
                if (!dataDone)
                    continue;
            }
        }
        if (dataDone) {
            char refusal = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                refusal = m_dataRefusal;
            }
            writeReply(refusal ? bytesOf(std::string("Error ") + refusal + "\r\n") : bytesOf("OK"));
            m_logChanged.notify_all();
            continue;
        }
        m_line.push_back(static_cast<char>(bytes[i]));
        // Only CR LF together ends a command; a lone CR or LF stays in the text. "GETFV\r\n" has 7
        // characters, of which the first 5 are handed on.
        if (m_line.size() >= 2 && m_line[m_line.size() - 2] == '\r' && m_line.back() == '\n') {
            std::string line = m_line.substr(0, m_line.size() - 2);
            m_line.clear();
            handleLine(line);
        } else if (m_line.size() > 256) {
            m_line.clear(); // no command is this long: line noise
        }
    }
}

// Works out the complete reply and logs it under the lock, then writes it without the lock, so
// that tests can use the accessors during a pause. The log entry thus exists before the program
// can have read the reply.
void OstraSimulator::handleLine(const std::string& line)
{
    OstraRequest entry;
    entry.command = line;
    const std::vector<uint8_t> echo = bytesOf(line + "\r\n");
    std::vector<uint8_t> reply;
    OstraFault fault;
    bool faulted = false;
    int delayed = 0; // bytes of the reply's end that come after the fetch delay
    size_t pauseAfter = std::string::npos;
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The fault is taken before the command is recognised, so an unknown command uses one up
        // as well.
        faulted = takeFault(line, &fault);
        // Only these two kinds keep a command from changing the instrument. With silence, for
        // instance, a WBEEPROM still stores its byte though no answer comes.
        const bool carriedOut = !(faulted &&
                                  (fault.kind == OstraFaultKind::errorReply || fault.kind == OstraFaultKind::rawReply));
        auto argument = [&](const std::string& name) { return line.substr(name.size()); };
        int a = 0, b = 0;
        if (startsWith(line, "SETINTERFACE=")) {
            reply = echo;
        } else if (startsWith(line, "SETMODE=")) {
            reply = echo;
            if (carriedOut) {
                m_mode = std::atoi(argument("SETMODE=").c_str());
                ++m_modeCommands;
            }
        } else if (startsWith(line, "REEPROM=") && parseHex(argument("REEPROM="), &a) && a < kImageSize) {
            // The argument is the last address, not a count: REEPROM=3 sends the four bytes 0 to
            // 3. The closing OK has no CR LF.
            reply = echo;
            reply.insert(reply.end(), m_image.begin(), m_image.begin() + a + 1);
            reply.push_back('O');
            reply.push_back('K');
        } else if (startsWith(line, "WEEPROM=") && parseHex(argument("WEEPROM="), &a) && a < kImageSize) {
            reply = echo;
            // The data bytes follow whatever became of the command; a refused write drops them.
            m_dataLeft = carriedOut ? a + 1 : 0;
            // A block starts at address 0 and runs up to and including the address given, hence a
            // + 1 bytes. Its OK or refusal is sent by handleInput() after the last one.
            m_dataNext = 0;
            m_dataKept = !(faulted && fault.kind == OstraFaultKind::refuseData);
            m_dataRefusal = faulted && fault.kind == OstraFaultKind::refuseData ? fault.digit : 0;
            m_dataSeen = lineNow();
            m_vanishAfter = faulted && fault.kind == OstraFaultKind::vanishAfterData ? fault.bytes : -1;
        } else if (startsWith(line, "RBEEPROM=") && parseHex(argument("RBEEPROM="), &a) && a < kImageSize) {
            char digits[8];
            // Two digits, CR and LF: 10 is sent as "0A\r\n". These four characters are the part
            // that waits for the fetch delay.
            std::snprintf(digits, sizeof digits, "%02X\r\n", m_image[a]);
            reply = echo;
            reply.insert(reply.end(), digits, digits + 4);
            delayed = 4;
            delayMs = m_fetchDelayMs;
        } else if (startsWith(line, "WBEEPROM=") && line.find(',') != std::string::npos &&
                   parseHex(line.substr(9, line.find(',') - 9), &a) && parseHex(line.substr(line.find(',') + 1), &b) &&
                   a < kImageSize && b < 256) {
            // Both numbers are hexadecimal: WBEEPROM=1021,3 stores 3 at 0x1021.
            if (carriedOut)
                m_image[a] = static_cast<uint8_t>(b);
            reply = echo;
            reply.insert(reply.end(), {'O', 'K', '\r', '\n'});
        } else if (line == "GETFV") {
            char digits[32];
            if (faulted && fault.kind == OstraFaultKind::nonNumericFlow)
                std::snprintf(digits, sizeof digits, " --.-\r\n");
            else
                std::snprintf(digits, sizeof digits, "%5d\r\n", m_flowTicks);
            reply = echo;
            reply.insert(reply.end(), digits, digits + std::strlen(digits));
        } else {
            // Also reached by a known command with a malformed or too large number. This answer
            // carries no echo.
            reply = bytesOf("Error 1\r\n");
        }
        // Reply faults are applied to the finished reply, after the command has had its effect.
        if (faulted) {
            switch (fault.kind) {
            case OstraFaultKind::silence: reply.clear(); break;
            case OstraFaultKind::shortReply:
                // A reply of 7 bytes with fault.bytes 2 keeps 5; one not longer than fault.bytes
                // becomes empty.
                reply.resize(reply.size() > static_cast<size_t>(fault.bytes) ? reply.size() - fault.bytes : 0);
                break;
            case OstraFaultKind::errorReply: reply = bytesOf(std::string("Error ") + fault.digit + "\r\n"); break;
            case OstraFaultKind::rawReply: reply = bytesOf(fault.reply); break;
            case OstraFaultKind::garbledEcho:
                if (!reply.empty())
                    reply[0] = static_cast<uint8_t>(reply[0] ^ 0x20);
                break;
            case OstraFaultKind::pauseInReply:
                // The split point is held within the reply, and pauseMs replaces a fetch delay set
                // above.
                pauseAfter = std::min(static_cast<size_t>(fault.bytes), reply.size());
                delayMs = fault.pauseMs;
                break;
            // These three did their work when the command was handled; the reply stays as it is.
            case OstraFaultKind::nonNumericFlow:
            case OstraFaultKind::vanishAfterData:
            case OstraFaultKind::refuseData: break;
            }
        }
        entry.reply = reply;
        entry.at = std::chrono::steady_clock::now();
        entry.faulted = faulted;
        if (faulted)
            entry.fault = fault.kind;
        m_log.push_back(entry);
    }
    m_logChanged.notify_all();
    // Splits behind the echo: RBEEPROM=1021 has an echo of 15 bytes and a reply of 19, so 15 go
    // now and 4 later. A reply no longer than the echo goes out whole.
    size_t now = reply.size() > static_cast<size_t>(echo.size()) ? echo.size() : reply.size();
    if (pauseAfter != std::string::npos) {
        now = pauseAfter;
        delayed = static_cast<int>(reply.size() - now);
    }
    // Nothing is left to hold back when a fault emptied the reply or cut it down to the echo or
    // less.
    if (delayed == 0 || now >= reply.size()) {
        writeReply(reply);
        return;
    }
    writeReply(std::vector<uint8_t>(reply.begin(), reply.begin() + static_cast<long>(now)));
    // The fetch is timed from when the program has taken the echo. A program on a real line takes
    // it as it comes; one in this process may be held back by a busy machine for longer than the
    // fetch, and would then discard the answer with what it takes for stale (a text byte's read
    // purges the line behind the echo).
    if (pauseAfter == std::string::npos)
        awaitTaken(std::chrono::seconds(1));
    pauseUntil(lineNow() + std::chrono::milliseconds(delayMs));
    writeReply(std::vector<uint8_t>(reply.begin() + static_cast<long>(now), reply.end()));
}

// Repeats until the whole reply is on the line, as one write may take only part of it. It gives up
// quietly when the line stops or vanishes, or on an error other than an interrupted call or a full
// queue.
void OstraSimulator::writeReply(const std::vector<uint8_t>& reply)
{
    size_t put = 0;
    while (put < reply.size() && m_running && !m_vanishRequested && m_master >= 0) {
        ssize_t w = writeLine(reply.data() + put, reply.size() - put);
        if (w > 0) {
            put += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return;
        // The line's queue is full until the program reads: wait, but keep an ear on stop().
        pollfd fds[2] = {{m_master, POLLOUT, 0}, {m_wakeRead, POLLIN, 0}};
        ::poll(fds, 2, 50);
    }
}

} // namespace sim
