/*
 * Asks the user for a device, by serial number or name, description and an external mark, and
 * hands the three values back through reference parameters. ShowOwnModal runs the dialog, the two
 * buttons end it through done with their result code, and the fields are read after exec has
 * returned. Each show applies the current language's texts and then centres the dialog on the main
 * window. The check box is a returned value and also decides the caption above the serial number.
 */
#include "TFormRefListInput.h"

#include "MainWindow.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
QString t(int n) { return SLanguageManager::getText(n); }
} // namespace

void fitTitle(QWidget* window)
{
    // The title bar holds the window's icon and its close button beside the title.
    const QFontMetrics metrics(QApplication::font());
    // Three title bar heights are reserved beside the text: a title 180 pixels wide with a bar of
    // 24 needs 252. The contents' own minimum wins when it is larger.
    const int buttons = 3 * window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    window->setMinimumWidth(
        qMax(window->minimumSizeHint().width(), metrics.horizontalAdvance(window->windowTitle()) + buttons));
}

TFormRefListInput::TFormRefListInput(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormRefListInput"));
    setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("FormRefListInput"));
    setFont(QFont(QStringLiteral("Tahoma")));

    CheckBoxExternDevice = new QCheckBox(QStringLiteral("Externes Messgerät"), this);
    CheckBoxExternDevice->setObjectName(QStringLiteral("CheckBoxExternDevice"));
    LabeledEditSerialNoLabel = new QLabel(QStringLiteral("Seriennumer oder Bezeichnung des Gerätes:"), this);
    LabeledEditSerialNo = new QLineEdit(this);
    LabeledEditSerialNo->setObjectName(QStringLiteral("LabeledEditSerialNo"));
    LabeledEditSerialNoLabel->setBuddy(LabeledEditSerialNo);
    LabeledEditBeschreibungLabel = new QLabel(QStringLiteral("Beschreibung des Geräts:"), this);
    LabeledEditBeschreibung = new QLineEdit(this);
    LabeledEditBeschreibung->setObjectName(QStringLiteral("LabeledEditBeschreibung"));
    LabeledEditBeschreibungLabel->setBuddy(LabeledEditBeschreibung);
    ButtonAdd = new QPushButton(QStringLiteral("Hinzufügen"), this);
    ButtonAdd->setObjectName(QStringLiteral("ButtonAdd"));
    ButtonClose = new QPushButton(QStringLiteral("Beenden"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckBoxExternDevice);
    layout->addWidget(LabeledEditSerialNoLabel);
    layout->addWidget(LabeledEditSerialNo);
    layout->addWidget(LabeledEditBeschreibungLabel);
    layout->addWidget(LabeledEditBeschreibung);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonAdd);
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);
    resize(237, 176);

    // The clicked signal comes from the user only; a change made by setChecked does not run the
    // handler, and the caption then follows at the next SetLanguageTexts.
    connect(CheckBoxExternDevice, &QCheckBox::clicked, this, [this] { CheckBoxExternDeviceClick(); });
    connect(ButtonAdd, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, [this] { ButtonCloseClick(); });
}

void TFormRefListInput::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
    // The dialog stands over the middle of the program's main window, wherever the list window is.
    if (TfrmMain* main = SProjectManager::hasInstance() ? SProjectManager::getInstance()->mainWindow() : nullptr) {
        // Measured after FormShow, since fitTitle may have widened the window. Both rectangles
        // include the window frame, and move also places the frame's corner, so the centres meet.
        // Without a main window the dialog stays where it was put.
        QRect placed = frameGeometry();
        placed.moveCenter(main->frameGeometry().center());
        move(placed.topLeft());
    }
}

void TFormRefListInput::SetLanguageTexts()
{
    setWindowTitle(t(373));
    // Has to follow setWindowTitle, because it measures the title the window has at that moment.
    fitTitle(this);
    CheckBoxExternDevice->setText(t(1108));
    setSerialNumberLabel();
    LabeledEditBeschreibungLabel->setText(t(156));
    ButtonAdd->setText(t(773));
    ButtonClose->setText(t(172));
}

void TFormRefListInput::FormShow() { SetLanguageTexts(); }

void TFormRefListInput::setSerialNumberLabel()
{
    LabeledEditSerialNoLabel->setText(CheckBoxExternDevice->isChecked() ? t(1108) : t(374));
}

void TFormRefListInput::CheckBoxExternDeviceClick() { setSerialNumberLabel(); }

// Accepts whatever the fields hold, also empty ones, so checking the entries is left to the
// caller.
void TFormRefListInput::ButtonAddClick() { done(QDialog::Accepted); }

void TFormRefListInput::ButtonCloseClick() { done(QDialog::Rejected); }

// The three parameters are written even when the user cancelled, so the caller must compare the
// result with QDialog::Accepted before using them. Their incoming values are not shown, and the
// fields are not cleared: a second call on the same object opens with the previous entries.
int TFormRefListInput::ShowOwnModal(QString& name, QString& description, bool& external)
{
    SetLanguageTexts();
    const int result = exec();
    name = LabeledEditSerialNo->text();
    description = LabeledEditBeschreibung->text();
    external = CheckBoxExternDevice->isChecked();
    return result;
}
