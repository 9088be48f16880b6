// The correction list editor driven as the user drives it: the nominal column in percent and in
// absolute flows both ways, new lines typed either way, typed cells and the error they give, lines
// deleted, the reference instrument menu, and a list saved and opened again under both decimal
// separators.

#include "TViewLookupEditor.h"

#include "Clock.h"
#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "TDocLookupVonHand.h"
#include "TestProgramFolder.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The order of the members matters: the formats, the folder, the scripted interface and the clock
// are in place before the document and the editor are made. As members are destroyed in reverse,
// the editor goes before the document it points to, and the clock's scope before the clock.
struct EditorFixture : ::testing::Test {
    // The numbers the tests expect are written with the point as the decimal mark, whatever the desktop's.
    platform::ScopedFormatSettings formats{QLatin1Char('.'), QLatin1Char(',')};
    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
    platform::SteppingClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 0))};
    platform::ScopedClock clockScope{&clock};
    TLookupDeviceHeader device{12345, QStringLiteral("N2"), 10.0f, 50.0f, QStringLiteral("ln/min")};
    TDocLookupVonHand doc;
    TViewLookupEditor editor;

    // The device's file is selected before GetFile() is asked for it, and the editor gets the
    // document only once that is open. The header gives the range of 10 ln/min on which the flows
    // in the tests rest.
    EditorFixture()
    {
        SLanguageManager::setLanguage(QStringLiteral("EN"));
        doc.SetSettings({10, 100, 6});
        doc.SelectDeviceFile(12345);
        doc.OpenForDevice(doc.GetFile(), device);
        editor.SetDocument(&doc);
        editor.SetLanguageTexts();
    }
    int col(const char* name) const { return editor.ColumnOf(QLatin1String(name)); }
    QString cell(const char* name, int row) const { return editor.CellText(col(name), row); }
    // Row 0 is the header, so the texts start at row 1. Grid row n shows element n - 1 of the
    // document's list, an offset that runs through all the tests.
    QStringList column(const char* name) const
    {
        QStringList texts;
        for (int row = 1; row < editor.RowCount(); ++row)
            texts << cell(name, row);
        return texts;
    }
};

TEST_F(EditorFixture, TheNominalColumnShowsPercentAndFlowsBothWaysAndKeepsTheLines)
{
    // The default list: 100, 75, 50, 25 %, 120 % of the end value and 0 % of a range of 10.
    editor.Aspercentage1Click();
    EXPECT_TRUE(editor.Aspercentage1->isChecked());
    EXPECT_FALSE(editor.AsAbsoluteValue1->isChecked());
    // The fifth line lies near 2.4 %. The percent view shows it without decimals as 2, the flow
    // view as 0.240 of the range of 10, so the shown percent is not the stored value.
    EXPECT_EQ(column("Nominal"), QStringList({"100", "75", "50", "25", "2", "0"}));
    EXPECT_TRUE(cell("Nominal", 0).endsWith(QLatin1String("[%]")));

    editor.AsAbsoluteValue1Click();
    EXPECT_EQ(doc.getShowRangeAs(), 0);
    EXPECT_TRUE(editor.AsAbsoluteValue1->isChecked());
    EXPECT_EQ(column("Nominal"), QStringList({"10.000", "7.500", "5.000", "2.500", "0.240", "0.000"}));
    EXPECT_TRUE(cell("Nominal", 0).endsWith(QLatin1String("ln/min"))) << cell("Nominal", 0).toStdString();

    // A flow typed in the absolute view is kept as percent of the range.
    editor.OnSetEditText(col("Nominal"), 3, QStringLiteral("4"));
    // 4 of a range of 10 is 40 %. Only the percentage is checked in the element; the flow in the
    // cell is worked out from it and the range.
    EXPECT_FLOAT_EQ(doc.GetElementList().at(2).GetNominal(), 40.0f);
    editor.Aspercentage1Click();
    EXPECT_EQ(cell("Nominal", 3), QStringLiteral("40"));
    EXPECT_EQ(doc.getShowRangeAs(), 1);
}

TEST_F(EditorFixture, ANewLineIsTakenAsPercentOrAsFlowByTheViewAndGoesBelowTheSelectedLine)
{
    struct Case {
        bool percent;
        float typed;
        float nominal;
        float flow;
    } cases[] = {{true, 50.0f, 50.0f, 5.0f}, {false, 5.0f, 50.0f, 5.0f}, {false, 2.5f, 25.0f, 2.5f}};
    // The list grows by one line with each case, so its size is taken anew every time. The view
    // set first decides how AddLine reads the number: 2.5 as a flow is 25 % of 10.
    for (const Case& c : cases) {
        c.percent ? editor.Aspercentage1Click() : editor.AsAbsoluteValue1Click();
        const int before = int(doc.GetElementList().size());
        editor.SetSelectedRow(2);
        editor.AddLine(c.typed);
        ASSERT_EQ(doc.GetElementList().size(), before + 1);
        // With row 2 selected, the new line becomes row 3, which is element 2.
        const TListElement& added = doc.GetElementList().at(2);
        EXPECT_FLOAT_EQ(added.GetNominal(), c.nominal) << c.percent << " " << c.typed;
        EXPECT_FLOAT_EQ(added.GetDUT(), c.flow);
        // Instrument and reference both start at the nominal flow, so a new line begins without a
        // deviation.
        EXPECT_FLOAT_EQ(added.GetReference(), c.flow);
        EXPECT_EQ(added.GetTime(), 10);
        EXPECT_EQ(added.GetSamples(), 100);
        // The lines are now before + 1, and the header row makes one more.
        EXPECT_EQ(editor.RowCount(), before + 2) << "the grid shows the new line";
    }
}

// Turning a flow into percent divides by the range. With a range of 0 the line is refused with one
// message and the list stays as it was.
TEST_F(EditorFixture, AFlowCannotBecomePercentOfARangeOfZero)
{
    doc.SetPropertyByName(QStringLiteral("Range"), 0.0f);
    editor.AsAbsoluteValue1Click();
    const int before = int(doc.GetElementList().size());
    editor.AddLine(5.0f);
    EXPECT_EQ(doc.GetElementList().size(), before) << "nothing is added";
    EXPECT_EQ(ui.ui.texts(), QStringList({SLanguageManager::getText(1234)}));
}

TEST_F(EditorFixture, TypedCellsGoIntoTheLineAndTheErrorFollows)
{
    editor.AsAbsoluteValue1Click();
    const int row = 1;
    editor.OnSetEditText(col("Reference"), row, QStringLiteral("10"));
    // The error is (reference - DUT) / DUT in percent: with a reference of 10, a DUT of 8 gives
    // 25.0, -1 gives -1100.0 and 10.5 gives -4.8. A lone "-" handed over directly is stored as 0,
    // and the error then shows 0.0 instead of a division by zero.
    for (const auto& [typed, dut, error] : {std::tuple{"-", 0.0f, "0.0"}, std::tuple{"8", 8.0f, "25.0"},
                                            std::tuple{"-1", -1.0f, "-1100.0"}, std::tuple{"10.5", 10.5f, "-4.8"}}) {
        editor.OnSetEditText(col("DUT"), row, QLatin1String(typed));
        EXPECT_FLOAT_EQ(doc.GetElementList().at(0).GetDUT(), dut) << typed;
        EXPECT_EQ(cell("Error", row), QLatin1String(error)) << typed;
    }
    EXPECT_TRUE(doc.IsModified());
    editor.OnSetEditText(col("RefInstr"), row, QStringLiteral("a;b"));
    EXPECT_EQ(doc.GetElementList().at(0).GetRefInstr(), QString()) << "a text the files cannot keep is refused";
    EXPECT_EQ(ui.ui.texts().size(), 1);
}

// Typing into the grid's cell: each keystroke's text goes into the line at once (a lone "-" waits
// for the digits), and the row's Error cell follows while the cell is still being typed into.
TEST_F(EditorFixture, EachKeystrokeIsStoredAndTheErrorFollowsTheTyping)
{
    editor.AsAbsoluteValue1Click();
    editor.OnSetEditText(col("Reference"), 1, QStringLiteral("10"));
    editor.OnSetEditText(col("DUT"), 1, QStringLiteral("8"));
    editor.resize(900, 400);
    editor.show();
    QTableView* grid = editor.StringGrid1;
    grid->setFocus();
    // The model does not count the header as a row, so its row 0 is row 1 of the editor's own
    // calls.
    grid->setCurrentIndex(grid->model()->index(0, col("DUT")));
    QTest::keyClick(grid, Qt::Key_F2);
    // The view owns the cell's editor and may delete it when editing ends; the QPointer turns null
    // then instead of dangling.
    QPointer<QLineEdit> typing = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(typing, nullptr) << "the cell's editor is open";
    // With everything selected, the first key replaces the shown value instead of being added to
    // it.
    typing->selectAll();
    const float before = doc.GetElementList().at(0).GetDUT();
    struct Key {
        char key;
        float dut;
        // After "-" the line still holds 8 and its error 25.0, as no number is there yet. "-1"
        // gives -1100.0, and "-12" gives (10 + 12) / -12, which is -183.3 %.
        const char* error;
    } keys[] = {{'-', before, "25.0"}, {'1', -1.0f, "-1100.0"}, {'2', -12.0f, "-183.3"}};
    QString text;
    for (const Key& k : keys) {
        QTest::keyClick(typing, k.key);
        text += QLatin1Char(k.key);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(typing->text(), text) << "the cell keeps what is typed";
        EXPECT_FLOAT_EQ(doc.GetElementList().at(0).GetDUT(), k.dut);
        EXPECT_EQ(cell("Error", 1), QLatin1String(k.error));
        // The same widget must still sit in the cell: refreshing the Error cell may not close or
        // replace the open editor, or the next key would be lost.
        EXPECT_EQ(grid->indexWidget(grid->model()->index(0, col("DUT"))), typing.data()) << "still typing";
    }
    EXPECT_TRUE(doc.IsModified());
    QTest::keyClick(typing, Qt::Key_Return);
    EXPECT_FLOAT_EQ(doc.GetElementList().at(0).GetDUT(), -12.0f);
    // Only the finished entry is shown with three decimals; during typing the text stays as the
    // user entered it.
    EXPECT_EQ(cell("DUT", 1), QStringLiteral("-12.000"));
    EXPECT_TRUE(ui.ui.texts().isEmpty()) << ui.ui.texts().join('|').toStdString();
}

TEST_F(EditorFixture, DeletingTakesTheSelectedLineButNeverTheLastOne)
{
    editor.SetSelectedRow(2);
    const float third = doc.GetElementList().at(2).GetNominal();
    editor.deleteline1Click();
    ASSERT_EQ(doc.GetElementList().size(), 5);
    // Row 2 was element 1, so the former third line has moved up into its place.
    EXPECT_FLOAT_EQ(doc.GetElementList().at(1).GetNominal(), third);
    while (doc.GetElementList().size() > 1) {
        editor.SetSelectedRow(1);
        editor.deleteline1Click();
    }
    // One line is left now, and the same click that emptied the list so far must leave it alone.
    editor.SetSelectedRow(1);
    editor.deleteline1Click();
    EXPECT_EQ(doc.GetElementList().size(), 1);
}

TEST_F(EditorFixture, TheReferenceMenuIsMadeOnceAndPutsTheChosenInstrumentIntoTheCell)
{
    const int ref = col("RefInstr");
    ASSERT_GE(ref, 0);
    EXPECT_EQ(editor.OnContextPopup(ref, 0), editor.pmExport) << "the header row";
    EXPECT_EQ(editor.OnContextPopup(-1, -1), editor.pmExport) << "outside the cells";
    EXPECT_EQ(editor.OnContextPopup(col("Nominal"), 3), editor.PopupMenu1);
    // A right click on a cell also selects its row, so the menu's commands work on the line under
    // the mouse.
    EXPECT_EQ(editor.SelectedRow(), 3);
    QMenu* first = editor.OnContextPopup(ref, 2);
    QMenu* second = editor.OnContextPopup(ref, 4);
    EXPECT_EQ(first, editor.pmRefDevice);
    EXPECT_EQ(second, first) << "one menu serves every right click";
    ASSERT_EQ(second->actions().size(), 1) << "an empty reference list gives the title item only";
    EXPECT_EQ(second->actions().at(0)->text(), SLanguageManager::getText(216));
    EXPECT_FALSE(second->actions().at(0)->isEnabled());
    // Qt marks a shortcut letter in a menu text with "&", so the mark has to be removed before the
    // name goes into the line. Row 4 is element 3.
    editor.RefDevicePopupClick(QStringLiteral("&123456"), ref, 4);
    EXPECT_EQ(doc.GetElementList().at(3).GetRefInstr(), QStringLiteral("123456"));
    EXPECT_EQ(cell("RefInstr", 4), QStringLiteral("123456"));
    for (QAction* a : editor.pmExport->actions())
        EXPECT_FALSE(a->isEnabled()) << "an editor without its export form: " << a->text().toStdString();
}

TEST_F(EditorFixture, AListSavedAndOpenedAgainShowsTheSameUnderBothSeparators)
{
    for (QChar sep : {QLatin1Char('.'), QLatin1Char(',')}) {
        // This hides the fixture's formats for one round, with the other character as the
        // thousands separator, and ends with the round.
        platform::ScopedFormatSettings formats(sep, sep == '.' ? QLatin1Char(',') : QLatin1Char('.'));
        editor.AsAbsoluteValue1Click();
        editor.OnSetEditText(col("DUT"), 2, QStringLiteral("7") + sep + QStringLiteral("15"));
        editor.OnSetEditText(col("Reference"), 2, QStringLiteral("7") + sep + QStringLiteral("1"));
        editor.OnSetEditText(col("Note"), 2, QStringLiteral("second line"));
        // The columns are noted before saving, to be compared with what the second editor shows.
        const QStringList dut = column("DUT"), error = column("Error"), nominal = column("Nominal");
        EXPECT_EQ(dut.at(1), QStringLiteral("7") + sep + QStringLiteral("150"));

        const QString file = folder.file(QStringLiteral("saved%1.lookup").arg(sep == '.' ? 1 : 2));
        // The file name is the answer to the dialog that the next call opens, so it must be queued
        // before that call.
        ui.ui.queueFileName(file);
        editor.OnRequestSaveAs();
        EXPECT_FALSE(doc.IsModified());

        // This document is never given the device's header, so the range behind its nominal flows
        // does not come from OpenForDevice as in the fixture. It is declared before its editor and
        // so outlives it.
        TDocLookupVonHand other;
        TViewLookupEditor reopened;
        other.SetSettings({10, 100, 6});
        reopened.SetDocument(&other);
        ui.ui.queueFileName(file);
        reopened.OnLookupOpen();
        EXPECT_EQ(other.GetFile(), file);
        auto shown = [&](const char* name) {
            QStringList texts;
            for (int row = 1; row < reopened.RowCount(); ++row)
                texts << reopened.CellText(reopened.ColumnOf(QLatin1String(name)), row);
            return texts;
        };
        EXPECT_EQ(shown("DUT"), dut) << "separator " << sep.toLatin1();
        EXPECT_EQ(shown("Error"), error);
        EXPECT_EQ(shown("Nominal"), nominal);
        EXPECT_EQ(shown("Note").at(1), QStringLiteral("second line"));
    }
}

} // namespace
