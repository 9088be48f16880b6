/*
 * Builds a small dialog from a text field, a label and a clickable picture, and turns their raw
 * events into two actions. The event filter sends key releases in the field to Edit1KeyUp and left
 * clicks on the picture to Image1Click; Enter leads to the same place. Checks only produce
 * balloons, so a caller must expect any text in Edit1 after Accepted.
 */
#include "TEditInputForm.h"

#include "AppPaths.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "UiService.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

TEditInputForm::TEditInputForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("EditInputForm"));
    setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Lasts only until the dialog is shown, when FormShow sets the title in the current language.
    setWindowTitle(QStringLiteral("Enter nominal value"));

    Edit1 = new QLineEdit(QStringLiteral("0"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(90);
    Edit1->installEventFilter(this);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(38);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(16, 16);
    Image1->setPixmap(QPixmap(platform::resourcesFolder() + QStringLiteral("Images/ok.bmp")));
    Image1->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the click has to be picked out of its events.
    Image1->installEventFilter(this);

    // The form is exactly as large as the field, the unit and the picture need, so that a long unit
    // shows whole.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 2, 0);
    layout->setSpacing(4);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(Edit1);
    layout->addWidget(Label1);
    layout->addWidget(Image1);
}

void TEditInputForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TEditInputForm::FormShow() { setWindowTitle(SLanguageManager::getText(452)); }

bool TEditInputForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Edit1 && e->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(e);
        // A key held with Ctrl, Alt or Meta is a shortcut (Ctrl+A selects all): it types no letter.
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // Holding a key down can deliver repeated releases; only the final one counts, so the text
        // is checked once per keystroke.
        if (!key->isAutoRepeat() && !shortcut)
            Edit1KeyUp(virtualKeyOf(key->key(), key->modifiers() & Qt::KeypadModifier));
    } else if (watched == Edit1 && e->type() == QEvent::KeyPress) {
        // Enter is handled when released, as on Windows; the dialog must not take it as its default.
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return true;
    } else if (watched == Image1 && e->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            Image1Click();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

bool TEditInputForm::checkText() { return isFloat(Edit1->text()); }

void TEditInputForm::showError(int textNumber)
{
    platform::balloonHint(Edit1, SLanguageManager::getText(620), SLanguageManager::getText(textNumber) + Edit1->text(),
                          5000, platform::BalloonIcon::Error);
}

void TEditInputForm::Edit1KeyUp(int key)
{
    // Tested before the letters because the ranges overlap: 107 and 109 also lie within 97 to 122
    // and would otherwise bring the letter message. A code in neither group, such as 8, triggers
    // no check.
    const bool numberKey = (key >= 48 && key <= 57) || (key >= 43 && key <= 46) || isNumPadKey(key) || key == 32 ||
                           key == 107 || key == 109;
    if (numberKey) {
        // The key is already released, so the text includes the character it typed.
        if (!checkText())
            showError(619);
    } else if ((key >= 65 && key <= 90) || (key >= 97 && key <= 122)) {
        showError(621);
    }
    if (key == 13)
        Image1Click();
}

void TEditInputForm::Image1Click()
{
    if (!checkText())
        showError(619);
    // Reached with a valid and an invalid text alike.
    done(QDialog::Accepted);
}
