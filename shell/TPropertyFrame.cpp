/*
 * Binds one row description to a line of widgets and carries changes both ways. The constructor
 * builds the widgets and fills in caption, unit and value; the handlers stay inert until the first
 * UpdateFromRow() sets ready, so the owner has to call it before the row reacts. From then on a
 * click, Enter or a choice ends in one of the three handlers, which change the row first and then
 * message the parent window. A typed value reaches the row only through PropCheckClick(), after
 * the user has answered its question.
 */
#include "TPropertyFrame.h"

#include "AppPaths.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "MainWindowServices.h"
#include "SLanguageManager.h"
#include "TDocMessages.h"
#include "TDocument.h"
#include "TListRowElement.h"
#include "UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <memory>

TPropertyFrame::TPropertyFrame(QWidget* owner, TListRowElement* rowElement, const QString& name)
    : QFrame(owner), row(rowElement), rowName(name)
{
    resize(468, 24);
    setFixedHeight(24);

    PropName = new QLabel(this);
    PropName->setObjectName(QStringLiteral("PropName"));
    PropCheck = new QLabel(this);
    PropCheck->setObjectName(QStringLiteral("PropCheck"));
    PropCheck->setFixedSize(22, 21);
    PropCheck->setPixmap(QPixmap(platform::resourcesFolder() + QStringLiteral("Images/ok.bmp")));
    // A QLabel has no clicked signal, so eventFilter() picks up its mouse release.
    PropCheck->installEventFilter(this);
    PropEingabe = new QCheckBox(this);
    PropEingabe->setObjectName(QStringLiteral("PropEingabe"));
    PropVorgabe = new QCheckBox(this);
    PropVorgabe->setObjectName(QStringLiteral("PropVorgabe"));
    PropVorgabe->hide();
    PropEdit1 = new QLineEdit(this);
    PropEdit1->setObjectName(QStringLiteral("PropEdit1"));
    PropEdit1->setFixedWidth(86);
    PropEdit1->installEventFilter(this);
    PropComboBox = new QComboBox(this);
    PropComboBox->setObjectName(QStringLiteral("PropComboBox"));
    PropComboBox->setFixedWidth(90);
    PropUnit = new QLabel(this);
    PropUnit->setObjectName(QStringLiteral("PropUnit"));

    // One row: the name takes what is left, and the row grows when a name or unit needs more than
    // its column's design width. The two check boxes share one place, as do the edit field and the
    // choice: only one of each shows.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(4);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addWidget(PropName, 0, 0);
    layout->addWidget(PropCheck, 0, 1);
    layout->addWidget(PropEingabe, 0, 2);
    layout->addWidget(PropVorgabe, 0, 2);
    layout->addWidget(PropEdit1, 0, 3);
    layout->addWidget(PropComboBox, 0, 3);
    layout->addWidget(PropUnit, 0, 4);
    layout->setColumnMinimumWidth(0, 231);
    layout->setColumnMinimumWidth(4, 41);
    layout->setColumnStretch(0, 1);

    // clicked and activated fire for user actions only, so setChecked() and setCurrentIndex()
    // elsewhere in this class trigger no handler.
    connect(PropEingabe, &QCheckBox::clicked, this, [this] { PropEingabeClick(); });
    connect(PropVorgabe, &QCheckBox::clicked, this, [this] { PropCheckClick(); });
    connect(PropComboBox, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { PropComboBoxChange(index); });

    SetLanguageTexts();
    PropUnit->setText(row->GetUnit());
    const bool visible = row->GetVisible();
    // The type picks the editor here; nothing in this class shows the other one again.
    if (row->GetType() == TListRowElement::TYPE_CHOICE) {
        for (const QString& choice : row->Values)
            if (!choice.isEmpty())
                PropComboBox->addItem(choice);
        PropComboBox->setCurrentIndex(row->GetItemIndex());
        PropComboBox->setVisible(visible);
        PropEdit1->hide();
    } else {
        PropEdit1->setText(row->Values.value(0));
        PropEdit1->setVisible(visible);
        PropComboBox->hide();
    }
    PropUnit->setVisible(visible);
    PropCheck->setVisible(visible);
}

void TPropertyFrame::SetLanguageTexts()
{
    PropName->setText(textOf(row->GetTextNumber()));
    PropCheck->setToolTip(SLanguageManager::getText(618));
}

void TPropertyFrame::UpdateFromRow()
{
    // Only the tool tip follows a language change here; the caption needs SetLanguageTexts().
    PropCheck->setToolTip(SLanguageManager::getText(618));
    // Handlers return at once while ready is false, so filling the controls cannot write back into
    // the row.
    ready = false;
    PropEingabe->setChecked(row->GetEingabe());
    PropVorgabe->setChecked(row->GetVorgabe());
    // The value can be edited only with both boxes checked. With input on and preset off, the
    // editor is disabled but the preset box enabled; with input off, all are disabled.
    const bool valueEnabled = PropVorgabe->isChecked() && PropEingabe->isChecked();
    PropComboBox->setEnabled(valueEnabled);
    PropEdit1->setEnabled(valueEnabled);
    PropVorgabe->setEnabled(PropEingabe->isChecked());
    if (row->GetName() == QLatin1String("RefInstr"))
        refillReferenceInstruments();
    ready = true;
}

void TPropertyFrame::refillReferenceInstruments()
{
    // Taken before clear(), which drops the selection. It is restored by position, not by serial
    // number.
    const int index = PropComboBox->currentIndex();
    PropComboBox->clear();
    row->Values.clear();
    try {
        // Services not set up take the same way as a failing open: the throw lands in the catch
        // below, and the combo box is left without a selection.
        const TMainWindowServices& services = mainWindowServices();
        if (!services.createRefDeviceList || !services.openRefDeviceList || !services.refDeviceSerialNumbers)
            throw CRefusal(SLanguageManager::getText(1192));
        // The list is needed just for this read; the unique_ptr deletes it on leaving the block,
        // also after an exception.
        std::unique_ptr<TDocument> list(services.createRefDeviceList());
        services.openRefDeviceList(list.get(), list->GetFile());
        QStringList serials = services.refDeviceSerialNumbers(list.get());
        // With no serial numbers, text 372 becomes the one entry.
        if (serials.isEmpty())
            serials << SLanguageManager::getText(372);
        for (const QString& serial : serials) {
            row->Values.append(serial);
            if (!serial.isEmpty())
                PropComboBox->addItem(serial);
        }
        PropComboBox->setCurrentIndex(index);
    } catch (...) {
        // The choices stay without selection; nothing is reported.
        PropComboBox->setCurrentIndex(-1);
    }
}

bool TPropertyFrame::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == PropCheck && e->type() == QEvent::MouseButtonRelease) {
        PropCheckClick();
        return true;
    }
    if (watched == PropEdit1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Both the main Enter key and the keypad's confirm, just as the check picture does;
        // returning true keeps the key from the edit field.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            PropCheckClick();
            return true;
        }
    }
    return QFrame::eventFilter(watched, e);
}

void TPropertyFrame::PropEingabeClick()
{
    if (!ready)
        return;
    row->SetEingabe(PropEingabe->isChecked());
    sendDocMessage(parentWidget(), WM_DOC_CHANGED, 0);
    sendDocMessage(parentWidget(), WM_PROPERTY_INPUT, 1);
}

void TPropertyFrame::PropCheckClick()
{
    if (!ready)
        return;
    // The value goes into the list file as it stands: a character the file cannot keep is refused
    // before anything is asked or taken.
    if (row->GetType() != TListRowElement::TYPE_CHOICE && !acceptLatin1Entry(PropEdit1->text(), this)) {
        // The refused text gives way to the row's stored value; row and parent stay untouched.
        PropEdit1->setText(row->Values.value(0));
        return;
    }
    const QString question = SLanguageManager::getText(126) + '\n' + SLanguageManager::getText(127) + '\n' +
                             SLanguageManager::getText(128);
    const platform::MsgAnswer answer = platform::messageBox(nullptr, question, QStringLiteral("Trelvan"),
                                                            platform::MsgButtons::YesNoCancel);
    // Cancel ends here with nothing stored or sent, and the typed text stays in the editor.
    if (answer != platform::MsgAnswer::Yes && answer != platform::MsgAnswer::No)
        return;
    const QString value = row->GetType() == TListRowElement::TYPE_CHOICE ? PropComboBox->currentText()
                                                                         : PropEdit1->text();
    if (row->Values.isEmpty())
        row->Values.append(value);
    else
        row->Values[0] = value;
    // Yes and No both store the value; they differ only in the record's last field, 0 for Yes and
    // 1 for No.
    TMsgLookupProperty record{rowName, value, answer == platform::MsgAnswer::Yes ? 0 : 1};
    sendDocMessage(parentWidget(), WM_PROPERTY_PRESET, 0, QVariant::fromValue(record));
}

void TPropertyFrame::PropComboBoxChange(int index)
{
    if (!ready)
        return;
    // Choosing an entry saves just its index; the text goes to the parent when PropCheckClick()
    // confirms it.
    row->SetItemIndex(index);
    postDocMessage(parentWidget(), WM_DOC_CHANGED, 0);
}
