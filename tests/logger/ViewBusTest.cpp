// A channel view in the program as it is wired: the instrument values its ranges and units need are
// read on the main window's bus, never by the GUI thread from the line; the view is built again when
// they come, a refused read leaves what a failed read gives, and a view deleted meanwhile is no
// trouble. A Vireo instrument on the simulator, restored and polled by the main window.

#include "WiredLine.h"

#include "CDeviceContainer.h"
#include "MainWindow.h"
#include "ServedWait.h"
#include "TDocParamDump.h"
#include "TViewChannel.h"

#include <QPointer>
#include <QSignalSpy>
#include <QValueAxis>

using namespace loggertest;
using testsupport::waitUntilServed;

namespace {

const QString kSerial = QStringLiteral("40000003");

class ViewBus : public WiredLine
{
protected:
    // The instrument with a flow range of 50 in "mln/min", restored and polled by the main window; a
    // channel logging its flow.
    TDocDataLogger *start(const QString &signal = QStringLiteral("FlowIst"))
    {
        addMovingInstrument(QStringLiteral("4.4.12"), 3, kSerial);
        saveSection(kSerial, 4, QStringLiteral("3"), QStringLiteral("1"));
        setValue(3, OID_FlowRange, QStringLiteral("50"));
        setValue(3, OID_FlowEinheit, QStringLiteral("mln/min"));
        startWindow();
        wireMainWindow(*window);
        ownProject = std::make_unique<TDocDataLoggerProject>();
        project = ownProject.get();
        project->SetBus(&window->bus());
        project->ApplyDefaults();
        TDocDataLogger *c = project->AddChannel(kSerial);
        c->AddSignal(TSignalSetup(QStringLiteral("0"), signal, QString(), 0xFF, true));
        return c;
    }
    // The instrument's store forgets the parameters and the instrument refuses to read them again.
    void forgetAndRefuse(const QList<int> &ids)
    {
        onBus([ids] {
            for (int id : ids)
                CDeviceContainer::getInstance()->getDeviceByName(kSerial)->getParamStore()->SetValue("", id);
        });
        for (int id : ids) {
            sim::Fault refuse;
            refuse.kind = sim::FaultKind::exception;
            refuse.times = -1;
            refuse.onlyAddress = 3;
            refuse.onlyRegister = reg(3, id);
            line->simulator().injectFault(refuse);
        }
    }
    // Runs job on the bus and waits for its end (the bus keeps order: whatever was handed in before
    // has reported by then).
    void onBus(std::function<void()> job)
    {
        bool done = false;
        QObject context;
        window->comm->submit(std::move(job), &context, [&](const TBusOutcome &) { done = true; });
        ASSERT_TRUE(waitUntilServed([&] { return done; }));
    }
    int readsOf(int id) const
    {
        int n = 0;
        for (const sim::LoggedRequest &r : line->simulator().requestLog())
            n += r.address == 3 && (r.function == 3 || r.function == 4) && r.reg == reg(3, id);
        return n;
    }
};

TEST_F(ViewBus, RangeAndUnitComeFromTheBusAndTheViewIsBuiltAgain)
{
    TDocDataLogger *c = start();
    // the instrument's store holds no range: the read has to go to the line
    onBus([] {
        CDeviceContainer::getInstance()->getDeviceByName(kSerial)->getParamStore()->SetValue("", OID_FlowRange);
    });
    line->simulator().clearLog();

    TViewChannel view;
    QSignalSpy answered(&view, &TViewChannel::deviceTextsAnswered);
    view.SetDocument(c);
    view.BuildView();
    // Built at once with what is known: nothing yet (the reads wait for the bus), so no unit and the
    // catalogue's range.
    QValueAxis *axis = view.valueAxes().at(0);
    EXPECT_EQ(axis->max(), 0);
    EXPECT_EQ(axis->titleText(), QString());

    ASSERT_TRUE(waitUntilServed([&] { return answered.count() == 1; }));
    EXPECT_EQ(answered.at(0).at(0).toInt(), int(TBusOutcome::Kind::Done));
    axis = view.valueAxes().at(0);
    EXPECT_DOUBLE_EQ(axis->max(), 55) << "the range maximum and a tenth";
    EXPECT_EQ(axis->titleText(), QStringLiteral("mln/min"));
    EXPECT_DOUBLE_EQ(c->GetSignal(0)->GetScaleYMax(), 55);
    EXPECT_GE(readsOf(OID_FlowRange), 1) << "read from the instrument";
    // asked once: the second build does not ask again
    onBus([] {});
    EXPECT_EQ(answered.count(), 1);
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
}

// A pressure set-point runs over the instrument's pressure scale in its pressure unit, as the gas
// mixer's view shows it: an instrument scaled 1 to 7 mbar gives the axis 1 to 7.7 titled "mbar".
TEST_F(ViewBus, APressureSetpointTakesTheInstrumentsScaleAndUnit)
{
    TDocDataLogger *c = start(QStringLiteral("Press_Setpoint"));
    setValue(3, OID_Press_Scale_min, QStringLiteral("1"));
    setValue(3, OID_Press_Scale_max, QStringLiteral("7"));
    setValue(3, OID_Press_PressUnit, QStringLiteral("mbar"));
    // what the store remembers is no reading: the values come from the line
    onBus([] {
        for (int id : {OID_Press_Scale_min, OID_Press_Scale_max, OID_Press_PressUnit})
            CDeviceContainer::getInstance()->getDeviceByName(kSerial)->getParamStore()->SetValue("", id);
    });
    line->simulator().clearLog();

    TViewChannel view;
    QSignalSpy answered(&view, &TViewChannel::deviceTextsAnswered);
    view.SetDocument(c);
    view.BuildView();
    ASSERT_TRUE(waitUntilServed([&] { return answered.count() == 1; }));
    QValueAxis *axis = view.valueAxes().at(view.axisSlots().at(0));
    EXPECT_DOUBLE_EQ(axis->min(), 1);
    EXPECT_NEAR(axis->max(), 7.7, 1e-9);
    EXPECT_EQ(axis->titleText(), QStringLiteral("mbar"));
    EXPECT_EQ(c->GetSignal(0)->GetScaleYUnit(), QStringLiteral("mbar"));
    for (int id : {OID_Press_Scale_min, OID_Press_Scale_max, OID_Press_PressUnit})
        EXPECT_GE(readsOf(id), 1) << "read from the instrument: " << id;
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
}

// A read the instrument refuses is no value: the axis shows no unit (never "0") and the catalogue's
// range, and the signal's scale keeps no made-up unit.
TEST_F(ViewBus, ARefusedReadLeavesTheUnitAndTheRangeUnknown)
{
    TDocDataLogger *c = start();
    line->simulator().clearLog();
    forgetAndRefuse({OID_FlowRange, OID_FlowEinheit});

    TViewChannel view;
    QSignalSpy answered(&view, &TViewChannel::deviceTextsAnswered);
    view.SetDocument(c);
    view.BuildView();
    ASSERT_TRUE(waitUntilServed([&] { return answered.count() == 1; }));
    line->simulator().clearFaults();
    bool refusedOnLine = false;
    for (const sim::LoggedRequest &r : line->simulator().requestLog())
        refusedOnLine = refusedOnLine || (r.reg == reg(3, OID_FlowRange) && r.faulted);
    EXPECT_TRUE(refusedOnLine);
    EXPECT_EQ(view.valueAxes().at(0)->max(), 0) << "the catalogue names no maximum of its own";
    EXPECT_EQ(view.valueAxes().at(0)->titleText(), QString());
    EXPECT_EQ(c->GetSignal(0)->GetScaleYUnit(), QString());
    EXPECT_EQ(ui.count(), 0) << "nothing to tell: " << ui.texts().join('|').toStdString();
    // the view goes on showing the samples
    TDataLogValue s;
    s.SetX(platform::nowDateTime());
    s.SetY("FlowIst", "3");
    c->AddLoggedValue(s, false);
    EXPECT_EQ(view.pointsKept(), 1);
}

// The analog input measures current while the instrument's voltage switch reads 0, else voltage; a
// switch that cannot be read tells neither: no unit, and the catalogue's range.
TEST_F(ViewBus, TheAnalogInputsUnitAndRangeFollowItsSwitchAndAnUnreadSwitchTellsNone)
{
    const struct {
        const char *what;
        const char *switchValue; // nullptr: refused
        const char *unit;
        double max; // the axis: the range's maximum and a tenth
    } cases[] = {{"current", "0", "mA", 22}, {"voltage", "1", "V", 11}, {"switch refused", nullptr, "", 11}};
    TDocDataLogger *c = start(QStringLiteral("AnalogInput"));
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        line->simulator().clearFaults();
        if (k.switchValue) {
            setValue(3, OID_VoltageInActive, QLatin1String(k.switchValue));
            onBus([] {
                CDeviceContainer::getInstance()->getDeviceByName(kSerial)->getParamStore()->SetValue(
                    "", OID_VoltageInActive);
            });
        } else {
            forgetAndRefuse({OID_VoltageInActive});
        }
        TViewChannel view;
        QSignalSpy answered(&view, &TViewChannel::deviceTextsAnswered);
        view.SetDocument(c);
        view.BuildView();
        ASSERT_TRUE(waitUntilServed([&] { return answered.count() == 1; }));
        EXPECT_EQ(view.valueAxes().at(0)->titleText(), QLatin1String(k.unit));
        EXPECT_DOUBLE_EQ(view.valueAxes().at(0)->max(), k.max);
    }
    line->simulator().clearFaults();
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
}

TEST_F(ViewBus, AViewDeletedBeforeTheAnswerIsNoTrouble)
{
    TDocDataLogger *c = start();
    QPointer<TViewChannel> view = new TViewChannel;
    view->SetDocument(c);
    view->BuildView();
    delete view;
    onBus([] {}); // the answer has come meanwhile
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(c->GetViews().size(), 0);
}

// A channel taken out of its project (deleted from the tree) has no bus: building its view leaves
// the instrument alone, which belongs to the running bus, and shows what a failed read gives.
TEST_F(ViewBus, AViewWithoutABusTouchesNoInstrument)
{
    start();
    QStringList misuses;
    CDeviceNew::setThreadCheckFailure([&misuses](const QString &message) { misuses << message; });
    TDocDataLoggerProject detached; // no bus handed in
    detached.ApplyDefaults();
    TDocDataLogger *orphan = detached.AddChannel(kSerial);
    orphan->AddSignal(TSignalSetup(QStringLiteral("0"), QStringLiteral("FlowIst"), QString(), 0xFF, true));
    line->simulator().clearLog();
    {
        TViewChannel view;
        QSignalSpy answered(&view, &TViewChannel::deviceTextsAnswered);
        view.SetDocument(orphan);
        view.BuildView();
        onBus([] {});
        QCoreApplication::processEvents();
        EXPECT_EQ(view.valueAxes().at(0)->titleText(), QString());
        EXPECT_EQ(answered.count(), 0);
    }
    CDeviceNew::setThreadCheckFailure({});
    EXPECT_TRUE(misuses.isEmpty()) << misuses.join('|').toStdString();
    EXPECT_EQ(readsOf(OID_FlowRange) + readsOf(OID_FlowEinheit), 0);
}

} // namespace
