/*
 * Offers the slots as list rows and hands the chosen row back to the caller. Prepare has to run
 * before the dialog is shown, because it fills the list and sets m_currentTable, which the label
 * and the refusal in OnBtnOk depend on. Later selection changes go through OnClick, which keeps
 * the label and the OK button in step with the list.
 */
#include "TLUTCopyForm.h"

#include "SLanguageManager.h"
#include "UiService.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// The instrument counts its slots from 1; more than eleven are never offered.
constexpr int kMostItems = 11;

} // namespace

TLUTCopyForm::TLUTCopyForm(QWidget* owner) : QDialog(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("TLUTCopyForm"));
    setWindowTitle(QStringLiteral("Kopiere nach"));
    auto* layout = new QVBoxLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setFrameShape(QFrame::NoFrame);
    Label1 = new QLabel(QStringLiteral("Kopiere aktive Gasdaten in Speicher"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    layout->addWidget(ListBox1, 1);
    layout->addWidget(Label1);
    layout->addWidget(BtnOk);
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { OnClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { OnBtnOk(); });
}

void TLUTCopyForm::Prepare(int currentTable, int lutCount)
{
    m_currentTable = currentTable;
    {
        // Clearing and filling would call OnClick on a half-built list, so signals stay blocked
        // here and OnClick runs once afterwards, even when nothing got selected.
        const QSignalBlocker block(ListBox1);
        ListBox1->clear();
        // A negative count gives an empty list, and 15 slots give the 11 rows 0 to 10.
        const int items = std::clamp(lutCount, 0, kMostItems);
        for (int i = 0; i < items; ++i)
            ListBox1->addItem(t(966) + QString::number(i));
        if (currentTable >= 1 && currentTable <= items)
            ListBox1->setCurrentRow(currentTable - 1);
    }
    OnClick();
    SetLanguageTexts();
}

int TLUTCopyForm::GetSelectedIndex() const
{
    const QList<QListWidgetItem*> chosen = ListBox1->selectedItems();
    return chosen.isEmpty() ? -1 : ListBox1->row(chosen.first());
}

void TLUTCopyForm::SetLanguageTexts() { setWindowTitle(t(907)); }

void TLUTCopyForm::OnClick()
{
    const int chosen = GetSelectedIndex();
    // nothing to copy into while no slot is chosen
    BtnOk->setEnabled(chosen >= 0);
    Label1->setText(t(908).arg(m_currentTable - 1).arg(chosen));
}

void TLUTCopyForm::OnBtnOk()
{
    const int chosen = GetSelectedIndex();
    if (chosen < 0)
        return;
    // Rows count from 0 and slots from 1: with slot 3 in use, row 2 is refused. The dialog then
    // closes with kRefused, not Accepted.
    if (chosen == m_currentTable - 1) {
        platform::messageBox(this, t(909).arg(m_currentTable - 1).arg(chosen), t(103));
        done(kRefused);
        return;
    }
    done(QDialog::Accepted);
}
