#pragma once
// The values the communication controller reports from its bus thread. They are plain values
// (copies, no device pointers), registered as metatypes so that they cross to the GUI thread by
// queued signals.

#include "SLanguageManager.h"
#include "TBusOutcome.h"
#include "enumDeviceType.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// What a polling step read from a listed instrument.
struct TPollResult {
    enum class Kind { None, OstraFlow, Status, Values };
    Kind kind = Kind::None;
    QString reading;    // OstraFlow: the flow as the instrument answered it
    QStringList values; // Values: the live value block
    bool alarm = false; // Status: the instrument's alarm flag after the step
    int statusWord = 0; // Status: the hardware-error word (parameter 37)
    // Status, for the instrument whose alarm page is open: the alarm word (parameter 36) and the
    // instrument's event counts after this step counted it.
    bool alarmWordRead = false;
    int alarmWord = 0;
    int negativeFlowCount = 0;
    int thresholdCount = 0;
};

// One polling step as it ended on the bus.
struct TPollReport {
    enum class Outcome {
        Skipped,  // no instrument of that name is listed, or it is switched off: nothing asked
        Polled,   // the step asked its question (result holds what came back)
        PortLost, // the port was lost: the instrument is now switched off
        Failed    // the instrument failed otherwise (failureText)
    };
    Outcome outcome = Outcome::Skipped;
    QString serialNumber;
    int row = 0;            // the row of the polling order (1 = the first listed instrument)
    bool valueStep = false; // the second step of the row
    enumDeviceType deviceType = enumDeviceType::None;
    TPollResult result;
    int errorNumber = 0; // PortLost: 10000 or 10002
    TTextNo lostText;    // PortLost: the text that tells the user
    QString failureText; // Failed
};

// One instrument of the device list or of a search's results, as the GUI may show it.
struct TDeviceSnapshot {
    QString name; // the serial number
    int address = 0;
    enumDeviceType type = enumDeviceType::None;
    bool isOn = false;
    bool answered = false; // answered with its serial number since it was listed
    QString port;          // the name of its port ("COM1"), empty without one
};
using TDeviceSnapshotList = QList<TDeviceSnapshot>;

// A status bar text: "%s" markers to be filled with the language texts of the numbers, so that the
// window can show it again in another language.
struct TStatusText {
    int panel = 0;
    QString templateText;
    QList<TTextNo> numbers;
};

// What a running search has found so far.
struct TSearchProgress {
    TDeviceSnapshotList results;
    TStatusText status;
};

// How a search ended.
struct TSearchOutcome {
    bool ran = false;              // false: it could not start (the port could not be opened, a search ran)
    bool found = false;            // instruments are listed: the machine polls
    bool aborted = false;          // the user stopped it
    QString failureText;           // the search failed part way (the instruments found so far are listed)
    QStringList madeRegisterFiles; // register files the search made from the device database
    TDeviceSnapshotList devices;
};

Q_DECLARE_METATYPE(TPollReport)
Q_DECLARE_METATYPE(TDeviceSnapshotList)
Q_DECLARE_METATYPE(TStatusText)
Q_DECLARE_METATYPE(TSearchProgress)
Q_DECLARE_METATYPE(TSearchOutcome)
