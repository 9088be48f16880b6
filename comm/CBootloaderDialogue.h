#pragma once
// The dialogue with a Vireo instrument's bootloader on the raw update port (TSerialComUpdate): wake
// it after the instrument's restart, have it erase its flash, stream the firmware file to it, wait
// for its confirmation and start the new firmware. Free of widgets: it reports its status lines and
// the transfer's progress through hooks and asks the user through the UI service, so it runs on a
// worker thread while the dialog that shows it stays responsive.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class CBootloaderDialogue
{
public:
    struct THooks {
        // One line of the update's status (called on the dialogue's thread).
        std::function<void(const QString& line)> statusLine;
        // Bytes of the file sent so far, of total.
        std::function<void(qint64 sent, qint64 total)> progress;
    };

    // The failures of a transfer, as the update reports them.
    enum TFailure {
        kNone = 0,
        kNoBootloader = -1, // the bootloader did not answer
        kNotOpened = -2,    // the raw port could not be opened
        kSendFailed = -3,   // the file could not be read or not be sent whole
        kNotConfirmed = -4, // erasing or the confirmation of the file failed
        kNotStarted = -5,   // the new firmware did not confirm its start
    };

    // handle: an open raw update port; serialNumber: the instrument's, for the user's question.
    CBootloaderDialogue(int handle, const QString& serialNumber, THooks hooks);

    // The word the bootloader waits for after a restart: the maker's abbreviation twice.
    static const QByteArray kWakeUpWord;

    // Wakes the bootloader: passes of 20, 20, 100 and 100 tries, the user asked to restart the
    // instrument before each of the long passes. What came in is kept over all tries, so a greeting
    // split over two reads is found. Adds the line "Bootloader " + its version.
    bool ContactBootloader();
    // Asks for the update and waits for "SEND FILE", repeating the request after an "Error:".
    bool EraseFlash();
    // Streams the bytes in blocks of 4096: 0 when every byte was taken, -1 when the line took
    // fewer than a block held, -2 on any other failure.
    int SendFirmware(const QByteArray& bytes);
    // Waits about five seconds for "UPDATE OK" (its "OK" alone counts as well).
    bool WaitUpdateOk();
    // Starts the new firmware and waits for its "RUN".
    bool StartApplication();

    // Steps 3 to 8 of an update on an opened port: contact, erase, the file at path (read whole; it
    // must still hold size bytes), confirmation, start. Returns kNone or the first failure.
    int RunTransfer(const QString& path, qint64 size);

    static constexpr int kBlockSize = 4096;

private:
    // 1 every block taken, 2 an exception on the way, 3 a block not taken whole.
    int StreamData(const uint8_t* bytes, qint64 count, int blockSize);
    // Reads what has come (up to 20 bytes) and appends it to the collected text.
    void collect();
    // Writes a text; false when the line did not take all of it.
    bool send(const QByteArray& text);
    void line(const QString& text) const;

    int m_handle;
    QString m_serialNumber;
    THooks m_hooks;
    QByteArray m_collected;
};
