// The program settings dialog over a main window of its own program folder: the language list and
// its Cancel, the spin limits, and what OK and Apply take into the main window and the settings
// file, field by field.

#include "ModalScript.h"

#include "Guifactory.h"
#include "MainWindow.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "StaticIniFile.h"
#include "TFormProgrammSettings.h"
#include "TestProgramFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace programsettings;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

TEST(ProgramSettingsRules, TheSpinButtonsStopAtTheLimitsOfTheirField)
{
    struct Case {
        int field;
        int value;
        int step;
        int result;
    } cases[] = {
        {LineWidth, 1, -1, 1},
        {LineWidth, 100, +1, 100},
        {LineWidth, 50, +1, 51},
        {MixerLegendSize, 1, -1, 1},
        {LoggerLegendSize, 100, +1, 100},
        {ExternalFactor, 10, +1, 10},
        {ExternalFactor, 1, -1, 1},
        {NumberOfSamples, 1000, +1, 1000},
        {NumberOfSamples, 1, -1, 1},
        {AdjustmentPoints, 3, -1, 3},
        {AdjustmentPoints, 20, +1, 20},
        {StabilizationTime, 100, +1, 100},
        {StabilizationTime, 1, -1, 1},
        {AdjustmentPoints, 0, +1, 3},
        // A value beyond every limit steps from the limit, without overflowing.
        {LineWidth, 2147483647, +1, 100},
        {LineWidth, -2147483647 - 1, -1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spinStep(c.field, c.value, c.step), c.result) << c.field << " " << c.value;
}

// A typed value is taken as it stands: the spin limits bind only the spin buttons.
TEST(ProgramSettingsRules, AFieldIsCheckedForAWholeNumberOnly)
{
    struct Case {
        int field;
        QString text;
        TFieldCheck check;
    } cases[] = {
        {LineWidth, "0", TFieldCheck::Ok},
        {LineWidth, "1", TFieldCheck::Ok},
        {LineWidth, "", TFieldCheck::Empty},
        {LineWidth, "abc", TFieldCheck::NotInteger},
        {Hysteresis, "0", TFieldCheck::Ok},
        {Hysteresis, "101", TFieldCheck::Ok},
        {MixerLegendSize, "101", TFieldCheck::Ok},
        {LoggerLegendSize, "100", TFieldCheck::Ok},
        {ExternalFactor, "11", TFieldCheck::Ok},
        {ExternalFactor, "10", TFieldCheck::Ok},
        {NumberOfSamples, "1000", TFieldCheck::Ok},
        {NumberOfSamples, "1001", TFieldCheck::Ok},
        {AdjustmentPoints, "2", TFieldCheck::Ok},
        {AdjustmentPoints, "20", TFieldCheck::Ok},
        {StabilizationTime, "0", TFieldCheck::Ok},
        {LineWidth, "99999999999", TFieldCheck::NotInteger},
        {StabilizationTime, "  ", TFieldCheck::Empty},
    };
    for (const Case& c : cases) {
        int value = -1;
        EXPECT_EQ(checkField(c.field, c.text, &value), c.check) << c.field << " " << c.text.toStdString();
        if (c.check == TFieldCheck::Ok) {
            EXPECT_EQ(value, c.text.toInt());
        }
    }
}

TEST(ProgramSettingsRules, ALanguageColumnShowsTheFlagAndNameOfItsCode)
{
    testsupport::TestProgramFolder program;
    struct Case {
        QString code;
        int flag;
        const char* name;
    } cases[] = {{"DE", 0, "German"}, {"EN", 1, "English"}, {"FR", 2, "French"},  {"IT", 3, "Italian"},
                 {"KR", 4, "Korean"}, {"CN", 5, "Chinese"}, {"XX", 0, "Unknown"}, {"de", 0, "Unknown"}};
    for (const char* language : {"DE", "EN"}) {
        // The names are the same whichever language is in use.
        SLanguageManager::setLanguage(QLatin1String(language));
        for (const Case& c : cases) {
            EXPECT_EQ(flagOfCode(c.code), c.flag) << c.code.toStdString();
            EXPECT_EQ(languageName(c.code), QLatin1String(c.name)) << c.code.toStdString() << " in " << language;
        }
    }
    SLanguageManager::setLanguage(QStringLiteral("DE"));
    // A column of an unknown code shows the first flag, and choosing it switches to German.
    EXPECT_EQ(codeOfFlag(flagOfCode("XX")), "DE");
    EXPECT_EQ(codeOfFlag(1), "EN");
    for (int flag = 0; flag < 6; ++flag)
        EXPECT_FALSE(flagPicture(flag).isNull());
}

// The English flag is the crosses over the saltires: its corners are crossed by the diagonals (a
// blue field with only a cross reads as another country's flag), its middle by the red cross.
TEST(SettingsDialogRules, TheEnglishFlagCarriesItsDiagonals)
{
    const QImage flag = flagPicture(1).toImage();
    const QColor blue(1, 33, 105);
    // Near each corner of the field (x 0..39, y 6..33) on the diagonal, and beside it on the field.
    const struct {
        QPoint onDiagonal;
        QPoint onField;
    } corners[] = {{{5, 9}, {12, 8}}, {{34, 9}, {27, 8}}, {{5, 30}, {12, 31}}, {{34, 30}, {27, 31}}};
    for (const auto& corner : corners) {
        EXPECT_NE(flag.pixelColor(corner.onDiagonal), blue) << corner.onDiagonal.x() << ',' << corner.onDiagonal.y();
        EXPECT_EQ(flag.pixelColor(corner.onField), blue) << corner.onField.x() << ',' << corner.onField.y();
    }
    EXPECT_EQ(flag.pixelColor(20, 20), QColor(200, 16, 46));
}

class SettingsDialogTest : public ::testing::Test
{
protected:
    SettingsDialogTest()
    {
        window = std::make_unique<TfrmMain>();
        window->show();
        SLanguageManager::setLanguage("DE");
        window->setLanguageTexts();
    }
    ~SettingsDialogTest() override { window.reset(); }

    std::unique_ptr<TFormProgrammSettings> openDialog()
    {
        auto dialog = std::make_unique<TFormProgrammSettings>(window.get(), window.get());
        dialog->show();
        return dialog;
    }

    static void type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, text);
    }

    int onDisk(const QString& key) const
    {
        const platform::CIniFile ini(folder.settingsFile());
        return ini.readInteger("Programm", key, -1);
    }

    QList<testsupport::ShownMessage> balloons() const
    {
        QList<testsupport::ShownMessage> found;
        for (const testsupport::ShownMessage& m : scripted.ui.shown())
            if (m.kind == testsupport::ShownMessage::Balloon)
                found << m;
        return found;
    }

    // The main window's values, in field order.
    QList<int> windowValues() const
    {
        return {window->getHysteresis(),
                window->getDiagrammBorderWidth(),
                window->getMixerLegendSize(),
                window->getGraphLegendSize(),
                window->getAdjustmentSamplePointFaktorExternalDevice(),
                window->getAdjustmentNumberOfSamples(),
                window->getAdjustmentNumberOfAdjustmentPoints(),
                window->getFlowStabilizationTime()};
    }

    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope scripted;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(SettingsDialogTest, ShowsTheLanguagesOfTheTranslationFileAndTheWindowsValues)
{
    window->setDiagrammBorderWidth(7);
    window->setAdjustmentNumberOfSamples(250);
    auto dialog = openDialog();
    EXPECT_EQ(dialog->windowTitle(), t(762));
    EXPECT_EQ(dialog->pageIndex(), 0);
    EXPECT_EQ(dialog->PageControllSettings->currentWidget(), dialog->PageLanguage);
    EXPECT_FALSE(dialog->ButtonApply->isEnabled()) << "Apply on the language page";
    EXPECT_TRUE(dialog->StaticText1->isVisible());
    ASSERT_EQ(dialog->ListBoxLanguages->count(), int(SLanguageManager::getLanguageColumns().size()));
    // The languages are named by their fixed names, also in the German interface.
    EXPECT_EQ(dialog->ListBoxLanguages->item(0)->text(), QStringLiteral("German"));
    EXPECT_EQ(dialog->ListBoxLanguages->item(1)->text(), QStringLiteral("English"));
    EXPECT_EQ(dialog->ListBoxLanguages->currentRow(), 0);
    EXPECT_EQ(dialog->edits[LineWidth]->text(), "7");
    EXPECT_EQ(dialog->edits[NumberOfSamples]->text(), "250");

    dialog->JvSpeedButton2->click();
    EXPECT_EQ(dialog->PageControllSettings->currentWidget(), dialog->PageProgrammSettings);
    EXPECT_EQ(dialog->Header->text(), t(633));
    EXPECT_TRUE(dialog->ButtonApply->isEnabled());
    EXPECT_FALSE(dialog->StaticText1->isVisible());
}

TEST_F(SettingsDialogTest, SpinButtonsStopAtTheLimitsAndTypingChangesOnlyTheField)
{
    window->setDiagrammBorderWidth(100);
    window->setAdjustmentNumberOfAdjustmentPoints(3);
    auto dialog = openDialog();
    dialog->JvSpeedButton2->click();
    dialog->spinUp[LineWidth]->click();
    EXPECT_EQ(dialog->edits[LineWidth]->text(), "100");
    dialog->spinDown[LineWidth]->click();
    EXPECT_EQ(dialog->edits[LineWidth]->text(), "99");
    EXPECT_EQ(dialog->workingValue(LineWidth), 99);
    EXPECT_EQ(dialog->spinUp[Hysteresis], nullptr) << "the hysteresis has no spin button";

    dialog->JvSpeedButtonAdjusting->click();
    dialog->spinDown[AdjustmentPoints]->click();
    EXPECT_EQ(dialog->edits[AdjustmentPoints]->text(), "3");
    type(dialog->edits[AdjustmentPoints], "12");
    EXPECT_EQ(dialog->workingValue(AdjustmentPoints), 3);
    // Only digits can be typed.
    type(dialog->edits[NumberOfSamples], "1x2");
    EXPECT_EQ(dialog->edits[NumberOfSamples]->text(), "12");
    EXPECT_EQ(window->getDiagrammBorderWidth(), 100) << "a spin button handed its value to the window";
}

// Each field takes as many digits as it is given: two, three for the number of samples and of
// adjustment points (and for the hysteresis, whose limit is 100).
TEST_F(SettingsDialogTest, EachFieldTakesItsNumberOfDigits)
{
    auto dialog = openDialog();
    const struct {
        int field;
        int digits;
    } cases[] = {{Hysteresis, 3},     {LineWidth, 2},       {MixerLegendSize, 2},  {LoggerLegendSize, 2},
                 {ExternalFactor, 2}, {NumberOfSamples, 3}, {AdjustmentPoints, 3}, {StabilizationTime, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        dialog->OnClick(pageOf(c.field));
        type(dialog->edits[c.field], "98765");
        EXPECT_EQ(dialog->edits[c.field]->text(), QStringLiteral("98765").left(c.digits));
    }
}

TEST_F(SettingsDialogTest, OkTakesEveryFieldAsTypedIntoTheWindowAndTheSettingsFile)
{
    auto dialog = openDialog();
    const QStringList typed = {"15", "3", "14", "9", "4", "300", "8", "20"};
    for (int field = 0; field < FieldCount; ++field)
        type(dialog->edits[field], typed[field]);
    dialog->ButtonOk->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(windowValues(), QList<int>({15, 3, 14, 9, 4, 300, 8, 20}));
    EXPECT_EQ(onDisk("Hysteresis"), 15);
    EXPECT_EQ(onDisk("AdjustmentNumberOfSamples"), 300);
    EXPECT_EQ(onDisk("FlowStabilizationTime"), 20);
    EXPECT_TRUE(balloons().isEmpty());
}

// Only the Program page is checked on OK: an empty field there is named on its page and nothing is
// taken.
TEST_F(SettingsDialogTest, AnEmptyFieldOfTheProgramPageIsNamedOnItsPageAndNothingIsTaken)
{
    for (int field : {Hysteresis, LoggerLegendSize}) {
        SCOPED_TRACE(field);
        scripted.ui.clear();
        const QList<int> before = windowValues();
        auto dialog = openDialog();
        dialog->JvSpeedButtonAdjusting->click();
        // Every other field is changed and valid: none of them may be taken either.
        for (int other = 0; other < FieldCount; ++other)
            type(dialog->edits[other], QString::number(limitsOf(other).min + 1));
        type(dialog->edits[field], QString());
        dialog->ButtonOk->click();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(windowValues(), before);
        ASSERT_EQ(balloons().size(), 1);
        EXPECT_EQ(balloons()[0].text, t(728));
        EXPECT_EQ(balloons()[0].caption, t(103));
        EXPECT_EQ(dialog->pageIndex(), 1) << "the empty field is not on the page shown";
        EXPECT_TRUE(scripted.ui.messageBoxes().isEmpty());
    }
}

// An empty field of the Adjusting page passes the check: OK names it through the number reader's
// message and hands 0 to the main window, with every other field as typed.
TEST_F(SettingsDialogTest, AnEmptyFieldOfTheAdjustingPageIsNamedByTheNumberReaderAndTakenAsZero)
{
    for (int field : {StabilizationTime, NumberOfSamples, AdjustmentPoints, ExternalFactor}) {
        SCOPED_TRACE(field);
        scripted.ui.clear();
        auto dialog = openDialog();
        for (int other = 0; other < FieldCount; ++other)
            type(dialog->edits[other], QString::number(limitsOf(other).min + 1));
        type(dialog->edits[field], QString());
        dialog->ButtonOk->click();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(balloons().isEmpty());
        ASSERT_EQ(scripted.ui.messageBoxes().size(), 1);
        EXPECT_EQ(scripted.ui.messageBoxes()[0].text, t(1350).arg(QString()));
        QList<int> expected;
        for (int other = 0; other < FieldCount; ++other)
            expected << (other == field ? 0 : limitsOf(other).min + 1);
        EXPECT_EQ(windowValues(), expected);
    }
}

// Values beyond the spin limits, typed into the fields, reach the main window and the settings file
// on OK as they were typed, and come back so at the next start.
TEST_F(SettingsDialogTest, ATypedValueBeyondTheSpinLimitsIsTakenAsItStands)
{
    auto dialog = openDialog();
    type(dialog->edits[LineWidth], "0");
    type(dialog->edits[Hysteresis], "150");
    type(dialog->edits[AdjustmentPoints], "2");
    type(dialog->edits[NumberOfSamples], "0");
    type(dialog->edits[MixerLegendSize], "0");
    dialog->ButtonOk->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(balloons().isEmpty());
    EXPECT_EQ(window->getDiagrammBorderWidth(), 0);
    EXPECT_EQ(window->getHysteresis(), 150);
    EXPECT_EQ(window->getAdjustmentNumberOfAdjustmentPoints(), 2);
    EXPECT_EQ(window->getAdjustmentNumberOfSamples(), 0);
    EXPECT_EQ(window->getMixerLegendSize(), 0);
    EXPECT_EQ(onDisk("DiagrammBorderWidth"), 0);
    EXPECT_EQ(onDisk("Hysteresis"), 150);
    EXPECT_EQ(onDisk("AdjustmentNumberOfAdjustmentPoints"), 2);

    dialog.reset();
    window.reset();
    window = std::make_unique<TfrmMain>();
    window->show();
    EXPECT_EQ(window->getDiagrammBorderWidth(), 0);
    EXPECT_EQ(window->getHysteresis(), 150);
    EXPECT_EQ(window->getAdjustmentNumberOfAdjustmentPoints(), 2);
    EXPECT_EQ(window->getAdjustmentNumberOfSamples(), 0);
    EXPECT_EQ(window->getMixerLegendSize(), 0);
}

// Apply takes the page shown as the dialog loaded it or its spin buttons set it: what was typed is
// not read, and the Program page's Apply leaves the hysteresis alone. What Apply took reaches the
// main window and the settings file and stays after Cancel and the window's own next save.
TEST_F(SettingsDialogTest, ApplyTakesThePageShownAsTheSpinButtonsHoldIt)
{
    window->setHysteresis(10);
    window->setDiagrammBorderWidth(1);
    window->setMixerLegendSize(12);
    window->setAdjustmentNumberOfSamples(100);
    window->setFlowStabilizationTime(10);
    auto dialog = openDialog();
    dialog->JvSpeedButton2->click();
    type(dialog->edits[Hysteresis], "25");
    dialog->spinUp[LineWidth]->click();
    dialog->spinUp[LineWidth]->click();
    type(dialog->edits[MixerLegendSize], "40");
    type(dialog->edits[NumberOfSamples], "500"); // on the other page
    dialog->ButtonApply->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(balloons().isEmpty());
    EXPECT_EQ(window->getHysteresis(), 10) << "the Program page's Apply took the hysteresis";
    EXPECT_EQ(window->getDiagrammBorderWidth(), 3);
    EXPECT_EQ(window->getMixerLegendSize(), 12) << "Apply took a typed value";
    EXPECT_EQ(window->getAdjustmentNumberOfSamples(), 100);
    EXPECT_EQ(onDisk("DiagrammBorderWidth"), 3);
    EXPECT_EQ(onDisk("MixerLegendSize"), 12);
    EXPECT_EQ(onDisk("Hysteresis"), 10);

    // An emptied field is not read by Apply either.
    type(dialog->edits[LoggerLegendSize], "");
    dialog->ButtonApply->click();
    EXPECT_TRUE(balloons().isEmpty());
    EXPECT_EQ(window->getGraphLegendSize(), 8);

    dialog->JvSpeedButtonAdjusting->click();
    dialog->spinDown[StabilizationTime]->click();
    dialog->ButtonApply->click();
    EXPECT_EQ(window->getAdjustmentNumberOfSamples(), 100) << "Apply took a typed value";
    EXPECT_EQ(window->getFlowStabilizationTime(), 9);
    EXPECT_EQ(onDisk("AdjustmentNumberOfSamples"), 100);
    EXPECT_EQ(onDisk("FlowStabilizationTime"), 9);

    dialog->ButtonCancel->click();
    dialog.reset();
    window->saveSettings();
    EXPECT_EQ(onDisk("DiagrammBorderWidth"), 3);
    EXPECT_EQ(onDisk("FlowStabilizationTime"), 9);
}

TEST_F(SettingsDialogTest, CancelTakesTheLanguageChoiceBackWithTheCaptions)
{
    const QString germanSearch = window->btnSearchStart->text();
    ASSERT_EQ(germanSearch, t(15));
    {
        auto dialog = openDialog();
        dialog->ListBoxLanguages->setCurrentRow(1);
        emit dialog->ListBoxLanguages->itemClicked(dialog->ListBoxLanguages->item(1));
        EXPECT_EQ(SLanguageManager::getLanguage(), "EN");
        EXPECT_EQ(window->btnSearchStart->text(), t(15));
        EXPECT_NE(window->btnSearchStart->text(), germanSearch);
        const QString englishTitle = dialog->windowTitle();
        EXPECT_EQ(englishTitle, t(762));
        EXPECT_EQ(dialog->languageIndex(), 1);
        // the list keeps the languages' fixed names in every language
        EXPECT_EQ(dialog->ListBoxLanguages->item(0)->text(), QStringLiteral("German"));
        EXPECT_EQ(dialog->ListBoxLanguages->item(1)->text(), QStringLiteral("English"));
        dialog->ButtonCancel->click();
        EXPECT_EQ(dialog->ListBoxLanguages->item(1)->text(), QStringLiteral("English"));
        EXPECT_EQ(SLanguageManager::getLanguage(), "DE");
        EXPECT_EQ(window->btnSearchStart->text(), germanSearch);
        EXPECT_EQ(dialog->windowTitle(), t(762));
        EXPECT_NE(dialog->windowTitle(), englishTitle);
        EXPECT_EQ(dialog->ButtonApply->text(), t(29));
        EXPECT_EQ(dialog->languageIndex(), 0);
    }
    EXPECT_EQ(staticIniFile().readInteger("Programm", "Language", -1), 0);

    // Chosen and kept with OK: the index reaches the settings when the dialog goes.
    {
        auto dialog = openDialog();
        dialog->ListBoxLanguages->setCurrentRow(1);
        emit dialog->ListBoxLanguages->itemClicked(dialog->ListBoxLanguages->item(1));
        dialog->ButtonOk->click();
    }
    EXPECT_EQ(SLanguageManager::getLanguage(), "EN");
    EXPECT_EQ(staticIniFile().readInteger("Programm", "Language", -1), 1);
}

TEST_F(SettingsDialogTest, AClickOnAHintImageExplainsItsField)
{
    auto dialog = openDialog();
    struct Case {
        int field;
        QString text;
    } cases[] = {{Hysteresis, t(985)},         {LineWidth, t(995)},         {LoggerLegendSize, t(1066)},
                 {StabilizationTime, t(1148)}, {AdjustmentPoints, t(1171)}, {NumberOfSamples, t(1155)}};
    for (const Case& c : cases) {
        scripted.ui.clear();
        dialog->OnClick(pageOf(c.field));
        QTest::mouseClick(dialog->hintImages[c.field], Qt::LeftButton);
        ASSERT_EQ(balloons().size(), 1) << c.field;
        EXPECT_EQ(balloons()[0].text, c.text);
        EXPECT_EQ(balloons()[0].caption, t(164));
        EXPECT_EQ(balloons()[0].ms, 5000);
    }
}

TEST_F(SettingsDialogTest, TheLanguageSpokenIsTheOneSelectedWhateverIndexTheSettingsKept)
{
    struct Case {
        QString language;
        int keptIndex; // -1: none kept
        int selected;
    } cases[] = {{"EN", -1, 1}, {"EN", 0, 1}, {"DE", 1, 0}, {"DE", -1, 0}};
    for (const Case& c : cases) {
        if (c.keptIndex < 0)
            staticIniFile().deleteKey("Programm", "Language");
        else
            staticIniFile().writeInteger("Programm", "Language", c.keptIndex);
        SLanguageManager::setLanguage(c.language);
        auto dialog = openDialog();
        EXPECT_EQ(dialog->languageIndex(), c.selected) << c.language.toStdString() << " " << c.keptIndex;
        EXPECT_EQ(dialog->ListBoxLanguages->currentRow(), c.selected);
        // Cancel without a choice leaves the language as it is.
        dialog->ButtonCancel->click();
        EXPECT_EQ(SLanguageManager::getLanguage(), c.language);
    }
}

TEST_F(SettingsDialogTest, TheFactoryShowsTheDialogModallyAndDeletesIt)
{
    QPointer<TFormProgrammSettings> shown;
    const bool opened = shelltest::runModal<TFormProgrammSettings>([&] { showProgramSettings(*window); },
                                                                   [&](TFormProgrammSettings& dialog) {
                                                                       shown = &dialog;
                                                                       dialog.JvSpeedButton2->click();
                                                                       type(dialog.edits[Hysteresis], "33");
                                                                       dialog.ButtonOk->click();
                                                                   });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(shown.isNull()) << "the dialog outlived its use";
    EXPECT_EQ(window->getHysteresis(), 33);
}

} // namespace
