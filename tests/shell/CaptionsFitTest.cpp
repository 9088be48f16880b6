// Every caption shows whole: the main window and its dialogs are built in German and in English and
// shown at their own size, at the smallest size they allow and larger; every label, button, group
// title, tab and column caption is measured against the room it gets there.

#include "CaptionWalker.h"
#include "DocViewTestKit.h"

#include "CException.h"
#include "ExceptionsForm.h"
#include "InputValidatorForm.h"
#include "MainWindow.h"
#include "SLanguageManager.h"
#include "TDeviceListModel.h"
#include "TEditInputForm.h"
#include "TFormChangeTagName.h"
#include "TListRowElement.h"
#include "TPropertyFrame.h"
#include "TZoomForm.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace testsupport;

const char* const kLanguages[] = {"DE", "EN"};

class CaptionsFitTest : public MainWindowFixture
{
protected:
    void TearDown() override
    {
        SLanguageManager::setLanguage(QStringLiteral("DE"));
        MainWindowFixture::TearDown();
    }
};

// Each page of the main window in turn, with every tab shown and the controls that only some
// instruments show (the pressure row, the control mode warning) shown too.
QList<Clipped> clippedInMainWindow(TfrmMain& w, QSet<QString>& measured)
{
    for (QWidget* page : w.pageSetAll)
        w.setPageTabVisible(page, true);
    w.LabelIstWertDruck->show();
    w.EditPressure->show();
    w.LabelControllModeWarning->show();
    w.SearchAnimation->show();
    return clippedAtSizes(&w, [&w, &measured] {
        QList<Clipped> all;
        for (int i = 0; i < w.pcCtrl->count(); ++i) {
            {
                // Only the page shown changes, not what the program does on a change of page.
                const QSignalBlocker quiet(w.pcCtrl);
                w.pcCtrl->setCurrentIndex(i);
            }
            settle();
            for (Clipped c : clippedIn(&w, &measured)) {
                c.where = QStringLiteral("page %1: ").arg(w.pcCtrl->widget(i)->objectName()) + c.where;
                all.append(c);
            }
        }
        return all;
    });
}

} // namespace

TEST_F(CaptionsFitTest, MainWindowShowsEveryCaptionWhole)
{
    for (const char* language : kLanguages) {
        SLanguageManager::setLanguage(QLatin1String(language));
        TfrmMain w;
        w.setLanguageTexts();
        QSet<QString> measured;
        const QList<Clipped> clipped = clippedInMainWindow(w, measured);
        EXPECT_TRUE(clipped.isEmpty()) << language << describe(clipped).toStdString();
        // The grid's captions, the tabs and the pages' controls were all measured.
        for (int number : {35, 43, 2, 3, 22, 19, 17})
            EXPECT_TRUE(measured.contains(SLanguageManager::getText(number))) << language << ' ' << number;
        // What the window needs at least fits in the size it opens with.
        const QSize least = w.minimumSizeHint();
        EXPECT_EQ(least.boundedTo(QSize(1024, 700)), least)
            << language << " needs " << least.width() << 'x' << least.height();
    }
}

TEST_F(CaptionsFitTest, DeviceGridCaptionsFollowTheLanguage)
{
    // Switching the language of an open window widens the columns whose captions grew.
    SLanguageManager::setLanguage(QStringLiteral("DE"));
    TfrmMain w;
    w.setLanguageTexts();
    SLanguageManager::setLanguage(QStringLiteral("EN"));
    w.setLanguageTexts();
    w.show();
    settle();
    const QList<Clipped> clipped = clippedIn(&w);
    EXPECT_TRUE(clipped.isEmpty()) << describe(clipped).toStdString();
}

TEST_F(CaptionsFitTest, DialogsShowEveryCaptionWhole)
{
    for (const char* language : kLanguages) {
        SLanguageManager::setLanguage(QLatin1String(language));
        TfrmMain owner;
        owner.setLanguageTexts();

        struct Case {
            const char* name;
            std::function<QWidget*()> make;
        };
        TDeviceListModel zoomList;
        TRecordingView rowParent;
        TListRowElement pressureRow("Pressure", textNo(542), textNo(543), true, true, true, true, {"0.989"}, 2,
                                    "[bar a]", 0);
        TListRowElement gasRow("Gas", textNo(552), textNo(553), true, true, false, true, {"N2", "Air"}, 3, "", 1);
        const Case cases[] = {
            {"error window", [] { return new TfrmExceptionsForm(nullptr, CExceptions("No answer", "T", "T", 1)); }},
            {"bus address",
             [&owner] {
                 auto* box = new TInputValidatorBox(&owner);
                 box->show();
                 box->Label1->setText(QStringLiteral("SN:40000003"));
                 return box;
             }},
            {"tag name", [&owner] { return new TFormChangeTagName(&owner); }},
            {"nominal value",
             [] {
                 auto* form = new TEditInputForm;
                 form->Label1->setText(QStringLiteral("[ln/min]"));
                 return form;
             }},
            {"zoom", [&zoomList] { return new TFormZoom(nullptr, &zoomList, true, "FIC-101", "123456", "ln/min"); }},
            {"property rows",
             [&] {
                 // Rows stacked in a list, as a parameter page holds them.
                 auto* rows = new QVBoxLayout(&rowParent);
                 rows->addWidget(new TPropertyFrame(&rowParent, &pressureRow, "Pressure"));
                 rows->addWidget(new TPropertyFrame(&rowParent, &gasRow, "Gas"));
                 rows->addStretch();
                 return &rowParent;
             }},
        };
        for (const Case& c : cases) {
            QWidget* window = c.make();
            const QList<Clipped> clipped = clippedAtSizes(window, [window] { return clippedIn(window); });
            EXPECT_TRUE(clipped.isEmpty()) << language << ' ' << c.name << describe(clipped).toStdString();
            window->hide();
            if (window != &rowParent)
                delete window;
        }
    }
}
