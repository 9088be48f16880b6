// The rules of the adjustment tab that need no instrument: which modes an instrument offers, which
// instrument suits a mode, the order the measured values must keep, the deviation hint, the lines a
// measurement refuses, and what the mode chooser hands over between its documents.

#include "TLUTBaseFrame.h"
#include "TLutKorrektur.h"
#include "TLutKorrekturDat.h"
#include "TLutKorrekturHand.h"
#include "TLutKorrekturReference.h"

#include "Clock.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "StaticIniFile.h"
#include "TDocLookupVonHand.h"
#include "TViewLookupEditor.h"
#include "TestProgramFolder.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

TEST(ModeChooserRules, AnInstrumentEnablesTheModesOfItsKind)
{
    using Modes = std::array<bool, TLUTBaseFrame::MODE_COUNT>;
    const Modes before{false, true, false, true, false};
    struct Case {
        int type;
        bool controller;
        Modes enabled;
    } cases[] = {
        {2, false, {true, true, false, true, true}},   // Ostra: no gas controller mode
        {2, true, {true, true, false, true, true}},    // Ostra never counts as a controller here
        {4, true, {true, true, true, false, true}},    // Vireo controller: gas controller, no gas meter
        {6, false, {true, true, false, true, true}},   // Vireo meter: the reverse
        {3, true, {true, true, true, false, true}},    //
        {7, false, {false, true, false, true, false}}, // another kind changes nothing
        {0, false, {false, true, false, true, false}}, //
    };
    for (const Case& c : cases)
        EXPECT_EQ(TLUTBaseFrame::ModeButtonsEnabled(c.type, c.controller, before), c.enabled)
            << "type " << c.type << " controller " << c.controller;
}

TEST(CorrectionFrameRules, TheModeAsksForTheRightKindOfInstrument)
{
    struct Case {
        int mode;
        bool controller;
        int type;
        bool fits;
    } cases[] = {
        {0, false, 4, true},  {0, true, 4, true},  {1, true, 4, true},  {1, false, 4, false},
        {1, false, 2, false}, {2, false, 5, true}, {2, true, 5, false}, {2, true, 2, true},
        {3, true, 4, true},   {4, false, 4, true}, {5, true, 6, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TLutKorrektur::DeviceTypeFits(c.mode, c.controller, c.type), c.fits)
            << "mode " << c.mode << " controller " << c.controller << " type " << c.type;
}

TEST(CorrectionFrameRules, TheMeasuredValuesMustFallFromTopToBottom)
{
    struct Case {
        QList<double> values;
        int faultRow;
    } cases[] = {
        {{}, 0},           {{5}, 0}, {{10, 7.5, 5, 0}, 0}, {{10, 10}, 2}, {{10, 5, 6, 1}, 3}, {{10, 5, 1, 1}, 4},
        {{-1, -2, -1}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TLutKorrektur::FirstOrderFault(c.values), c.faultRow) << c.values.size();
}

struct FrameFixture : ::testing::Test {
    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
    platform::SteppingClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 0))};
    platform::ScopedClock clockScope{&clock};

    FrameFixture()
    {
        SLanguageManager::setLanguage(QStringLiteral("EN"));
        staticIniFile().setFileName(folder.file(QStringLiteral("Trelvan.INI")));
    }
    ~FrameFixture() override { staticIniFile().setFileName(QString()); }

    static TLookupDeviceInfo meter(float range = 10.0f)
    {
        TLookupDeviceInfo info;
        info.active = true;
        info.serial = QStringLiteral("123456");
        info.type = 4;
        info.flowRange = range;
        info.header = {123456, QStringLiteral("N2"), range, 50.0f, QStringLiteral("ln/min")};
        return info;
    }
};

TEST_F(FrameFixture, TheDeviationHintIsPercentOfTheFlowRange)
{
    EXPECT_EQ(TLutKorrektur::DeviationHint(52, 50, 100), t(932) + QStringLiteral(" 2.00[%]     "));
    EXPECT_EQ(TLutKorrektur::DeviationHint(48, 50, 200), t(932) + QStringLiteral(" 1.00[%]     "));
    EXPECT_EQ(TLutKorrektur::DeviationHint(52, 50, 0), QString()) << "no division by a range of 0";
}

TEST_F(FrameFixture, TheOrderCheckNamesTheValuesAndRowsAndChecksBothColumns)
{
    TLutKorrekturHand frame(nullptr, nullptr);
    frame.SetDeviceInfo(meter());
    frame.ShowFrame();
    TDocLookup* doc = frame.GetDocument();
    ASSERT_GE(doc->GetElementList().size(), 3);
    doc->GetElementList()[0].SetDUT(10.0f);
    doc->GetElementList()[1].SetDUT(10.0f);
    doc->GetElementList()[0].SetReference(3.0f);
    doc->GetElementList()[1].SetReference(4.0f);
    EXPECT_FALSE(frame.CheckListOrder());
    const QStringList texts = ui.ui.texts();
    ASSERT_EQ(texts.size(), 2) << "both columns are checked";
    EXPECT_EQ(texts.at(0), t(759).arg("10").arg(2).arg(2).arg("10").arg(2).arg(1) + '\n' + t(760));
    EXPECT_EQ(texts.at(1), t(759).arg("4").arg(3).arg(2).arg("3").arg(3).arg(1) + '\n' + t(760));
    EXPECT_EQ(ui.ui.messageBoxes().at(0).caption, t(103));
}

TEST_F(FrameFixture, TheErrorCellShowsTheDeviationAndARangeOfZeroSaysWhy)
{
    for (float range : {100.0f, 0.0f}) {
        TLutKorrekturHand frame(nullptr, nullptr);
        frame.SetDeviceInfo(meter(range));
        frame.ShowFrame();
        frame.GetDocument()->GetElementList()[0].SetDUT(52.0f);
        frame.GetDocument()->GetElementList()[0].SetReference(50.0f);
        ui.ui.clear();
        frame.StringGrid1SelectCell(2, 1);
        frame.StringGrid1SelectCell(3, 0);
        EXPECT_TRUE(ui.ui.shown().isEmpty()) << "no hint outside the error cells";
        frame.StringGrid1SelectCell(3, 1);
        ASSERT_EQ(ui.ui.shown().size(), 1);
        EXPECT_EQ(ui.ui.shown().at(0).kind, testsupport::ShownMessage::Balloon);
        EXPECT_EQ(ui.ui.shown().at(0).text, range > 0 ? t(932) + QStringLiteral(" 2.00[%]     ") : t(1234));
    }
}

TEST_F(FrameFixture, AMeasurementRefusesTheHeaderRowALineWithoutSamplesAndARangeOfZero)
{
    struct Case {
        int row;
        int samples;
        float range;
        int text;
    } cases[] = {{0, 5, 10.0f, 1235}, {99, 5, 10.0f, 1235}, {1, 0, 10.0f, 1233}, {1, 5, 0.0f, 1234}};
    for (const Case& c : cases) {
        TLutKorrekturReference reference(nullptr, nullptr);
        TLutKorrekturHand hand(nullptr, nullptr);
        for (TLutKorrektur* frame : {static_cast<TLutKorrektur*>(&reference), static_cast<TLutKorrektur*>(&hand)}) {
            frame->SetDeviceInfo(meter());
            frame->ShowFrame();
            frame->GetDocument()->SetPropertyByName(QStringLiteral("Range"), c.range);
            frame->GetDocument()->GetElementList()[0].SetValueAsString(TListElement::colSamples,
                                                                       QString::number(c.samples));
            frame->TViewLookupEditor1->SetSelectedRow(c.row);
        }
        ui.ui.clear();
        reference.TViewLookupEditor1BInsertClick();
        reference.BtnAlleMessenClick();
        hand.TViewLookupEditor1BInsertClick();
        EXPECT_EQ(ui.ui.texts(), QStringList({t(c.text), t(c.text), t(c.text)})) << "row " << c.row;
        EXPECT_FALSE(reference.IsMeasuring());
        EXPECT_FALSE(hand.IsMeasuring());
        EXPECT_TRUE(reference.BtnAlleMessen->isEnabled());
    }
}

TEST_F(FrameFixture, WithoutABusTheFourActionsStayDisabled)
{
    TLutKorrekturHand frame(nullptr, nullptr);
    frame.SetButtonsEnabled(TLutKorrektur::BTN_PREVIEW | TLutKorrektur::BTN_PROCESS | TLutKorrektur::BTN_UNDO |
                            TLutKorrektur::BTN_RETURN_TO_BACKUP);
    EXPECT_EQ(frame.GetButtonMask(), 15);
    for (QPushButton* b : {frame.BtnPreview, frame.BtnProcess, frame.BtnUndo, frame.btnReturnToBackup})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(FrameFixture, ModesHandModifiedLinesOverOnlyWhenTheirFrameCouldNotSaveThem)
{
    TLUTBaseFrame chooser(nullptr, nullptr);
    chooser.HandFrame->SetDeviceInfo(meter());
    chooser.ReferenceFrame->SetDeviceInfo(meter());
    chooser.RadioGroup1Click(TLUTBaseFrame::MODE_GAS_CONTROLLER);
    TDocLookup* refDoc = chooser.ReferenceFrame->GetDocument();
    TDocLookup* handDoc = chooser.HandFrame->GetDocument();
    EXPECT_EQ(chooser.CurrentDocument, refDoc);
    EXPECT_EQ(refDoc->GetPropertyByName("CalibrationMode").toInt(), 1);
    EXPECT_TRUE(chooser.ReferenceFrame->IsFrameVisible());
    EXPECT_EQ(chooser.SchemePicture(), QStringLiteral("Resources/Images/application_scheme_02.bmp"));
    ASSERT_FALSE(chooser.Image1->pixmap().isNull()) << "the scheme picture is there";

    // Gas controller to gas meter: the same document keeps its lines and stays modified.
    refDoc->DeleteElement(1, false);
    const int refLines = int(refDoc->GetElementList().size());
    chooser.RadioGroup1Click(TLUTBaseFrame::MODE_GAS_METER);
    EXPECT_TRUE(refDoc->IsModified());
    EXPECT_EQ(refDoc->GetPropertyByName("CalibrationMode").toInt(), 2);
    EXPECT_EQ(refDoc->GetElementList().size(), refLines);

    // To the hand valve mode: hiding the reference frame saves its list; had the user cancelled
    // the name, the hand document takes the lines and the reference document lets go of them.
    refDoc->SetFile(QString());
    chooser.RadioGroup1Click(TLUTBaseFrame::MODE_HAND_VALVE);
    EXPECT_EQ(chooser.CurrentDocument, handDoc);
    EXPECT_EQ(handDoc->GetElementList().size(), refLines);
    EXPECT_TRUE(handDoc->IsModified());
    EXPECT_TRUE(refDoc->IsModified()) << "the reference document keeps its own list";
    EXPECT_EQ(handDoc->GetPropertyByName("CalibrationMode").toInt(), 0);
    EXPECT_FALSE(chooser.ReferenceFrame->IsFrameVisible());
    EXPECT_TRUE(chooser.HandFrame->TViewLookupEditor1->BInsert->isVisibleTo(chooser.HandFrame));

    chooser.RadioGroup1Click(TLUTBaseFrame::MODE_CORRECTION_LIST);
    EXPECT_EQ(handDoc->GetPropertyByName("CalibrationMode").toInt(), 3);
}

// Lines handed into the hand document before its list was ever read are saved with the list's
// columns and the instrument's header, never as an empty list over the saved one.
TEST_F(FrameFixture, LinesHandedIntoAListNeverReadAreSavedWithItsColumnsAndHeader)
{
    {
        TDocLookupVonHand saved;
        saved.SetSettings({10, 100, 6});
        saved.SelectDeviceFile(123456);
        saved.OpenForDevice(saved.GetFile(), meter().header);
    }
    TLUTBaseFrame chooser(nullptr, nullptr);
    chooser.HandFrame->SetDeviceInfo(meter());
    chooser.ReferenceFrame->SetDeviceInfo(meter());
    chooser.RadioGroup1Click(TLUTBaseFrame::MODE_GAS_CONTROLLER);
    TDocLookup* refDoc = chooser.ReferenceFrame->GetDocument();
    refDoc->DeleteElement(1, false);
    refDoc->SetFile(QString()); // the user cancelled the name: the list stays unsaved
    chooser.RadioGroup1Click(TLUTBaseFrame::MODE_HAND_VALVE);
    chooser.HandFrame->HideFrame();

    QFile file(folder.file(QStringLiteral("lookup/123456_last.lookup")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("SerialNumber  :123456\r\nMedia         :N2\r\nRange         :10\r\n"))
        << bytes.left(400).toStdString();
    EXPECT_TRUE(bytes.contains("ColumnElementList\r\n13\r\n")) << bytes.left(400).toStdString();
    EXPECT_TRUE(bytes.contains("\r\nElementList\r\n5\r\n")) << "the handed lines";
}

// A new list replaces the saved one only when the user agrees.
TEST_F(FrameFixture, ANewListReplacesTheSavedListOnlyWhenTheUserAgrees)
{
    TLutKorrekturHand frame(nullptr, nullptr);
    auto* doc = dynamic_cast<TDocLookupVonHand*>(frame.GetDocument());
    ASSERT_NE(doc, nullptr);
    doc->SetSettings({10, 100, 6});
    doc->SelectDeviceFile(123456);
    doc->OpenForDevice(doc->GetFile(), meter().header);
    doc->DeleteElement(2, false);
    doc->DeleteElement(2, false);
    doc->Save();
    const QString path = doc->GetFile();
    auto bytes = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray saved = bytes();
    ASSERT_TRUE(saved.contains("\r\nElementList\r\n4\r\n"));

    ui.ui.clear();
    ui.ui.queueAnswer(platform::MsgAnswer::No);
    frame.new1Click();
    ASSERT_EQ(ui.ui.texts().size(), 1);
    EXPECT_TRUE(ui.ui.texts()[0].startsWith(t(572).section(QStringLiteral("%1"), 0, 0)))
        << ui.ui.texts()[0].toStdString();
    EXPECT_EQ(bytes(), saved) << "the saved list stays";
    EXPECT_EQ(doc->GetElementList().size(), 4);

    ui.ui.queueAnswer(platform::MsgAnswer::Yes);
    frame.new1Click();
    EXPECT_TRUE(bytes().contains("\r\nElementList\r\n6\r\n")) << "the default list replaced it";
}

TEST_F(FrameFixture, TheChosenModeIsKeptAndTheProductionDataModeNeedsItsFolder)
{
    struct Case {
        int stored;
        QString datPath;
        int shown;
        int kept;
    } cases[] = {{TLUTBaseFrame::MODE_QENT_ONLY, QString(), TLUTBaseFrame::MODE_HAND_VALVE, 1},
                 {TLUTBaseFrame::MODE_QENT_ONLY, QStringLiteral("dat"), TLUTBaseFrame::MODE_QENT_ONLY, 4},
                 {7, QString(), TLUTBaseFrame::MODE_HAND_VALVE, 1},
                 {7, QStringLiteral("dat"), 7, 7},
                 {TLUTBaseFrame::MODE_GAS_METER, QString(), TLUTBaseFrame::MODE_GAS_METER, 3}};
    for (const Case& c : cases) {
        staticIniFile().writeInteger(QStringLiteral("Programm"), QStringLiteral("AddjustmentIndex"), c.stored);
        staticIniFile().writeString(QStringLiteral("Produktion"), QStringLiteral("DeviceDatPath"), c.datPath);
        {
            TLUTBaseFrame chooser(nullptr, nullptr);
            EXPECT_EQ(chooser.ModeIndex, c.stored);
            chooser.HandFrame->SetDeviceInfo(meter());
            chooser.EnableModeButtons();
            EXPECT_EQ(chooser.BtnQentOnly->isVisibleTo(&chooser), !c.datPath.isEmpty());
            EXPECT_TRUE(chooser.BtnQentOnly->isEnabled());
            chooser.RadioGroup1Click(chooser.ModeIndex);
            EXPECT_EQ(chooser.ModeIndex, c.shown);
            const bool anyFrame = chooser.HandFrame->IsFrameVisible() || chooser.ReferenceFrame->IsFrameVisible() ||
                                  chooser.DatFrame->IsFrameVisible();
            EXPECT_EQ(anyFrame, c.shown <= TLUTBaseFrame::MODE_QENT_ONLY) << c.stored;
            EXPECT_EQ(chooser.DatFrame->IsFrameVisible(), c.shown == TLUTBaseFrame::MODE_QENT_ONLY) << c.stored;
        }
        EXPECT_EQ(staticIniFile().readInteger(QStringLiteral("Programm"), QStringLiteral("AddjustmentIndex"), -1),
                  c.kept);
    }
}

} // namespace
