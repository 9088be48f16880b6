#pragma once
// How a job handed to the bus ended: a plain value that crosses from the bus thread to the thread of
// the job's receiver.

#include <QMetaType>
#include <QString>

struct TBusOutcome {
    enum class Kind {
        Done,
        Refused,  // the instrument refused or failed (text)
        PortLost, // the port was lost (errorNumber)
        NotRun    // the bus stopped before the job's turn came
    };
    Kind kind = Kind::Done;
    QString text;
    int errorNumber = 0;
};

Q_DECLARE_METATYPE(TBusOutcome)
