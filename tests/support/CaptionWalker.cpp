/*
 * Compares the width or height a text needs, taken from font metrics and style metrics, with the
 * part of its widget that can be seen, and lists the texts that need more than they get. The
 * walker goes through a window's visible descendants, hands each to the check for its kind, and
 * all checks report through one function that fills the two result sets. Entry fields are measured
 * apart, from a list the caller gives. Sizes must be settled before measuring, so the run over
 * several window sizes shows, resizes and settles the window before each walk.
 */
#include "CaptionWalker.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>

#include <functional>

namespace testsupport {

QString describe(const QList<Clipped>& found)
{
    // Each entry starts with a line break, so the list stands below whatever message precedes it;
    // an empty list gives an empty string.
    QString out;
    for (const Clipped& c : found)
        out += QStringLiteral("\n  %1 \"%2\": needs %3, gets %4").arg(c.where, c.text).arg(c.needed).arg(c.room);
    return out;
}

namespace {

// Gives "QLabel title" for a label with the object name title, and just "QLabel" for one without a
// name.
QString nameOf(const QWidget* widget)
{
    const QString name = widget->objectName();
    return QString::fromLatin1(widget->metaObject()->className()) +
           (name.isEmpty() ? QString() : QLatin1Char(' ') + name);
}

// An ampersand that marks a shortcut takes no width: "&Open" is measured as "Open". For a text of
// several lines this is the widest line.
int textWidth(const QWidget* widget, const QString& text)
{
    return widget->fontMetrics().size(Qt::TextShowMnemonic, text).width();
}

// The part of a widget that its window shows: its own rectangle, cut by every widget it lies in.
QRect shownRect(const QWidget* widget)
{
    QRect shown = widget->rect();
    // Each step moves the rectangle into the parent's coordinates before cutting it there, so the
    // result ends up in window coordinates. A widget 50 wide at x 80 in a parent 100 wide keeps
    // 20. One wholly outside its parent ends with width 0.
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
    // One entry per failed measurement, so the same text can appear more than once.
    QList<Clipped> found;
    // Every text measured, so that a test can tell that a caption was looked at at all.
    QSet<QString> measured;

    void walk(QWidget* window)
    {
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            // Child dialogs are found as descendants too, but lie in a window of their own and are
            // left out. Children of a window that is not shown are not visible, so such a window
            // yields nothing.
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
            // The header test must come first, because a QHeaderView is itself a QAbstractItemView
            // and would otherwise be walked as rows.
            if (auto* header = qobject_cast<QHeaderView*>(widget))
                checkHeader(header);
            else if (auto* view = qobject_cast<QAbstractItemView*>(widget))
                checkRows(view);
        }
    }

private:
    void note(const QWidget* widget, const QString& text, int needed, int room)
    {
        // Recorded before the comparison, so texts that fit are in the set too. A text that needs
        // exactly its room counts as fitting.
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
        // With 5 pixels of margin a side, a label 100 wide has 90 for its text; if its parents
        // show only 60 of it, 50 remain.
        const int room = std::min(label->contentsRect().width(), shownWidth(label) - around);
        // A negative indent means that Qt chooses one itself; it is counted as 0 here.
        const int indent = label->indent() > 0 ? label->indent() : 0;
        if (label->wordWrap()) {
            // A wrapped text needs its height at the width it gets, and each word must fit a line.
            const int roomHeight = std::min(label->contentsRect().height(),
                                            shownRect(label).height() -
                                                (label->height() - label->contentsRect().height()));
            // heightForWidth includes the frame and margins, which the room leaves out, so they
            // are taken off here as well.
            note(label, text,
                 label->heightForWidth(label->width()) - (label->height() - label->contentsRect().height()),
                 roomHeight);
            // Lines break between words, so a single word wider than the line would not show up in
            // the height.
            for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                note(label, word, textWidth(label, word) + indent, room);
            return;
        }
        // Line breaks in the text count: the width is that of the widest line, the height that of
        // all lines together.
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
        // A tool button that shows its picture alone shows no text.
        if (auto* tool = qobject_cast<QToolButton*>(button);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return;
        // What surrounds the text is added to the need here, not taken from the room as for
        // labels, so the room is the whole shown width. Check boxes and radio buttons have an
        // indicator and a gap beside the text, other buttons a margin and a frame on both sides.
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
        // The style decides where the title starts, depending on its alignment. That offset counts
        // towards the need: a title 80 wide starting at 9 needs 89.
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
            // A tab past the bar's end is cut: without scroll buttons it cannot be reached, with
            // them it shows in part behind them.
            note(tabs, tabs->tabText(i) + QStringLiteral(" (end)"), tab.right() + 1, shownWidth(tabs));
        }
    }

    void checkHeader(QHeaderView* header)
    {
        if (header->orientation() != Qt::Horizontal || !header->model())
            return;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // s is a logical index, which the model and the section functions used here all take, so
        // columns the user has moved are still matched with their own captions.
        for (int s = 0; s < header->count(); ++s) {
            if (header->isSectionHidden(s))
                continue;
            const QString text = header->model()->headerData(s, Qt::Horizontal).toString();
            if (text.isEmpty())
                continue;
            note(header, text, textWidth(header, text) + 2 * margin, header->sectionSize(s));
            // A column that reaches past the view's right edge is cut unless the view scrolls.
            auto* view = qobject_cast<QAbstractScrollArea*>(header->parentWidget());
            // A column at 250 with width 100 needs 350, and is reported in a viewport of 300.
            if (view && view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                note(header, text + QStringLiteral(" (end)"),
                     header->sectionViewportPosition(s) + header->sectionSize(s), header->viewport()->width());
        }
    }

    // The texts of the rows in view: each within its cell, beside the cell's picture.
    void checkRows(QAbstractItemView* view)
    {
        const QAbstractItemModel* model = view->model();
        if (!model || qobject_cast<QHeaderView*>(view))
            return;
        const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        const QRect shown = view->viewport()->rect();
        // A std::function, since the lambda calls itself for the children of expanded rows and
        // needs a name to do so.
        const std::function<void(const QModelIndex&, int)> rows = [&](const QModelIndex& parent, int depth) {
            // The limit of 500 holds for each parent and bounds the work on large models.
            for (int r = 0; r < model->rowCount(parent) && r < 500; ++r)
                for (int c = 0; c < model->columnCount(parent); ++c) {
                    const QModelIndex index = model->index(r, c, parent);
                    const QRect cell = view->visualRect(index);
                    // Rows scrolled out of the viewport are not measured, so the result depends on
                    // the scroll position.
                    if (cell.isEmpty() || !shown.intersects(cell))
                        continue;
                    const QString text = index.data().toString();
                    if (!text.isEmpty()) {
                        const int picture = index.data(Qt::DecorationRole).isNull() ? 0 : view->iconSize().width() + 4;
                        note(view, text, view->fontMetrics().horizontalAdvance(text) + margin + picture, cell.width());
                    }
                    // Children hang on the first column, so descending there alone visits them
                    // once per row. Top rows have depth 0, which makes four levels at most.
                    if (c == 0 && depth < 3)
                        if (auto* tree = qobject_cast<QTreeView*>(view); tree && tree->isExpanded(index))
                            rows(index, depth + 1);
                }
        };
        rows(QModelIndex(), 0);
    }
};

} // namespace

void settle()
{
    // Handling a layout request can post further ones, for instance when a child's new size hint
    // changes its parent, so one round may not be enough.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

QList<Clipped> clippedIn(QWidget* window, QSet<QString>* measured)
{
    CaptionWalker walker;
    walker.walk(window);
    // Adds to the caller's set without clearing it, so one set can collect over several calls.
    if (measured)
        measured->unite(walker.measured);
    return walker.found;
}

QList<Clipped> clippedFields(const QList<const QLineEdit*>& fields)
{
    QList<Clipped> found;
    for (const QLineEdit* field : fields) {
        const QString text = field->text();
        if (text.isEmpty())
            continue;
        // The frame, the field's own margin of 2 pixels a side and the text margins lie around the text.
        const int frame = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field)
                                            : 0;
        const QMargins margins = field->textMargins() + field->contentsMargins();
        // With a frame of 1 and no margins, a field 100 wide leaves 100 - 2 - 4 = 94 for its text.
        const int room = std::min(field->width(), shownWidth(field)) - 2 * frame - 4 - margins.left() - margins.right();
        const int needed = field->fontMetrics().horizontalAdvance(text);
        if (needed > room)
            found.append({nameOf(field), text, needed, room});
    }
    return found;
}

QList<Clipped> clippedAtSizes(QWidget* window, const std::function<QList<Clipped>()>& walkHere)
{
    QList<Clipped> all;
    window->show();
    settle();
    // Taken once, before the loop resizes the window, so the last size is reckoned from the
    // original one. From 800x600 it is 1200x900, and the window is left at that size.
    const QSize own = window->size();
    for (const QSize& size : {own, QSize(1, 1), own * 3 / 2}) {
        window->resize(size);
        settle();
        // Reads the size back from the window, because Qt raises the 1x1 request to the window's
        // minimum size; the report then names the size really measured.
        const QString at = QStringLiteral("%1x%2 ").arg(window->width()).arg(window->height());
        for (Clipped c : walkHere()) {
            c.where = at + c.where;
            all.append(c);
        }
    }
    return all;
}

} // namespace testsupport
