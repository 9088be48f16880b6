// The connection settings dialog driven headless: what it shows for a port's section, what OK
// stores, the Ostra series' fixed line, Cancel, and parity captions that say what the port does
// with the code stored under them.

#include "CInterfaceSettings.h"
#include "FileWriteLimit.h"
#include "IniFile.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "StaticIniFile.h"
#include "TestProgramFolder.h"
#include "TfConnection.h"
#include "serial/SerialPort.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <functional>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

class ConnectionFormTest : public ::testing::Test
{
protected:
    ConnectionFormTest()
    {
        staticIniFile().setFileName(folder.settingsFile());
        CInterfaceSettings::setChosenPortProvider([] { return QStringLiteral("COM7"); });
    }
    ~ConnectionFormTest() override
    {
        CInterfaceSettings::setChosenPortProvider(nullptr);
        staticIniFile().setFileName(QString());
    }

    void section(const QString& text)
    {
        folder.writeSettings(QStringLiteral("[COM7]\r\n") + text);
        staticIniFile().setFileName(folder.settingsFile());
    }

    // Shows the form modally and does `act` while it is open; what the showing handed back.
    std::shared_ptr<CInterfaceSettings> show(TfConnection& form, const std::function<void()>& act)
    {
        QTimer::singleShot(0, &form, [&] {
            act();
            if (form.isVisible())
                form.btnAbortSettings->click();
        });
        return form.ShowModal();
    }

    QString stored(const QString& key) const
    {
        return platform::CIniFile(folder.settingsFile()).readString(QStringLiteral("COM7"), key, QStringLiteral("-"));
    }

    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
};

// Without a section of its own the port opens as a Vireo port at 9600 bit/s, the first parity item
// and two stop bits, every list free to change; the form is captioned with the port's name.
TEST_F(ConnectionFormTest, APortWithoutASectionShowsTheDefaults)
{
    TfConnection form;
    show(form, [&] {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("COM7"));
        EXPECT_TRUE(form.rdbVireo->isChecked());
        EXPECT_EQ(form.cbBaud->currentText(), QStringLiteral("9600"));
        EXPECT_EQ(form.cbParity->currentIndex(), 0);
        EXPECT_EQ(form.cbStopBits->currentText(), QStringLiteral("2"));
        EXPECT_EQ(form.cbByteSize->currentText(), QStringLiteral("8"));
        EXPECT_TRUE(form.cbBaud->isEnabled());
        EXPECT_TRUE(form.cbParity->isEnabled());
        EXPECT_TRUE(form.cbStopBits->isEnabled());
        EXPECT_FALSE(form.cbByteSize->isEnabled());
        EXPECT_EQ(form.btnSaveSettings->text(), t(433));
        EXPECT_EQ(form.btnAbortSettings->text(), t(172));
    });
}

// The stored baud rate picks its list item (a rate above 38400 shows "57600"), and OK stores what
// the lists show, with the fixed keys, in their order.
TEST_F(ConnectionFormTest, OkStoresWhatTheListsShow)
{
    const struct {
        const char* baudRate;
        const char* shown;
    } cases[] = {{"1200", "9600"},   {"9600", "9600"},   {"19200", "19200"},
                 {"38400", "38400"}, {"57600", "57600"}, {"115200", "57600"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baudRate);
        section(QStringLiteral("baudRate=%1\r\nparity=2\r\nstopBits=0\r\nprotocol=1\r\nreceiveBlock=0\r\n")
                    .arg(QLatin1String(c.baudRate)));
        TfConnection form;
        const auto settings = show(form, [&] {
            EXPECT_EQ(form.cbBaud->currentText(), QLatin1String(c.shown));
            EXPECT_EQ(form.cbParity->currentIndex(), 2);
            EXPECT_EQ(form.cbStopBits->currentText(), QStringLiteral("1"));
            form.btnSaveSettings->click();
        });
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->baudRate, QString::fromLatin1(c.shown).toUInt());
        const platform::CIniFile disk(folder.settingsFile());
        QStringList keys = disk.readSection(QStringLiteral("COM7"));
        keys.sort();
        EXPECT_EQ(keys, (QStringList{"baudRate", "byteSize", "interfaceType", "parity", "protocol", "receiveBlock",
                                     "sendBlock", "stopBits"}));
        EXPECT_EQ(stored(QStringLiteral("baudRate")), QLatin1String(c.shown));
        EXPECT_EQ(stored(QStringLiteral("parity")), QStringLiteral("2"));
        EXPECT_EQ(stored(QStringLiteral("stopBits")), QStringLiteral("0"));
        EXPECT_EQ(stored(QStringLiteral("byteSize")), QStringLiteral("8"));
        EXPECT_EQ(stored(QStringLiteral("interfaceType")), QStringLiteral("0"));
        EXPECT_EQ(stored(QStringLiteral("protocol")), QStringLiteral("1"));
        EXPECT_EQ(stored(QStringLiteral("receiveBlock")), QStringLiteral("-1"));
        EXPECT_EQ(stored(QStringLiteral("sendBlock")), QStringLiteral("-1"));
    }
}

// The Ostra series runs at 19200 bit/s, no parity, one stop bit: the lists show it, greyed, whatever
// the section held, and OK stores it; back to Vireo the section's values return.
TEST_F(ConnectionFormTest, TheOstraSeriesForcesItsLine)
{
    section(QStringLiteral("baudRate=38400\r\nparity=1\r\nstopBits=2\r\nprotocol=1\r\n"));
    TfConnection form;
    const auto settings = show(form, [&] {
        form.rdbOstra->click();
        EXPECT_EQ(form.cbBaud->currentText(), QStringLiteral("19200"));
        EXPECT_EQ(form.cbParity->currentIndex(), 0);
        EXPECT_EQ(form.cbStopBits->currentText(), QStringLiteral("1"));
        EXPECT_FALSE(form.cbBaud->isEnabled());
        EXPECT_FALSE(form.cbParity->isEnabled());
        EXPECT_FALSE(form.cbStopBits->isEnabled());
        form.rdbVireo->click();
        EXPECT_EQ(form.cbBaud->currentText(), QStringLiteral("38400"));
        EXPECT_EQ(form.cbParity->currentIndex(), 1);
        EXPECT_TRUE(form.cbBaud->isEnabled());
        form.rdbOstra->click();
        form.btnSaveSettings->click();
    });
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->protocol, 0);
    EXPECT_EQ(stored(QStringLiteral("protocol")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("baudRate")), QStringLiteral("19200"));
    EXPECT_EQ(stored(QStringLiteral("parity")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("stopBits")), QStringLiteral("0"));

    // a port of the Ostra series opens with its series chosen
    TfConnection again;
    show(again, [&] {
        EXPECT_TRUE(again.rdbOstra->isChecked());
        EXPECT_FALSE(again.cbBaud->isEnabled());
    });
}

// Cancel, Escape or the window's close button hand nothing back and leave the file as it was, also
// after the lists were changed.
TEST_F(ConnectionFormTest, CancelWritesNothing)
{
    section(QStringLiteral("baudRate=19200\r\nparity=0\r\nstopBits=2\r\nprotocol=1\r\n"));
    const QByteArray before = [&] {
        QFile f(folder.settingsFile());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        TfConnection form;
        const auto settings = show(form, [&] {
            form.cbBaud->setCurrentIndex(3);
            form.rdbOstra->click();
            if (way == 0)
                form.btnAbortSettings->click();
            else if (way == 1)
                form.reject();
            else
                form.close();
        });
        EXPECT_EQ(settings, nullptr);
        QFile f(folder.settingsFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
}

// OK with a settings file that cannot be written tells the user so; the file stays as it was, and
// the settings chosen still hold for this session.
TEST_F(ConnectionFormTest, OkTellsWhenTheSettingsCannotBeStored)
{
    section(QStringLiteral("baudRate=9600\r\nparity=0\r\nstopBits=2\r\nprotocol=1\r\n"));
    const QString before = folder.readSettings();
    TfConnection form;
    std::shared_ptr<CInterfaceSettings> settings;
    {
        testsupport::FileWriteLimit limit(16);
        settings = show(form, [&] {
            form.cbBaud->setCurrentIndex(1);
            form.btnSaveSettings->click();
        });
    }
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->baudRate, 19200u);
    EXPECT_EQ(folder.readSettings(), before);
    ASSERT_EQ(ui.ui.messageBoxes().size(), 1);
    EXPECT_EQ(ui.ui.messageBoxes().first().icon, platform::MsgIcon::Error);
    EXPECT_TRUE(ui.ui.texts().first().startsWith(t(1166) + QStringLiteral("\n\n")));
    EXPECT_TRUE(ui.ui.texts().first().contains(folder.settingsFile()));
}

// The parity list's captions are those of the codes the port takes the stored index as: a line set
// up with the code stored under "odd" runs odd parity, under "even" even parity (a list reading
// None, Even, Odd would store the code of odd parity under "Even").
TEST_F(ConnectionFormTest, ParityCaptionsMatchTheCodesTheyStore)
{
    const struct {
        int index;
        const char* de;
        const char* en;
        tcflag_t odd; // a pseudo-terminal keeps only the odd flag of the parity settings
    } cases[] = {{0, "Keine", "None", 0}, {1, "Ungerade", "Odd", PARODD}, {2, "Gerade", "Even", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.en);
        TfConnection form;
        const auto settings = show(form, [&] {
            const QString caption = form.cbParity->itemText(c.index);
            EXPECT_TRUE(caption == QLatin1String(c.de) || caption == QLatin1String(c.en)) << caption.toStdString();
            form.cbParity->setCurrentIndex(c.index);
            form.btnSaveSettings->click();
        });
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(stored(QStringLiteral("parity")), QString::number(c.index));

        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        platform::serial::LineSettings line;
        line.parity = settings->parity;
        ASSERT_TRUE(platform::serial::applyLineSettings(slave, line));
        termios tio{};
        ASSERT_EQ(::tcgetattr(slave, &tio), 0);
        EXPECT_EQ(tio.c_cflag & PARODD, c.odd);
        ::close(slave);
        ::close(master);
    }
}

} // namespace
