// Texts the user types that go into the correction list, the data sets and the table files come
// back as they were written: a character those files cannot hold (they keep Latin-1) is refused
// where it is typed, with a message naming it, and never reaches the list (a cell keeps the text
// typed before it and takes the keys after it); every Latin-1 text is taken and reads back the same
// from the saved list. Typed through key events into the list
// editor's cells, the operator and date fields of a correction frame and the property panel.

#include "TLutKorrekturHand.h"
#include "TViewLookupEditProperty.h"
#include "TViewLookupEditor.h"

#include "Clock.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "StaticIniFile.h"
#include "TDocLookupVonHand.h"
#include "TDocMessages.h"
#include "TPropertyFrame.h"
#include "TestProgramFolder.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <gtest/gtest.h>

#include <memory>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// Each character as the keyboard gives it, then Return.
void typeAndEnter(QWidget* field, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
}

struct FileTextEntry : ::testing::Test {
    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
    platform::SteppingClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 0))};
    platform::ScopedClock clockScope{&clock};
    TLutKorrekturHand frame{nullptr, nullptr};

    FileTextEntry()
    {
        SLanguageManager::setLanguage(QStringLiteral("EN"));
        staticIniFile().setFileName(folder.file(QStringLiteral("Trelvan.INI")));
        TLookupDeviceInfo info;
        info.active = true;
        info.serial = QStringLiteral("123456");
        info.type = 4;
        info.flowRange = 10.0f;
        info.header = {123456, QStringLiteral("N2"), 10.0f, 50.0f, QStringLiteral("ln/min")};
        frame.SetDeviceInfo(info);
        frame.ShowFrame();
        ui.ui.clear();
    }
    ~FileTextEntry() override { staticIniFile().setFileName(QString()); }

    TDocLookup* doc() { return frame.GetDocument(); }
    // The list as saved, read by a document of its own.
    std::unique_ptr<TDocLookupVonHand> saved()
    {
        auto again = std::make_unique<TDocLookupVonHand>();
        again->SetSettings({10, 100, 6});
        EXPECT_TRUE(again->Open(doc()->GetFile())) << doc()->GetFile().toStdString();
        return again;
    }
    // Types into the editor's cell of line row (from 1) as the user does: the cell's editor opens,
    // takes the keys and Return ends the edit.
    void typeIntoCell(const char* column, int row, const QString& text)
    {
        TViewLookupEditor* editor = frame.TViewLookupEditor1;
        QTableView* grid = editor->StringGrid1;
        const QModelIndex index = grid->model()->index(row - 1, editor->ColumnOf(QLatin1String(column)));
        auto openEditor = [grid] {
            QLineEdit* open = nullptr;
            for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible())
                    open = e;
            return open;
        };
        // the grid opens the cell's editor when the cell becomes current or when asked
        grid->setCurrentIndex(index);
        if (!openEditor())
            grid->edit(index);
        QLineEdit* cellEditor = openEditor();
        ASSERT_NE(cellEditor, nullptr) << "no cell editor opened";
        cellEditor->selectAll();
        typeAndEnter(cellEditor, text);
        // the cell's delegate hands the text over once Return has been taken
        QCoreApplication::sendPostedEvents();
    }
    QString refusal(const QString& character, const QString& text) const { return t(580).arg(character, text); }
};

TEST_F(FileTextEntry, TextsTypedIntoTheListsCellsAreKeptAsWrittenOrRefusedWithTheCharacterNamed)
{
    const struct {
        const char* column;
        QString typed;
        QString refused; // the character the message names; empty: the text is taken
    } cases[] = {
        {"RefInstr", QStringLiteral("Ω-Meter"), QStringLiteral("Ω")},
        {"Note", QStringLiteral("20 € Prüfung"), QStringLiteral("€")},
        {"Note", QStringLiteral("bis 5 \u2030"), QStringLiteral("\u2030")},
        {"RefInstr", QStringLiteral("Prüfstand µ°"), QString()},
        {"Note", QStringLiteral("Druck ± ½ bar, Weiß ÿ"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ui.ui.clear();
        const int column = TListElement::GetColumnIndex(QLatin1String(c.column));
        const QString before = doc()->GetElementList().at(1).GetValueAsString(column);
        typeIntoCell(c.column, 2, c.typed);
        if (c.refused.isEmpty()) {
            EXPECT_TRUE(ui.ui.texts().isEmpty()) << ui.ui.texts().join('|').toStdString();
            EXPECT_EQ(doc()->GetElementList().at(1).GetValueAsString(column), c.typed);
        } else {
            // refused as it is typed: named with the text up to it, which the line keeps, and the
            // keys after it go on from there
            const QString upToIt = c.typed.left(c.typed.indexOf(c.refused) + c.refused.size());
            QString without = c.typed;
            without.remove(c.refused);
            ASSERT_EQ(ui.ui.messageBoxes().size(), 1) << ui.ui.texts().join('|').toStdString();
            EXPECT_EQ(ui.ui.messageBoxes()[0].text, refusal(c.refused, upToIt));
            EXPECT_EQ(doc()->GetElementList().at(1).GetValueAsString(column), without);
            EXPECT_EQ(
                frame.TViewLookupEditor1->CellText(frame.TViewLookupEditor1->ColumnOf(QLatin1String(c.column)), 2),
                without)
                << "the cell shows what the line keeps";
        }
    }
    doc()->Save();
    const auto again = saved();
    ASSERT_EQ(again->GetElementList().size(), doc()->GetElementList().size());
    EXPECT_EQ(again->GetElementList().at(1).GetRefInstr(), QStringLiteral("Prüfstand µ°"));
    EXPECT_EQ(again->GetElementList().at(1).GetNote(), QStringLiteral("Druck ± ½ bar, Weiß ÿ"));
}

TEST_F(FileTextEntry, TheOperatorAndTheDateAreKeptAsWrittenOrRefusedWithTheCharacterNamed)
{
    const QString name = doc()->GetPropertyText(QStringLiteral("OperatorsName"));
    const QString date = doc()->GetPropertyText(QStringLiteral("CreationDate"));
    const struct {
        QLineEdit* field;
        const char* property;
        QString typed;
        QString refused;
    } cases[] = {
        {frame.OpName, "OperatorsName", QStringLiteral("Ωmega GmbH"), QStringLiteral("Ω")},
        {frame.OpDate, "CreationDate", QStringLiteral("4.3.2026 ✓"), QStringLiteral("✓")},
        {frame.OpName, "OperatorsName", QStringLiteral("Jürgen Weiß"), QString()},
        {frame.OpDate, "CreationDate", QStringLiteral("4. März 2026"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ui.ui.clear();
        const QString before = doc()->GetPropertyText(QLatin1String(c.property));
        c.field->setFocus();
        c.field->selectAll();
        typeAndEnter(c.field, c.typed);
        if (c.refused.isEmpty()) {
            EXPECT_TRUE(ui.ui.texts().isEmpty()) << ui.ui.texts().join('|').toStdString();
            EXPECT_EQ(doc()->GetPropertyText(QLatin1String(c.property)), c.typed);
        } else {
            ASSERT_EQ(ui.ui.messageBoxes().size(), 1) << ui.ui.texts().join('|').toStdString();
            EXPECT_EQ(ui.ui.messageBoxes()[0].text, refusal(c.refused, c.typed));
            EXPECT_EQ(doc()->GetPropertyText(QLatin1String(c.property)), before);
            EXPECT_EQ(c.field->text(), before) << "the field shows what the list keeps";
        }
    }
    EXPECT_NE(doc()->GetPropertyText(QStringLiteral("OperatorsName")), name);
    EXPECT_NE(doc()->GetPropertyText(QStringLiteral("CreationDate")), date);
    doc()->SetModified(true);
    doc()->Save();
    const auto again = saved();
    EXPECT_EQ(again->GetPropertyText(QStringLiteral("OperatorsName")), QStringLiteral("Jürgen Weiß"));
    EXPECT_EQ(again->GetPropertyText(QStringLiteral("CreationDate")), QStringLiteral("4. März 2026"));
}

// The property panel's value of a column is preset into every line and kept in the list's column
// line: a character the list cannot hold is refused before anything is asked or changed.
TEST_F(FileTextEntry, APanelValueTheListCannotHoldIsRefusedBeforeItIsAskedOrTaken)
{
    TViewLookupEditProperty* panel = frame.TViewLookupEditor1->PropertyPanel;
    panel->ShowPanel();
    TPropertyFrame* note = nullptr;
    for (TPropertyFrame* row : panel->findChildren<TPropertyFrame*>())
        if (row->PropName->text() == textOf(textNo(577)))
            note = row;
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->PropEdit1->isEnabled());
    const QString kept = doc()->GetColumn(QStringLiteral("Note"))->Values.value(0);
    const QString lineNote = doc()->GetElementList().at(0).GetNote();

    note->PropEdit1->selectAll();
    typeAndEnter(note->PropEdit1, QStringLiteral("Ω-Meter"));
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1) << ui.ui.texts().join('|').toStdString();
    EXPECT_EQ(ui.ui.messageBoxes()[0].text, refusal(QStringLiteral("Ω"), QStringLiteral("Ω-Meter")));
    EXPECT_EQ(doc()->GetColumn(QStringLiteral("Note"))->Values.value(0), kept);
    EXPECT_EQ(note->PropEdit1->text(), kept);
    for (const TListElement& line : doc()->GetElementList())
        EXPECT_EQ(line.GetNote(), lineNote);

    // A Latin-1 value is asked for and preset into the lines.
    ui.ui.clear();
    ui.ui.queueAnswer(platform::MsgAnswer::Yes);
    note->PropEdit1->selectAll();
    typeAndEnter(note->PropEdit1, QStringLiteral("Prüfung ±2 %"));
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_TRUE(ui.ui.messageBoxes()[0].text.startsWith(t(126)));
    QApplication::sendPostedEvents();
    EXPECT_EQ(doc()->GetColumn(QStringLiteral("Note"))->Values.value(0), QStringLiteral("Prüfung ±2 %"));
    for (const TListElement& line : doc()->GetElementList())
        EXPECT_EQ(line.GetNote(), QStringLiteral("Prüfung ±2 %"));
}

// A list made while English was in use, shown after a switch to German: the property panel's rows and
// the operator's placeholder follow German, the list's date (the locale's short date) shows as it is
// kept; what the list keeps stays as it was until the user types, and then it keeps what was typed.
// Back in English the same.
TEST_F(FileTextEntry, TheShownTextsFollowTheLanguageAndTheListKeepsWhatWasTyped)
{
    const QString englishName = t(1371);
    const QString made = QLocale::system().toString(QDate(2026, 3, 4), QLocale::ShortFormat);
    ASSERT_EQ(doc()->GetPropertyText(QStringLiteral("OperatorsName")), QStringLiteral("your name"));
    ASSERT_EQ(englishName, QStringLiteral("your name"));
    ASSERT_EQ(doc()->GetPropertyText(QStringLiteral("CreationDate")), made);
    TViewLookupEditProperty* panel = frame.TViewLookupEditor1->PropertyPanel;
    panel->ShowPanel();
    const auto captions = [panel] {
        QStringList shown;
        for (TPropertyFrame* row : panel->Rows())
            shown << row->PropName->text();
        return shown;
    };
    const auto expectedCaptions = [] {
        QStringList texts;
        for (int n : {542, 544, 546, 548, 550, 552, 577, 578, 1168})
            texts << t(n);
        return texts;
    };
    ASSERT_EQ(captions(), expectedCaptions());

    SLanguageManager::setLanguage(QStringLiteral("DE"));
    frame.SetLanguageTexts();
    EXPECT_EQ(captions(), expectedCaptions()) << captions().join('|').toStdString();
    EXPECT_EQ(panel->windowTitle(), t(617));
    EXPECT_EQ(frame.OpName->text(), t(1371));
    EXPECT_NE(frame.OpName->text(), englishName);
    EXPECT_EQ(frame.OpDate->text(), made);
    // Stored and saved untouched, the list keeps its texts.
    EXPECT_TRUE(frame.StoreOperatorData());
    doc()->SetModified(true);
    doc()->Save();
    {
        const auto again = saved();
        EXPECT_EQ(again->GetPropertyText(QStringLiteral("OperatorsName")), englishName);
        EXPECT_EQ(again->GetPropertyText(QStringLiteral("CreationDate")), made);
    }
    // The list read again in German shows German.
    TMessage changed(WM_DOC_CHANGED);
    frame.OnDocumentChanged(changed);
    EXPECT_EQ(frame.OpName->text(), t(1371));
    EXPECT_EQ(frame.OpDate->text(), made);

    // What the user types is kept as typed, and stays shown over a change of language.
    frame.OpName->setFocus();
    frame.OpName->selectAll();
    typeAndEnter(frame.OpName, QStringLiteral("Eva"));
    frame.OpDate->setFocus();
    frame.OpDate->selectAll();
    typeAndEnter(frame.OpDate, QStringLiteral("05.03.2026"));
    EXPECT_EQ(doc()->GetPropertyText(QStringLiteral("OperatorsName")), QStringLiteral("Eva"));
    EXPECT_EQ(doc()->GetPropertyText(QStringLiteral("CreationDate")), QStringLiteral("05.03.2026"));
    SLanguageManager::setLanguage(QStringLiteral("EN"));
    frame.SetLanguageTexts();
    EXPECT_EQ(captions(), expectedCaptions());
    EXPECT_EQ(frame.OpName->text(), QStringLiteral("Eva"));
    EXPECT_EQ(frame.OpDate->text(), QStringLiteral("2026-03-05")) << "the kept date in the form of the language";
    EXPECT_TRUE(frame.StoreOperatorData());
    doc()->SetModified(true);
    doc()->Save();
    const auto again = saved();
    EXPECT_EQ(again->GetPropertyText(QStringLiteral("OperatorsName")), QStringLiteral("Eva"));
    EXPECT_EQ(again->GetPropertyText(QStringLiteral("CreationDate")), QStringLiteral("05.03.2026"));
}

} // namespace
