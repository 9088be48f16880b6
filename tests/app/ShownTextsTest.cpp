// What the main window, every parameter page and the data-logger tab show, as the program wires them,
// against a Vireo instrument on the simulator, in German and in English: every text is one of the
// language chosen (no text of the other one is left), and every caption shows whole.

#include "CaptionWalker.h"
#include "DeviceListLine.h"
#include "WiredProgram.h"

#include "CDeviceContainer.h"
#include "PressureController.h"
#include "ProgramWiring.h"
#include "SLanguageManager.h"
#include "StaticIniFile.h"
#include "TDataloggerFrame.h"
#include "TDocDataLogger.h"
#include "TDocDataLoggerProject.h"
#include "TDocMessages.h"
#include "TIDTransformer.h"
#include "TLUTBaseFrame.h"
#include "TMixFrame.h"
#include "TMixerTreeView.h"
#include "TParamBaseOption.h"
#include "TParamFrameRules.h"
#include "TParameterFrame.h"
#include "TProjectTreeView.h"
#include "TViewXSetup.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDomDocument>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

using testsupport::waitUntil;

namespace {

const QString kSerial = QStringLiteral("40000003");

// The texts of each language in the translation file.
struct TLanguageTexts {
    QSet<QString> german;
    QSet<QString> english;
};

TLanguageTexts languageTexts()
{
    TLanguageTexts texts;
    QFile file(SLanguageManager::translationFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QDomDocument doc;
    doc.setContent(&file);
    for (QDomElement row = doc.documentElement().firstChildElement(QStringLiteral("ROW")); !row.isNull();
         row = row.nextSiblingElement(QStringLiteral("ROW"))) {
        const QString german = row.firstChildElement(QStringLiteral("DE")).text().trimmed();
        const QString english = row.firstChildElement(QStringLiteral("EN")).text().trimmed();
        if (!german.isEmpty())
            texts.german.insert(german);
        if (!english.isEmpty())
            texts.english.insert(english);
    }
    return texts;
}

QString plain(const QString& text)
{
    QString shown = text;
    if (Qt::mightBeRichText(shown)) {
        QTextDocument document;
        document.setHtml(shown);
        shown = document.toPlainText();
    }
    return shown.remove(QLatin1Char('&')).trimmed();
}

// A text shown and where: captions of the window's visible controls, and the texts of its lists'
// and trees' rows.
struct TShown {
    QString where;
    QString text;
    bool caption; // a control's own caption, not a value it lists
};

QList<TShown> shownTexts(QWidget* window)
{
    QList<TShown> shown;
    auto add = [&shown](const QWidget* widget, const QString& text, bool caption) {
        const QString t = plain(text);
        if (!t.isEmpty())
            shown.append(
                {QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName(), t,
                 caption});
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->window() != window)
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            add(label, label->text(), true);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            add(button, button->text(), true);
        else if (auto* box = qobject_cast<QGroupBox*>(widget))
            add(box, box->title(), true);
        else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i))
                    add(tabs, tabs->tabText(i), true);
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            if (header->model() && header->orientation() == Qt::Horizontal)
                for (int s = 0; s < header->count(); ++s)
                    add(header, header->model()->headerData(s, Qt::Horizontal).toString(), true);
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
            // The rows of a list or tree, two levels deep (the groups of a tree and their rows).
            const QAbstractItemModel* model = view->model();
            const std::function<void(const QModelIndex&, int)> rows = [&](const QModelIndex& parent, int depth) {
                for (int r = 0; r < model->rowCount(parent) && r < 200; ++r) {
                    const QModelIndex index = model->index(r, 0, parent);
                    add(view, index.data().toString(), false);
                    if (depth < 2)
                        rows(index, depth + 1);
                }
            };
            rows(QModelIndex(), 0);
        }
    }
    return shown;
}

class ShownTexts : public devicelisttest::DeviceListLine, public ::testing::WithParamInterface<const char*>
{
protected:
    ShownTexts()
    {
        parts = testsupport::wireProgramAfresh(host());
        addMovingInstrument(QStringLiteral("5.4.15"), 3, kSerial);
        saveSection(kSerial, 5, QStringLiteral("3"), QStringLiteral("1"));
    }
    ~ShownTexts() override { SLanguageManager::setLanguage(QStringLiteral("DE")); }

    void startIn(const char* language)
    {
        SLanguageManager::setLanguage(QLatin1String(language));
        startWindow();
        wireMainWindow(*window);
        clickRow(0, 3);
        window->setLanguageTexts();
        window->show();
        testsupport::settle();
    }

    TParameterFrame* parameters() const { return dynamic_cast<TParameterFrame*>(window->ParameterFrame); }
    TDataloggerFrame* logger() const { return dynamic_cast<TDataloggerFrame*>(window->DataloggerFrame); }

    void showTab(QWidget* page)
    {
        window->pcCtrl->setCurrentWidget(page);
        window->pcCtrlTabChange();
        testsupport::settle();
    }

    // Each page of the main window, each parameter page chosen with its button, and the data-logger
    // tab with a channel of two signals: visit runs on each while it is shown, with its name.
    void visitEverything(const std::function<void(const QString&)>& visit)
    {
        for (int i = 0; i < window->pcCtrl->count(); ++i) {
            QWidget* page = window->pcCtrl->widget(i);
            if (!window->pcCtrl->isTabVisible(i) || page == window->tsParameter || page == window->tsDataLogger)
                continue;
            showTab(page);
            visit(page->objectName());
        }
        showTab(window->tsParameter);
        ASSERT_TRUE(waitUntil([this] { return !parameters()->InputsPending(); }));
        for (QWidget* sheet : {parameters()->PageParameter1, parameters()->PageParameter2}) {
            parameters()->PageControl1->setCurrentWidget(sheet);
            testsupport::settle();
            for (int tag = 0; tag < kParamPageTags; ++tag) {
                QToolButton* button = parameters()->Button(tag);
                if (!button || !button->isVisible() || !button->isEnabled())
                    continue;
                button->click();
                TParamBaseOption* page = parameters()->Page(tag);
                ASSERT_TRUE(waitUntil([page] { return !page || !page->JobInFlight(); }));
                testsupport::settle();
                visit(QStringLiteral("parameter page %1").arg(tag));
            }
        }
        TDocDataLogger* channel = logger()->GetProject()->AddChannel(kSerial);
        ASSERT_NE(channel, nullptr);
        channel->AddSignalByName(QStringLiteral("FlowIst"));
        channel->AddSignalByName(QStringLiteral("Temperatur"));
        logger()->GetTree()->RebuildTree();
        logger()->GetProject()->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
        showTab(window->tsDataLogger);
        visit(QStringLiteral("data logger"));
    }

    TProgramParts parts;
};

} // namespace

// In each language no text of the other one shows: a text of the translation file that only the
// other language has, or (in English) a word with German letters. A few controls keep the caption
// they were designed with in every language.
TEST_P(ShownTexts, EachLanguageShowsOnlyItsOwnTexts)
{
    static const QSet<QString> kDesignCaptions{QStringLiteral("QGroupBox GroupBox1a \"Optionen\"")};
    const TLanguageTexts texts = languageTexts();
    ASSERT_GT(texts.german.size(), 500);
    const bool english = QLatin1String(GetParam()) == QLatin1String("EN");
    const QSet<QString>& own = english ? texts.english : texts.german;
    const QSet<QString>& other = english ? texts.german : texts.english;
    startIn(GetParam());
    QStringList foreign;
    int looked = 0;
    static const QRegularExpression germanLetters(QStringLiteral("[\u00e4\u00f6\u00fc\u00c4\u00d6\u00dc\u00df]"));
    visitEverything([&](const QString& where) {
        for (const TShown& s : shownTexts(window.get())) {
            ++looked;
            const bool otherLanguage = other.contains(s.text) && !own.contains(s.text);
            const QString seen = s.where + QStringLiteral(" \"") + s.text + QLatin1Char('"');
            if ((otherLanguage || (english && s.caption && s.text.contains(germanLetters))) &&
                !kDesignCaptions.contains(seen))
                foreign << where + QStringLiteral(": ") + seen;
        }
    });
    foreign.removeDuplicates();
    EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(looked, 200) << "the pages' texts were looked at";
}

// Every caption of the parameter pages and of the data-logger tab shows whole, and the parameter
// pages leave the device list the rows it had.
TEST_P(ShownTexts, EveryCaptionShowsWholeAndThePagesLeaveTheDeviceListItsRoom)
{
    startIn(GetParam());
    showTab(window->tsConnection);
    QTableView* list = window->StringGridDeviceConnections;
    const int listHeight = list->height();
    // The header and six rows, the room the list keeps whatever page is shown.
    const int sixRows = list->horizontalHeader()->height() + 6 * list->verticalHeader()->defaultSectionSize();
    ASSERT_GE(listHeight, sixRows);
    QList<testsupport::Clipped> clipped;
    visitEverything([&](const QString& where) {
        for (testsupport::Clipped c : testsupport::clippedIn(window.get())) {
            c.where = where + QStringLiteral(": ") + c.where;
            clipped.append(c);
        }
        EXPECT_GE(list->viewport()->height() + list->horizontalHeader()->height(), sixRows) << where.toStdString();
    });
    showTab(window->tsConnection);
    EXPECT_GE(list->height(), listHeight) << "after the parameter pages";
    EXPECT_TRUE(clipped.isEmpty()) << testsupport::describe(clipped).toStdString();
}

// The pages the window shows at the size it opens with (1024 x 700), each with every caption whole:
// the adjustment tab in each mode the instrument offers, the data logger's and the mixer's run
// settings, and the pressure controller page of a pressure controller.
class PagesAtTheOpeningSize : public ShownTexts
{
protected:
    PagesAtTheOpeningSize()
    {
        addMovingInstrument(QStringLiteral("6.0.11"), 5, kPressureSerial);
        reshapeSlave(
            5, [this](sim::SlaveImage& image) { ASSERT_TRUE(sim::makePressureController(instruments.at(5), &image)); });
        saveSection(kPressureSerial, 6, QStringLiteral("5"), QStringLiteral("1"));
        staticIniFile().writeString(QStringLiteral("Device") + kPressureSerial, QStringLiteral("SoftwareVersion"),
                                    QStringLiteral("6.0.11"));
    }
    // The captions that do not show whole, and the controls squashed below the height they need
    // (buttons, boxes and entries whose rows the window's height pressed together).
    QList<testsupport::Clipped> clippedHere(const QString& where)
    {
        testsupport::settle();
        EXPECT_EQ(window->size(), QSize(1024, 700));
        QList<testsupport::Clipped> clipped;
        for (testsupport::Clipped c : testsupport::clippedIn(window.get())) {
            c.where = where + QStringLiteral(": ") + c.where;
            clipped.append(c);
        }
        for (QWidget* control : window->findChildren<QWidget*>()) {
            const bool input = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                               qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSpinBox*>(control);
            // the entry inside a spin box or a list box is the box's own part
            const bool part = qobject_cast<QAbstractSpinBox*>(control->parentWidget()) ||
                              qobject_cast<QComboBox*>(control->parentWidget());
            if (!input || part || !control->isVisibleTo(window.get()) || control->window() != window.get())
                continue;
            const int needed = control->minimumSizeHint().height();
            if (control->height() < needed)
                clipped.append({where + QStringLiteral(": squashed ") +
                                    QString::fromLatin1(control->metaObject()->className()) + QLatin1Char(' ') +
                                    control->objectName(),
                                QString(), needed, control->height()});
        }
        return clipped;
    }
    // Shows the run settings view of a project tree, as a click on its node does.
    void showRunSettings(TProjectTreeView* tree)
    {
        QTreeWidgetItem* node = tree->TreeView1->topLevelItem(0)->child(0);
        ASSERT_NE(node, nullptr);
        tree->TreeView1->setCurrentItem(node);
        tree->TreeView1Click();
    }
    // A parameter page of the generation-6 instrument (the pressure controller), chosen with its
    // button as the user does; null when the page does not come.
    TParamBaseOption* showPageOfTheGenerationSix(int tag)
    {
        clickRow(1, 3);
        showTab(window->tsParameter);
        if (!waitUntil([this] { return !parameters()->InputsPending(); }))
            return nullptr;
        QToolButton* button = parameters()->Button(tag);
        if (!button)
            return nullptr;
        parameters()->PageControl1->setCurrentWidget(button->parentWidget());
        testsupport::settle();
        if (!button->isVisible() || !button->isEnabled())
            return nullptr;
        button->click();
        TParamBaseOption* page = parameters()->Page(tag);
        if (!page || !waitUntil([page] { return !page->JobInFlight(); }))
            return nullptr;
        return page;
    }
    const QString kPressureSerial = QStringLiteral("60000005");
};

TEST_P(PagesAtTheOpeningSize, TheAdjustmentModesShowEveryCaptionWhole)
{
    startIn(GetParam());
    showTab(window->tsJustieren);
    auto* lookup = dynamic_cast<TLUTBaseFrame*>(window->LUTBaseFrame);
    ASSERT_NE(lookup, nullptr);
    ASSERT_TRUE(waitUntil([lookup] { return !lookup->DeviceReadPending(); }));
    QList<testsupport::Clipped> clipped;
    int shown = 0;
    for (int mode = 0; mode < TLUTBaseFrame::MODE_COUNT; ++mode) {
        QToolButton* button = lookup->ModeButtons[size_t(mode)];
        if (!button || !button->isEnabled())
            continue;
        button->click();
        ++shown;
        clipped += clippedHere(QStringLiteral("adjustment mode %1").arg(mode));
    }
    EXPECT_GE(shown, 3);
    EXPECT_TRUE(clipped.isEmpty()) << testsupport::describe(clipped).toStdString();
}

TEST_P(PagesAtTheOpeningSize, TheDataLoggersRunSettingsShowEveryCaptionWhole)
{
    startIn(GetParam());
    showTab(window->tsDataLogger);
    showRunSettings(logger()->GetTree());
    ASSERT_TRUE(logger()->GetTree()->XSetup()->isVisible());
    const QList<testsupport::Clipped> clipped = clippedHere(QStringLiteral("data logger run settings"));
    EXPECT_TRUE(clipped.isEmpty()) << testsupport::describe(clipped).toStdString();
    // The start and stop rows keep the height their pickers need.
    TViewXSetup* x = logger()->GetTree()->XSetup();
    EXPECT_GE(x->dtpStartDate->height(), x->dtpStartDate->minimumSizeHint().height());
    EXPECT_GE(x->dtpEndTime->height(), x->dtpEndTime->minimumSizeHint().height());
    // The entries show their numbers whole.
    const QList<testsupport::Clipped> fields = testsupport::clippedFields({x->txtMaxX, x->txtSampleRate});
    EXPECT_TRUE(fields.isEmpty()) << testsupport::describe(fields).toStdString();
}

TEST_P(PagesAtTheOpeningSize, TheMixersRunSettingsShowEveryCaptionWhole)
{
    startIn(GetParam());
    showTab(window->tsMixer);
    auto* mixer = dynamic_cast<TMixFrame*>(window->MixFrame);
    ASSERT_NE(mixer, nullptr);
    showRunSettings(mixer->GetMixTree());
    ASSERT_TRUE(mixer->GetMixTree()->XSetup()->isVisible());
    const QList<testsupport::Clipped> clipped = clippedHere(QStringLiteral("mixer run settings"));
    EXPECT_TRUE(clipped.isEmpty()) << testsupport::describe(clipped).toStdString();
    // The width of the time axis and the sample rate show their numbers whole.
    TViewXSetup* x = mixer->GetMixTree()->XSetup();
    const QList<testsupport::Clipped> fields = testsupport::clippedFields({x->txtMaxX, x->txtSampleRate});
    EXPECT_TRUE(fields.isEmpty()) << testsupport::describe(fields).toStdString();
}

TEST_P(PagesAtTheOpeningSize, ThePressureControllerPageShowsEveryCaptionWhole)
{
    startIn(GetParam());
    TParamBaseOption* page = showPageOfTheGenerationSix(TAG_PRESSURE_CONTROLLER);
    ASSERT_NE(page, nullptr);
    const QList<testsupport::Clipped> clipped = clippedHere(QStringLiteral("pressure controller page"));
    EXPECT_TRUE(clipped.isEmpty()) << testsupport::describe(clipped).toStdString();
    // This page's help panel has no description line.
    EXPECT_TRUE(page->LabelDescription->text().isEmpty()) << page->LabelDescription->text().toStdString();
}

TEST_P(PagesAtTheOpeningSize, TheSignalsPageShowsItsRowsWhole)
{
    startIn(GetParam());
    TParamBaseOption* page = showPageOfTheGenerationSix(TAG_SIGNALS);
    ASSERT_NE(page, nullptr);
    const QList<testsupport::Clipped> clipped = clippedHere(QStringLiteral("signals page"));
    EXPECT_TRUE(clipped.isEmpty()) << testsupport::describe(clipped).toStdString();
    // Apply lies inside the window.
    const QRect apply(page->BtnApply->mapTo(window.get(), QPoint(0, 0)), page->BtnApply->size());
    EXPECT_TRUE(window->rect().contains(apply));
    // This page keeps no help panel: its rows take the room.
    EXPECT_FALSE(page->LabelDescription->isVisible());
    // The option tabs above the page buttons show whole, none behind the other or cut at the bar's end.
    QTabBar* tabs = parameters()->PageControl1->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
        EXPECT_GE(tabs->tabRect(i).width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i))) << i;
        EXPECT_LE(tabs->tabRect(i).right() + 1, tabs->width()) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, PagesAtTheOpeningSize, ::testing::Values("DE", "EN"));

INSTANTIATE_TEST_SUITE_P(BothLanguages, ShownTexts, ::testing::Values("DE", "EN"));
