// The data export: the export text exact under both decimal separators and its clipboard copy, the
// text file never replacing a file unasked, the data set written into a production data file and
// read back, the numbering of new data sets, and the column import from the clipboard.

#include "TExportData.h"
#include "TLookupEditorExport.h"
#include "TViewLookupEditor.h"

#include "Clock.h"
#include "DatFile.h"
#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "StaticIniFile.h"
#include "TDocLookup.h"
#include "TestProgramFolder.h"
#include "TextFile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

struct ExportFixture : ::testing::Test {
    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
    platform::SteppingClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 30, 15))};
    platform::ScopedClock clockScope{&clock};
    TDocLookup document;
    TExportData form;

    ExportFixture()
    {
        staticIniFile().setFileName(folder.settingsFile());
        document.SetProperty(TDocLookup::PROP_SERIAL_NUMBER, 123456);
        document.SetProperty(TDocLookup::PROP_MEDIA, QStringLiteral("N2"));
        document.SetProperty(TDocLookup::PROP_RANGE, 100.0f);
        document.SetProperty(TDocLookup::PROP_DYNAMIC, 0.1f);
        document.SetProperty(TDocLookup::PROP_END_VALUE, 12.5f);
        document.SetProperty(TDocLookup::PROP_UNIT, QStringLiteral("ln/min"));
        document.SetProperty(TDocLookup::PROP_OPERATORS_NAME, QStringLiteral("Anna"));
        document.SetProperty(TDocLookup::PROP_CREATION_DATE, QStringLiteral("04.03.2026"));
        document.SetProperty(TDocLookup::PROP_SHOW_RANGE_AS, 1);
        // Two exported columns (input set) and one that is not.
        TColumnMap& columns = document.GetColumns();
        columns[0] = TListRowElement(QStringLiteral("Nominal"), textNo(534), textNo(535), false, true, false, false,
                                     {QString()}, 2, QStringLiteral("[%]"), 0);
        columns[1] = TListRowElement(QStringLiteral("Note"), textNo(577), textNo(555), false, false, false, false,
                                     {QString()}, 2, QString(), 0);
        columns[2] = TListRowElement(QStringLiteral("Reference"), textNo(538), textNo(539), false, true, false, false,
                                     {QString()}, 2, QStringLiteral("ln/min"), 0);
        addLine(100, 101.5f, 100, 1.2f, 24.5f, QStringLiteral("R1"));
        addLine(50, 50.25f, 50, 0, 0, QStringLiteral("R1"));
        addLine(0, 0, 0, 1.0f, 22.5f, QString());
        form.SetDocument(&document);
    }
    ~ExportFixture() override { staticIniFile().setFileName(QString()); }

    void addLine(float nominal, float reference, float dut, float pressure, float temperature, const QString& ref)
    {
        const TListElement line(&document, nominal, reference, dut, pressure, 1.1f, 0.965f, temperature, 10.0f, ref,
                                QString());
        document.InsertElement(int(document.GetElementList().size()), line, false);
    }

    QString golden(QChar separator) const
    {
        const QString s(separator);
        return "SerialNumber  :\t123456\r\nMedia         :\tN2\r\nRange         :\t100\r\n"
               "Dynamic       :\t0" +
               s + "100000001490116\r\nEndValue      :\t12" + s +
               "5\r\n"
               "Unit          :\tln/min\r\nOperatorsName :\tAnna\r\nCreationDate  :\t04.03.2026\r\n\r\n"
               "pos.\t" +
               t(534) + "\t" + t(538) +
               "\t\r\n"
               "1\t100\t101" +
               s + "500\t\r\n2\t50\t50" + s + "250\t\r\n3\t0\t0" + s + "000\t\r\n";
    }

    QString datFolder() const { return folder.file(QStringLiteral("prod")); }
    TProductionDevice instrument() const
    {
        TProductionDevice d;
        d.active = true;
        d.typeNumber = 4;
        d.serialNumber = QStringLiteral("123456");
        d.gas = QStringLiteral("Air");
        d.gain = QStringLiteral("3");
        d.heatPower = QStringLiteral("40");
        return d;
    }
    // The instrument's production data file below a data folder in the settings, with its content.
    QString productionFile(const QByteArray& content)
    {
        staticIniFile().writeString(QStringLiteral("Produktion"), QStringLiteral("DeviceDatPath"), datFolder());
        const QString path = datFolder() + QStringLiteral("/vireo Typ04/123/123456v04.dat");
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    QByteArray bytesOf(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ExportFixture, TheExportTextIsExactUnderBothSeparatorsAndTheClipboardHoldsIt)
{
    for (const char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        platform::ScopedFormatSettings format(QLatin1Char(separator), separator == '.' ? ',' : '.');
        EXPECT_EQ(form.BuildExportText(), golden(QLatin1Char(separator)));
        QGuiApplication::clipboard()->clear();
        EXPECT_TRUE(form.ExportToClipboard());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), golden(QLatin1Char(separator)));
    }
    // Without lines: the header, the empty line and the column line.
    document.GetElementList().clear();
    EXPECT_TRUE(form.BuildExportText().endsWith("\r\n\r\npos.\t" + t(534) + "\t" + t(538) + "\t\r\n"));
}

TEST_F(ExportFixture, ATextFileIsWrittenWholeAndTheLastOneOnlyAfterTheUserSaysSo)
{
    platform::ScopedFormatSettings format(QLatin1Char('.'), QLatin1Char(','));
    const QString path = folder.file(QStringLiteral("export.txt"));
    ui.ui.queueFileName(path);
    EXPECT_TRUE(form.ExportToTextFile());
    EXPECT_EQ(bytesOf(path), golden(QLatin1Char('.')).toLatin1());
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());

    // The same file again: asked with 198/199; No leaves it.
    QFile::remove(path);
    ASSERT_TRUE(platform::writeLatin1Text(path, QStringLiteral("kept")));
    ui.ui.queueFileName(path);
    ui.ui.queueAnswer(platform::MsgAnswer::No);
    EXPECT_FALSE(form.ExportToTextFile());
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.ui.messageBoxes()[0].text, t(198) + "\n" + t(199));
    EXPECT_EQ(ui.ui.messageBoxes()[0].caption, t(200));
    EXPECT_EQ(bytesOf(path), QByteArray("kept"));

    // Another file that exists is replaced as the name dialog chose it.
    const QString other = folder.file(QStringLiteral("other.txt"));
    ASSERT_TRUE(platform::writeLatin1Text(other, QStringLiteral("mine")));
    ui.ui.clear();
    ui.ui.queueFileName(other);
    EXPECT_TRUE(form.ExportToTextFile());
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
    ASSERT_EQ(ui.ui.shown().size(), 1);
    EXPECT_EQ(ui.ui.shown()[0].kind, testsupport::ShownMessage::SaveFile);
    EXPECT_EQ(bytesOf(other), golden(QLatin1Char('.')).toLatin1());

    // A cancelled dialog writes nothing.
    EXPECT_FALSE(form.ExportToTextFile());
}

// With the program's own dialogs and boxes: a text export to a file that exists asks nothing; the
// same export again to the file it wrote asks once, with the program's question, which answered No
// leaves the file and answered Yes writes it.
TEST_F(ExportFixture, ASecondTextExportToTheSameFileAsksOnce)
{
    platform::ScopedFormatSettings format(QLatin1Char('.'), QLatin1Char(','));
    const QString path = folder.file(QStringLiteral("export.txt"));
    ASSERT_TRUE(platform::writeLatin1Text(path, QStringLiteral("an older file")));
    platform::ScopedUiService widgets(nullptr);
    QStringList asked;
    QList<QMessageBox::StandardButton> answers;
    bool running = true;
    // Answers whatever window the export opens, until it has returned: the name dialog with the
    // file's name, each question from the answers given (Yes when none is left). Its next turn is
    // set before it answers, so that it turns in the question's own loop too; a turn still due when
    // the test ends goes with the scope.
    std::function<void()> drive;
    QObject scope;
    drive = [&] {
        if (!running)
            return;
        QTimer::singleShot(10, &scope, drive);
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            // a question the dialog asks itself opens over it; answered No, the dialog is back
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && !box->property("answered").toBool()) {
            box->setProperty("answered", true);
            asked << box->text();
            const QMessageBox::StandardButton answer = answers.isEmpty() ? QMessageBox::Yes : answers.takeFirst();
            if (QAbstractButton* button = box->button(answer))
                button->click();
        }
    };
    auto exportOnce = [&] {
        asked.clear();
        running = true;
        QTimer::singleShot(0, &scope, drive);
        const bool written = form.ExportToTextFile();
        running = false;
        return written;
    };

    EXPECT_TRUE(exportOnce());
    EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
    EXPECT_EQ(bytesOf(path), golden(QLatin1Char('.')).toLatin1());

    ASSERT_TRUE(platform::writeLatin1Text(path, QStringLiteral("kept")));
    answers = {QMessageBox::No};
    EXPECT_FALSE(exportOnce());
    EXPECT_EQ(asked, QStringList({t(198) + "\n" + t(199)}));
    EXPECT_EQ(bytesOf(path), QByteArray("kept"));

    EXPECT_TRUE(exportOnce());
    EXPECT_EQ(asked, QStringList({t(198) + "\n" + t(199)}));
    EXPECT_EQ(bytesOf(path), golden(QLatin1Char('.')).toLatin1());
}

// A new data set takes the first number no data set section of the file holds, however its name
// writes the number (leading zeros, case).
TEST_F(ExportFixture, ANewDataSetTakesTheFirstFreeNumber)
{
    const struct {
        const char* content;
        int next;
    } cases[] = {
        {"[DATA00]\r\nA=1\r\n[DATA01]\r\nA=1\r\n[DATA2]\r\nA=1\r\n", 3},
        {"", 0},
        {"[DATA05]\r\nA=1\r\n", 0},
        {"[LOOKUP01]\r\nA=1\r\n", 0},
        {"[DATA99]\r\nA=1\r\n[DATA100]\r\nA=1\r\n", 0},
        {"[DATA0]\r\nA=1\r\n[DATA1]\r\nA=1\r\n[DATA3]\r\nA=1\r\n", 2},
        {"[data0]\r\nA=1\r\n[DATA001]\r\nA=1\r\n", 2},
    };
    const QString path = folder.file(QStringLiteral("numbers.dat"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        EXPECT_EQ(TExportData::GetNextFreeDataNumber(path), c.next);
    }
    EXPECT_EQ(TExportData::GetNextFreeDataNumber(folder.file(QStringLiteral("missing.dat"))), 0);
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
}

// The data set goes behind what the file held, byte for byte as the production data files write
// it: the columns (the pressures, the ambient pressure in mbar and the humidity with two decimals
// but for the last point), the sigmas, the references, the count, then the properties in key order:
// the mean pressure and temperature of the lines that have one, the range from the first line, the
// instrument's values, the date in the locale's short form whatever the language in use, and the time
// without a zone name.
TEST_F(ExportFixture, TheDataSetGoesIntoTheInstrumentsProductionFileExactlyUnderBothSeparators)
{
    const QString language = SLanguageManager::getLanguage();
    for (const char* const session : {"DE", "EN"})
        for (const char separator : {'.', ','}) {
            SCOPED_TRACE(std::string(session) + " " + separator);
            SLanguageManager::setLanguage(QLatin1String(session));
            platform::ScopedFormatSettings format(QLatin1Char(separator), separator == '.' ? ',' : '.');
            TExportData fresh;
            fresh.SetDocument(&document);
            const QByteArray before = "[DATA0]\r\nMode=Flow\r\nSetFlow=1\r\n";
            const QString path = productionFile(before);
            ASSERT_TRUE(fresh.ExportAsDatFile(instrument()));
            EXPECT_TRUE(ui.ui.shown().isEmpty()) << "no dialog for a file that exists";
            EXPECT_EQ(fresh.LastDataNumber(), 1);

            QByteArray golden = before + "[DATA1]\r\n"
                                         "SetFlow=100;50;0\r\n"
                                         "FlowRef=101_5;50_25;0\r\n"
                                         "FlowDevice=100;50;0\r\n"
                                         "TempDevice=24_5;0;22_5\r\n"
                                         "PressureIn=0_20;-1_00;0\r\n"
                                         "PressureOut=0_10;0_10;0_100000023841858\r\n"
                                         "PressureAmb=965_00;965_00;965\r\n"
                                         "Humidity=10_00;10_00;10\r\n"
                                         "SigmaFlowRef=0;0;0\r\n"
                                         "SigmaFlowDevice=0;0;0\r\n"
                                         "SigmaTempDevice=0;0;0\r\n"
                                         "RefUsed=R1;R1;\r\n"
                                         "Samples=3\r\n"
                                         "CalibPressure=1_10000002384186\r\n"
                                         "Date=@DATE@\r\n"
                                         "Gain=3\r\n"
                                         "Gas=Air\r\n"
                                         "HeatPower=40\r\n"
                                         "Mode=Flow\r\n"
                                         "OperatorName=Anna\r\n"
                                         "Range=101_5\r\n"
                                         "SetTemp=23_5\r\n"
                                         "Time=09:30:15\r\n"
                                         "Unit=ln/min\r\n";
            golden.replace('_', separator);
            // the date in the locale's short form, whatever the language in use
            golden.replace("@DATE@", QLocale::system().toString(QDate(2026, 3, 4), QLocale::ShortFormat).toLatin1());
            EXPECT_EQ(bytesOf(path), golden);
            QFile::remove(path);
        }
    SLanguageManager::setLanguage(language);
}

TEST_F(ExportFixture, ASecondExportToTheSameFileAsksWhetherToOverwriteTheSetJustWritten)
{
    const QString path = productionFile("[DATA0]\r\nMode=Flow\r\n[DATA3]\r\nMode=Flow\r\n");
    ASSERT_TRUE(form.ExportAsDatFile(instrument()));
    EXPECT_EQ(form.LastDataNumber(), 1);
    EXPECT_EQ(form.LastExportFile(), path);

    ui.ui.queueAnswer(platform::MsgAnswer::Yes);
    ASSERT_TRUE(form.ExportAsDatFile(instrument()));
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.ui.messageBoxes()[0].text, t(201));
    EXPECT_EQ(ui.ui.messageBoxes()[0].caption, t(202));
    EXPECT_EQ(form.LastDataNumber(), 1);

    ui.ui.queueAnswer(platform::MsgAnswer::No);
    ASSERT_TRUE(form.ExportAsDatFile(instrument()));
    EXPECT_EQ(form.LastDataNumber(), 2);
    EXPECT_EQ(TExportData::GetNextFreeDataNumber(path), 4);
    DatFile file(path);
    file.load();
    for (int n : {0, 1, 2, 3})
        EXPECT_NE(file.getData(n), nullptr) << n;
}

// The data set is added to the file the user chooses: the name dialog asks no question about
// replacing a file that exists.
TEST_F(ExportFixture, ChoosingAnExistingDataFileAsksNothingAboutReplacingIt)
{
    const QString path = folder.file(QStringLiteral("chosen.dat"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[DATA0]\r\nMode=Flow\r\n");
    f.close();
    platform::ScopedUiService widgets(nullptr);
    bool asksBeforeReplacing = true;
    std::function<void()> answer = [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, answer);
            return;
        }
        asksBeforeReplacing = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        // a dialog that would ask is left without a name (its question would wait for an answer)
        if (asksBeforeReplacing) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    };
    QTimer::singleShot(0, answer);
    EXPECT_EQ(form.GetDatFilePath(instrument()), path);
    EXPECT_FALSE(asksBeforeReplacing);
}

TEST_F(ExportFixture, WithoutLinesOrInstrumentOrAChosenFileNothingIsWritten)
{
    // No production data file: the name dialog, and its cancel writes nothing.
    EXPECT_FALSE(form.ExportAsDatFile(instrument()));
    ASSERT_EQ(ui.ui.shown().size(), 1);
    EXPECT_EQ(ui.ui.shown()[0].kind, testsupport::ShownMessage::SaveFile);

    const QString path = productionFile("[DATA0]\r\nMode=Flow\r\n");
    const QByteArray before = bytesOf(path);
    EXPECT_FALSE(form.ExportAsDatFile(TProductionDevice()));
    document.GetElementList().clear();
    EXPECT_FALSE(form.ExportAsDatFile(instrument()));
    EXPECT_EQ(bytesOf(path), before);

    // A serial number that is no number never becomes a path: the dialog asks instead.
    ui.ui.clear();
    TProductionDevice odd = instrument();
    odd.serialNumber = QStringLiteral("../../123456");
    addLine(10, 10, 10, 1, 20, QString());
    EXPECT_FALSE(form.ExportAsDatFile(odd));
    ASSERT_EQ(ui.ui.shown().size(), 1);
    EXPECT_EQ(ui.ui.shown()[0].kind, testsupport::ShownMessage::SaveFile);
}

TEST_F(ExportFixture, AColumnFromTheClipboardFillsTheLinesAndDeletesOthersOnlyWhenTheUserSaysSo)
{
    for (int i = 0; i < 2; ++i)
        addLine(float(10 * i), 1, 1, 0, 0, QString());
    ASSERT_EQ(document.GetElementList().size(), 5);
    const QString header = t(539) + QStringLiteral(" ln/min");

    QGuiApplication::clipboard()->setText(QStringLiteral("7\r\n8\r\n9\r\n"));
    ui.ui.queueAnswer(platform::MsgAnswer::No);
    EXPECT_TRUE(form.ImportColumn(header));
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.ui.messageBoxes()[0].text, t(1267).arg(3).arg(5).arg(4));
    ASSERT_EQ(document.GetElementList().size(), 5);
    EXPECT_FLOAT_EQ(document.GetElementList()[2].GetReference(), 9.0f);
    EXPECT_FLOAT_EQ(document.GetElementList()[3].GetReference(), 1.0f);

    QGuiApplication::clipboard()->setText(QStringLiteral("4\n5\n6"));
    ui.ui.queueAnswer(platform::MsgAnswer::Yes);
    EXPECT_TRUE(form.ImportColumn(header));
    ASSERT_EQ(document.GetElementList().size(), 3);
    EXPECT_FLOAT_EQ(document.GetElementList()[0].GetReference(), 4.0f);
    EXPECT_FLOAT_EQ(document.GetElementList()[0].GetNominal(), 100.0f);

    // More values than lines: new lines with Nominal 0 carry the rest.
    ui.ui.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("1\n2\n3\n4\n5\n"));
    EXPECT_TRUE(form.ImportColumn(header));
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
    ASSERT_EQ(document.GetElementList().size(), 5);
    EXPECT_FLOAT_EQ(document.GetElementList()[4].GetReference(), 5.0f);
    EXPECT_FLOAT_EQ(document.GetElementList()[4].GetNominal(), 0.0f);
    EXPECT_TRUE(document.IsModified());

    // An empty clipboard changes nothing.
    QGuiApplication::clipboard()->setText(QString());
    EXPECT_FALSE(form.ImportColumn(header));
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.ui.messageBoxes()[0].text, t(758));
    EXPECT_EQ(document.GetElementList().size(), 5);
}

// A text set through the document that the export's files cannot hold (they keep Latin-1) is
// refused with the message naming the character, and the document keeps its text: the exported
// file holds the name as it was, never "Ämil ?". A Latin-1 name is taken and exported as it stands.
TEST_F(ExportFixture, ANameTheExportCannotHoldIsRefusedByTheDocument)
{
    const struct {
        int property;
        const char* name;
        QString text;
        QString refused; // the character the message names; empty: taken
    } cases[] = {
        {TDocLookup::PROP_OPERATORS_NAME, "OperatorsName", QStringLiteral("Ämil €"), QStringLiteral("€")},
        {TDocLookup::PROP_MEDIA, "Media", QStringLiteral("CO₂"), QStringLiteral("₂")},
        {TDocLookup::PROP_UNIT, "Unit", QStringLiteral("ln/min µ"), QString()},
        {TDocLookup::PROP_OPERATORS_NAME, "OperatorsName", QStringLiteral("Ämil Weiß"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ui.ui.clear();
        const QString before = document.GetPropertyText(QLatin1String(c.name));
        const bool taken = document.SetProperty(c.property, c.text);
        EXPECT_EQ(taken, c.refused.isEmpty());
        if (c.refused.isEmpty()) {
            EXPECT_TRUE(ui.ui.messageBoxes().isEmpty()) << ui.ui.texts().join('|').toStdString();
            EXPECT_EQ(document.GetPropertyText(QLatin1String(c.name)), c.text);
        } else {
            ASSERT_EQ(ui.ui.messageBoxes().size(), 1) << ui.ui.texts().join('|').toStdString();
            EXPECT_EQ(ui.ui.messageBoxes()[0].text, t(580).arg(c.refused, c.text));
            EXPECT_EQ(document.GetPropertyText(QLatin1String(c.name)), before);
        }
    }
    const QString path = folder.file(QStringLiteral("export.txt"));
    ui.ui.queueFileName(path);
    ASSERT_TRUE(form.ExportToTextFile());
    const QString exported = QString::fromLatin1(bytesOf(path));
    EXPECT_TRUE(exported.contains(QStringLiteral("OperatorsName :\tÄmil Weiß\r\n"))) << exported.toStdString();
    EXPECT_TRUE(exported.contains(QStringLiteral("Media         :\tN2\r\n"))) << exported.toStdString();
    EXPECT_TRUE(exported.contains(QStringLiteral("Unit          :\tln/min µ\r\n"))) << exported.toStdString();
}

// A clipboard value the column does not take is named, with its line, or with the character the
// list cannot hold, and the column stays as it was: no value goes without a word.
TEST_F(ExportFixture, AColumnValueThatIsNotTakenIsNamedAndTheColumnStays)
{
    const int note = TListElement::GetColumnIndex(QStringLiteral("Note"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(document.GetElementList()[i].SetValueAsString(note, QStringLiteral("n%1").arg(i)));
    const QString header = t(555);
    const struct {
        QString clipboard;
        QString value;
        int line;
        bool latin1;
    } cases[] = {
        {QStringLiteral("gut\n20 € Prüfung\nok"), QStringLiteral("20 € Prüfung"), 2, true},
        {QStringLiteral("a\nb\nc\nd;e"), QStringLiteral("d;e"), 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        ui.ui.clear();
        QGuiApplication::clipboard()->setText(c.clipboard);
        EXPECT_FALSE(form.ImportColumn(header));
        ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
        EXPECT_EQ(ui.ui.messageBoxes()[0].text,
                  c.latin1 ? t(580).arg(QStringLiteral("€"), c.value) : t(1338).arg(c.value).arg(c.line).arg(t(555)));
        ASSERT_EQ(document.GetElementList().size(), 3) << "no line added";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(document.GetElementList()[i].GetNote(), QStringLiteral("n%1").arg(i));
    }
    // every value taken: the column is filled
    ui.ui.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ny\nz"));
    EXPECT_TRUE(form.ImportColumn(header));
    EXPECT_TRUE(ui.ui.messageBoxes().isEmpty());
    EXPECT_EQ(document.GetElementList()[2].GetNote(), QStringLiteral("z"));
}

TEST_F(ExportFixture, TheFormOffersTheExportsAndReportsTheChosenOne)
{
    EXPECT_EQ(form.ExportChoices(), QStringList({"Textdatei", "Zwischenablage"}));
    form.show();
    EXPECT_EQ(form.ExportChoices(), t(429).split(','));
    EXPECT_EQ(form.ExportChoice(), 0);
    EXPECT_EQ(form.windowTitle(), t(428));

    form.SetExportChoice(1);
    form.btnExport->click();
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.ui.messageBoxes()[0].text, t(203));
    EXPECT_EQ(ui.ui.messageBoxes()[0].caption, t(204));
    EXPECT_TRUE(form.btnExport->isEnabled());

    // The data set export needs the road to the instruments.
    ui.ui.clear();
    form.SetExportChoice(2);
    form.btnExport->click();
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.ui.messageBoxes()[0].text, t(205));
    EXPECT_TRUE(form.btnExport->isEnabled());

    staticIniFile().writeString(QStringLiteral("Produktion"), QStringLiteral("DeviceDatPath"), datFolder());
    TExportData withDatPath;
    EXPECT_EQ(withDatPath.ExportChoices(), QStringList({"Textdatei", "Zwischenablage", "DatFile"}));
}

} // namespace

namespace {

// The list editor's export menu runs the form's exports on the editor's document and reports them.
TEST_F(ExportFixture, TheListEditorsExportMenuWorksThroughTheForm)
{
    platform::ScopedFormatSettings format(QLatin1Char('.'), QLatin1Char(','));
    QWidget host;
    auto* editor = new TViewLookupEditor(&host);
    editor->SetDocument(&document);
    TLookupEditorExport::attachAll(&host, nullptr);
    // The data set export shows only with a production data folder.
    staticIniFile().writeString(QStringLiteral("Produktion"), QStringLiteral("DeviceDatPath"), datFolder());
    editor->OnContextPopup(-1, -1);
    for (QAction* a :
         {editor->mnuExportAsTextFile, editor->mnuExportToClipboard, editor->mnuExportAsDatfile, editor->ImportRow1})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();

    QGuiApplication::clipboard()->clear();
    editor->mnuExportToClipboard->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), golden(QLatin1Char('.')));
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.ui.messageBoxes()[0].text, t(137));
    EXPECT_EQ(ui.ui.messageBoxes()[0].caption, t(138));

    // The reference column's values from the clipboard, by a right click on that column.
    ui.ui.clear();
    const int column = editor->ColumnOf(QStringLiteral("Reference"));
    ASSERT_GE(column, 0);
    const QRect cell = editor->StringGrid1->visualRect(editor->StringGrid1->model()->index(0, column));
    emit editor->StringGrid1->customContextMenuRequested(cell.center());
    editor->pmExport->hide();
    editor->PopupMenu1->hide();
    QGuiApplication::clipboard()->setText(QStringLiteral("11\n12\n13\n"));
    editor->ImportRow1->trigger();
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.ui.messageBoxes()[0].text, t(793));
    EXPECT_FLOAT_EQ(document.GetElementList()[2].GetReference(), 13.0f);
    EXPECT_EQ(editor->CellText(column, 3), QStringLiteral("13.000"));

    // Without the road to the instruments the data set export fails, and says so.
    ui.ui.clear();
    editor->mnuExportAsDatfile->trigger();
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.ui.messageBoxes()[0].text, t(136));
    EXPECT_EQ(ui.ui.messageBoxes()[0].caption, t(103));
    EXPECT_EQ(ui.ui.hourglassDepth(), 0);
}

} // namespace
