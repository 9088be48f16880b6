// The parameter store of a Vireo model is what was last read or written, not the instrument: a write
// the user asks for reaches the instrument whatever the store holds, a value behind the pressure
// controller's set selector belongs to the set it was read from, and the store is the device's state,
// used only on the device's own thread. Against a generation-6 pressure controller on the simulator.

#include "CDeviceVireo6.h"
#include "PressureController.h"
#include "VireoLine.h"

#include <functional>
#include <mutex>
#include <thread>

using namespace vireotest;

namespace {

class VireoStore : public VireoLine
{
protected:
    VireoStore()
    {
        QString error;
        EXPECT_TRUE(sim::buildDbInstrument(folder.path(), QStringLiteral("6.0.11"), 1, QStringLiteral("60012345"),
                                           &instrument, &error))
            << error.toStdString();
        behaviour = sim::giveVireoBehaviour(instrument);
        EXPECT_TRUE(sim::makePressureController(instrument, &instrument.image));
        simulator().addSlave(instrument.image);
        device = makeDevice<CDeviceVireo6>(1);
    }

    // How often the instrument was asked to read or to write the register of id.
    int requestsTo(int id, bool write) const
    {
        int n = 0;
        for (const sim::LoggedRequest &r : log())
            n += r.reg == reg(id) && (write ? (r.function == 6 || r.function == 16) : r.function == 3);
        return n;
    }

    std::unique_ptr<CDeviceVireo6> device;
};

TEST_F(VireoStore, AWriteTheUserAsksForIsSentWhenTheStoreHoldsTheSameText)
{
    // Each value is read (and so remembered), changed on the instrument behind the program's back,
    // and written again as the program remembers it.
    struct Case {
        const char *name;
        int id;
        std::function<void()> changeOnInstrument;
    };
    const Case cases[] = {
        {"AlarmDelay", OID_AlarmDelay, [this] { simulator().setRegister(1, reg(OID_AlarmDelay), 77); }},
        {"Press_N of set 0", OID_Press_N, [this] { setFloat(reg(OID_Press_N), 55.0f); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString remembered = device->getValueAsString(enumOrderID(c.id), kReport);
        ASSERT_FALSE(remembered.isEmpty());
        c.changeOnInstrument();
        clearLog();
        EXPECT_TRUE(device->setValueAsString(enumOrderID(c.id), remembered, kReport));
        EXPECT_EQ(requestsTo(c.id, true), 1) << "the write was not sent";
        clearLog();
        device->forgetStoredValue(enumOrderID(c.id));
        EXPECT_EQ(device->getValueAsString(enumOrderID(c.id), kReport), remembered) << "the instrument holds it";
    }
}

TEST_F(VireoStore, AValueBehindTheSetSelectorIsReadFromTheSetItBelongsTo)
{
    // Whichever road writes the selector, the N read afterwards is the newly selected set's.
    struct Road {
        const char *name;
        std::function<bool(int set)> select;
    };
    const Road roads[] = {
        {"setValueAsString",
         [this](int s) { return device->setValueAsString(OID_Press_PIDAccess, QString::number(s), kReport); }},
        {"writeValue", [this](int s) { return device->writeValue(OID_Press_PIDAccess, QString::number(s), kReport); }},
        {"setValueAtAddress",
         [this](int s) {
             return device->setValueAtAddress(QString::number(s), reg(OID_Press_PIDAccess),
                                              device->getCastType(OID_Press_PIDAccess), kReport);
         }},
        {"writeValueAtAddress",
         [this](int s) {
             return device->writeValueAtAddress(QString::number(s), reg(OID_Press_PIDAccess),
                                                device->getCastType(OID_Press_PIDAccess), kReport);
         }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(road.select(0));
        EXPECT_DOUBLE_EQ(device->getValueAsFloat(OID_Press_N, kReport), sim::pressureSetStart(0).n);
        for (int set : {2, 4, 0}) {
            SCOPED_TRACE(set);
            ASSERT_TRUE(road.select(set));
            clearLog();
            EXPECT_DOUBLE_EQ(device->getValueAsFloat(OID_Press_N, kReport), sim::pressureSetStart(set).n);
            EXPECT_EQ(requestsTo(OID_Press_N, false), 1) << "the other set's N was taken from the store";
        }
    }
    // A selector write the instrument refuses is no proof that the set stayed: the value behind it is
    // asked again all the same.
    ASSERT_TRUE(device->setValueAsString(OID_Press_PIDAccess, "3", kReport));
    device->getValueAsString(OID_Press_N, kReport);
    EXPECT_FALSE(device->setValueAsString(OID_Press_PIDAccess, "9", kReport)) << "five sets only";
    clearLog();
    EXPECT_DOUBLE_EQ(device->getValueAsFloat(OID_Press_N, kReport), sim::pressureSetStart(3).n);
    EXPECT_EQ(requestsTo(OID_Press_N, false), 1);
}

// Records the thread check's failures in place of ending the program.
class ThreadCheckMessages
{
public:
    ThreadCheckMessages()
    {
        CDeviceNew::setThreadCheck(true);
        CDeviceNew::setThreadCheckFailure([this](const QString &message) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages << message;
        });
    }
    ~ThreadCheckMessages() { CDeviceNew::setThreadCheckFailure({}); }
    QStringList take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList list;
        list.swap(m_messages);
        return list;
    }

private:
    std::mutex m_mutex;
    QStringList m_messages;
};

TEST_F(VireoStore, TheStoreIsUsedOnTheDevicesOwnThreadOnly)
{
    // A stored value answers without the line: the check must not rest on the line's road alone.
    ASSERT_FALSE(device->getValueAsString(OID_AlarmDelay, kReport).isEmpty());
    ThreadCheckMessages check;
    struct Use {
        const char *operation;
        std::function<void()> use;
    };
    const Use uses[] = {
        {"CDeviceVireo::getValueAsString", [this] { device->getValueAsString(OID_AlarmDelay, kReport); }},
        {"CDeviceNew::forgetStoredValue", [this] { device->forgetStoredValue(OID_AlarmDelay); }},
        {"CDeviceNew::clearParamStore", [this] { device->clearParamStore(); }},
    };
    for (const Use &u : uses) {
        SCOPED_TRACE(u.operation);
        u.use();
        EXPECT_TRUE(check.take().isEmpty()) << "on the thread that made it";
        std::thread(u.use).join();
        const QStringList messages = check.take();
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.first().startsWith(QLatin1String(u.operation) + " used on thread"))
            << messages.first().toStdString();
        device->getValueAsString(OID_AlarmDelay, kReport);
    }
}

} // namespace
