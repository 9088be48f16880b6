// The production data workflows against a Vireo instrument on the simulator, through the program's
// wiring and the real serial code: what the instrument tells (its kind, serial number, range, gas,
// gain and heat power) is read on the bus and goes into the data sets of its production data file;
// an instrument that refuses a read leaves the file as it was. The main menu's reference list and
// the device list's pop-up entry work on the main window's list.

#include "DeviceListLine.h"

#include "DatFile.h"
#include "FileWriteLimit.h"
#include "FormatSettings.h"
#include "MainWindow.h"
#include "ProgramWiring.h"
#include "TBaseFrame.h"
#include "TDocLookupVonDat.h"
#include "TDocRefDeviceList.h"
#include "TExportData.h"
#include "TFormRefListInput.h"
#include "TLUTBaseFrame.h"
#include "TLookupEditorExport.h"
#include "TLutKorrekturDat.h"
#include "TLutKorrekturHand.h"
#include "TLutKorrekturReference.h"
#include "TRefDeviceList.h"
#include "TVersion.h"
#include "TViewLookupEditor.h"
#include "WiredProgram.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

using testsupport::waitUntil;

const QString kSerial = QStringLiteral("50000005");

class ProductionDataSim : public devicelisttest::DeviceListLine
{
protected:
    ProductionDataSim() { parts = testsupport::wireProgramAfresh(host()); }

    void startWithInstrument()
    {
        addMovingInstrument(QStringLiteral("5.4.15"), 5, kSerial);
        serialRegister = reg(5, OID_SerialNumber);
        addBlankAnswerersFrom(1);
        saveSection(kSerial, 5, QStringLiteral("5"), QStringLiteral("1"));
        staticIniFile().writeString(QStringLiteral("Produktion"), QStringLiteral("DeviceDatPath"), datFolder());
        setValue(5, OID_FlowRange, QStringLiteral("200"));
        setValue(5, OID_Messdynamik_Limitierung, QStringLiteral("50"));
        setValue(5, OID_Gain, QStringLiteral("7"));
        setValue(5, OID_HeatPower, QStringLiteral("42"));
        startWindow();
        wireMainWindow(*window);
        clickRow(0, 3);
        ASSERT_NE(CDeviceContainer::getInstance()->getActiveDevice(), nullptr);
    }

    QString datFolder() const { return folder.path() + QStringLiteral("prod"); }
    QString productionFile() const { return datFolder() + QStringLiteral("/vireo Typ05/50000/50000005v05.dat"); }
    void writeProductionFile(const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(productionFile()).path());
        QFile f(productionFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QByteArray fileBytes() const
    {
        QFile f(productionFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    TProductionDevice readInstrument()
    {
        TProductionDevice device;
        onBus([&] { device = TProductionDevice::readActive(); });
        return device;
    }
    // The data set export through the bus; its result once it has come back.
    bool exportDataSet(TExportData& form)
    {
        bool ended = false;
        bool result = false;
        form.ExportAsDatFile([&](bool ok) {
            result = ok;
            ended = true;
        });
        EXPECT_TRUE(waitUntil([&] { return ended; })) << "the export never came back";
        return result;
    }
    void injectException(int id)
    {
        sim::Fault f;
        f.kind = sim::FaultKind::exception;
        f.times = -1;
        f.onlyAddress = 5;
        f.onlyRegister = reg(5, id);
        f.onlyFunction = 3;
        line->simulator().injectFault(f);
    }

    TProgramParts parts;
};

TEST_F(ProductionDataSim, TheExportWritesTheInstrumentsValuesIntoItsProductionDataFile)
{
    startWithInstrument();
    writeProductionFile("[DATA0]\r\nMode=Flow\r\nSetFlow=1\r\n");
    TDocLookup document;
    document.SetProperty(TDocLookup::PROP_OPERATORS_NAME, QStringLiteral("Eva"));
    document.InsertElement(0, TListElement(&document, 100, 201.5f, 200, 1.5f, 1, 0.98f, 22, 10, "R1", ""), false);
    TExportData form;
    form.SetDocument(&document);
    form.SetBus(&window->bus());

    // An instrument that refuses a read: nothing is written.
    const QByteArray before = fileBytes();
    injectException(OID_HeatPower);
    EXPECT_FALSE(exportDataSet(form));
    EXPECT_EQ(fileBytes(), before);

    line->simulator().clearFaults();
    ASSERT_TRUE(exportDataSet(form));
    DatFile file(productionFile());
    file.load();
    DATA* data = file.getData(1);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getProperty("Gain"), QStringLiteral("7"));
    EXPECT_EQ(data->getProperty("HeatPower"), QStringLiteral("42"));
    EXPECT_EQ(data->getProperty("Gas"), busValue(kSerial, OID_Gas_Medium_Short));
    EXPECT_EQ(data->getProperty("OperatorName"), QStringLiteral("Eva"));
    EXPECT_DOUBLE_EQ(data->getFlowRef().at(0), 201.5);
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('\n').toStdString();

    // A data set that cannot be written: after the question about the set just written, the export
    // button's one box says the export failed, and the file stays as it was.
    const QByteArray written = fileBytes();
    form.SetExportChoice(2);
    ui.queueAnswer(platform::MsgAnswer::No);
    {
        testsupport::FileWriteLimit limit(16);
        form.btnExport->click();
        ASSERT_TRUE(waitUntil([&] { return form.btnExport->isEnabled(); })) << "the export never came back";
    }
    EXPECT_EQ(ui.texts(), QStringList({SLanguageManager::getText(201), SLanguageManager::getText(205)}));
    EXPECT_EQ(ui.messageBoxes().last().caption, SLanguageManager::getText(206));
    EXPECT_EQ(fileBytes(), written);
}

TEST_F(ProductionDataSim, ADataSetOfTheInstrumentIsReadCorrectedAndSavedBack)
{
    startWithInstrument();
    writeProductionFile("[DATA0]\r\nSetFlow=200;100;0\r\nFlowRef=198;99;0\r\nFlowDevice=200;100;0\r\n"
                        "PressureIn=0.50;0.50;0.5\r\nMode=Flow\r\nDate=01.02.2026\r\nOperatorName=Eva\r\n"
                        "[LOOKUP00]\r\nLookupIdent=1\r\n");
    const TProductionDevice device = readInstrument();
    ASSERT_TRUE(device.active);
    EXPECT_EQ(device.header.serialNumber, kSerial.toInt());
    EXPECT_FLOAT_EQ(device.header.range, 200.0f);

    TDocLookupVonDat doc;
    doc.SelectDeviceFile(device);
    EXPECT_EQ(doc.GetFile(), productionFile());
    EXPECT_FALSE(doc.OpenForDevice(doc.GetFile(), device));
    DatFile numbers(doc.GetFile());
    EXPECT_EQ(numbers.getNextDataIndex(), 1);
    EXPECT_EQ(numbers.getNextLutIndex(), 1);

    doc.SetProperty(TDocLookupVonDat::PROP_DATA_INDEX, 0);
    QTextStream none;
    doc.Read(none);
    ASSERT_EQ(doc.GetElementList().size(), 3);
    EXPECT_FLOAT_EQ(doc.GetElementList()[1].GetNominal(), 50.0f);
    EXPECT_FLOAT_EQ(doc.GetElementList()[1].GetReference(), 99.0f);
    EXPECT_FLOAT_EQ(doc.GetElementList()[0].GetPressure(), 1.5f);

    doc.GetElementList()[1].SetValueAsString(TListElement::colReference, QStringLiteral("101"));
    doc.SetModified(true);
    doc.Save();
    DatFile file(productionFile());
    file.load();
    ASSERT_NE(file.getData(0), nullptr);
    EXPECT_DOUBLE_EQ(file.getData(0)->getFlowRef().at(1), 101.0);
    EXPECT_EQ(file.getData(0)->getProperty("Gain"), QStringLiteral("7"));
    EXPECT_EQ(file.getData(0)->getProperty("Unit"), device.header.unit);
    EXPECT_EQ(file.getNextLutIndex(), 1);
}

TEST_F(ProductionDataSim, TheMainMenuOpensTheReferenceListAndThePopupAddsTheInstrument)
{
    startWithInstrument();
    auto* list = dynamic_cast<TDocRefDeviceList*>(window->RefDeviceListDoc);
    ASSERT_NE(list, nullptr);

    // The device list's pop-up entry adds the selected instrument once.
    window->pmStringGridDevicePopup();
    ASSERT_TRUE(window->popupMnuAddToReferenceList->isEnabled());
    window->popupMnuAddToReferenceListClick();
    ASSERT_NE(list->FindDevice(kSerial), nullptr);
    EXPECT_EQ(list->GetDevices().size(), 1);
    window->popupMnuAddToReferenceListClick();
    EXPECT_EQ(list->GetDevices().size(), 1);

    window->MenuItemExtras->popup(QPoint(0, 0));
    window->MenuItemExtras->hide();
    ASSERT_TRUE(window->MenuItemExtras_ReferenceDeviceList->isEnabled());
    bool shown = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        auto* frame = modal->findChild<TRefDeviceList*>();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(modal->windowTitle(), SLanguageManager::getText(58));
        EXPECT_EQ(frame->gridModel->index(0, 1).data().toString(), kSerial);
        // an external instrument added in the window: the program's external reference instrument
        // is made on the main window's bus before the entry joins the list
        QTimer::singleShot(0, [&] {
            auto* input = qobject_cast<TFormRefListInput*>(QApplication::activeModalWidget());
            ASSERT_NE(input, nullptr);
            // the input dialog stands over the middle of the main window, not of the list window
            EXPECT_LE((input->frameGeometry().center() - window->frameGeometry().center()).manhattanLength(), 2)
                << "dialog at " << input->frameGeometry().center().x() << "," << input->frameGeometry().center().y();
            input->CheckBoxExternDevice->click();
            input->LabeledEditSerialNo->setText(QStringLiteral("Kolbenprover K2"));
            input->ButtonAdd->click();
        });
        frame->btnAdd->click();
        EXPECT_TRUE(waitUntil([&] { return list->GetDevices().size() == 2; }));
        shown = true;
        modal->close();
    });
    EXPECT_FALSE(CDeviceContainer::getInstance()->hasExternDevice());
    window->MenuItemExtras_ReferenceDeviceList->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(CDeviceContainer::getInstance()->hasExternDevice());
    ASSERT_EQ(list->GetDevices().size(), 2);
    EXPECT_TRUE(list->GetDevices()[1].External);
    // The window's frame went with its window: only the list remains, with no view left behind.
    EXPECT_TRUE(list->GetViews().isEmpty());
}

// The adjustment tab as the program wires it: every correction list editor exports through its form.
TEST_F(ProductionDataSim, TheAdjustmentTabsEditorsOfferTheirExports)
{
    startWithInstrument();
    ASSERT_NE(window->LUTBaseFrame, nullptr);
    const QList<TViewLookupEditor*> editors = window->LUTBaseFrame->findChildren<TViewLookupEditor*>();
    ASSERT_FALSE(editors.isEmpty());
    for (TViewLookupEditor* editor : editors) {
        ASSERT_NE(editor->findChild<TLookupEditorExport*>(), nullptr);
        for (QAction* a : {editor->mnuExportAsTextFile, editor->mnuExportToClipboard, editor->ImportRow1})
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    }
}

} // namespace

// The adjustment tab as the program wires it: with a production data folder in the settings its
// production data mode shows the instrument's flow data sets in place of the other frames.
TEST_F(ProductionDataSim, TheAdjustmentTabsProductionDataModeShowsTheInstrumentsDataSets)
{
    startWithInstrument();
    writeProductionFile("[DATA1]\r\nMode=Flow\r\nDate=01.02.2026\r\nSetFlow=200;100\r\nFlowRef=199;99\r\n"
                        "FlowDevice=200.5;100\r\n");
    auto* chooser = dynamic_cast<TLUTBaseFrame*>(window->LUTBaseFrame);
    ASSERT_NE(chooser, nullptr);
    chooser->ModeIndex = TLUTBaseFrame::MODE_HAND_VALVE;
    chooser->ShowFrame();
    ASSERT_TRUE(waitUntil([&] { return !chooser->DeviceReadPending(); })) << "the tab never read the instrument";
    ASSERT_TRUE(chooser->BtnQentOnly->isVisibleTo(chooser));
    ASSERT_TRUE(chooser->BtnQentOnly->isEnabled());
    EXPECT_TRUE(chooser->HandFrame->IsFrameVisible());

    chooser->BtnQentOnly->click();
    ASSERT_TRUE(
        waitUntil([&] { return chooser->DatFrame->IsFrameVisible() && !chooser->DatFrame->DeviceReadPending(); }));
    EXPECT_FALSE(chooser->HandFrame->IsFrameVisible());
    EXPECT_FALSE(chooser->ReferenceFrame->IsFrameVisible());
    EXPECT_EQ(chooser->CurrentDocument, nullptr);
    ASSERT_EQ(chooser->DatFrame->cboVerifyChoice->count(), 2);
    EXPECT_EQ(chooser->DatFrame->cboVerifyChoice->itemText(1), QStringLiteral("DATA1  01.02.2026  200 ln/min"));

    chooser->BntHandventil->click();
    EXPECT_FALSE(chooser->DatFrame->IsFrameVisible());
    EXPECT_TRUE(chooser->HandFrame->IsFrameVisible());
    chooser->BtnQentOnly->click();
    chooser->HideFrame();
    EXPECT_FALSE(chooser->DatFrame->IsFrameVisible());
}

namespace {

// The production data frame shown for the instrument: the data set choice, reading a chosen set,
// saving a new set under the next number and a chosen set back under its own.
TEST_F(ProductionDataSim, TheFrameOffersTheFlowDataSetsAndSavesANewOneUnderTheNextNumber)
{
    startWithInstrument();
    writeProductionFile("[DATA1]\r\nMode=Flow\r\nDate=01.02.2026\r\nSetFlow=200;100\r\nFlowRef=199;99\r\n"
                        "FlowDevice=200.5;100\r\n[DATA2]\r\nMode=Pressure\r\n[DATA4]\r\nMode=Flow\r\n"
                        "Date=03.02.2026\r\nSetFlow=200;100;0\r\nFlowRef=198;98;0\r\nFlowDevice=100.25;50;0\r\n"
                        "[LOOKUP03]\r\nLookupIdent=1\r\n");
    TLutKorrekturDat frame(nullptr, &window->bus());
    frame.ShowFrame();
    ASSERT_TRUE(waitUntil([&] { return !frame.DeviceReadPending(); }));
    TDocLookupVonDat* doc = frame.DatDocument();
    EXPECT_EQ(doc->GetFile(), productionFile());
    ASSERT_EQ(frame.cboVerifyChoice->count(), 3);
    EXPECT_EQ(frame.cboVerifyChoice->itemText(0), SLanguageManager::getText(531));
    EXPECT_EQ(frame.cboVerifyChoice->itemText(1), QStringLiteral("DATA1  01.02.2026  200 ln/min"));
    EXPECT_EQ(frame.cboVerifyChoice->itemText(2), QStringLiteral("DATA4  03.02.2026  100 ln/min"));
    EXPECT_EQ(frame.cboVerifyChoice->currentIndex(), 0);
    EXPECT_EQ(doc->GetElementList().size(), 6) << "the default list of a new data set";
    EXPECT_EQ(frame.GetButtonMask(), 0);
    EXPECT_EQ(doc->GetPropertyByName("NextDataIndex").toInt(), 5);
    EXPECT_EQ(doc->GetPropertyByName("NextLutIndex").toInt(), 4);

    // Choosing DATA4 reads it; a change shows the save button, which writes DATA4 back.
    frame.cboVerifyChoice->setCurrentIndex(2);
    ASSERT_EQ(doc->GetElementList().size(), 3);
    EXPECT_FLOAT_EQ(doc->GetElementList()[0].GetReference(), 198.0f);
    EXPECT_EQ(frame.GetButtonMask(), TLutKorrektur::BTN_PREVIEW | TLutKorrektur::BTN_PROCESS);
    EXPECT_TRUE(frame.btnSaveVerify->isHidden());
    doc->GetElementList()[0].SetValueAsString(TListElement::colReference, QStringLiteral("197"));
    doc->SetModified(true);
    EXPECT_FALSE(frame.btnSaveVerify->isHidden());
    frame.btnSaveVerify->click();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(frame.btnSaveVerify->isHidden());
    {
        DatFile file(productionFile());
        file.load();
        EXPECT_DOUBLE_EQ(file.getData(4)->getFlowRef().at(0), 197.0);
    }

    // A new data set: saved as DATA5 with the program's version as operator, then chosen.
    frame.cboVerifyChoice->setCurrentIndex(0);
    EXPECT_EQ(doc->GetPropertyByName("DataIndex").toInt(), int(TDocLookupVonDat::kNewDataSet));
    frame.OpName->setText(QStringLiteral("your name"));
    doc->SetModified(true);
    frame.btnSaveVerify->click();
    EXPECT_EQ(doc->GetPropertyByName("NextDataIndex").toInt(), 6);
    ASSERT_EQ(frame.cboVerifyChoice->count(), 4);
    EXPECT_EQ(frame.cboVerifyChoice->currentIndex(), 3);
    EXPECT_TRUE(frame.cboVerifyChoice->currentText().startsWith(QStringLiteral("DATA5  ")));
    EXPECT_EQ(doc->GetPropertyByName("DataIndex").toInt(), 5);
    DatFile file(productionFile());
    file.load();
    ASSERT_NE(file.getData(5), nullptr);
    EXPECT_EQ(file.getData(5)->getProperty("OperatorName"), TVersion().GetFileVersion());
    EXPECT_EQ(file.getData(5)->getProperty("Gain"), QStringLiteral("7"));
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('\n').toStdString();
    frame.HideFrame();
}

// The nominal column shows what its heading says: per cent under "[%]" for the new data set's list
// and for a data set read from the file; the editor's menu turns both to the flow in the
// instrument's unit, and the next data set chosen is shown in per cent again.
TEST_F(ProductionDataSim, TheNominalColumnShowsWhatItsHeadingSays)
{
    startWithInstrument();
    writeProductionFile("[DATA4]\r\nMode=Flow\r\nDate=03.02.2026\r\nSetFlow=200;100;0\r\nFlowRef=198;98;0\r\n"
                        "FlowDevice=200;100;0\r\n");
    TLutKorrekturDat frame(nullptr, &window->bus());
    frame.ShowFrame();
    ASSERT_TRUE(waitUntil([&] { return !frame.DeviceReadPending(); }));
    TViewLookupEditor* editor = frame.TViewLookupEditor1;
    const int nominal = editor->ColumnOf(QStringLiteral("Nominal"));
    ASSERT_GE(nominal, 0);
    const QString heading = SLanguageManager::getText(535) + QLatin1Char(' ');
    TDocLookupVonDat* doc = frame.DatDocument();
    const QString unit = doc->GetPropertyText(QStringLiteral("Unit"));
    ASSERT_FALSE(unit.isEmpty());
    auto shown = [&] { return QStringList{editor->CellText(nominal, 0), editor->CellText(nominal, 1)}; };

    ASSERT_EQ(frame.cboVerifyChoice->currentIndex(), 0) << "the new data set";
    EXPECT_EQ(shown(), QStringList({heading + "[%]", "100"}));
    EXPECT_TRUE(editor->Aspercentage1->isChecked());

    frame.cboVerifyChoice->setCurrentIndex(1);
    ASSERT_EQ(doc->GetElementList().size(), 3);
    EXPECT_EQ(shown(), QStringList({heading + "[%]", "100"})) << "SetFlow 200 of the range 200";
    EXPECT_EQ(editor->CellText(nominal, 2), QStringLiteral("50"));

    editor->AsAbsoluteValue1->trigger();
    EXPECT_EQ(shown(), QStringList({heading + unit, "200" + QString(platform::decimalSeparator()) + "000"}));

    frame.cboVerifyChoice->setCurrentIndex(0);
    EXPECT_EQ(shown(), QStringList({heading + "[%]", "100"}));
    frame.cboVerifyChoice->setCurrentIndex(1);
    EXPECT_EQ(shown(), QStringList({heading + "[%]", "100"}));
    EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('\n').toStdString();
    frame.HideFrame();
}

// A file without a flow data set (only a table, only a data set of another kind, or no file yet):
// the frame starts the first flow data set and saves it as any further one, under the file's next
// number, beside what the file held; nothing else is said and the new set is then the one chosen.
TEST_F(ProductionDataSim, AFileWithoutAFlowDataSetGetsItsFirstOne)
{
    startWithInstrument();
    const QString lastFile = folder.path() + QStringLiteral("lookup/") + kSerial + QStringLiteral("_last.dat");
    const struct {
        const char* what;
        const char* content; // null: no production data file
        int number;
    } cases[] = {
        {"only a table", "[LOOKUP00]\r\nGas=N2\r\nLookupIdent=7\r\n", 0},
        {"a data set of another kind", "[DATA0]\r\nMode=Pressure\r\nSetFlow=1\r\n", 1},
        {"no production data file", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        QFile::remove(productionFile());
        QFile::remove(lastFile);
        if (c.content)
            writeProductionFile(c.content);
        const QString file = c.content ? productionFile() : lastFile;
        TLutKorrekturDat frame(nullptr, &window->bus());
        frame.ShowFrame();
        ASSERT_TRUE(waitUntil([&] { return !frame.DeviceReadPending(); }));
        TDocLookupVonDat* doc = frame.DatDocument();
        ASSERT_EQ(doc->GetFile(), file);
        ASSERT_TRUE(frame.cboVerifyChoice->isEnabled());
        ASSERT_EQ(frame.cboVerifyChoice->count(), 1);
        EXPECT_EQ(frame.cboVerifyChoice->currentText(), SLanguageManager::getText(531));
        EXPECT_EQ(doc->GetPropertyByName("DataIndex").toInt(), int(TDocLookupVonDat::kNewDataSet));
        ASSERT_EQ(doc->GetElementList().size(), 6) << "the default list of a new data set";

        // the user measures the list and saves it
        doc->GetElementList()[0].SetValueAsString(TListElement::colReference, QStringLiteral("199"));
        doc->GetElementList()[0].SetValueAsString(TListElement::colDUT, QStringLiteral("200"));
        doc->SetModified(true);
        ASSERT_FALSE(frame.btnSaveVerify->isHidden());
        // an operator name the file cannot hold as written is refused, and nothing is saved
        const auto bytesOfFile = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray unsaved = bytesOfFile();
        frame.OpName->setText(QStringLiteral("Ω-Team"));
        frame.btnSaveVerify->click();
        ASSERT_FALSE(ui.messageBoxes().isEmpty());
        EXPECT_EQ(ui.messageBoxes().last().text, SLanguageManager::getText(580).arg("Ω", "Ω-Team"));
        EXPECT_EQ(bytesOfFile(), unsaved);
        EXPECT_TRUE(doc->IsModified());
        ui.clear();
        frame.OpName->setText(QStringLiteral("Eva"));
        frame.btnSaveVerify->click();
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(doc->GetPropertyByName("DataIndex").toInt(), c.number);
        EXPECT_EQ(doc->GetPropertyByName("NextDataIndex").toInt(), c.number + 1);
        ASSERT_EQ(frame.cboVerifyChoice->count(), 2);
        EXPECT_EQ(frame.cboVerifyChoice->currentIndex(), 1);
        EXPECT_TRUE(frame.cboVerifyChoice->currentText().startsWith(QStringLiteral("DATA%1  ").arg(c.number)))
            << frame.cboVerifyChoice->currentText().toStdString();
        EXPECT_EQ(frame.GetButtonMask(), TLutKorrektur::BTN_PREVIEW | TLutKorrektur::BTN_PROCESS);
        frame.HideFrame();

        const QByteArray after = bytesOfFile();
        EXPECT_TRUE(after.startsWith(c.content ? QByteArray(c.content) : QByteArray())) << "the file's sections stay";
        DatFile data(file);
        data.load();
        DATA* set = data.getData(c.number);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->getProperty("Mode"), QStringLiteral("Flow"));
        EXPECT_EQ(set->getProperty("OperatorName"), QStringLiteral("Eva"));
        EXPECT_EQ(set->getProperty("Gain"), QStringLiteral("7"));
        EXPECT_EQ(set->getSetFlow().size(), 6u);
        EXPECT_DOUBLE_EQ(set->getFlowRef().at(0), 199.0);
        EXPECT_DOUBLE_EQ(set->getFlowDevice().at(0), 200.0);
        for (const QString& text : ui.texts())
            EXPECT_NE(text, SLanguageManager::getText(92));
        EXPECT_TRUE(ui.messageBoxes().isEmpty()) << ui.texts().join('\n').toStdString();
    }
}

// An instrument without a production data file (and without a list of its own yet): the frame says
// once that the file was not found, naming the path it looked at.
TEST_F(ProductionDataSim, AMissingDataFileIsToldOnceWithItsPath)
{
    startWithInstrument();
    ui.clear();
    TLutKorrekturDat frame(nullptr, &window->bus());
    frame.ShowFrame();
    ASSERT_TRUE(waitUntil([&] { return !frame.DeviceReadPending(); }));
    const QString file = frame.DatDocument()->GetFile();
    ASSERT_FALSE(QFile::exists(file));
    QStringList missing;
    for (const QString& text : ui.texts())
        if (text.startsWith(SLanguageManager::getText(479)))
            missing << text;
    EXPECT_EQ(missing, QStringList{SLanguageManager::getText(479) + "\n" + QDir::toNativeSeparators(file)});
    frame.HideFrame();
}

} // namespace
