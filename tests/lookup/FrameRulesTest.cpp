// The rules of the adjustment tab that need no instrument: which modes an instrument offers, which
// instrument suits a mode, the order the measured values must keep, the deviation hint, the lines a
// measurement refuses, and what the mode chooser hands over between its documents. Also what the
// frames show and where: the mark of a mode that is off over its button's glyph, the hint beside the
// mouse, and texts that show whole after a change of language, in German and in English.

#include "TFormRefListInput.h"
#include "TLUTBaseFrame.h"
#include "TLutKorrektur.h"
#include "TLutKorrekturDat.h"
#include "TLutKorrekturHand.h"
#include "TLutKorrekturReference.h"
#include "TRefDeviceList.h"

#include "CaptionWalker.h"
#include "Clock.h"
#include "FormatSettings.h"
#include "LUT.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "StaticIniFile.h"
#include "TDocLookupVonHand.h"
#include "TDocRefDeviceList.h"
#include "TFormProcess.h"
#include "TViewLookupEditor.h"
#include "TestProgramFolder.h"
#include "UiService.h"

#include <QApplication>
#include <QChartView>
#include <QFile>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Texts are looked up by number in the language set last, so an expectation built with t() must be
// evaluated after the setLanguage call it belongs to.
QString t(int n) { return SLanguageManager::getText(n); }

// The array is indexed by mode: position 2 is the gas controller, 3 the gas meter. For type 4 as a
// controller, {false, true, false, true, false} becomes {true, true, true, false, true}: position
// 2 goes on and position 3 off.
TEST(ModeChooserRules, AnInstrumentEnablesTheModesOfItsKind)
{
    using Modes = std::array<bool, TLUTBaseFrame::MODE_COUNT>;
    // This starting state differs from the result expected for each instrument kind in the table
    // that has modes of its own. A function that merely returned its input would therefore pass
    // for types 7 and 0 alone.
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

// The mode here counts like the CalibrationMode property (1 gas controller, 2 gas meter), not like
// the chooser's button index. Mode 1 needs a controller and mode 2 an instrument that is none,
// except that type 2 suits mode 2 even with the controller flag set. The listed cases of the other
// modes take either kind.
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

// The result is the row, counted from 1, of the first value that is not smaller than the one above
// it, and 0 when the order holds. In {10, 5, 6, 1} the 6 in row 3 is the fault. Equal neighbours
// are a fault too, so {10, 10} gives 2, while an empty list or a single value cannot break the
// order.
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

// Shared ground for the tests that build frames. The member order matters: the clock stands before
// the scope that takes its address, and so outlives it. Frames are made in the test bodies, after
// the constructor has set the language and the ini file, and are gone before any of this is torn
// down.
struct FrameFixture : ::testing::Test {
    // The numbers the tests expect are written with the point as the decimal mark, whatever the desktop's.
    platform::ScopedFormatSettings formats{QLatin1Char('.'), QLatin1Char(',')};
    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
    platform::SteppingClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 0))};
    platform::ScopedClock clockScope{&clock};

    FrameFixture()
    {
        SLanguageManager::setLanguage(QStringLiteral("EN"));
        staticIniFile().setFileName(folder.file(QStringLiteral("Trelvan.INI")));
    }
    // The ini file object is shared by the whole program. The destructor's body runs before the
    // members are destroyed, so the object has let go of its path by the time the folder member
    // ends.
    ~FrameFixture() override { staticIniFile().setFileName(QString()); }

    // Describes an instrument of type 4. The range goes into both flowRange and the header, and
    // the serial number appears both as text and as a number; a test that changes one of a pair
    // has to change the other as well.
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
    // The deviation is the distance between the two values over the range: |52 - 50| / 100 gives
    // 2.00 percent, and |48 - 50| / 200 gives 1.00 with the sign dropped. The trailing blanks
    // belong to the expected text.
    EXPECT_EQ(TLutKorrektur::DeviationHint(52, 50, 100), t(932) + QStringLiteral(" 2.00[%]     "));
    EXPECT_EQ(TLutKorrektur::DeviationHint(48, 50, 200), t(932) + QStringLiteral(" 1.00[%]     "));
    EXPECT_EQ(TLutKorrektur::DeviationHint(52, 50, 0), QString()) << "no division by a range of 0";
}

// The two columns fail in different ways: the DUT values are equal (10 and 10), the reference
// values rise (3 to 4). Both break the rule that values must fall from row to row, and a fault in
// the first column must not keep the second from being checked.
TEST_F(FrameFixture, TheOrderCheckNamesTheValuesAndRowsAndChecksBothColumns)
{
    TLutKorrekturHand frame(nullptr, nullptr);
    // The instrument has to be set before ShowFrame, because showing the frame is what brings that
    // instrument's list into the document.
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
    // The recorded texts were not cleared beforehand, so a count of two also proves that showing
    // the frame raised no message of its own.
    ASSERT_EQ(texts.size(), 2) << "both columns are checked";
    // The arguments run value, column, row for the offending line and then the same for the line
    // above it. DUT is column 2 and the reference column 3, and rows count from 1, so elements 1
    // and 0 are named as rows 2 and 1.
    EXPECT_EQ(texts.at(0), t(759).arg("10").arg(2).arg(2).arg("10").arg(2).arg(1) + '\n' + t(760));
    EXPECT_EQ(texts.at(1), t(759).arg("4").arg(3).arg(2).arg("3").arg(3).arg(1) + '\n' + t(760));
    EXPECT_EQ(ui.ui.messageBoxes().at(0).caption, t(103));
}

TEST_F(FrameFixture, TheErrorCellShowsTheDeviationAndARangeOfZeroSaysWhy)
{
    // With a range of 100 the hint is the deviation in percent. With 0 DeviationHint returns an
    // empty text, and the frame has to show the explanation, text 1234, in its place.
    for (float range : {100.0f, 0.0f}) {
        TLutKorrekturHand frame(nullptr, nullptr);
        frame.SetDeviceInfo(meter(range));
        frame.ShowFrame();
        frame.GetDocument()->GetElementList()[0].SetDUT(52.0f);
        frame.GetDocument()->GetElementList()[0].SetReference(50.0f);
        ui.ui.clear();
        // The arguments are column, then row, and row 0 is the header. Cell (2, 1) is in the wrong
        // column and (3, 0) in the header, so both stay silent; (3, 1) is the error cell of the
        // list's first element.
        frame.StringGrid1SelectCell(2, 1);
        frame.StringGrid1SelectCell(3, 0);
        EXPECT_TRUE(ui.ui.shown().isEmpty()) << "no hint outside the error cells";
        frame.StringGrid1SelectCell(3, 1);
        ASSERT_EQ(ui.ui.shown().size(), 1);
        EXPECT_EQ(ui.ui.shown().at(0).kind, testsupport::ShownMessage::Balloon);
        EXPECT_EQ(ui.ui.shown().at(0).text, range > 0 ? t(932) + QStringLiteral(" 2.00[%]     ") : t(1234));
    }
}

// Each case breaks one condition and leaves the others valid, so the message can be traced to its
// cause: row 0 is the header, row 99 lies past the end of the list, then come a line with 0
// samples and a range of 0.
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
            // The range is written after ShowFrame, since showing the frame gives the document the
            // instrument's own header, whose range here is 10.
            frame->GetDocument()->SetPropertyByName(QStringLiteral("Range"), c.range);
            // Element 0 is the line shown in row 1, which is the row selected in the samples case
            // below.
            frame->GetDocument()->GetElementList()[0].SetValueAsString(TListElement::colSamples,
                                                                       QString::number(c.samples));
            frame->TViewLookupEditor1->SetSelectedRow(c.row);
        }
        ui.ui.clear();
        // There are three ways to start a measurement: one line in the reference frame, all lines
        // there, and one line in the hand frame. Each must refuse with the same text. The button
        // for all lines depends on the selected row as well, as rows 0 and 99 show.
        reference.TViewLookupEditor1BInsertClick();
        reference.BtnAlleMessenClick();
        hand.TViewLookupEditor1BInsertClick();
        EXPECT_EQ(ui.ui.texts(), QStringList({t(c.text), t(c.text), t(c.text)})) << "row " << c.row;
        EXPECT_FALSE(reference.IsMeasuring());
        EXPECT_FALSE(hand.IsMeasuring());
        // A refused start must leave the button usable, or the user could not try again after
        // correcting the line.
        EXPECT_TRUE(reference.BtnAlleMessen->isEnabled());
    }
}

// The process window draws a table read back from a file (undo, return to backup) with the factor
// as the file keeps it, whichever decimal mark it was stored with: the same table before and after
// gives the same curves and no deviation, and no conversion message.
TEST_F(FrameFixture, TheProcessChartsTakeTheTablesFactorWithEitherDecimalMark)
{
    // Two decimal marks times two stored spellings make four passes. The device table's factor is
    // written with the mark in use and the adjusted table's as stored, so in two of the passes the
    // tables spell the same factor differently.
    for (const QChar mark : {QLatin1Char('.'), QLatin1Char(',')})
        for (const char* stored : {"0.5", "0,5"}) {
            SCOPED_TRACE(std::string(stored) + " under " + mark.toLatin1());
            platform::ScopedFormatSettings formats(mark,
                                                   mark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.'));
            TDocLookupVonHand doc;
            // Both tables get identical curves. Any deviation drawn later can therefore come only
            // from how the factor was read.
            for (LUT* table : {&doc.GetDeviceLUT(), &doc.GetAdjustedLUT()}) {
                table->setDeviceType(enumDeviceType::Vireo4);
                StelleSet ticks, flow;
                for (int i = 0; i < 10; ++i) {
                    ticks[i].value = i * 100;
                    flow[i].value = i * 10 + 10;
                }
                table->setCurve(ticks, 55);
                table->setCurve(flow, 57);
            }
            doc.GetDeviceLUT().setProperty(QStringLiteral("kn_sccm"), QStringLiteral("0") + mark + QStringLiteral("5"));
            doc.GetAdjustedLUT().setProperty(QStringLiteral("kn_sccm"), QLatin1String(stored));
            TFormProcess form(&doc, nullptr);
            ui.ui.clear();
            form.UpdateCharts();
            EXPECT_TRUE(ui.ui.texts().isEmpty()) << ui.ui.texts().join('|').toStdString();
            // Guards the access to point 9 below, which would otherwise reach past the end of a
            // series that was not filled.
            ASSERT_GT(form.Series2->count(), 9);
            // Point 9 has tick 9 * 100 = 900 and flow 9 * 10 + 10 = 100, which the factor 0.5
            // turns into 50. A factor cut off at an unknown decimal mark would give 0 here.
            EXPECT_EQ(form.Series2->at(9), QPointF(900, 50));
            EXPECT_EQ(form.Series1->points(), form.Series2->points());
            for (const QPointF& d : form.FastLineSeries1->points())
                EXPECT_EQ(d.y(), 0.0) << d.x();
        }
}

// The process window's charts of an instrument's table show their axis labels whole, each apart from
// the other labels of its axis, in windows of the sizes the adjustment tab gives it, with the
// program's decimal mark.
TEST_F(FrameFixture, TheProcessChartsLabelsAreWholeAndUseTheDecimalMark)
{
    for (const QChar mark : {QLatin1Char('.'), QLatin1Char(',')}) {
        const QChar other = mark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
        platform::ScopedFormatSettings formats(mark, other);
        // The document is declared before the windows that receive its address, so it is still
        // there when each of them is destroyed.
        TDocLookupVonHand doc;
        // a calibrated instrument's curves: lookup ticks over the whole scale, flows up to 100
        for (LUT* table : {&doc.GetDeviceLUT(), &doc.GetAdjustedLUT()}) {
            table->setDeviceType(enumDeviceType::Vireo4);
            StelleSet ticks, flow;
            for (int i = 0; i < 256; ++i) {
                // The ticks run from -127 * 256 = -32512 at i = 0 to 128 * 256 = 32768 at i = 255.
                ticks[i].value = (i - 127) * 256;
                // The raw flow at i = 254 is 127 * 250 + 57 = 31807, about 97.0 after the factor
                // 0.00305. The adjusted table adds up to 6 * 20 = 120 raw, about 0.37 in flow, so
                // the two curves really differ and the deviation is not a flat zero.
                flow[i].value = (i - 127) * 250 + 57 + (table == &doc.GetAdjustedLUT() ? (i % 7) * 20 : 0);
            }
            table->setCurve(ticks, 55);
            table->setCurve(flow, 57);
            table->setProperty(QStringLiteral("kn_sccm"), QStringLiteral("0") + mark + QStringLiteral("00305"));
        }
        for (const QSize size : {QSize(800, 600), QSize(1024, 700)}) {
            SCOPED_TRACE(
                QStringLiteral("%1 x %2 under %3").arg(size.width()).arg(size.height()).arg(mark).toStdString());
            TFormProcess form(&doc, nullptr);
            form.resize(size);
            form.show();
            form.UpdateCharts();
            testsupport::settle();
            // Either decimal mark is accepted on purpose. A label with the wrong mark is then
            // still collected and fails the checks below, where a stricter pattern would quietly
            // skip it.
            static const QRegularExpression number(QStringLiteral("^-?\\d+([.,]\\d+)?$"));
            QStringList labels;
            for (QChartView* chart : {form.Chart1, form.Chart2}) {
                // The list starts anew for each chart, so labels are compared with others of their
                // own chart and not with those of the neighbouring one.
                QList<QRectF> placed;
                for (QGraphicsItem* item : chart->scene()->items())
                    if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible()) {
                        const QString shown = text->toPlainText();
                        // This comes before the filter for numbers, so it covers titles and other
                        // texts as well. A text cut short ends in three dots or in the single
                        // ellipsis character.
                        EXPECT_FALSE(shown.endsWith(QLatin1String("...")) || shown.endsWith(QChar(0x2026)))
                            << shown.toStdString();
                        if (!number.match(shown).hasMatch())
                            continue;
                        labels << shown;
                        // where the label's glyphs stand: inside its item's margin
                        const qreal m = text->document()->documentMargin();
                        const QRectF at = text->sceneBoundingRect().adjusted(m, m, -m, -m);
                        // an axis's labels stand in a row (the same top) or a column (the same right edge)
                        for (const QRectF& other : placed) {
                            // Half a pixel of tolerance absorbs rounding in the layout. Labels
                            // that share neither a top nor a right edge are not compared.
                            if (qAbs(other.top() - at.top()) < 0.5 || qAbs(other.right() - at.right()) < 0.5) {
                                EXPECT_FALSE(at.intersects(other)) << shown.toStdString() << " lies over a label";
                            }
                        }
                        placed << at;
                    }
            }
            // Without this lower limit the overlap check would pass on charts that drew few labels
            // or none.
            ASSERT_GE(labels.size(), 20) << "the four axes' labels: " << labels.join('|').toStdString();
            // 32512 is the tick at i = 254, (254 - 127) * 256, so a label at this end of the scale
            // has to be written out in full.
            EXPECT_TRUE(labels.contains(QStringLiteral("32512"))) << labels.join('|').toStdString();
            EXPECT_TRUE(labels.filter(mark).size() > 0) << labels.join('|').toStdString();
            // This catches digit grouping too: with the point as the mark, a tick shown as 32,512
            // matches the number pattern and is found here by its comma.
            EXPECT_TRUE(labels.filter(other).isEmpty()) << labels.join('|').toStdString();
        }
    }
}

TEST_F(FrameFixture, WithoutABusTheFourActionsStayDisabled)
{
    TLutKorrekturHand frame(nullptr, nullptr);
    // The four flags together make 15. The frame remembers the request in its mask although the
    // buttons stay disabled, so the mask tells what was asked for and isEnabled what the user can
    // press.
    frame.SetButtonsEnabled(TLutKorrektur::BTN_PREVIEW | TLutKorrektur::BTN_PROCESS | TLutKorrektur::BTN_UNDO |
                            TLutKorrektur::BTN_RETURN_TO_BACKUP);
    EXPECT_EQ(frame.GetButtonMask(), 15);
    for (QPushButton* b : {frame.BtnPreview, frame.BtnProcess, frame.BtnUndo, frame.btnReturnToBackup})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
}

// One chooser goes through the modes in sequence, and each step relies on the state the previous
// one left. Gas controller and gas meter share the reference document, hand valve and correction
// list the hand document, so lines have to move only when the switch crosses between the two.
TEST_F(FrameFixture, ModesHandModifiedLinesOverOnlyWhenTheirFrameCouldNotSaveThem)
{
    TLUTBaseFrame chooser(nullptr, nullptr);
    chooser.HandFrame->SetDeviceInfo(meter());
    chooser.ReferenceFrame->SetDeviceInfo(meter());
    chooser.RadioGroup1Click(TLUTBaseFrame::MODE_GAS_CONTROLLER);
    TDocLookup* refDoc = chooser.ReferenceFrame->GetDocument();
    TDocLookup* handDoc = chooser.HandFrame->GetDocument();
    EXPECT_EQ(chooser.CurrentDocument, refDoc);
    // CalibrationMode is not the button index: hand valve is index 1 but writes 0, and gas meter
    // is index 3 but writes 2.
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
    // The lines are copied and not moved. Both documents have the same count afterwards, but the
    // hand document alone is marked modified, so unsaved work has a single owner.
    EXPECT_EQ(handDoc->GetElementList().size(), refLines);
    EXPECT_TRUE(handDoc->IsModified());
    EXPECT_FALSE(refDoc->IsModified()) << "the reference document is no longer asked about the lines it handed over";
    EXPECT_EQ(refDoc->GetElementList().size(), refLines);
    EXPECT_EQ(handDoc->GetPropertyByName("CalibrationMode").toInt(), 0);
    EXPECT_FALSE(chooser.ReferenceFrame->IsFrameVisible());
    // The chooser is never shown in this test, so isVisible would be false throughout. isVisibleTo
    // asks whether the button would be seen if its frame were.
    EXPECT_TRUE(chooser.HandFrame->TViewLookupEditor1->BInsert->isVisibleTo(chooser.HandFrame));

    chooser.RadioGroup1Click(TLUTBaseFrame::MODE_CORRECTION_LIST);
    EXPECT_EQ(handDoc->GetPropertyByName("CalibrationMode").toInt(), 3);
}

// Lines handed into the hand document before its list was ever read are saved with the list's
// columns and the instrument's header, never as an empty list over the saved one.
TEST_F(FrameFixture, LinesHandedIntoAListNeverReadAreSavedWithItsColumnsAndHeader)
{
    {
        // Puts a list for this serial number on disk first, in a document that is gone before the
        // chooser exists. Without it there would be nothing that an empty list could overwrite.
        TDocLookupVonHand saved;
        saved.SetSettings({10, 100, 6});
        saved.SelectDeviceFile(123456);
        saved.OpenForDevice(saved.GetFile(), meter().header);
    }
    TLUTBaseFrame chooser(nullptr, nullptr);
    chooser.HandFrame->SetDeviceInfo(meter());
    chooser.ReferenceFrame->SetDeviceInfo(meter());
    // The chooser goes straight to the reference frame. The hand frame has not been shown at this
    // point, so its document has not yet read the saved list when the lines arrive.
    chooser.RadioGroup1Click(TLUTBaseFrame::MODE_GAS_CONTROLLER);
    TDocLookup* refDoc = chooser.ReferenceFrame->GetDocument();
    refDoc->DeleteElement(1, false);
    refDoc->SetFile(QString()); // the user cancelled the name: the list stays unsaved
    chooser.RadioGroup1Click(TLUTBaseFrame::MODE_HAND_VALVE);
    // Leaving the hand frame saves its modified document under the instrument's own file name,
    // built from the serial number.
    chooser.HandFrame->HideFrame();

    QFile file(folder.file(QStringLiteral("lookup/123456_last.lookup")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file is compared byte for byte, including the padding before the colon and the CRLF line
    // ends. A change in how the list is written shows up here.
    EXPECT_TRUE(bytes.contains("SerialNumber  :123456\r\nMedia         :N2\r\nRange         :10\r\n"))
        << bytes.left(400).toStdString();
    EXPECT_TRUE(bytes.contains("ColumnElementList\r\n13\r\n")) << bytes.left(400).toStdString();
    // Five lines are the six of the reference list less the deleted one, so the count tells the
    // handed lines from the untouched default list.
    EXPECT_TRUE(bytes.contains("\r\nElementList\r\n5\r\n")) << "the handed lines";
}

// A new list replaces the saved one only when the user agrees.
TEST_F(FrameFixture, ANewListReplacesTheSavedListOnlyWhenTheUserAgrees)
{
    TLutKorrekturHand frame(nullptr, nullptr);
    auto* doc = dynamic_cast<TDocLookupVonHand*>(frame.GetDocument());
    ASSERT_NE(doc, nullptr);
    // The last setting is the number of lines in a default list: six here, which the final check
    // relies on.
    doc->SetSettings({10, 100, 6});
    doc->SelectDeviceFile(123456);
    doc->OpenForDevice(doc->GetFile(), meter().header);
    doc->DeleteElement(2, false);
    // The next line has moved up into index 2, so the same index deletes a second one and 6 - 2 =
    // 4 lines remain. That makes the saved list distinguishable from a new default one.
    doc->DeleteElement(2, false);
    doc->Save();
    const QString path = doc->GetFile();
    auto bytes = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray saved = bytes();
    // The reader returns an empty array when the file cannot be opened. Without this check two
    // failed reads would compare equal below and pass as an untouched list.
    ASSERT_TRUE(saved.contains("\r\nElementList\r\n4\r\n"));

    ui.ui.clear();
    ui.ui.queueAnswer(platform::MsgAnswer::No);
    frame.new1Click();
    ASSERT_EQ(ui.ui.texts().size(), 1);
    // The message has a value filled in at %1, so the comparison stops at the part of the text
    // before that placeholder.
    EXPECT_TRUE(ui.ui.texts()[0].startsWith(t(572).section(QStringLiteral("%1"), 0, 0)))
        << ui.ui.texts()[0].toStdString();
    EXPECT_EQ(bytes(), saved) << "the saved list stays";
    EXPECT_EQ(doc->GetElementList().size(), 4);

    ui.ui.queueAnswer(platform::MsgAnswer::Yes);
    frame.new1Click();
    // After a Yes the default list is on disk at once, without a further Save from the test.
    EXPECT_TRUE(bytes().contains("\r\nElementList\r\n6\r\n")) << "the default list replaced it";
}

// A new list whose name dialog the user cancelled stays unsaved with the instrument it was made on;
// shown for another instrument, either measuring frame reads that one's own list, and leaving the tab
// again leaves that list as it was.
TEST_F(FrameFixture, UnsavedLinesStayWithTheInstrumentTheyWereTakenOn)
{
    TLookupDeviceInfo controller = meter(100.0f);
    controller.serial = QStringLiteral("400111");
    controller.controller = true;
    controller.header = {400111, QStringLiteral("N2"), 100.0f, 50.0f, QStringLiteral("ln/min")};
    TLookupDeviceInfo other = meter(20.0f);
    other.serial = QStringLiteral("400777");
    other.header = {400777, QStringLiteral("Ar"), 20.0f, 50.0f, QStringLiteral("ln/min")};
    const QString otherFile = folder.file(QStringLiteral("lookup/400777_last.lookup"));
    auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    struct Case {
        const char* frame;
        bool backOnTheSameInstrument;
    } cases[] = {{"hand", false}, {"reference", false}, {"hand", true}, {"reference", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.frame) + (c.backOnTheSameInstrument ? ", same instrument" : ", other instrument"));
        // Both files are removed so that a list left by the previous pass cannot decide the result
        // of this one.
        QFile::remove(otherFile);
        QFile::remove(folder.file(QStringLiteral("lookup/400111_last.lookup")));
        {
            // 400777's own list: its first line measured at 5.5
            TDocLookupVonHand saved;
            saved.SetSettings({10, 100, 6});
            saved.SelectDeviceFile(400777);
            saved.OpenForDevice(saved.GetFile(), other.header);
            saved.GetElementList()[0].SetDUT(5.5f);
            saved.SetModified(true);
            saved.Save();
        }
        const QByteArray otherList = bytesOf(otherFile);
        ASSERT_TRUE(otherList.contains("\r\nRange         :20\r\n"));

        std::unique_ptr<TLutKorrektur> frame;
        if (QLatin1String(c.frame) == QLatin1String("hand"))
            frame = std::make_unique<TLutKorrekturHand>(nullptr, nullptr);
        else
            frame = std::make_unique<TLutKorrekturReference>(nullptr, nullptr);
        TDocLookup* doc = frame->GetDocument();
        doc->SetSettings({10, 100, 6});
        frame->SetDeviceInfo(controller);
        frame->ShowFrame();

        // "Neue Korrektur" (replacing the list just made), DUT 77 typed into the first line
        ui.ui.queueAnswer(platform::MsgAnswer::Yes);
        frame->new1Click();
        QAbstractItemModel* grid = frame->TViewLookupEditor1->StringGrid1->model();
        const int dutColumn = frame->TViewLookupEditor1->ColumnOf(QStringLiteral("DUT"));
        ASSERT_GE(dutColumn, 0);
        // The typing goes through the grid's model, where lines count from 0, unlike
        // SetSelectedRow, where row 1 is the first line.
        ASSERT_TRUE(grid->setData(grid->index(0, dutColumn), QStringLiteral("77")));
        ASSERT_EQ(doc->GetElementList()[0].GetDUT(), 77.0f);

        // leaving the tab asks for the new list's name; the user cancels
        ui.ui.clear();
        frame->HideFrame();
        // No answer is queued for the save dialog, so it counts as cancelled. The list therefore
        // stays modified, which is the state the rest of the pass depends on.
        ASSERT_EQ(ui.ui.shown().size(), 1);
        EXPECT_EQ(ui.ui.shown()[0].kind, testsupport::ShownMessage::SaveFile);
        ASSERT_TRUE(doc->IsModified());

        frame->SetDeviceInfo(c.backOnTheSameInstrument ? controller : other);
        frame->ShowFrame();
        if (c.backOnTheSameInstrument) {
            EXPECT_EQ(doc->GetElementList()[0].GetDUT(), 77.0f) << "the unsaved lines are kept";
            EXPECT_EQ(doc->GetPropertyByName(QStringLiteral("SerialNumber")).toInt(), 400111);
            frame->HideFrame();
            continue;
        }
        // On another instrument the unsaved lines have to give way, and header, lines and grid
        // must all come from that one's file. A mix, such as the old lines under the new serial
        // number, would later be saved into the wrong list.
        EXPECT_EQ(doc->GetPropertyByName(QStringLiteral("SerialNumber")).toInt(), 400777);
        EXPECT_EQ(doc->getRange(), 20.0f) << "the list holds the shown instrument's header";
        EXPECT_EQ(doc->GetElementList()[0].GetDUT(), 5.5f) << "its own lines, not the other instrument's";
        EXPECT_EQ(grid->data(grid->index(0, dutColumn)).toString(), QStringLiteral("5.500"));
        // The list just read must count as unmodified. Otherwise leaving the frame would write the
        // file again or ask about it, which the checks below rule out.
        EXPECT_FALSE(doc->IsModified());

        ui.ui.clear();
        frame->HideFrame();
        EXPECT_TRUE(ui.ui.shown().isEmpty()) << ui.ui.texts().join('|').toStdString();
        EXPECT_EQ(bytesOf(otherFile), otherList) << "its list is not written over";
    }
}

// Stored mode 4 without a folder falls back to hand valve and 1 is kept; with a folder it stays 4.
// The stored 7, past the last mode, falls back in the same way without a folder, but with one it
// is kept and shows no frame.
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
            // The constructor takes the stored number over unchecked. The fallback happens when
            // the mode is chosen through RadioGroup1Click.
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
        // The ini file is read back after the inner block has ended, so whatever the chooser
        // writes up to and including its destruction is counted.
        EXPECT_EQ(staticIniFile().readInteger(QStringLiteral("Programm"), QStringLiteral("AddjustmentIndex"), -1),
                  c.kept);
    }
}

// The balloon the program shows now, or null.
QWidget* openBalloon()
{
    // The balloon is a window of its own and not a child of the frame, so it has to be looked for
    // among the top-level widgets by its object name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("BalloonHint") && w->isVisible())
            return w;
    return nullptr;
}

TEST_F(FrameFixture, TheMarkOfAModeThatIsOffLiesOverItsButtonsGlyph)
{
    TLUTBaseFrame chooser(nullptr, nullptr);
    chooser.resize(1024, 700);
    chooser.show();
    for (int off : {TLUTBaseFrame::MODE_GAS_CONTROLLER, TLUTBaseFrame::MODE_HAND_VALVE}) {
        for (int mode = 0; mode < 4; ++mode)
            chooser.ModeButtons[mode]->setEnabled(mode != off);
        // The marks follow the buttons' enabled state at the time of this call, so it has to come
        // after the setEnabled calls.
        chooser.UpdateModeImages();
        testsupport::settle();
        for (int mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(mode);
            QLabel* image = chooser.ModeImages[mode];
            QToolButton* button = chooser.ModeButtons[mode];
            EXPECT_EQ(image->isVisible(), mode == off);
            if (mode != off)
                continue;
            // Mark and button are both mapped into the chooser's coordinates, so they can be
            // compared whatever their parents are.
            const QRect mark(image->mapTo(&chooser, QPoint()), image->size());
            const QRect face(button->mapTo(&chooser, QPoint()), button->size());
            EXPECT_TRUE(face.contains(mark)) << "the mark lies on the button";
            EXPECT_LT(mark.left() - face.left(), button->iconSize().width()) << "at the glyph, left of the caption";
        }
    }
}

// The hint opens at the mouse, 18 pixels right and 68 down, and closes once the mouse has gone more
// than 30 pixels across or 20 up or down from there.
TEST_F(FrameFixture, TheDeviationHintOpensBesideTheMouseAndClosesWhenItMovesAway)
{
    // The fixture's scripted service merely records a hint. This scope sets it aside so that a
    // real balloon window opens, whose position and closing can be checked.
    platform::ScopedUiService widgets(nullptr);
    TLutKorrekturHand frame(nullptr, nullptr);
    frame.SetDeviceInfo(meter(100.0f));
    frame.ShowFrame();
    frame.resize(900, 600);
    frame.move(0, 0);
    frame.show();
    testsupport::settle();
    frame.GetDocument()->GetElementList()[0].SetDUT(52.0f);
    frame.GetDocument()->GetElementList()[0].SetReference(50.0f);
    QTableView* grid = frame.TViewLookupEditor1->StringGrid1;

    // The limits themselves still keep the hint: 30 across and 20 down stay, 31 across and 21 up
    // close it. In the last move 25 and 18 each stay within their own limit, so the two directions
    // are not added together.
    struct Move {
        int dx, dy;
        bool stays;
    } moves[] = {{30, 0, true}, {31, 0, false}, {-31, 0, false}, {0, 20, true}, {0, -21, false}, {25, 18, true}};
    for (const Move& m : moves) {
        SCOPED_TRACE(QStringLiteral("%1, %2").arg(m.dx).arg(m.dy).toStdString());
        // The mouse position must be reported before the cell is selected, because the hint opens
        // at the last known position and measures later moves from there.
        frame.StringGrid1MouseMove(120, 40);
        frame.StringGrid1SelectCell(3, 1);
        testsupport::settle();
        // A guarded pointer, since closing may delete the balloon; it then turns null and the
        // check below reads that as closed.
        QPointer<QWidget> balloon = openBalloon();
        ASSERT_NE(balloon, nullptr);
        const QPoint mouse = grid->mapToGlobal(QPoint(120, 40));
        EXPECT_LE((balloon->pos() - (mouse + QPoint(18, 68))).manhattanLength(), 40)
            << "near the mouse, below and right of it";
        frame.StringGrid1MouseMove(120 + m.dx, 40 + m.dy);
        testsupport::settle();
        EXPECT_EQ(balloon && balloon->isVisible(), m.stays);
        if (balloon)
            balloon->close();
    }
}

// The hand valve mode measures a line with "* Spot" alone; the reference modes have "Stop" beside it.
// "* Spot" speaks the language chosen last, in both frames.
TEST_F(FrameFixture, SpotFollowsTheLanguageAndOnlyTheReferenceFrameHasStop)
{
    // The chooser is built in German, so the first pass, in English, already is a change of
    // language and not merely the state it was created in.
    SLanguageManager::setLanguage(QStringLiteral("DE"));
    TLUTBaseFrame chooser(nullptr, nullptr);
    chooser.HandFrame->SetDeviceInfo(meter());
    chooser.ReferenceFrame->SetDeviceInfo(meter());
    for (const char* language : {"EN", "DE"}) {
        SLanguageManager::setLanguage(QLatin1String(language));
        chooser.SetLanguageTexts();
        for (int mode : {TLUTBaseFrame::MODE_HAND_VALVE, TLUTBaseFrame::MODE_GAS_METER}) {
            SCOPED_TRACE(std::string(language) + " mode " + std::to_string(mode));
            chooser.RadioGroup1Click(mode);
            // Both frames are cast to the base class they share, because the two branches of the
            // conditional need one common type.
            TLutKorrekturMessung* frame = mode == TLUTBaseFrame::MODE_HAND_VALVE
                                              ? static_cast<TLutKorrekturMessung*>(chooser.HandFrame)
                                              : static_cast<TLutKorrekturMessung*>(chooser.ReferenceFrame);
            ASSERT_TRUE(frame->IsFrameVisible());
            EXPECT_TRUE(frame->TViewLookupEditor1->BInsert->isVisibleTo(frame));
            EXPECT_EQ(frame->TViewLookupEditor1->BInsert->text(), t(763));
            QStringList shownButtons;
            for (QPushButton* b : frame->findChildren<QPushButton*>())
                if (b->isVisibleTo(frame))
                    shownButtons << b->text();
            EXPECT_EQ(shownButtons.contains(t(314)), mode != TLUTBaseFrame::MODE_HAND_VALVE)
                << shownButtons.join('|').toStdString();
        }
    }
}

TEST_F(FrameFixture, TheProductionDataFramesUndoButtonSaysUndo)
{
    for (const char* language : {"EN", "DE"}) {
        SLanguageManager::setLanguage(QLatin1String(language));
        TLutKorrekturDat frame(nullptr, nullptr);
        frame.SetLanguageTexts();
        EXPECT_EQ(frame.BtnUndo->text(), t(1247)) << language;
        // The caption must also differ from that of the button beside it for returning to the
        // backup, or the user could not tell the two actions apart.
        EXPECT_NE(frame.BtnUndo->text(), frame.btnReturnToBackup->text()) << language;
    }
}

// The list's column captions show whole after the language changes, whichever way, without the list
// being loaded again.
TEST_F(FrameFixture, TheListsColumnCaptionsShowWholeAfterAChangeOfLanguage)
{
    const TLookupDeviceHeader device{12345, QStringLiteral("N2"), 10.0f, 50.0f, QStringLiteral("ln/min")};
    // Both directions are tried because the widths have to fit the new texts whichever language
    // has the longer ones.
    for (const auto& [from, to] : {std::pair{"DE", "EN"}, std::pair{"EN", "DE"}}) {
        SCOPED_TRACE(std::string(from) + " to " + to);
        SLanguageManager::setLanguage(QLatin1String(from));
        TDocLookupVonHand doc;
        doc.SetSettings({10, 100, 6});
        doc.SelectDeviceFile(12345);
        doc.OpenForDevice(doc.GetFile(), device);
        TViewLookupEditor editor;
        editor.SetDocument(&doc);
        editor.SetLanguageTexts();
        editor.resize(1024, 700);
        editor.show();
        testsupport::settle();

        SLanguageManager::setLanguage(QLatin1String(to));
        editor.SetLanguageTexts();
        testsupport::settle();
        QHeaderView* header = editor.StringGrid1->horizontalHeader();
        QStringList captions;
        for (int c = 0; c < header->count(); ++c)
            captions << header->model()->headerData(c, Qt::Horizontal).toString();
        // Makes sure that the captions are already those of the new language. If the list were
        // empty or stale, the check for clipped texts below would compare against the wrong
        // captions and prove nothing.
        ASSERT_TRUE(captions.contains(t(553) + QLatin1Char(' '))) << captions.join('|').toStdString();
        const QList<testsupport::Clipped> clipped = testsupport::clippedIn(&editor);
        // Clipped texts elsewhere in the editor, such as in cells, are let through; the test is
        // about the column captions alone.
        for (const testsupport::Clipped& c : clipped)
            EXPECT_FALSE(captions.contains(c.text)) << testsupport::describe({c}).toStdString();
    }
}

// The reference list's window and its input dialog have room for their titles and show their
// captions whole, in either language.
TEST_F(FrameFixture, TheReferenceListsWindowsHaveRoomForTheirTitles)
{
    for (const char* language : {"EN", "DE"}) {
        SCOPED_TRACE(language);
        SLanguageManager::setLanguage(QLatin1String(language));
        TDocRefDeviceList list;
        TRefDeviceList frame;
        frame.SetLanguageTexts();
        frame.SetDocument(&list);
        // The reference list is a frame without a window of its own. This call supplies the dialog
        // around it, whose title and width are measured below.
        QDialog* window = frame.PrepareHostForm(nullptr);
        TFormRefListInput input;
        input.SetLanguageTexts();
        for (QWidget* w : {static_cast<QWidget*>(window), static_cast<QWidget*>(&input)}) {
            w->show();
            testsupport::settle();
            // Beside the title the bar holds the window's icon and its buttons, each about as wide
            // as the bar is high.
            const int title = QFontMetrics(QApplication::font()).horizontalAdvance(w->windowTitle());
            const int buttons = 3 * w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
            EXPECT_GE(w->width(), title + buttons)
                << w->windowTitle().toStdString() << ": " << title << " + " << buttons;
            EXPECT_TRUE(testsupport::clippedIn(w).isEmpty())
                << testsupport::describe(testsupport::clippedIn(w)).toStdString();
            w->hide();
        }
        // The titles are checked against the current language last, so a window wide enough only
        // because it kept another language's title would still fail.
        EXPECT_EQ(input.windowTitle(), t(373));
        EXPECT_EQ(window->windowTitle(), t(58));
    }
}

} // namespace
