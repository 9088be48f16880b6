/*
 * Walks a bootloader through an update over a raw serial handle: RunTransfer calls contact, erase,
 * send, confirm and start in that order and stops at the first step that fails. Replies gather in
 * m_collected, which collect() extends and each waiting step empties before it searches for its
 * keyword, so an earlier answer cannot satisfy a later wait. Waiting is done by polling with
 * sleeps, so the calling thread is blocked throughout, for minutes if the erase is slow.
 */
#include "CBootloaderDialogue.h"

#include "Clock.h"
#include "SLanguageManager.h"
#include "TSerialComUpdate.h"
#include "UiService.h"

#include <QFile>

#include <exception>
#include <utility>

const QByteArray CBootloaderDialogue::kWakeUpWord = QByteArrayLiteral("KELKEL");

namespace {

const QByteArray kLineFeed = QByteArrayLiteral("\n");
const QByteArray kUpdateRequest = QByteArrayLiteral("UPDATE\n");
const QByteArray kRunRequest = QByteArrayLiteral("RUN\n");

QString text(int n) { return SLanguageManager::getText(n); }

} // namespace

// The handle is borrowed: the dialogue neither opens nor closes it, so it must stay open until the
// last step has returned.
CBootloaderDialogue::CBootloaderDialogue(int handle, const QString& serialNumber, THooks hooks)
    : m_handle(handle), m_serialNumber(serialNumber), m_hooks(std::move(hooks))
{}

void CBootloaderDialogue::line(const QString& text) const
{
    if (m_hooks.statusLine)
        m_hooks.statusLine(text);
}

// A read that brings nothing or fails leaves the text as it was; the callers notice it only
// through their pass limits.
void CBootloaderDialogue::collect()
{
    uint8_t buffer[20];
    const int got = TSerialComUpdate::Read(m_handle, buffer, int(sizeof buffer));
    if (got > 0)
        m_collected.append(reinterpret_cast<const char*>(buffer), got);
}

bool CBootloaderDialogue::send(const QByteArray& text)
{
    return TSerialComUpdate::Write(m_handle, text) == text.size();
}

bool CBootloaderDialogue::ContactBootloader()
{
    static const QByteArray kGreeting = QByteArrayLiteral("BOOTLOADER");
    m_collected.clear();
    for (int pass = 1; pass <= 4; ++pass) {
        // Passes 1 and 2 wait about 4 s each (20 x 200 ms) without troubling the user; passes 3
        // and 4 allow about 20 s each, time for a restart by hand.
        if (pass >= 3)
            platform::messageBox(nullptr, text(900) + m_serialNumber, text(194));
        const int tries = pass <= 2 ? 20 : 100;
        for (int attempt = 0; attempt < tries; ++attempt) {
            if (TSerialComUpdate::Write(m_handle, kWakeUpWord) > 0) {
                collect();
                const int at = m_collected.indexOf(kGreeting);
                if (at >= 0) {
                    // The greeting may have arrived without the version behind it, so one more
                    // read is made before the 7 characters are cut out; mid() gives fewer if they
                    // are still missing.
                    collect();
                    const QByteArray version = m_collected.mid(at + kGreeting.size(), 7);
                    line(QStringLiteral("Bootloader ") + QString::fromLatin1(version));
                    return true;
                }
            }
            platform::sleepMs(200);
        }
    }
    platform::messageBox(nullptr, QStringLiteral("Can't connect to device bootloader"), text(172));
    return false;
}

bool CBootloaderDialogue::EraseFlash()
{
    // Line feeds clear whatever the bootloader holds of a half line before the request.
    bool sent = send(kLineFeed);
    platform::sleepMs(50);
    // send() stands left of && so that the line feed goes out even when an earlier one failed.
    sent = send(kLineFeed) && sent;
    platform::sleepMs(200);
    sent = send(kLineFeed) && sent;
    sent = send(kLineFeed) && sent;
    TSerialComUpdate::Purge(m_handle);
    if (!sent || !send(kUpdateRequest))
        return false;
    m_collected.clear();
    // Erasing the flash may take up to about 200 seconds.
    for (int pass = 0;; ++pass) {
        collect();
        if (m_collected.contains("SEND") || m_collected.contains("FILE"))
            return true;
        platform::sleepMs(100);
        // The pass count runs on through repeated requests, so errors do not extend the limit of
        // about 200 s.
        if (pass > 2000)
            return false;
        if (m_collected.contains("Error:")) {
            if (!send(kLineFeed))
                return false;
            platform::sleepMs(200);
            if (!send(kUpdateRequest))
                return false;
            // Without this the same "Error:" would be found again on the next pass and trigger
            // another request.
            m_collected.clear();
        }
    }
}

int CBootloaderDialogue::SendFirmware(const QByteArray& bytes)
{
    int result = 2;
    try {
        result = StreamData(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size(), kBlockSize);
    } catch (...) {
        // An exception, be it from the port or the progress hook, ends here as result 2 and is
        // returned as -2.
        result = 2;
    }
    switch (result) {
    case 1: return 0;
    case 3: return -1;
    default: return -2;
    }
}

int CBootloaderDialogue::StreamData(const uint8_t* bytes, qint64 count, int blockSize)
{
    if (m_hooks.progress)
        m_hooks.progress(0, count);
    // XON/XOFF paces the blocks; every block must have gone out whole, or the instrument holds a
    // file with a gap.
    qint64 sent = 0;
    while (sent < count) {
        // The last block is the remainder: 10000 bytes go out as 4096, 4096 and 1808.
        const int n = int(qMin<qint64>(blockSize, count - sent));
        if (TSerialComUpdate::Write(m_handle, bytes + sent, n) != n)
            return 3;
        sent += n;
        if (m_hooks.progress)
            m_hooks.progress(sent, count);
    }
    return 1;
}

bool CBootloaderDialogue::WaitUpdateOk()
{
    m_collected.clear();
    bool confirmed = false;
    for (int pass = 0;; ++pass) {
        collect();
        // "UPDATE OK", or its "OK" alone, confirms the file; "UPDATE" alone does not, as the
        // bootloader's refusal of a file begins with it too ("UPDATE FAILED").
        if (m_collected.contains("OK")) {
            confirmed = true;
            break;
        }
        platform::sleepMs(50);
        if (pass > 100)
            break;
    }
    // Sent whether or not the file was confirmed; its own result does not change the answer.
    send(kLineFeed);
    return confirmed;
}

bool CBootloaderDialogue::StartApplication()
{
    if (!send(kRunRequest))
        return false;
    m_collected.clear();
    for (int pass = 0;; ++pass) {
        collect();
        if (m_collected.contains("RUN"))
            return true;
        // Gives up on the twelfth read, after eleven pauses of 50 ms.
        if (pass > 10)
            return false;
        // A short pause between the reads gives the instrument about half a second to answer.
        platform::sleepMs(50);
    }
}

int CBootloaderDialogue::RunTransfer(const QString& path, qint64 size)
{
    const bool contacted = ContactBootloader();
    line(QStringLiteral("3. -> ") + text(897));
    if (!contacted)
        return kNoBootloader;
    // Drops input still waiting from the repeated wake-up words before the erase begins.
    TSerialComUpdate::Purge(m_handle);
    line(QStringLiteral("4. -> ") + text(871));
    if (!EraseFlash())
        return kNotConfirmed;
    line(QStringLiteral("5. -> ") + text(892) + QLatin1Char(' ') + path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return kSendFailed;
    const QByteArray bytes = file.readAll();
    // A file that changed since it was listed is not what the user chose.
    if (bytes.size() != size || bytes.isEmpty())
        return kSendFailed;
    if (SendFirmware(bytes) != 0)
        return kSendFailed;
    line(QStringLiteral("6. -> ") + text(899));
    if (!WaitUpdateOk())
        return kNotConfirmed;
    line(QStringLiteral("7. -> ") + text(898));
    if (!StartApplication())
        return kNotStarted;
    line(QStringLiteral("8. -> ") + text(865));
    return kNone;
}
