// The setup views of a data-logger project driven headless without instruments: the X-axis and
// sampling view (what it shows of the stored settings, what it stores, its key filter, its checks
// of pasted text, its "now" items) and the parts of the channel and signal views that need no
// listed instrument (placeholders cancelled, saves refused, the tree released).

#include "ProjectFixture.h"

#include "DateTime.h"
#include "GlobalFunctions.h"
#include "TColourCombo.h"
#include "TSetupRules.h"
#include "TViewSetupChannel.h"
#include "TViewSetupSignal.h"
#include "TViewXSetup.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLineSeries>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <algorithm>

using namespace loggertest;

namespace {

constexpr double kSecond = 1.0 / 86400;

class SetupViews : public ::testing::Test
{
protected:
    SetupViews()
    {
        SLanguageManager::setLanguage(QStringLiteral("DE"));
        project.ApplyDefaults();
        project.SetFile(folder.path() + QStringLiteral("Run.tprj"));
        project.AddView(&projectView);
    }

    QVariant property(int index)
    {
        QVariant v;
        project.GetProperty(index, v);
        return v;
    }
    void setProperty(int index, const QVariant &value) { project.SetProperty(index, value); }

    // The signal view of the set-point signal of a new channel, the project sampling every seconds.
    std::unique_ptr<TViewSetupSignal> setpointView(double seconds, TDocDataLogger *&channel)
    {
        setProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, seconds * kSecond);
        channel = project.AddChannel(QStringLiteral("40000003"));
        auto view = std::make_unique<TViewSetupSignal>();
        view->SetLanguageTexts();
        view->SetSignal(&project, channel, channel->AddSignalByName(QStringLiteral("FlowSoll")));
        view->show();
        return view;
    }

    // The X-axis view as the tree makes it: hidden, then given the project.
    std::unique_ptr<TViewXSetup> xView()
    {
        auto v = std::make_unique<TViewXSetup>();
        v->SetLanguageTexts();
        v->SetDocument(&project);
        project.AddView(v.get());
        return v;
    }

    // The tree as the project tree shows the project: the root, the X-axis settings node, then one
    // node per channel (its data the channel) with its signals.
    void buildTree()
    {
        tree.clear();
        auto *root = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Projekt")});
        new QTreeWidgetItem(root, QStringList{QStringLiteral("X-Achse")});
        for (int i = 0; i < project.GetChannelCount(); ++i) {
            TDocDataLogger *c = project.GetChannel(i);
            auto *node = new QTreeWidgetItem(root, QStringList{c->GetPropertyText("SerialNumber")});
            node->setData(0, Qt::UserRole, QVariant::fromValue(c));
            for (int s = 0; s < c->GetSignalCount(); ++s)
                new QTreeWidgetItem(node, QStringList{c->GetSignal(s)->SignalName});
        }
    }
    QTreeWidgetItem *channelNode(int i) { return tree.topLevelItem(0)->child(i + 1); }

    testsupport::TestProgramFolder folder;
    platform::SteppingClock clock{QDateTime(QDate(2026, 12, 14), QTime(9, 30))};
    platform::ScopedClock useClock{&clock};
    testsupport::ScriptedUi ui;
    platform::ScopedUiService useUi{&ui};
    TDocDataLoggerProject project;
    RecordingView projectView;
    QTreeWidget tree;
};

// ---- the X-axis and sampling view ----

TEST_F(SetupViews, TheStoredRateAndWindowShowAsNumberAndUnit)
{
    struct Case {
        const char *what;
        double rate, window;
        int unitsBefore; // of both lists
        QChar separator;
        const char *rateText;
        int rateUnit;
        const char *windowText;
        int windowUnit;
    } cases[] = {
        {"5 s and 1.5 days", 5 * kSecond, 1.5, 1, '.', "5.00", 0, "1.50", 3},
        {"90 s and 20 s", 90 * kSecond, 20 * kSecond, 0, '.', "1.50", 1, "20.00", 0},
        {"2 h and 3 min under ','", 2.0 / 24, 3.0 / 1440, 0, ',', "2,00", 2, "3,00", 1},
        {"too small: 0 in the unit before", 0.05 * kSecond, 0.5 * kSecond, 2, '.', "0.00", 2, "0.00", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScopedFormatSettings format(c.separator, c.separator == '.' ? ',' : '.');
        auto v = xView();
        v->cboSampleRateUnit->setCurrentIndex(c.unitsBefore);
        v->cboMaxXUnit->setCurrentIndex(c.unitsBefore);
        setProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, c.rate);
        setProperty(TDocDataLoggerProject::PROP_MAX_X_AXIS, c.window);
        v->UpdateView();
        EXPECT_EQ(v->txtSampleRate->text(), c.rateText);
        EXPECT_EQ(v->cboSampleRateUnit->currentIndex(), c.rateUnit);
        EXPECT_EQ(v->txtMaxX->text(), c.windowText);
        EXPECT_EQ(v->cboMaxXUnit->currentIndex(), c.windowUnit);
    }
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << "filling the view checks nothing";
}

TEST_F(SetupViews, TheRunTypeAndItsPointsEnableTheirControls)
{
    const platform::TDateTime start = platform::encodeDateTime(QDate(2026, 12, 15), QTime(8, 15, 30));
    struct Case {
        const char *what;
        bool neverEnding;
        double start, stop;
        int type;
        bool startChecked, stopChecked;
    } cases[] = {
        {"endless", true, 0, 0, 0, false, false},
        {"timed with a start only", false, start, 0, 1, true, false},
        {"timed with both", false, start, start + 0.5, 1, true, true},
        {"an endless flag with a start is timed", true, start, 0, 1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setProperty(TDocDataLoggerProject::PROP_NEVER_ENDING, c.neverEnding);
        setProperty(TDocDataLoggerProject::PROP_START_LOGGING, c.start);
        setProperty(TDocDataLoggerProject::PROP_STOP_LOGGING, c.stop);
        auto v = xView();
        EXPECT_EQ(v->LogTimeType(), c.type);
        EXPECT_EQ(v->chkStartDateTime->isChecked(), c.startChecked);
        EXPECT_EQ(v->chkEndDateTime->isChecked(), c.stopChecked);
        const bool timed = c.type == 1;
        EXPECT_EQ(v->chkStartDateTime->isEnabled(), timed);
        EXPECT_EQ(v->chkEndDateTime->isEnabled(), timed);
        for (QWidget *w : {(QWidget *)v->dtpStartDate, (QWidget *)v->dtpStartTime})
            EXPECT_EQ(w->isEnabled(), timed && c.startChecked);
        for (QWidget *w : {(QWidget *)v->dtpEndDate, (QWidget *)v->dtpEndTime})
            EXPECT_EQ(w->isEnabled(), timed && c.stopChecked);
        if (c.startChecked) {
            EXPECT_EQ(v->dtpStartDate->date(), QDate(2026, 12, 15));
            EXPECT_EQ(v->dtpStartTime->time(), QTime(8, 15, 30));
        }
    }
}

TEST_F(SetupViews, SaveStoresTheEntriesInDaysAndTellsTheViews)
{
    platform::ScopedFormatSettings format(',', '.');
    auto v = xView();
    v->show();
    // a timed run from 14.12. 10:00 to 15.12. 11:30, a sample every 2,5 s, a window of 3 hours
    v->rgpLogTimeTypeItems.at(1)->click();
    v->chkStartDateTime->click();
    v->chkEndDateTime->click();
    v->dtpStartDate->setDate(QDate(2026, 12, 14));
    v->dtpStartTime->setTime(QTime(10, 0));
    v->dtpEndDate->setDate(QDate(2026, 12, 15));
    v->dtpEndTime->setTime(QTime(11, 30));
    v->txtSampleRate->setText(QStringLiteral("2,5"));
    v->cboSampleRateUnit->setCurrentIndex(0);
    v->txtMaxX->setText(QStringLiteral("3"));
    v->cboMaxXUnit->setCurrentIndex(2);
    const int changedBefore = projectView.count(WM_DOC_CHANGED);
    v->btnSaveX->click();

    EXPECT_FALSE(v->isVisible());
    EXPECT_FALSE(property(TDocDataLoggerProject::PROP_NEVER_ENDING).toBool());
    EXPECT_DOUBLE_EQ(property(TDocDataLoggerProject::PROP_START_LOGGING).toDouble(),
                     platform::encodeDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    EXPECT_DOUBLE_EQ(property(TDocDataLoggerProject::PROP_STOP_LOGGING).toDouble(),
                     platform::encodeDateTime(QDate(2026, 12, 15), QTime(11, 30)));
    EXPECT_NEAR(property(TDocDataLoggerProject::PROP_SAMPLE_RATE).toDouble(), 2.5 * kSecond, 1e-15);
    EXPECT_NEAR(property(TDocDataLoggerProject::PROP_MAX_X_AXIS).toDouble(), 3.0 / 24, 1e-12);
    EXPECT_TRUE(project.IsModified());
    EXPECT_EQ(projectView.count(WM_DOC_CHANGED), changedBefore + 1);
    // the project's message refilled the view in its own form
    EXPECT_EQ(v->txtSampleRate->text(), QStringLiteral("2,50"));
    EXPECT_EQ(v->txtMaxX->text(), QStringLiteral("3,00"));

    // Back to endless: both points go, whatever the boxes say.
    v->rgpLogTimeTypeItems.at(0)->click();
    v->btnSaveX->click();
    EXPECT_TRUE(property(TDocDataLoggerProject::PROP_NEVER_ENDING).toBool());
    EXPECT_EQ(property(TDocDataLoggerProject::PROP_START_LOGGING).toDouble(), 0);
    EXPECT_EQ(property(TDocDataLoggerProject::PROP_STOP_LOGGING).toDouble(), 0);
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
}

TEST_F(SetupViews, WithoutAUnitTheRateIsOneSecondAndAnEmptyEntryCountsAsZero)
{
    auto v = xView();
    v->txtSampleRate->setText(QStringLiteral("7"));
    v->cboSampleRateUnit->setCurrentIndex(-1);
    v->txtMaxX->setText(QString());
    v->Apply();
    EXPECT_NEAR(property(TDocDataLoggerProject::PROP_SAMPLE_RATE).toDouble(), kSecond, 1e-15);
    EXPECT_EQ(property(TDocDataLoggerProject::PROP_MAX_X_AXIS).toDouble(), 0);

    // A unit text that is empty in the language leaves the list without a choice as well.
    SLanguageManager::setLanguage(QStringLiteral("EN"));
    v->SetLanguageTexts();
    EXPECT_EQ(v->cboSampleRateUnit->count(), 3);
    EXPECT_EQ(v->cboSampleRateUnit->itemText(0), QStringLiteral("s"));
    EXPECT_EQ(v->rgpLogTimeTypeItems.size(), 2);
    EXPECT_EQ(v->rgpLogTimeTypeItems.at(0)->text(), QStringLiteral("Endless"));
}

TEST_F(SetupViews, ANewViewStartsEndlessAtOneMinuteAndItsUnitsMarkTheProject)
{
    TViewXSetup fresh;
    EXPECT_EQ(fresh.txtSampleRate->text(), QStringLiteral("1"));
    EXPECT_EQ(fresh.cboSampleRateUnit->currentIndex(), 1);
    EXPECT_EQ(fresh.LogTimeType(), 0);
    EXPECT_FALSE(fresh.chkStartDateTime->isEnabled());
    EXPECT_FALSE(fresh.chkEndDateTime->isEnabled());

    auto v = xView();
    for (QComboBox *units : {v->cboSampleRateUnit, v->cboMaxXUnit}) {
        project.SetModified(false);
        units->setCurrentIndex((units->currentIndex() + 1) % units->count());
        EXPECT_TRUE(project.IsModified());
    }
    // filling the view from the project is no change of the user's
    project.SetModified(false);
    setProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 2.0 / 24);
    v->UpdateView();
    EXPECT_FALSE(project.IsModified());
}

TEST_F(SetupViews, TheLanguageTextsKeepTheChosenUnits)
{
    auto v = xView();
    v->cboSampleRateUnit->setCurrentIndex(2);
    v->cboMaxXUnit->setCurrentIndex(3);
    v->rgpLogTimeTypeItems.at(1)->click();
    SLanguageManager::setLanguage(QStringLiteral("EN"));
    v->SetLanguageTexts();
    EXPECT_EQ(v->cboSampleRateUnit->currentIndex(), 2);
    EXPECT_EQ(v->cboMaxXUnit->currentIndex(), 3);
    EXPECT_EQ(v->cboMaxXUnit->currentText(), QStringLiteral("day(s)"));
    EXPECT_EQ(v->LogTimeType(), 1);
    EXPECT_EQ(v->btnSaveX->text(), SLanguageManager::getText(29));
    EXPECT_EQ(v->JetztStart->text(), QStringLiteral("Now"));
}

TEST_F(SetupViews, TypedKeysPassTheFilterOfTheirEdit)
{
    platform::ScopedFormatSettings format(',', '.');
    auto v = xView();
    v->show();
    struct Case {
        const char *what;
        bool window; // txtMaxX, else txtSampleRate
        const char *start;
        int caret;
        const char *typed;
        const char *result;
    } cases[] = {
        {"',' after 12", false, "12", 2, ",", "12,"},
        {"a second ',' or '.'", false, "12,", 3, ",.", "12,"},
        {"'.' becomes ','", false, "12", 2, ".5", "12,5"},
        {"'-' at the start, once", false, "12", 0, "--", "-12"},
        {"'-' inside", false, "12", 1, "-", "12"},
        {"letters", false, "1", 1, "ab e", "1"},
        {"the window takes digits only", true, "12", 2, ",.-x3", "123"},
        {"'-' at the window's start", true, "12", 0, "-", "12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit *edit = c.window ? v->txtMaxX : v->txtSampleRate;
        edit->setText(QString::fromLatin1(c.start));
        edit->setCursorPosition(c.caret);
        project.SetModified(false);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.result));
        EXPECT_TRUE(project.IsModified()) << "every key marks the project modified";
    }
    // backspace and the arrows work as in any edit
    v->txtSampleRate->setText(QStringLiteral("123"));
    v->txtSampleRate->setCursorPosition(3);
    QTest::keyClick(v->txtSampleRate, Qt::Key_Left);
    QTest::keyClick(v->txtSampleRate, Qt::Key_Backspace);
    EXPECT_EQ(v->txtSampleRate->text(), QStringLiteral("13"));
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
}

// A user who selects the whole entry with Ctrl+A and types over it saves what the entry then shows.
TEST_F(SetupViews, ShortcutsActAsInAnyEditAndTypingReplacesTheSelection)
{
    platform::ScopedFormatSettings format('.', ',');
    auto v = xView();
    v->show();
    v->activateWindow();
    struct Case {
        const char *what;
        const char *start;
        const char *typed; // after Ctrl+A
        const char *result;
    } cases[] = {
        {"Ctrl+A then 1", "0.10", "1", "1"},
        {"Ctrl+A then 2.5", "0.10", "2.5", "2.5"},
        {"Ctrl+A then a letter: the text stays", "0.10", "x", "0.10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        v->txtSampleRate->setText(QString::fromLatin1(c.start));
        v->txtSampleRate->setCursorPosition(v->txtSampleRate->text().size());
        QTest::keyClick(v->txtSampleRate, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(v->txtSampleRate->selectedText(), QString::fromLatin1(c.start)) << "Ctrl+A selects the entry";
        QTest::keyClicks(v->txtSampleRate, QString::fromLatin1(c.typed));
        EXPECT_EQ(v->txtSampleRate->text(), QString::fromLatin1(c.result));
    }
    // Ctrl+A, 1 and the unit seconds: the project samples every second and the view shows that.
    v->txtSampleRate->setText(QStringLiteral("0.10"));
    QTest::keyClick(v->txtSampleRate, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(v->txtSampleRate, Qt::Key_1);
    v->cboSampleRateUnit->setCurrentIndex(0);
    v->btnSaveX->click();
    EXPECT_NEAR(property(TDocDataLoggerProject::PROP_SAMPLE_RATE).toDouble(), kSecond, 1e-15);
    EXPECT_EQ(v->txtSampleRate->text(), QStringLiteral("1.00"));
    EXPECT_EQ(v->cboSampleRateUnit->currentIndex(), 0);
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
}

TEST_F(SetupViews, AnEntryShowsTheStoredNumberWholeAndSavingItKeepsIt)
{
    struct Case {
        const char *what;
        float number; // as an entry reads it
        int unit;
        QChar separator;
        const char *shown;
    } cases[] = {
        {"0.101 s", 0.101f, 0, '.', "0.101"}, {"0,101 s under ','", 0.101f, 0, ',', "0,101"},
        {"1.25 s", 1.25f, 0, '.', "1.25"},    {"12.345 min", 12.345f, 1, '.', "12.345"},
        {"2 h", 2.0f, 2, '.', "2.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScopedFormatSettings format(c.separator, c.separator == '.' ? ',' : '.');
        auto v = xView();
        const double stored = setuprules::SampleRateFromEntry(c.number, c.unit);
        setProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, stored);
        v->UpdateView();
        EXPECT_EQ(v->txtSampleRate->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(v->cboSampleRateUnit->currentIndex(), c.unit);
        // saving the entry as shown stores the same period again
        v->Apply();
        EXPECT_EQ(property(TDocDataLoggerProject::PROP_SAMPLE_RATE).toDouble(), stored);
    }
    // What the project file keeps of 0.1 s and of 20 s (six digits of the days) shows as typed.
    platform::ScopedFormatSettings point('.', ',');
    auto v = xView();
    setProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 1.15741e-6);
    setProperty(TDocDataLoggerProject::PROP_MAX_X_AXIS, 2.31481e-4);
    v->UpdateView();
    EXPECT_EQ(v->txtSampleRate->text(), QStringLiteral("0.10"));
    EXPECT_EQ(v->txtMaxX->text(), QStringLiteral("20.00"));
    EXPECT_TRUE(ui.messageBoxes().isEmpty());
}

TEST_F(SetupViews, PastedTextThatIsNoNumberIsReportedAndEmptied)
{
    platform::ScopedFormatSettings format('.', ',');
    auto v = xView();
    const QString caption = SLanguageManager::getText(168);
    struct Case {
        const char *what;
        const char *rate;
        const char *window;
        QString reported; // "" : no report of the view
        const char *rateAfter;
        const char *windowAfter;
    } cases[] = {
        {"a bad rate", "abc", "20", QStringLiteral("\n") + SLanguageManager::getText(169), "", "20"},
        {"a bad window", "5", "1x", QStringLiteral("\n") + SLanguageManager::getText(170), "5", ""},
        {"empty entries", "", "", QString(), "", ""},
        {"numbers", "-1.5", "3", QString(), "-1.5", "3"},
        {"',' is no number under '.'", "1,5", "", QStringLiteral("\n") + SLanguageManager::getText(169), "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            const QSignalBlocker b1(v->txtSampleRate), b2(v->txtMaxX);
            v->txtSampleRate->setText(QString::fromLatin1(c.rate));
            v->txtMaxX->setText(QString::fromLatin1(c.window));
        }
        ui.clear();
        v->ValidateEntries();
        QStringList reports;
        for (const auto &m : ui.messageBoxes())
            if (m.caption == caption)
                reports << m.text;
        EXPECT_EQ(reports, c.reported.isEmpty() ? QStringList() : QStringList{c.reported});
        EXPECT_EQ(v->txtSampleRate->text(), QString::fromLatin1(c.rateAfter));
        EXPECT_EQ(v->txtMaxX->text(), QString::fromLatin1(c.windowAfter));
        // the conversion's own message comes only for a bad text, never for an empty one
        EXPECT_EQ(ui.messageBoxes().size(), c.reported.isEmpty() ? 0 : 2);
    }

    // Both bad at once: one report with both lines; a paste runs the check by itself.
    {
        const QSignalBlocker block(v->txtMaxX);
        v->txtMaxX->setText(QStringLiteral("zz"));
    }
    ui.clear();
    v->txtSampleRate->setText(QStringLiteral("zz"));
    ASSERT_FALSE(ui.messageBoxes().isEmpty());
    const auto last = ui.messageBoxes().last();
    EXPECT_EQ(last.caption, caption);
    EXPECT_EQ(last.text, QStringLiteral("\n") + SLanguageManager::getText(169) + QStringLiteral("\n") +
                             SLanguageManager::getText(170));
    EXPECT_EQ(last.icon, platform::MsgIcon::Error);
}

TEST_F(SetupViews, TheNowItemsMoveThePointsAndPullTheOtherAlong)
{
    setProperty(TDocDataLoggerProject::PROP_NEVER_ENDING, false);
    auto v = xView();
    const QDateTime now = clock.now();
    const auto startShown = [&] { return QDateTime(v->dtpStartDate->date(), v->dtpStartTime->time()); };
    const auto stopShown = [&] { return QDateTime(v->dtpEndDate->date(), v->dtpEndTime->time()); };

    // a stop in the past goes to now with the start
    v->dtpEndDate->setDate(QDate(2026, 1, 1));
    v->dtpEndTime->setTime(QTime(0, 0));
    v->JetztStart->trigger();
    EXPECT_EQ(startShown(), now);
    EXPECT_EQ(stopShown(), now);

    // a stop in the future stays
    v->dtpEndDate->setDate(QDate(2027, 1, 1));
    clock.advance(60000);
    v->JetztStart->trigger();
    EXPECT_EQ(startShown(), now.addSecs(60));
    EXPECT_EQ(stopShown(), QDateTime(QDate(2027, 1, 1), QTime(9, 30)));

    // a start after the new stop comes back to it
    v->dtpStartDate->setDate(QDate(2028, 1, 1));
    v->JetztStop->trigger();
    EXPECT_EQ(stopShown(), now.addSecs(60));
    EXPECT_EQ(startShown(), now.addSecs(60));

    // the items sit in the time pickers' pop-up menus
    v->show();
    emit v->dtpStartTime->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(v->Jetzt1->isVisible());
    v->Jetzt1->hide();
    emit v->dtpEndTime->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(v->Jetzt2->isVisible());
    v->Jetzt2->hide();

    // checking a point's box sets it to now and marks the project modified
    clock.advance(60000);
    project.SetModified(false);
    v->rgpLogTimeTypeItems.at(1)->click();
    v->chkEndDateTime->setChecked(false);
    v->chkEndDateTime->click();
    EXPECT_EQ(stopShown(), now.addSecs(120));
    EXPECT_TRUE(v->dtpEndDate->isEnabled());
    EXPECT_TRUE(project.IsModified());
}

// ---- the channel view without listed instruments ----

TEST_F(SetupViews, ANewChannelCanBeCancelledAndAnExistingOneCannot)
{
    project.AddChannel(QStringLiteral("40000003"));
    project.AddChannel(QStringLiteral("Neuer Kanal"));
    buildTree();
    TViewSetupChannel view;
    int dropped = 0;
    view.onNewChannelCancelled = [&] { ++dropped; };
    view.SetProjectAndTree(&project, &tree);

    tree.setCurrentItem(channelNode(0));
    view.UpdateView();
    view.ShowForChannel();
    EXPECT_FALSE(view.btnCancel->isVisible());

    tree.setCurrentItem(channelNode(1));
    view.UpdateView();
    tree.setEnabled(false);
    view.ShowForChannel();
    EXPECT_TRUE(view.btnCancel->isVisible());
    const int changed = projectView.count(WM_DOC_CHANGED);
    view.btnCancel->click();
    EXPECT_FALSE(project.HasChannel(QStringLiteral("Neuer Kanal")));
    EXPECT_TRUE(project.HasChannel(QStringLiteral("40000003")));
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(projectView.count(WM_DOC_CHANGED), changed + 1);
    EXPECT_FALSE(view.isVisible());
    EXPECT_TRUE(tree.isEnabled());

    // Cancel without a placeholder drops nothing.
    buildTree();
    tree.setCurrentItem(channelNode(0));
    view.ShowForChannel();
    view.btnCancelClick();
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(project.GetChannelCount(), 1);
}

TEST_F(SetupViews, SavingAChannelWithoutAnInstrumentIsRefused)
{
    project.AddChannel(QStringLiteral("Neuer Kanal"));
    buildTree();
    tree.setCurrentItem(channelNode(0));
    tree.setEnabled(false);
    TViewSetupChannel view;
    view.SetProjectAndTree(&project, &tree);
    view.ShowForChannel();
    EXPECT_EQ(view.lstDevice->count(), 0);
    EXPECT_FALSE(view.btnSave->isEnabled());
    view.btnSaveClick();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].text, SLanguageManager::getText(160));
    EXPECT_EQ(ui.messageBoxes()[0].caption, SLanguageManager::getText(103));
    EXPECT_TRUE(view.isVisible());
    EXPECT_FALSE(tree.isEnabled());
    EXPECT_TRUE(project.HasChannel(QStringLiteral("Neuer Kanal")));
}

// ---- the signal view without a listed instrument ----

TEST_F(SetupViews, ANewSignalCanBeCancelledAndASaveWithoutSignalIsRefused)
{
    TDocDataLogger *c = project.AddChannel(QStringLiteral("40000003"));
    c->AddSignalByName(QStringLiteral("FlowIst"));
    TSignalSetup *added = c->AddSignalByName(QStringLiteral("Neues Signal"));
    buildTree();
    tree.setEnabled(false);
    TViewSetupSignal view;
    view.SetLanguageTexts();
    view.SetTreeControl(&tree);
    view.SetSignal(&project, c, added);
    view.ShowForSignal();
    EXPECT_TRUE(view.btnCancel->isVisible());
    // the instrument is not listed: nothing to choose, and a save is refused
    EXPECT_EQ(view.cboSignals->count(), 0);
    view.btnSaveClick();
    ASSERT_EQ(ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.messageBoxes()[0].text, SLanguageManager::getText(141));
    EXPECT_EQ(ui.messageBoxes()[0].caption, SLanguageManager::getText(103));
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(c->HasSignal(QStringLiteral("Neues Signal")));

    const int changed = projectView.count(WM_DOC_CHANGED);
    view.btnCancel->click();
    EXPECT_FALSE(c->HasSignal(QStringLiteral("Neues Signal")));
    EXPECT_TRUE(c->HasSignal(QStringLiteral("FlowIst")));
    EXPECT_GE(projectView.count(WM_DOC_CHANGED), changed + 1);
    EXPECT_FALSE(view.isVisible());
    EXPECT_TRUE(tree.isEnabled());

    // an existing signal shows no cancel button
    view.SetSignal(&project, c, c->FindSignal(QStringLiteral("FlowIst")));
    view.ShowForSignal();
    EXPECT_FALSE(view.btnCancel->isVisible());
}

TEST_F(SetupViews, TheColourListKeepsAColourOfItsOwn)
{
    TColourCombo box;
    int count = 0;
    TColourCombo::StandardColours(&count);
    EXPECT_EQ(box.count(), 16);
    struct Case {
        std::int32_t colour;
        const char *name;
    } cases[] = {
        {0xFF0000, "Blau"}, {0x0000FF, "Rot"}, {0x000000, "Schwarz"}, {0x123456, "#563412"}, {0x1FFFFFFF, "-"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        box.SetColour(c.colour);
        EXPECT_EQ(box.currentText(), QString::fromLatin1(c.name));
        EXPECT_EQ(box.Colour(), c.colour);
        EXPECT_LE(box.count(), 17) << "one colour of its own at most";
    }
    // The names follow the language; the chosen colour stays.
    box.SetColour(0x00FFFF);
    EXPECT_EQ(box.currentText(), QStringLiteral("Gelb"));
    SLanguageManager::setLanguage(QStringLiteral("EN"));
    box.SetLanguageTexts();
    EXPECT_EQ(box.currentText(), QStringLiteral("Yellow"));
    EXPECT_EQ(box.itemText(8), QStringLiteral("Silver"));
    EXPECT_EQ(box.Colour(), 0x00FFFF);
    SLanguageManager::setLanguage(QStringLiteral("DE"));
}

// The program goes to the list and the chart at once, not a value at a time (each of which laid the
// list and the chart out again): a WAIT of an hour at 100 ms. A program of millions of values (lines
// of more than a day) is held whole, without a message; the chart draws a program that long by the
// extremes of its stretches.
TEST_F(SetupViews, TheProgramGoesToTheListAndTheChartAtOnce)
{
    TDocDataLogger *c = nullptr;
    const std::unique_ptr<TViewSetupSignal> shown = setpointView(0.1, c);
    TViewSetupSignal &view = *shown;
    int inserted = 0;
    int added = 0;
    int replaced = 0;
    QObject::connect(view.ListBox1->model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(view.Series1, &QXYSeries::pointAdded, [&] { ++added; });
    QObject::connect(view.Series1, &QXYSeries::pointsReplaced, [&] { ++replaced; });
    // What the interpreter gives for a line, as a count of values.
    const auto valuesOf = [](const char *line) {
        TCommandInterpreter interpreter;
        QString text = QString::fromLatin1(line);
        return int(interpreter.TranslateLine(text, 0.1f, 0, 0, 0).count(QLatin1Char('\n')));
    };

    view.MemoScriptWalker->setPlainText(QStringLiteral("STEP 5\nWAIT 3600"));
    view.Button1Click();
    const int hour = 1 + valuesOf("WAIT 3600");
    ASSERT_EQ(c->GetProgram().size(), hour);
    EXPECT_EQ(view.ListBox1->model()->rowCount(), hour);
    EXPECT_EQ(inserted, 0) << "the list is filled at once";
    EXPECT_EQ(added, 0) << "the chart is given its points at once";
    EXPECT_EQ(replaced, 1);
    EXPECT_TRUE(std::all_of(c->GetProgram().cbegin(), c->GetProgram().cend(), [](float v) { return v == 5; }));
    EXPECT_LE(view.Series1->count(), 4 * TViewSetupSignal::kMostChartSteps);
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();

    // A dip in the middle of a long program stays on the chart.
    view.MemoScriptWalker->setPlainText(QStringLiteral("STEP 5\nWAIT 1000\nSTEP -3\nWAIT 1000"));
    view.Button1Click();
    const QList<QPointF> points = view.Series1->points();
    EXPECT_LE(points.size(), 4 * TViewSetupSignal::kMostChartSteps);
    const auto lowest = std::min_element(points.cbegin(), points.cend(),
                                         [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    ASSERT_NE(lowest, points.cend());
    EXPECT_EQ(lowest->y(), -3);

    view.MemoScriptWalker->setPlainText(QStringLiteral("STEP 1\nWAIT 100000\nWAIT 100001"));
    view.Button1Click();
    const int whole = 1 + valuesOf("WAIT 100000") + valuesOf("WAIT 100001");
    EXPECT_GT(whole, 2000000);
    EXPECT_EQ(c->GetProgram().size(), whole);
    EXPECT_EQ(view.ListBox1->model()->rowCount(), whole);
    EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
    EXPECT_LE(view.Series1->count(), 4 * TViewSetupSignal::kMostChartSteps);
    EXPECT_EQ(c->GetScriptLines().size(), 3) << "the script stays as written";
}

// The list shows each value as the interpreter's text of its line gives it, and the program holds
// the number that text reads as, to the last bit, under either decimal separator: a value beyond the
// float range is listed as such and written as 0, a line without command keeps its own text.
TEST_F(SetupViews, TheProgramHoldsTheNumbersItsListShows)
{
    TDocDataLogger *c = nullptr;
    const std::unique_ptr<TViewSetupSignal> shown = setpointView(0.5, c);
    TViewSetupSignal &view = *shown;
    struct Case {
        const char *what;
        const char *script;
        const char *firstListed; // nullptr: not looked at
    };
    const Case cases[] = {
        {"thirds of a ramp, then a hold", "STEP 0\nRAMP 1, 3\nWAIT 1.5", nullptr},
        {"a falling ramp from a seventh", "STEP #1 / 7\nRAMP -2.5, 2", nullptr},
        {"beyond the float range", "STEP #P10 50\nWAIT 1", "INF"},
        {"a line without command", "#7\nSTEP 2\nWAIT 1", " 7 "},
        {"a subnormal value", "STEP 1E-40\nWAIT 1", nullptr},
    };
    for (const char separator : {'.', ','}) {
        platform::ScopedFormatSettings format(separator, separator == '.' ? ',' : '.');
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.what) + " with '" + separator + "'");
            const QString script = QString::fromLatin1(k.script);
            view.MemoScriptWalker->setPlainText(script);
            view.Button1Click();
            QStringList texts;
            TCommandInterpreter interpreter;
            for (QString line : script.split('\n'))
                texts << interpreter.TranslateLine(line, 0.5f, 0, 0, 0).split('\n', Qt::SkipEmptyParts);
            const QStringList listed = view.ListedValues();
            EXPECT_EQ(listed, texts);
            const QList<float> &program = c->GetProgram();
            ASSERT_EQ(program.size(), listed.size());
            for (qsizetype i = 0; i < program.size(); ++i)
                EXPECT_EQ(program.at(i), float(strToDouble(listed.at(i)))) << i << " " << listed.at(i).toStdString();
            if (k.firstListed) {
                EXPECT_EQ(listed.first(), QLatin1String(k.firstListed));
            }
            EXPECT_EQ(ui.count(), 0) << ui.texts().join('|').toStdString();
        }
    }
}

} // namespace
