#pragma once
// A pressure controller (a generation-6 Vireo instrument the simulator plays as one) listed in the
// device container on the simulator's pseudo-terminal, the bus thread that owns it, and a pressure
// logger project on that bus with a view that counts the project's messages.

#include "CCommController.h"
#include "ContainerLine.h"
#include "PressureController.h"
#include "ServedWait.h"
#include "SimRegisters.h"
#include "TDocDataPresureLogger.h"
#include "TDocMessages.h"
#include "WaitUntil.h"

#include <QObject>

#include <atomic>
#include <functional>

namespace pressuretest {

inline const QString kSerial = QStringLiteral("60000005");
constexpr uint8_t kAddress = 5;

// Counts the document messages it gets, and runs onMessage in the GUI thread.
class CountingView : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() != TMessage::eventType())
            return QObject::event(e);
        const int msg = static_cast<TMessage *>(e)->Msg;
        if (msg == WM_DOC_ENGINE_TICK)
            ++ticks;
        if (msg == WM_DOC_LOGGING_FINISHED)
            ++finished;
        if (onMessage)
            onMessage(msg);
        return true;
    }
    std::atomic<int> ticks{0};
    std::atomic<int> finished{0};
    std::function<void(int)> onMessage;
};

class PressureRunLine : public containertest::ContainerLine
{
protected:
    PressureRunLine()
    {
        SLanguageManager::setLanguage(QStringLiteral("DE"));
        bus.startBusThread();
        project.SetBus(&bus);
        project.Open(QString());
        project.SetFile(folder.path() + QStringLiteral("Recording.tprj"));
        project.AddView(&view);
    }
    ~PressureRunLine() override
    {
        project.SetProperty(TDocDataPresureLogger::PROP_RUN_STATE, PRESSURE_RUN_STATE_STOPPED);
        project.RemoveView(&view);
    }

    // The pressure controller at its address, listed and made the active instrument.
    void listController()
    {
        QString error;
        ASSERT_TRUE(
            sim::buildDbInstrument(folder.path(), QStringLiteral("6.0.11"), kAddress, kSerial, &instrument, &error))
            << error.toStdString();
        sim::addVireoBehaviour(&instrument);
        ASSERT_TRUE(sim::makePressureController(instrument, &instrument.image));
        line->simulator().addSlave(instrument.image);
        settings = settingsOf();
        ASSERT_TRUE(
            container()->addDeviceFromSettings(true, kAddress, settings.get(), enumDeviceType::Vireo6, kSerial));
        container()->setActiveDevice(kSerial);
        ui.clear();
    }

    // A channel of the controller with the pressure recording's signals.
    TDocDataLoggerPressure *pressureChannel()
    {
        TDocDataLoggerPressure *c = project.AddChannel(kSerial);
        for (const char *name : {"Press_Setpoint", "FlowIst", "VentilAuslastung", "Pressure"})
            c->AddSignal(TSignalSetup(QStringLiteral("0"), QLatin1String(name), QLatin1String(name), 0, true));
        return c;
    }

    void setRunState(int state) { project.SetProperty(TDocDataPresureLogger::PROP_RUN_STATE, state); }
    void start()
    {
        project.ClearAllValues();
        project.CreateLogFiles();
        setRunState(PRESSURE_RUN_STATE_RUNNING);
    }
    int samples() const { return project.GetChannel(0)->GetValueCount(); }
    bool waitForSamples(int n)
    {
        return testsupport::waitUntilServed([&] { return samples() >= n; }, 60000);
    }
    // Waits for n more ticks of the engine (each ends a pass).
    bool waitTicks(int n)
    {
        const int until = view.ticks + n;
        return testsupport::waitUntilServed([&] { return view.ticks >= until; }, 60000);
    }

    uint16_t reg(int id) const { return testsupport::registerAddress(instrument, id); }
    bool isWrite(const sim::LoggedRequest &r, int id) const
    {
        return (r.function == 6 || r.function == 16) && r.reg == reg(id);
    }
    int writesTo(int id) const
    {
        int n = 0;
        for (const sim::LoggedRequest &r : line->simulator().requestLog())
            n += isWrite(r, id);
        return n;
    }
    float floatValue(int id) const { return testsupport::floatAt(line->simulator(), kAddress, reg(id)); }

    CCommController bus{container()};
    TDocDataPresureLogger project;
    CountingView view;
    sim::DbInstrument instrument;
    std::unique_ptr<CInterfaceSettings> settings;
};

} // namespace pressuretest
