/*
 * Moves one rule of a channel into editable boxes and back again. SetChannel picks the channel and
 * the rule number, FillControls rebuilds the lists and shows the rule, and StoreControls writes
 * the widgets' texts into the channel's rule list and tells its views. They are to be called in
 * that order. OK and Cancel merely end the dialog, so accepted edits reach the rule through a call
 * of StoreControls.
 */
#include "TDlgBoolSigAction.h"

#include "SLanguageManager.h"
#include "TDocDataLogger.h"
#include "TDocMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// Selects the item equal to text, the first item for an empty text, none when it is not listed.
void selectText(QComboBox *box, const QString &text)
{
    const QSignalBlocker block(box);
    if (text.isEmpty()) {
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
        return;
    }
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(index);
    // An editable box has a text of its own beside the index, so it is emptied too and no text of
    // a rule shown earlier stays in the field.
    if (index < 0)
        box->setEditText(QString());
}
} // namespace

TDlgBoolSigAction::TDlgBoolSigAction(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Aktion"));
    setWindowFlag(Qt::Tool);
    CheckStatus = new QCheckBox(QStringLiteral("Aktion aktivieren"), this);
    Label2 = new QLabel(QStringLiteral("Aktion"), this);
    ComboBox1 = new QComboBox(this);
    Label1 = new QLabel(QStringLiteral("wenn Signal"), this);
    ComboBox2 = new QComboBox(this);
    ComboBox3 = new QComboBox(this);
    Label3 = new QLabel(QStringLiteral("Referenz"), this);
    EditReference = new QLineEdit(QStringLiteral("1"), this);
    for (QComboBox *box : {ComboBox1, ComboBox2, ComboBox3})
        box->setEditable(true);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(CheckStatus);
    form->addRow(Label2, ComboBox1);
    form->addRow(Label1, ComboBox2);
    form->addRow(QString(), ComboBox3);
    form->addRow(Label3, EditReference);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(OKBtn, QDialogButtonBox::AcceptRole);
    buttons->addButton(CancelBtn, QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TDlgBoolSigAction::SetChannel(TDocDataLogger *channel, int ruleNumber)
{
    // The channel is kept as a plain pointer and not owned: it has to live until StoreControls is
    // done.
    m_channel = channel;
    m_ruleNumber = ruleNumber;
    // The stored index counts from 0 and the title from 1: index 0 with rule 2 reads "Kanal: 1,
    // Aktion Nummer: 2".
    const int index = channel ? channel->GetPropertyByName(QStringLiteral("ChannelIndex")).toInt() : 0;
    setWindowTitle(QStringLiteral("Kanal: %1, Aktion Nummer: %2").arg(index + 1).arg(ruleNumber));
}

void TDlgBoolSigAction::FillLists()
{
    const QSignalBlocker block1(ComboBox1);
    const QSignalBlocker block3(ComboBox3);
    ComboBox1->clear();
    ComboBox1->addItem(SLanguageManager::getText(600));
    ComboBox3->clear();
    ComboBox3->addItems({QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("!=")});
}

void TDlgBoolSigAction::FillControls()
{
    // Comes before the channel test, so the action and comparator lists are filled even without a
    // channel.
    FillLists();
    if (!m_channel)
        return;
    {
        const QSignalBlocker block(ComboBox2);
        ComboBox2->clear();
        for (int i = 0; i < m_channel->GetSignalCount(); ++i)
            ComboBox2->addItem(m_channel->GetSignal(i)->SignalName);
    }
    // A rule number outside the list gives a default rule here instead of an invalid access;
    // number 3 of two rules shows the default's values.
    const TSigAction rule = m_channel->GetSigActions().value(m_ruleNumber - 1);
    // The texts are looked up among the items, so the three lists must be complete by now.
    selectText(ComboBox2, rule.SignalName);
    selectText(ComboBox1, rule.GetAction());
    selectText(ComboBox3, rule.GetComparator());
    const QSignalBlocker blockEdit(EditReference);
    const QSignalBlocker blockCheck(CheckStatus);
    EditReference->setText(rule.GetReference());
    CheckStatus->setChecked(rule.IsActive());
}

void TDlgBoolSigAction::StoreControls()
{
    // Rule numbers run from 1 to the list's size: with three rules, number 4 writes nothing.
    if (!m_channel || m_ruleNumber < 1 || m_ruleNumber > m_channel->GetSigActions().size())
        return;
    // A reference into the channel's own list: each setter below changes the document at once.
    TSigAction &rule = m_channel->GetSigActions()[m_ruleNumber - 1];
    rule.SetSignalName(ComboBox2->currentText());
    rule.SetAction(ComboBox1->currentText());
    rule.SetComparator(ComboBox3->currentText());
    rule.SetReference(EditReference->text());
    rule.SetActive(CheckStatus->isChecked());
    // The views are told once, after all five parts are set, so none is called on a half-changed
    // rule.
    m_channel->UpdateAllViews(WM_DOC_CHANGED, false, nullptr);
}
