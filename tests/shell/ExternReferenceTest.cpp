// The external reference instrument as the program wires it: the device container makes the device,
// which opens the instrument's window; the window plays the instrument its configuration file
// describes. Its value text by configuration, the operations it refuses, the failure path (blink and
// the reason carried by the failure), a read from a worker thread, the value the window shows for
// the file open in it, and the file the user opened kept for the next run.

#include "CDeviceContainer.h"
#include "CDeviceExtern.h"
#include "CException.h"
#include "EventPump.h"
#include "FormatSettings.h"
#include "MainWindow.h"
#include "MainWindowServices.h"
#include "ProgramWiring.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "ScriptedUi.h"
#include "StaticIniFile.h"
#include "TFormProgrammSettings.h"
#include "TInstMainForm.h"
#include "TestProgramFolder.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

class ExternReferenceTest : public ::testing::Test
{
protected:
    ExternReferenceTest() : m_previousFolder(QDir::currentPath())
    {
        QDir::setCurrent(folder.path());
        mainWindowServices() = TMainWindowServices();
        wireProgram();
        window = std::make_unique<TfrmMain>();
        wireMainWindow(*window);
    }
    ~ExternReferenceTest() override
    {
        window.reset();
        CDeviceContainer::destroyInstance();
        SProjectManager::destroyInstance();
        CDeviceExtern::setHost(TExternHost());
        mainWindowServices() = m_savedServices;
        QDir::setCurrent(m_previousFolder);
    }

    void writeFile(const QString& path, const QString& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toLatin1());
    }

    // The two kinds of instrument a configuration can describe.
    void writeConfiguration(const QString& name, const QString& corvo = QStringLiteral("Value=12.5"),
                            const QString& general = QStringLiteral("Value=3.25\r\nDecimals=2"))
    {
        writeFile(folder.file(name), "[Corvo]\r\n" + corvo + "\r\n[Instrument]\r\n" + general + "\r\n");
    }

    CDeviceNew* externDevice() { return CDeviceContainer::getInstance()->getExternDevice(); }

    TInstMainForm* instrumentWindow()
    {
        auto* device = dynamic_cast<CDeviceExtern*>(externDevice());
        return device ? dynamic_cast<TInstMainForm*>(device->form()) : nullptr;
    }

    // Gives the window's blink timer its ticks at once, each as the timer itself delivers it, for as
    // long as it runs: the window's own steps end the blink and stop the timer.
    void tickBlinkAtOnce(TInstMainForm* form)
    {
        const QList<QTimer*> timers = form->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(timers.size(), 1) << "the blink timer is the window's one timer";
        QTimer* blink = timers.first();
        for (int tick = 0; tick < 20 && blink->isActive(); ++tick) {
            QTimerEvent event(blink->timerId());
            QCoreApplication::sendEvent(blink, &event);
        }
    }

    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope scripted;
    platform::ScopedFormatSettings format{'.', ','};
    std::unique_ptr<TfrmMain> window;

private:
    QString m_previousFolder;
    TMainWindowServices m_savedServices = mainWindowServices();
};

TEST_F(ExternReferenceTest, TheValueComesFromTheInstrumentTheConfigurationNames)
{
    writeConfiguration("corvo.mcf");
    writeConfiguration("Corvo.mcf");
    writeConfiguration("other.mcf");
    struct Case {
        QString setting;
        QString value;
    } cases[] = {
        {"corvo.mcf", "12.500"},
        // Only the exact name reads the instrument of its own getter.
        {"Corvo.mcf", "3.25"},
        {"other.mcf", "3.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        CDeviceContainer::getInstance()->removeAllDevices(false);
        window->setExternalReferenceFile(c.setting);
        CDeviceNew* device = externDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_NE(instrumentWindow(), nullptr);
        EXPECT_TRUE(instrumentWindow()->isVisible());
        EXPECT_EQ(device->getValueAsString(OID_SerialNumber, kReport), c.value);
        EXPECT_EQ(device->getValueAsString(enumOrderID(20), kNoReport), c.value);
        EXPECT_EQ(instrumentWindow()->lblValue->text(), c.value);
    }
    EXPECT_TRUE(scripted.ui.messageBoxes().isEmpty());
}

TEST_F(ExternReferenceTest, TheValueAsNumberFollowsTheProgramsDecimalMark)
{
    writeConfiguration("corvo.mcf", "Value=12.5\r\nDecimals=1");
    platform::ScopedFormatSettings comma{',', '.'};
    CDeviceNew* device = externDevice();
    EXPECT_EQ(device->getValueAsString(OID_SerialNumber, kReport), "12,5");
    EXPECT_DOUBLE_EQ(device->getValueAsFloat(OID_SerialNumber, kReport), 12.5);
}

TEST_F(ExternReferenceTest, EverythingButItsValueIsRefusedWithItsOwnText)
{
    writeConfiguration("corvo.mcf");
    CDeviceNew* device = externDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getTypeNumber(), enumDeviceType::ExternalReference);
    EXPECT_EQ(device->getDeviceType(), enumDeviceType::ExternalReference);
    EXPECT_FALSE(device->isFunctionSelected(0));
    EXPECT_FALSE(device->isFunctionSelected(7));
    EXPECT_EQ(device->getValueAtAddress(512, CAST_FLOAT32, kReport), "");
    EXPECT_EQ(device->getInterface(), nullptr);
    EXPECT_EQ(device->getParamStore(), nullptr);
    TLutValues lut;
    struct Case {
        const char* what;
        std::function<void()> call;
        QString text;
    } cases[] = {
        {"getValueAsInt", [&] { device->getValueAsInt(OID_FlowRange, kReport); }, "Funktion nicht benutzen bei Ostra!"},
        {"setValueAsString", [&] { device->setValueAsString(OID_FlowRange, "1", kReport); }, "Stub"},
        {"setValueAsFloat", [&] { device->setValueAsFloat(OID_FlowRange, 1.0, kReport); }, "Stub"},
        {"setValueAtAddress", [&] { device->setValueAtAddress("1", 512, CAST_FLOAT32, kReport); }, "Stub"},
        {"setModbusAddress", [&] { device->setModbusAddress(4); }, "Stub"},
        {"changeModbusAddress", [&] { device->changeModbusAddress(4); }, "Stub"},
        {"readValueFromDevice", [&] { device->readValueFromDevice(OID_FlowRange); }, "Stub"},
        {"saveSettings", [&] { device->saveSettings(); }, "Stub"},
        {"syncLutAccess", [&] { device->syncLutAccess(); }, "Stub"},
        {"writeValue", [&] { device->writeValue(OID_FlowRange, "1", kReport); }, "Stub"},
        {"showMultiSample", [&] { device->showMultiSample(); }, "Not yet implemented!"},
        {"getValueList", [&] { device->getValueList(OID_FlowRange, kReport); }, "Stub method"},
        {"sendLUT", [&] { device->sendLUT(OID_LookupTicks, 0); }, "Stub method"},
        {"receiveLUT", [&] { device->receiveLUT(OID_LookupTicks, &lut, 0); }, "Stub method"},
        {"softReset", [&] { device->softReset(); }, "Stub method"},
        {"unlock", [&] { device->unlock(); }, "Stub method"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << " was not refused";
        } catch (const CRefusal& refusal) {
            EXPECT_EQ(refusal.getText(), c.text) << c.what;
        }
    }
    EXPECT_TRUE(scripted.ui.messageBoxes().isEmpty()) << "a refusal touched the user";
}

TEST_F(ExternReferenceTest, AnInstrumentThatGivesNoValueBlinksAndTheFailureSaysWhy)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QString why;
    } cases[] = {
        {"a fault of the instrument", [&] { writeConfiguration("corvo.mcf", "Fault=7"); }, t(575).arg(7)},
        {"no value for the instrument", [&] { writeConfiguration("corvo.mcf", "Decimals=2"); },
         t(574).arg(QStringLiteral("Corvo"), QDir::toNativeSeparators(folder.file("corvo.mcf")))},
        {"no configuration file", [&] { QFile::remove(folder.file("corvo.mcf")); }, t(573)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scripted.ui.clear();
        CDeviceContainer::getInstance()->removeAllDevices(false);
        c.prepare();
        CDeviceNew* device = externDevice();
        ASSERT_NE(instrumentWindow(), nullptr);
        EXPECT_FALSE(instrumentWindow()->frameLit());
        try {
            const QString value = device->getValueAsString(OID_SerialNumber, kReport);
            ADD_FAILURE() << "no failure but " << value.toStdString();
        } catch (const CRefusal& refusal) {
            // the measurement that asked shows the failure; the device itself opens no box
            EXPECT_EQ(refusal.getText(), t(1140) + QLatin1Char(' ') + c.why);
        }
        EXPECT_TRUE(instrumentWindow()->frameLit() || instrumentWindow()->blinkChangesLeft() > 0) << "no blink";
        EXPECT_EQ(instrumentWindow()->blinkChangesLeft(), 3) << "two blinks of on and off";
        EXPECT_TRUE(scripted.ui.messageBoxes().isEmpty());
        // The blink ends by itself. The first case watches the window's timer in real time; in the
        // others only the failure differs, so the timer's ticks come at once.
        if (&c != &cases[0])
            tickBlinkAtOnce(instrumentWindow());
        EXPECT_TRUE(testsupport::waitUntil([&] { return instrumentWindow()->blinkChangesLeft() == 0; }));
        EXPECT_FALSE(instrumentWindow()->frameLit());
    }
}

TEST_F(ExternReferenceTest, AWorkerThreadReadsTheValueThroughTheGuiThread)
{
    writeConfiguration("corvo.mcf");
    std::atomic<bool> done{false};
    QString value;
    bool workerIsGui = true;
    // The first request for the device comes from the worker: its window is made in the GUI thread.
    std::thread worker([&] {
        workerIsGui = platform::isGuiThread();
        value = externDevice()->getValueAsString(OID_SerialNumber, kReport);
        done = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_FALSE(workerIsGui);
    EXPECT_EQ(value, "12.500");
    ASSERT_NE(instrumentWindow(), nullptr);
    EXPECT_EQ(instrumentWindow()->thread(), QCoreApplication::instance()->thread());

    // The restore of the saved instruments removes every device on the bus thread: the window goes
    // in the GUI thread, and the file it has open is kept.
    QPointer<TInstMainForm> form(instrumentWindow());
    ASSERT_FALSE(form.isNull());
    window->setExternalReferenceFile("other.mcf");
    done = false;
    std::thread remover([&] {
        CDeviceContainer::getInstance()->removeAllDevices(false);
        done = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
    remover.join();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(window->getExternalReferenceFile(), "corvo.mcf");
}

// The window shows what the file open in it gives: once another file is opened, the reading of the
// one before is gone. A file whose instrument gives no value shows none, and opening a file again
// shows what it holds now, before any measurement.
TEST_F(ExternReferenceTest, TheWindowShowsWhatTheOpenFileGivesAndNoValueWhereItGivesNone)
{
    writeConfiguration("corvo.mcf", "Value=20");
    writeConfiguration("novalue.mcf", "Value=20", "Decimals=2");
    writeConfiguration("faulty.mcf", "Value=20", "Fault=7");
    CDeviceNew* device = externDevice();
    TInstMainForm* form = instrumentWindow();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(device->getValueAsString(OID_SerialNumber, kReport), "20.000");
    EXPECT_EQ(form->lblValue->text(), "20.000");

    struct Case {
        const char* file;
        QString shown;
    } cases[] = {{"novalue.mcf", "-"}, {"corvo.mcf", "20.000"}, {"faulty.mcf", "-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        scripted.ui.queueFileName(folder.file(c.file));
        form->btnOpenClick();
        ASSERT_EQ(QFileInfo(form->getOpenFileName()).fileName(), c.file);
        EXPECT_EQ(form->lblValue->text(), c.shown) << "before any measurement";
        if (c.shown == "-") {
            EXPECT_THROW(device->getValueAsString(OID_SerialNumber, kReport), CRefusal);
            tickBlinkAtOnce(form);
            EXPECT_EQ(form->lblValue->text(), "-") << "after a measurement that brought no value";
        }
    }

    // The file changed meanwhile: opened again, it shows its value of now.
    writeConfiguration("corvo.mcf", "Value=7.5");
    scripted.ui.queueFileName(folder.file("corvo.mcf"));
    form->btnOpenClick();
    EXPECT_EQ(form->lblValue->text(), "7.500");
    EXPECT_EQ(device->getValueAsString(OID_SerialNumber, kReport), "7.500");
    EXPECT_TRUE(scripted.ui.messageBoxes().isEmpty());
}

// The reference window speaks the program's language and follows the switch in the settings dialog
// as the other windows do: its caption, its button, the file dialog's caption, the line shown without
// a configuration and the message about a file it cannot read. The device's own refusal of a table
// write comes from the language file as well.
TEST_F(ExternReferenceTest, TheWindowsTextsFollowTheLanguageChosen)
{
    // no configuration file: the window opens none
    CDeviceNew* device = externDevice();
    TInstMainForm* form = instrumentWindow();
    ASSERT_NE(form, nullptr);
    const float* tables[8] = {};
    struct Case {
        int row;
        const char* language;
    } cases[] = {{1, "EN"}, {0, "DE"}};
    QString before = form->windowTitle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        {
            TFormProgrammSettings dialog(window.get(), window.get());
            dialog.show();
            dialog.ListBoxLanguages->setCurrentRow(c.row);
            emit dialog.ListBoxLanguages->itemClicked(dialog.ListBoxLanguages->item(c.row));
            dialog.ButtonOk->click();
        }
        ASSERT_EQ(SLanguageManager::getLanguage(), c.language);
        for (int n : {1194, 1195, 1196, 1197, 1198, 1187})
            EXPECT_FALSE(t(n).isEmpty()) << n;
        EXPECT_EQ(form->windowTitle(), t(1194));
        EXPECT_NE(form->windowTitle(), before) << "the caption changed with the language";
        before = form->windowTitle();
        EXPECT_EQ(form->btnOpen->text(), t(1195));
        EXPECT_EQ(form->lblFile->text(), t(1198));

        scripted.ui.clear();
        const QString missing = folder.file("missing.mcf");
        scripted.ui.queueFileName(missing);
        form->btnOpenClick();
        const QList<testsupport::ShownMessage> shown = scripted.ui.shown();
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown.at(0).kind, testsupport::ShownMessage::OpenFile);
        EXPECT_EQ(shown.at(0).caption, t(1196));
        EXPECT_EQ(shown.at(1).text, t(1197) + QDir::toNativeSeparators(missing));
        EXPECT_EQ(shown.at(1).caption, t(1194));

        try {
            device->writeLUTBlocks(tables);
            ADD_FAILURE() << "a table write was taken";
        } catch (const CRefusal& refusal) {
            EXPECT_EQ(refusal.getText(), t(1187));
        }
    }
}

TEST_F(ExternReferenceTest, TheFileTheUserOpenedIsKeptByNameForTheNextRun)
{
    writeConfiguration("corvo.mcf");
    QDir(folder.path()).mkdir("elsewhere");
    const QString mine = folder.file("elsewhere/mine.mcf");
    writeConfiguration("elsewhere/mine.mcf", "Value=1", "Value=42\r\nDecimals=0");
    externDevice();
    TInstMainForm* form = instrumentWindow();
    ASSERT_NE(form, nullptr);
    // A file that cannot be read leaves the one open.
    scripted.ui.queueFileName(folder.file("missing.mcf"));
    form->btnOpenClick();
    EXPECT_EQ(QFileInfo(form->getOpenFileName()).fileName(), "corvo.mcf");
    EXPECT_EQ(scripted.ui.messageBoxes().size(), 1);
    scripted.ui.queueFileName(mine);
    form->btnOpenClick();
    EXPECT_EQ(form->getOpenFileName(), mine);
    EXPECT_EQ(form->lblFile->text(), "mine.mcf");

    CDeviceContainer::getInstance()->removeAllDevices(false);
    EXPECT_FALSE(CDeviceContainer::getInstance()->hasExternDevice());
    // Only the file's name is kept, without its folder, and the settings file is written.
    EXPECT_EQ(window->getExternalReferenceFile(), "mine.mcf");
    const platform::CIniFile onDisk(folder.settingsFile());
    EXPECT_EQ(onDisk.readString("Programm", "ExternalReferenceFile", QString()), "mine.mcf");

    // The next instrument opens the file of that name in the program folder and reads its general
    // instrument (the name is not "corvo.mcf").
    writeConfiguration("mine.mcf", "Value=1", "Value=17\r\nDecimals=0");
    EXPECT_EQ(externDevice()->getValueAsString(OID_SerialNumber, kReport), "17");
    ASSERT_NE(instrumentWindow(), nullptr);
    EXPECT_EQ(instrumentWindow()->getOpenFileName(), folder.file("mine.mcf"));
}

} // namespace
