// The user's road through the adjustment tab in the program as it is wired, in the hand valve mode on
// a calibrated Vireo instrument on the simulator's line: measured lines in the list, Preview (the
// process window opens, draws and stays until it is closed), Adjust (the instrument takes the
// adjusted table, the completion box comes only after it) and Undo (the former table is back). Each
// step runs in the process window's own loop on the window's bus; the instrument holds the step's
// first write until the test's timer has fired in that loop (the GUI thread turns while the step's
// bus job runs), the boxes stay open until the polling was seen, and the polling goes on after every
// step.

#include "MeasureSim.h"

#include "CaptionWalker.h"
#include "LookupLine.h"
#include "OpenBoxUi.h"
#include "TFormProcess.h"

#include <QChartView>
#include <QFileInfo>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace measuretest;
using lookuptest::sameCurves;

namespace {

constexpr uint8_t kDutAddress = 1;

// The instrument's behaviour with a gate before it: once armed, the next write waits at the gate
// until the test's GUI thread opens it, so that a step on the bus cannot end before that thread has
// turned. A GUI thread that never turns meets a gate that lets the write go after a long while, and
// the step then ends without the gate having been opened.
class StepGate : public sim::SlaveBehaviour
{
public:
    explicit StepGate(std::shared_ptr<sim::SlaveBehaviour> inner) : inner(std::move(inner)) {}

    sim::WriteOutcome beforeWrite(sim::SlaveImage& image, uint16_t reg, const std::vector<uint16_t>& values) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (armed) {
            armed = false;
            held = true;
            changed.wait_for(lock, std::chrono::seconds(60), [this] { return opened; });
            held = false;
        }
        lock.unlock();
        return inner->beforeWrite(image, reg, values);
    }
    void arm()
    {
        std::lock_guard<std::mutex> lock(mutex);
        armed = true;
        opened = false;
    }
    // Opens the gate when a write waits at it; true when it did.
    bool openIfHeld()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!held || opened)
            return false;
        opened = true;
        changed.notify_all();
        return true;
    }

private:
    std::shared_ptr<sim::SlaveBehaviour> inner;
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool held = false;
    bool opened = false;
};

// Boxes that stay open until the instruments were asked something after they opened; each box
// keeps what the instrument's table was when it opened.
class PolledBoxes : public testsupport::OpenBoxUi
{
public:
    struct Opened {
        QString text;
        std::vector<uint16_t> table;
    };
    explicit PolledBoxes(sim::InstrumentSimulator& line, std::function<std::vector<uint16_t>()> table)
        : line(line), table(std::move(table))
    {
        mayClose = [this] { return !this->line.requestLog().empty(); };
    }
    platform::MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption,
                                   platform::MsgButtons buttons, platform::MsgIcon icon) override
    {
        opened.push_back({text, table()});
        line.clearLog();
        return OpenBoxUi::messageBox(owner, text, caption, buttons, icon);
    }
    QList<Opened> opened;

private:
    sim::InstrumentSimulator& line;
    std::function<std::vector<uint16_t>()> table;
};

class AdjustRoad : public MeasureSim
{
protected:
    // The line paced as a real one is, so that each step takes its time on the wire and the test's
    // timer can see the GUI thread turn while it runs. At 115200 bit/s each exchange still keeps its
    // frame gap in real time, a step of the tables some hundred milliseconds; the case is not about
    // the rate, and at 9600 bit/s the gaps alone took seconds.
    AdjustRoad()
    {
        clock.keepLineTimeReal(true);
        staticIniFile().writeString(QStringLiteral("COM5"), QStringLiteral("baudRate"), QStringLiteral("115200"));
    }

    // The instrument under test, a controller with four calibrated tables, slot 2 in use.
    void placeAdjustable()
    {
        QString error;
        sim::DbInstrument instrument;
        ASSERT_TRUE(
            sim::buildDbInstrument(folder.path(), QStringLiteral("4.4.12"), kDutAddress, kDut, &instrument, &error))
            << error.toStdString();
        behaviour = lookuptest::giveAdjustableTables(instrument);
        ASSERT_TRUE(behaviour);
        gate = std::make_shared<StepGate>(instrument.image.behaviour);
        instrument.image.behaviour = gate;
        line->simulator().addSlave(instrument.image);
        instruments[kDutAddress] = instrument;
        lookuptest::showCurves(line->simulator(), instrument, kDutAddress, 2);
        configure(kDut, kDutAddress, true, QStringLiteral("50"), QStringLiteral("49"));
    }
    std::vector<uint16_t> curve(int id)
    {
        return line->simulator().registerValues(kDutAddress, reg(kDutAddress, id), 256);
    }
    std::vector<std::vector<uint16_t>> tables() { return {curve(55), curve(56), curve(57)}; }
    // Whether the instrument's flow curve holds the flow block of a table of the document.
    static bool holds(const std::vector<uint16_t>& shown, LUT& table)
    {
        for (int i = 0; i < 254; ++i)
            if (int16_t(shown[i]) != int(table.getImageBlock(1).values[i]))
                return false;
        return true;
    }

    // Clicks a button whose step runs in the process window's modal loop. A timer in that loop opens
    // the gate at which the step's first write waits, and hands the window, once the step has ended,
    // to `ended` if given (a preview's window stays until that closes it; the others close
    // themselves). Returns whether the timer opened the gate, that is, whether the GUI thread turned
    // while the step ran.
    bool clickAndRun(QPushButton* button, const std::function<void(TFormProcess&)>& ended)
    {
        TDocLookup* doc = frame->GetDocument();
        bool turned = false;
        bool handed = false;
        gate->arm();
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (gate->openIfHeld())
                turned = doc->IsOperationRunning();
            TFormProcess* form = frame->findChild<TFormProcess*>();
            if (form && !handed && form->isVisible() && !form->IsRunning() &&
                form->GetState() != TFormProcess::State::Idle) {
                handed = true;
                if (ended)
                    ended(*form);
            }
        });
        driver.start(5);
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
        button->click();
        driver.stop();
        EXPECT_FALSE(doc->IsOperationRunning());
        EXPECT_EQ(frame->findChild<TFormProcess*>(), nullptr) << "the window is gone after its step";
        return turned;
    }

    // The polling goes on: the instrument is asked again after the log was cleared.
    bool pollingGoesOn()
    {
        line->simulator().clearLog();
        return waitUntil([this] { return !line->simulator().requestLog().empty(); }, 30000) &&
               window->getCommunicationState() == COMM_STATE_POLLING && !window->comm->isPollingPaused();
    }

    std::shared_ptr<sim::VireoBehaviour> behaviour;
    std::shared_ptr<StepGate> gate;
    TLutKorrekturHand* frame = nullptr;
};

TEST_F(AdjustRoad, PreviewAdjustAndUndoChangeTheInstrumentsTableAsTheUserAsked)
{
    placeAdjustable();
    start();
    showTab(TLUTBaseFrame::MODE_HAND_VALVE, kDut);
    frame = chooser->HandFrame;
    ASSERT_TRUE(frame->IsFrameVisible());
    TDocLookup* doc = frame->GetDocument();
    ASSERT_GT(doc->getRange(), 0.0f);
    // the lines as measured: the reference reads 2 % above the instrument
    for (TListElement& e : doc->GetElementList()) {
        const float dut = e.GetNominal() * 0.01f * doc->getRange();
        e.SetDUT(dut);
        e.SetReference(dut * 1.02f);
    }
    doc->SetModified(true);
    doc->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
    EXPECT_FALSE(frame->BtnProcess->isEnabled()) << "an adjustment needs a preview first";

    PolledBoxes boxes(line->simulator(), [this] { return curve(57); });
    platform::ScopedUiService useBoxes(&boxes);
    const auto original = tables();

    // Preview: the window draws both curves and stays open until the user closes it.
    int before = 0, after = 0;
    bool stayedOpen = false;
    bool turned = clickAndRun(frame->BtnPreview, [&](TFormProcess& form) {
        EXPECT_EQ(form.GetState(), TFormProcess::State::Done) << form.Outcome().failureText.toStdString();
        before = form.Series2->count();
        after = form.Series1->count();
        // it is still there a while later; then the user closes it
        QTimer::singleShot(100, &form, [&] {
            stayedOpen = form.isVisible();
            form.close();
        });
    });
    EXPECT_TRUE(turned) << "the GUI thread stood still while the preview ran";
    EXPECT_TRUE(stayedOpen) << "a preview's window closed by itself";
    EXPECT_GT(before, 100);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(boxes.opened.isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_TRUE(sameCurves(tables(), original)) << "a preview writes nothing";
    EXPECT_TRUE(holds(curve(57), doc->GetDeviceLUT())) << "the document holds the instrument's table";
    EXPECT_FALSE(holds(curve(57), doc->GetAdjustedLUT())) << "the preview computed another table";
    ASSERT_TRUE(QFileInfo::exists(doc->BackupFile()));
    const QByteArray backup = devicetest::readAll(doc->BackupFile());
    LUT stored;
    stored.readFromIni(doc->BackupFile(), enumDeviceType::Vireo4);
    EXPECT_EQ(stored.getFlowTicksC000().at(100).value, double(int16_t(original[2][100])))
        << "the backup holds the table read";
    EXPECT_TRUE(pollingGoesOn());

    // Adjust: the instrument holds the adjusted table when the completion box opens.
    QSignalSpy gridRefreshed(window.get(), &TfrmMain::deviceGridRefreshed);
    turned = clickAndRun(frame->BtnProcess, nullptr);
    EXPECT_TRUE(turned) << "the GUI thread stood still while the adjustment ran";
    EXPECT_TRUE(waitUntil([&] { return gridRefreshed.count() >= 1; })) << "the device list shows the new table";
    ASSERT_EQ(boxes.opened.size(), 1) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(boxes.opened[0].text, t(131));
    EXPECT_TRUE(holds(boxes.opened[0].table, doc->GetAdjustedLUT())) << "the box came before the table";
    EXPECT_TRUE(boxes.closedByTest) << "the instruments were not polled while the box was open";
    // exactly the table the lines ask for: every flow point 2 % up, the lookup ticks as they were
    std::string why;
    EXPECT_EQ(lookuptest::firstPointNotCorrectedBy(1.02, original, tables(), &why), -1) << why;
    EXPECT_TRUE(holds(curve(57), doc->GetAdjustedLUT()));
    EXPECT_EQ(behaviour->resetCount(), 1) << "the instrument restarted once";
    EXPECT_TRUE(lookuptest::LookupLine::hasSection(doc->LastFile(), QStringLiteral("LOOKUP00")));
    EXPECT_TRUE(lookuptest::LookupLine::hasSection(doc->LastFile(), QStringLiteral("LOOKUP01")));
    EXPECT_EQ(devicetest::readAll(doc->BackupFile()), backup) << "the backup is written once";
    EXPECT_TRUE(frame->BtnUndo->isEnabled());
    EXPECT_FALSE(frame->BtnProcess->isEnabled()) << "another adjustment needs another preview";
    EXPECT_TRUE(pollingGoesOn());

    // Undo: asked first, then the former table is back.
    boxes.clear();
    boxes.opened.clear();
    boxes.queueAnswer(platform::MsgAnswer::Yes);
    turned = clickAndRun(frame->BtnUndo, nullptr);
    EXPECT_TRUE(turned) << "the GUI thread stood still while the undo ran";
    ASSERT_EQ(boxes.opened.size(), 2) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(boxes.opened[0].text, t(925));
    EXPECT_EQ(boxes.opened[1].text, t(132));
    EXPECT_TRUE(sameCurves({boxes.opened[1].table}, {original[2]})) << "the box came before the table";
    EXPECT_TRUE(sameCurves(tables(), original)) << "the former table is back";
    EXPECT_TRUE(boxes.closedByTest) << "the instruments were not polled while the box was open";
    EXPECT_EQ(behaviour->resetCount(), 2);
    EXPECT_FALSE(lookuptest::LookupLine::hasSection(doc->LastFile(), QStringLiteral("LOOKUP00")))
        << "an undone adjustment cannot be undone again";
    EXPECT_FALSE(frame->BtnUndo->isEnabled());
    EXPECT_EQ(devicetest::readAll(doc->BackupFile()), backup) << "the backup is written once";
    EXPECT_TRUE(pollingGoesOn());
    EXPECT_FALSE(SProjectManager::getInstance()->isPageBusy());
    EXPECT_TRUE(window->pcCtrlChanging());
}

// The preview's charts in the program's window at its opening size and at the smallest height it
// allows, in German and in English: every text of a chart (its title, its axes' labels, its legend)
// stands whole inside the chart, on no other.
TEST_F(AdjustRoad, ThePreviewsChartTextsStandWholeAndApartAtTheWindowsSizes)
{
    placeAdjustable();
    start();
    window->show();
    const QString language = SLanguageManager::getLanguage();
    for (const char* const session : {"DE", "EN"})
        for (const QSize size : {QSize(1024, 700), QSize(1024, 595)}) {
            const std::string where =
                QStringLiteral("%1 at %2 x %3").arg(session).arg(size.width()).arg(size.height()).toStdString();
            SCOPED_TRACE(where);
            SLanguageManager::setLanguage(QLatin1String(session));
            window->resize(size);
            testsupport::settle();
            ASSERT_EQ(window->height(), size.height());
            chooser->HideFrame();
            container()->setActiveDevice(kDut);
            chooser->ModeIndex = TLUTBaseFrame::MODE_HAND_VALVE;
            window->pcCtrl->setCurrentWidget(window->tsJustieren);
            chooser->ShowFrame();
            ASSERT_TRUE(waitUntil([&] { return !chooser->DeviceReadPending(); }));
            frame = chooser->HandFrame;
            ASSERT_TRUE(frame->isVisible());
            TDocLookup* doc = frame->GetDocument();
            for (TListElement& e : doc->GetElementList()) {
                const float dut = e.GetNominal() * 0.01f * doc->getRange();
                e.SetDUT(dut);
                e.SetReference(dut * 1.02f);
            }
            doc->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
            QStringList faults;
            int labels = 0;
            clickAndRun(frame->BtnPreview, [&](TFormProcess& form) {
                testsupport::settle();
                for (QChartView* chart : {form.Chart1, form.Chart2}) {
                    const QRectF shown = chart->mapToScene(chart->viewport()->rect()).boundingRect();
                    QList<QGraphicsTextItem*> texts;
                    for (QGraphicsItem* item : chart->scene()->items())
                        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item);
                            text && text->isVisible() && !text->toPlainText().isEmpty())
                            texts << text;
                    labels += int(texts.size());
                    // where a text's glyphs stand: inside its item's margin
                    const auto glyphs = [](QGraphicsTextItem* text) {
                        const qreal m = text->document()->documentMargin();
                        return text->sceneBoundingRect().adjusted(m, m, -m, -m);
                    };
                    for (int i = 0; i < texts.size(); ++i) {
                        const QString a = texts[i]->toPlainText();
                        const QRectF at = glyphs(texts[i]);
                        if (a.endsWith(QLatin1String("...")) || a.endsWith(QChar(0x2026)) || !shown.contains(at))
                            faults << QStringLiteral("\"%1\" cut").arg(a);
                        for (int j = i + 1; j < texts.size(); ++j) {
                            if (at.intersects(glyphs(texts[j])))
                                faults << QStringLiteral("\"%1\" over \"%2\"").arg(a, texts[j]->toPlainText());
                        }
                    }
                }
                form.close();
            });
            EXPECT_GE(labels, 16) << "the charts show their texts";
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
        }
    SLanguageManager::setLanguage(language);
}

} // namespace
