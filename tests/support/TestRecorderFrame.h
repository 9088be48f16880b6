#pragma once
// A tab frame that records, for the main window's tests: whether its run holds the bus is the test's
// to say, and the set-points the window hands it are kept for the test to look at.

#include "IRecorder.h"
#include "TBaseFrame.h"

#include <QList>
#include <QString>

#include <functional>

namespace testsupport {

class TestRecorderFrame : public TBaseFrame, public IRecorder
{
public:
    using TBaseFrame::TBaseFrame;
    QString GetTitle() override { return QStringLiteral("recorder"); }
    void SetLanguageTexts() override {}

    bool RunHoldsBus() const override { return holds ? holds() : false; }
    void TakeSetpoint(const QString& serialNumber, const QString& value, int parameterId) override
    {
        taken << Setpoint{serialNumber, value, parameterId};
    }

    struct Setpoint {
        QString serialNumber;
        QString value;
        int parameterId = 0;
    };
    std::function<bool()> holds;
    QList<Setpoint> taken;
};

} // namespace testsupport
