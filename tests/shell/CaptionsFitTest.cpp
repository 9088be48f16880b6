// Every caption shows whole: the main window and its dialogs are built in German and in English and
// shown at their own size, at the smallest size they allow and larger; every label, button, group
// title, tab and column caption is measured against the room it gets there.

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

// A text that does not fit: where it is, what it says, the room it needs and the room it gets.
struct Clipped {
    QString where;
    QString text;
    int needed;
    int room;
};

QString describe(const QList<Clipped>& found)
{
    QString out;
    for (const Clipped& c : found)
        out += QStringLiteral("\n  %1 \"%2\": needs %3, gets %4").arg(c.where, c.text).arg(c.needed).arg(c.room);
    return out;
}

QString nameOf(const QWidget* widget)
{
    const QString name = widget->objectName();
    return QString::fromLatin1(widget->metaObject()->className()) +
           (name.isEmpty() ? QString() : QLatin1Char(' ') + name);
}

int textWidth(const QWidget* widget, const QString& text)
{
    return widget->fontMetrics().size(Qt::TextShowMnemonic, text).width();
}

// The part of a widget that its window shows: its own rectangle, cut by every widget it lies in.
QRect shownRect(const QWidget* widget)
{
    QRect shown = widget->rect();
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        shown.translate(w->pos());
        shown &= w->parentWidget()->rect();
    }
    return shown;
}

int shownWidth(const QWidget* widget) { return shownRect(widget).width(); }

class CaptionWalker
{
public:
    QList<Clipped> found;
    // Every text measured, so that a test can tell that a caption was looked at at all.
    QSet<QString> measured;

    void walk(QWidget* window)
    {
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->window() != window)
                continue;
            if (auto* label = qobject_cast<QLabel*>(widget))
                checkLabel(label);
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                checkButton(button);
            else if (auto* box = qobject_cast<QGroupBox*>(widget))
                checkGroupBox(box);
            else if (auto* tabs = qobject_cast<QTabBar*>(widget))
                checkTabBar(tabs);
            if (auto* header = qobject_cast<QHeaderView*>(widget))
                checkHeader(header);
        }
    }

private:
    void note(const QWidget* widget, const QString& text, int needed, int room)
    {
        measured.insert(text);
        if (needed > room)
            found.append({nameOf(widget), text, needed, room});
    }

    void checkLabel(QLabel* label)
    {
        const QString text = label->text();
        if (text.isEmpty())
            return;
        // The frame and the margins around the text belong to the label but not to its text.
        const int around = label->width() - label->contentsRect().width();
        const int room = std::min(label->contentsRect().width(), shownWidth(label) - around);
        const int indent = label->indent() > 0 ? label->indent() : 0;
        if (label->wordWrap()) {
            // A wrapped text needs its height at the width it gets, and each word must fit a line.
            const int roomHeight = std::min(label->contentsRect().height(),
                                            shownRect(label).height() -
                                                (label->height() - label->contentsRect().height()));
            note(label, text,
                 label->heightForWidth(label->width()) - (label->height() - label->contentsRect().height()),
                 roomHeight);
            for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                note(label, word, textWidth(label, word) + indent, room);
            return;
        }
        const QSize needed = label->fontMetrics().size(Qt::TextShowMnemonic, text);
        note(label, text, needed.width() + indent, room);
        note(label, text + QStringLiteral(" (height)"), needed.height(),
             std::min(label->contentsRect().height(), shownRect(label).height()));
    }

    void checkButton(QAbstractButton* button)
    {
        const QString text = button->text();
        if (text.isEmpty())
            return;
        QStyle* style = button->style();
        int around = 0;
        if (qobject_cast<QCheckBox*>(button))
            around = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
                     style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
        else if (qobject_cast<QRadioButton*>(button))
            around = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button) +
                     style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
        else
            around = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                     2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        if (!button->icon().isNull())
            around += button->iconSize().width() + 4;
        note(button, text, textWidth(button, text) + around, shownWidth(button));
    }

    void checkGroupBox(QGroupBox* box)
    {
        const QString title = box->title();
        if (title.isEmpty())
            return;
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = title;
        option.textAlignment = box->alignment();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        note(box, title, label.left() + textWidth(box, title), shownWidth(box));
    }

    void checkTabBar(QTabBar* tabs)
    {
        const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i) || tabs->tabText(i).isEmpty())
                continue;
            const QRect tab = tabs->tabRect(i);
            note(tabs, tabs->tabText(i), textWidth(tabs, tabs->tabText(i)) + space, tab.width());
            // Without scroll buttons a tab past the bar's end cannot be reached.
            if (!tabs->usesScrollButtons())
                note(tabs, tabs->tabText(i) + QStringLiteral(" (end)"), tab.right() + 1, shownWidth(tabs));
        }
    }

    void checkHeader(QHeaderView* header)
    {
        if (header->orientation() != Qt::Horizontal || !header->model())
            return;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int s = 0; s < header->count(); ++s) {
            if (header->isSectionHidden(s))
                continue;
            const QString text = header->model()->headerData(s, Qt::Horizontal).toString();
            if (text.isEmpty())
                continue;
            note(header, text, textWidth(header, text) + 2 * margin, header->sectionSize(s));
            // A column that reaches past the view's right edge is cut unless the view scrolls.
            auto* view = qobject_cast<QAbstractScrollArea*>(header->parentWidget());
            if (view && view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                note(header, text + QStringLiteral(" (end)"),
                     header->sectionViewportPosition(s) + header->sectionSize(s), header->viewport()->width());
        }
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

QList<Clipped> clippedIn(QWidget* window, QSet<QString>* measured = nullptr)
{
    CaptionWalker walker;
    walker.walk(window);
    if (measured)
        measured->unite(walker.measured);
    return walker.found;
}

// The window at its own size, at the smallest it allows and at half as large again; what walkHere
// finds clipped at any of them, named with the size.
QList<Clipped> clippedAtSizes(QWidget* window, const std::function<QList<Clipped>()>& walkHere)
{
    QList<Clipped> all;
    window->show();
    settle();
    const QSize own = window->size();
    for (const QSize& size : {own, QSize(1, 1), own * 3 / 2}) {
        window->resize(size);
        settle();
        const QString at = QStringLiteral("%1x%2 ").arg(window->width()).arg(window->height());
        for (Clipped c : walkHere()) {
            c.where = at + c.where;
            all.append(c);
        }
    }
    return all;
}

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
