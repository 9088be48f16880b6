// The page base against an instrument on the simulator: a small page that edits one parameter,
// made with the services the wired frame hands its pages. Apply writes on the bus after the undo
// snapshot, Undo writes the snapshot back and restarts the instrument; what the instrument refuses
// is reported and not taken as applied; without an instrument nothing happens; the dirty flag, the
// Expert box and the balloon of a wrong entry.

#include "ParamLine.h"

#include "CException.h"
#include "SLanguageManager.h"
#include "TParamBaseOption.h"
#include "TParamPageJobs.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <QtTest/QTest>
#include <algorithm>

using namespace paramtest;

namespace {

// A page of one edit for parameter 33, read when shown and written by Apply; a text that is no
// number is a wrong entry.
class DetectorModePage : public TParamBaseOption
{
public:
    DetectorModePage(QWidget* owner, const TParamPageHost& host) : TParamBaseOption(owner, host)
    {
        edit = new QLineEdit(PageArea);
        auto* layout = new QVBoxLayout(PageArea);
        layout->addWidget(edit);
        layout->addStretch(1);
    }
    void ReadFromDevice() override
    {
        BindActiveDevice();
        auto value = std::make_shared<QString>();
        const bool running = RunOnBus(
            [value](CDeviceNew* d) { *value = d->getValueAsString(OID_DetectorMode, kReport); },
            [this, value](const TBusOutcome&) {
                edit->setText(*value);
                ShowPage();
            });
        if (!running)
            ShowPage();
    }
    void UpdateView() override { ++updates; }

    QLineEdit* edit = nullptr;
    int updates = 0;
    int afterApply = 0;

protected:
    TDeviceJob ApplyJob() override
    {
        bool ok = false;
        edit->text().toInt(&ok);
        if (!ok) {
            ShowEntryError(edit, textNo(91), textNo(1071));
            return {};
        }
        const QString value = edit->text();
        return [value](CDeviceNew* d) { parampage::writeText(d, OID_DetectorMode, value); };
    }
    void AfterApply() override { ++afterApply; }
};

class PageBase : public ParamLine
{
protected:
    DetectorModePage& showPage()
    {
        start({{"4.4.12", 4, 3, "40000003"}});
        showParameterTab();
        page = std::make_unique<DetectorModePage>(frame()->PanelFrameContainer, frame()->PageHost());
        page->ReadFromDevice();
        EXPECT_TRUE(waitUntil([this] { return !page->JobInFlight(); }));
        EXPECT_EQ(page->edit->text(), QStringLiteral("0"));
        line->simulator().clearLog();
        ui.clear();
        return *page;
    }
    void settlePage()
    {
        ASSERT_TRUE(waitUntil([this] { return !page->JobInFlight(); }));
    }
    int softResetRegister() const { return reg(3, OID_Softreset); }

    std::unique_ptr<DetectorModePage> page;
};

// Before any Apply there is nothing to undo: Undo is not offered, and a click on it anyway says so
// and sends nothing (no value, no restart).
TEST_F(PageBase, UndoBeforeAnyApplySendsNothing)
{
    DetectorModePage& p = showPage();
    EXPECT_FALSE(p.BtnUndo->isEnabled());
    p.BtnUndoClick();
    settlePage();
    EXPECT_EQ(writeRequests(), 0);
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes().at(0).text, SLanguageManager::getText(1025).arg("40000003"));
    EXPECT_FALSE(p.BtnUndo->isEnabled());
}

// Apply writes the edit on the bus and offers Undo; Undo writes the snapshot taken before back and
// restarts the instrument (parameter 94 = 1), in that order, and withdraws itself.
TEST_F(PageBase, ApplyAndUndoOnTheSimulatorsLog)
{
    DetectorModePage& p = showPage();
    p.BtnApply->setEnabled(true);
    p.Timer2Timer();
    EXPECT_FALSE(p.BtnApply->isEnabled()) << "nothing changed yet";
    p.edit->setText(QStringLiteral("3"));
    p.SetDirty();
    p.Timer2Timer();
    EXPECT_TRUE(p.BtnApply->isEnabled());

    p.BtnApply->click();
    settlePage();
    EXPECT_EQ(writtenWords(3, OID_DetectorMode), std::vector<int>{3});
    EXPECT_EQ(line->simulator().registerValue(3, reg(3, OID_DetectorMode)), 3);
    EXPECT_FALSE(p.IsDirty());
    EXPECT_FALSE(p.BtnApply->isEnabled());
    EXPECT_TRUE(p.BtnUndo->isEnabled());
    EXPECT_EQ(p.afterApply, 1);
    EXPECT_TRUE(ui.messageBoxes().isEmpty());

    line->simulator().clearLog();
    p.BtnUndo->click();
    settlePage();
    // the snapshot's value of parameter 33 goes back, then the instrument restarts, once
    std::vector<std::pair<int, int>> writes;
    for (const sim::LoggedRequest& q : line->simulator().requestLog())
        if (q.function == 6 || q.function == 16)
            writes.push_back({q.reg, q.frame.size() > 5 ? (q.frame[4] << 8) | q.frame[5] : -1});
    const auto reset = std::find(writes.begin(), writes.end(), std::make_pair(softResetRegister(), 1));
    const auto value = std::find(writes.begin(), writes.end(), std::make_pair(int(reg(3, OID_DetectorMode)), 0));
    ASSERT_NE(reset, writes.end());
    ASSERT_NE(value, writes.end());
    EXPECT_LT(value - writes.begin(), reset - writes.begin()) << "the restart went before the values";
    EXPECT_EQ(writtenWords(3, OID_DetectorMode), std::vector<int>{0});
    EXPECT_EQ(std::count(writes.begin(), writes.end(), std::make_pair(softResetRegister(), 1)), 1);
    EXPECT_EQ(line->simulator().registerValue(3, reg(3, OID_DetectorMode)), 0);
    EXPECT_FALSE(p.BtnUndo->isEnabled());
    EXPECT_EQ(p.updates, 1);
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('|').toStdString();
}

// A value the instrument refuses (a Modbus exception answer) is reported; the page stays dirty, Undo
// is not offered, and Apply comes back at the next tick.
TEST_F(PageBase, AValueTheInstrumentRefusesIsReportedAndNotTakenAsApplied)
{
    DetectorModePage& p = showPage();
    injectException(3, OID_DetectorMode, -1);
    p.BtnUndo->setEnabled(false);
    p.edit->setText(QStringLiteral("3"));
    p.SetDirty();
    p.BtnApplyClick();
    settlePage();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes().at(0).caption, SLanguageManager::getText(103));
    EXPECT_TRUE(p.IsDirty());
    EXPECT_FALSE(p.BtnUndo->isEnabled());
    EXPECT_EQ(p.afterApply, 0);
    p.Timer2Timer();
    EXPECT_TRUE(p.BtnApply->isEnabled());
    line->simulator().clearFaults();
}

// An Undo whose value the instrument refuses is reported, does not restart the instrument and stays
// offered.
TEST_F(PageBase, AnUndoTheInstrumentRefusesIsReportedAndStaysOffered)
{
    DetectorModePage& p = showPage();
    p.edit->setText(QStringLiteral("3"));
    p.SetDirty();
    p.BtnApplyClick();
    settlePage();
    ASSERT_TRUE(p.BtnUndo->isEnabled());
    injectException(3, OID_DetectorMode, -1);
    line->simulator().clearLog();
    p.BtnUndoClick();
    settlePage();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes().at(0).caption, SLanguageManager::getText(103));
    EXPECT_TRUE(p.BtnUndo->isEnabled());
    EXPECT_TRUE(writtenWords(3, OID_Softreset).empty()) << "the instrument was restarted after a failed undo";
    EXPECT_EQ(line->simulator().registerValue(3, reg(3, OID_DetectorMode)), 3);
    line->simulator().clearFaults();
}

// A wrong entry is shown at its control, nothing goes to the instrument, and the control is white
// again when the balloon closes.
TEST_F(PageBase, AWrongEntryIsShownAtItsControlAndNotWritten)
{
    DetectorModePage& p = showPage();
    p.edit->setText(QStringLiteral("three"));
    p.SetDirty();
    p.BtnApplyClick();
    EXPECT_FALSE(p.JobInFlight());
    const QList<testsupport::ShownMessage> shown = ui.shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).kind, testsupport::ShownMessage::Balloon);
    EXPECT_EQ(shown.at(0).caption, SLanguageManager::getText(91));
    EXPECT_EQ(shown.at(0).text, SLanguageManager::getText(1071));
    EXPECT_EQ(shown.at(0).ms, 5000);
    EXPECT_EQ(p.MarkedControl(), p.edit);
    EXPECT_EQ(p.edit->palette().color(QPalette::Base), QColor(Qt::red));
    p.BalloonClosed();
    EXPECT_EQ(p.edit->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(p.MarkedControl(), nullptr);
    EXPECT_EQ(writeRequests(), 0);
}

// Before a page has an instrument, Apply, Undo and the timer do nothing.
TEST_F(PageBase, NothingHappensWithoutAnInstrument)
{
    start({{"4.4.12", 4, 3, "40000003"}});
    showParameterTab();
    DetectorModePage p(frame()->PanelFrameContainer, frame()->PageHost());
    CDeviceContainer::getInstance()->setActiveDevice(QString());
    p.ReadFromDevice();
    EXPECT_TRUE(p.DeviceName().isEmpty());
    line->simulator().clearLog();
    p.SetDirty();
    p.BtnApply->setEnabled(false);
    p.Timer2Timer();
    EXPECT_FALSE(p.BtnApply->isEnabled()) << "the timer leaves Apply alone without an instrument";
    p.BtnApply->setEnabled(true);
    p.BtnUndo->setEnabled(true);
    p.edit->setText(QStringLiteral("3"));
    p.BtnApplyClick();
    p.BtnUndoClick();
    EXPECT_FALSE(p.JobInFlight());
    // Whatever the clicks had handed to the bus has run once a job handed after them has.
    onBus([] {});
    EXPECT_EQ(writeRequests(), 0);
    EXPECT_TRUE(p.BtnApply->isEnabled());
    EXPECT_TRUE(p.BtnUndo->isEnabled());
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
}

// The dirty flag: Enter in the Expert box and a click on the page's background set it, other keys
// and clicks on what lies on the background do not; showing the page clears it.
TEST_F(PageBase, WhatMakesThePageDirty)
{
    DetectorModePage& p = showPage();
    // clicks land on what the user sees
    window->show();
    ASSERT_TRUE(p.edit->isVisible());
    const struct {
        const char* what;
        std::function<void()> act;
        bool dirty;
    } cases[] = {
        {"key A in Expert", [&] { QTest::keyClick(p.CheckExpert, Qt::Key_A); }, false},
        {"Escape in Expert", [&] { QTest::keyClick(p.CheckExpert, Qt::Key_Escape); }, false},
        {"Enter in Expert", [&] { QTest::keyClick(p.CheckExpert, Qt::Key_Return); }, true},
        {"click on the page's edge", [&] { QTest::mouseClick(&p, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2)); },
         true},
        {"click on the page's area below its field",
         [&] {
             QTest::mouseClick(p.PageArea, Qt::LeftButton, Qt::NoModifier,
                               QPoint(p.PageArea->width() / 2, p.PageArea->height() - 2));
         },
         true},
        {"right click on the page's area",
         [&] {
             QTest::mouseClick(p.PageArea, Qt::RightButton, Qt::NoModifier,
                               QPoint(p.PageArea->width() / 2, p.PageArea->height() - 2));
         },
         false},
        {"click on the description", [&] { QTest::mouseClick(p.LabelDescription, Qt::LeftButton, Qt::NoModifier); },
         false},
        {"click into the field", [&] { QTest::mouseClick(p.edit, Qt::LeftButton, Qt::NoModifier); }, false},
    };
    ASSERT_EQ(p.PageArea->childAt(QPoint(p.PageArea->width() / 2, p.PageArea->height() - 2)), nullptr)
        << "the area's own background";
    for (const auto& c : cases) {
        p.SetDirtyValue(false);
        c.act();
        EXPECT_EQ(p.IsDirty(), c.dirty) << c.what;
    }
    p.SetDirty();
    p.ShowPage();
    EXPECT_FALSE(p.IsDirty());
    p.BtnApply->setEnabled(true);
    p.Timer2Timer();
    EXPECT_FALSE(p.BtnApply->isEnabled());
}

} // namespace
