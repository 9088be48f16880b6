/*
 * Edits the serial settings of one port in a modal dialog. ShowModal calls FormShow, which makes a
 * fresh settings object and lets the handler of the stored instrument series fill the controls;
 * takeControls copies the controls back into that object. OK copies once more, saves and accepts,
 * while any other way out drops the object. The member settings is thus the result: ShowModal
 * returns it, and it is null after a cancel.
 */
#include "TfConnection.h"

#include "CInterfaceSettings.h"
#include "GlobalFunctions.h"
#include "IniFile.h"
#include "SLanguageManager.h"
#include "UiService.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// The German captions are only a start; SetLanguageTexts replaces the group, label and button
// texts at each show, and the port's name becomes the title.
TfConnection::TfConnection(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("fConnection"));
    setWindowTitle(QStringLiteral("Einstellungen COM"));
    setWindowFlag(Qt::Tool);
    setModal(true);

    GroupBoxSerial = new QGroupBox(QStringLiteral("Einstellungen Serial"), this);
    GroupBoxSerial->setObjectName(QStringLiteral("GroupBoxSerial"));
    Label13 = new QLabel(QStringLiteral("Baudrate:"), GroupBoxSerial);
    Label14 = new QLabel(QStringLiteral("Daten-Bits:"), GroupBoxSerial);
    Label15 = new QLabel(QStringLiteral("Parität:"), GroupBoxSerial);
    Label16 = new QLabel(QStringLiteral("Stopp-Bits:"), GroupBoxSerial);
    cbBaud = new QComboBox(GroupBoxSerial);
    cbBaud->setObjectName(QStringLiteral("cbBaud"));
    cbBaud->addItems(
        {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600")});
    cbByteSize = new QComboBox(GroupBoxSerial);
    cbByteSize->setObjectName(QStringLiteral("cbByteSize"));
    // Eight data bits are the only choice, shown for information; takeControls stores 8 without
    // reading this box.
    cbByteSize->addItem(QStringLiteral("8"));
    cbByteSize->setEnabled(false);
    cbParity = new QComboBox(GroupBoxSerial);
    cbParity->setObjectName(QStringLiteral("cbParity"));
    // In the order of the codes the port takes them in.
    cbParity->addItems({QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")});
    cbStopBits = new QComboBox(GroupBoxSerial);
    cbStopBits->setObjectName(QStringLiteral("cbStopBits"));
    // The item index is what gets stored: 0 for 1, 1 for 1.5 and 2 for 2 stop bits. Changing the
    // order would change the meaning of saved settings.
    cbStopBits->addItems({QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    rdbVireo = new QRadioButton(QStringLiteral("Kelpa Vireo"), this);
    rdbVireo->setObjectName(QStringLiteral("rdbVireo"));
    rdbOstra = new QRadioButton(QStringLiteral("Kelpa Ostra"), this);
    rdbOstra->setObjectName(QStringLiteral("rdbOstra"));
    btnSaveSettings = new QPushButton(QStringLiteral("Ok"), this);
    btnSaveSettings->setObjectName(QStringLiteral("btnSaveSettings"));
    btnSaveSettings->setDefault(true);
    btnAbortSettings = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnAbortSettings->setObjectName(QStringLiteral("btnAbortSettings"));

    auto* grid = new QGridLayout(GroupBoxSerial);
    grid->addWidget(Label13, 0, 0);
    grid->addWidget(cbBaud, 0, 1);
    grid->addWidget(Label14, 1, 0);
    grid->addWidget(cbByteSize, 1, 1);
    grid->addWidget(Label15, 2, 0);
    grid->addWidget(cbParity, 2, 1);
    grid->addWidget(Label16, 3, 0);
    grid->addWidget(cbStopBits, 3, 1);
    auto* series = new QHBoxLayout;
    series->addWidget(rdbVireo);
    series->addWidget(rdbOstra);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSaveSettings);
    buttons->addWidget(btnAbortSettings);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBoxSerial);
    layout->addLayout(series);
    layout->addLayout(buttons);

    // clicked comes from the user only, not from setChecked, which is why FormShow calls the
    // handlers itself.
    connect(rdbVireo, &QRadioButton::clicked, this, [this] { rdbVireoClick(); });
    connect(rdbOstra, &QRadioButton::clicked, this, [this] { rdbOstraClick(); });
    connect(btnSaveSettings, &QPushButton::clicked, this, [this] { btnSaveSettingsClick(); });
    connect(btnAbortSettings, &QPushButton::clicked, this, [this] { btnAbortSettingsClick(); });
}

TfConnection::~TfConnection() = default;

std::shared_ptr<CInterfaceSettings> TfConnection::ShowModal()
{
    // Has to come before exec, since it makes the settings object that the dialog edits and this
    // method returns.
    FormShow();
    // Made at program start without an owner: it opens centred over the window it is called from.
    if (!parentWidget()) {
        if (QWidget* over = QApplication::activeWindow(); over && over != this) {
            // Gives the dialog its final size first, so that the centre of rect() is the true one.
            adjustSize();
            move(over->frameGeometry().center() - rect().center());
        }
    }
    // Closed any other way than by OK (Escape, the window's close button) counts as Cancel.
    if (exec() != QDialog::Accepted)
        settings.reset();
    return settings;
}

void TfConnection::SetLanguageTexts()
{
    btnSaveSettings->setText(SLanguageManager::getText(433));
    btnAbortSettings->setText(SLanguageManager::getText(172));
    GroupBoxSerial->setTitle(SLanguageManager::getText(434));
    Label13->setText(SLanguageManager::getText(435));
    Label14->setText(SLanguageManager::getText(436));
    Label15->setText(SLanguageManager::getText(438));
    Label16->setText(SLanguageManager::getText(439));
    // Refilling the list loses the selection, so the index is carried over by hand; with nothing
    // selected before, the first item is taken.
    const QSignalBlocker block(cbParity);
    const int selected = cbParity->currentIndex();
    cbParity->clear();
    cbParity->addItems(
        {SLanguageManager::getText(440), SLanguageManager::getText(441), SLanguageManager::getText(442)});
    cbParity->setCurrentIndex(selected >= 0 && selected < cbParity->count() ? selected : 0);
}

void TfConnection::FormShow()
{
    // The order counts: the parity list is rebuilt before a handler selects in it, and portName is
    // set before rdbVireoClick reads that section of the file.
    SetLanguageTexts();
    // An empty name takes the port chosen in the main window.
    settings = std::make_shared<CInterfaceSettings>(QString());
    portName = settings->interfaceName;
    setWindowTitle(portName);
    {
        const QSignalBlocker block(cbByteSize);
        cbByteSize->setCurrentIndex(0);
    }
    // Protocol 1 is Vireo, any other value is shown as Ostra. The button is checked before its
    // handler runs because takeControls reads the buttons to store the protocol.
    if (settings->protocol == 1) {
        rdbVireo->setChecked(true);
        rdbVireoClick();
    } else {
        rdbOstra->setChecked(true);
        rdbOstraClick();
    }
}

void TfConnection::rdbVireoClick()
{
    // Vireo lines are adjustable, so each click loads the port's stored values again, replacing
    // picks not yet saved. Without a file the same defaults hold: 9600 baud, no parity and code 2,
    // which is 2 stop bits.
    platform::CIniFile* ini = CInterfaceSettings::settingsFile();
    const int baud = ini ? ini->readInteger(portName, QStringLiteral("baudRate"), 9600) : 9600;
    const int parity = ini ? ini->readInteger(portName, QStringLiteral("parity"), 0) : 0;
    const int stopBits = ini ? ini->readInteger(portName, QStringLiteral("stopBits"), 2) : 2;
    const QSignalBlocker blockBaud(cbBaud);
    const QSignalBlocker blockParity(cbParity);
    const QSignalBlocker blockStop(cbStopBits);
    // Rounds up to the next speed offered: 14400 shows 19200, and anything above 38400 shows
    // 57600.
    cbBaud->setCurrentIndex(baud <= 9600 ? 0 : baud <= 19200 ? 1 : baud <= 38400 ? 2 : 3);
    // A code the lists do not offer (mark or space parity typed into the file) shows the first item,
    // so that what OK stores is what the user saw.
    cbParity->setCurrentIndex(parity >= 0 && parity < cbParity->count() ? parity : 0);
    cbStopBits->setCurrentIndex(stopBits >= 0 && stopBits < cbStopBits->count() ? stopBits : 0);
    cbBaud->setEnabled(true);
    cbParity->setEnabled(true);
    cbStopBits->setEnabled(true);
    takeControls();
}

void TfConnection::rdbOstraClick()
{
    const QSignalBlocker blockBaud(cbBaud);
    const QSignalBlocker blockParity(cbParity);
    const QSignalBlocker blockStop(cbStopBits);
    // Ostra has one fixed line setting: 19200 baud, no parity, 1 stop bit. The boxes show it but
    // are locked, and the port's stored values are not read.
    cbBaud->setCurrentIndex(cbBaud->findText(QStringLiteral("19200")));
    cbParity->setCurrentIndex(0);
    cbStopBits->setCurrentIndex(0);
    cbBaud->setEnabled(false);
    cbParity->setEnabled(false);
    cbStopBits->setEnabled(false);
    takeControls();
}

void TfConnection::takeControls()
{
    // There is nothing to fill before the first show or after a cancel.
    if (!settings)
        return;
    settings->baudRate = static_cast<quint32>(strToInt(cbBaud->currentText()));
    settings->byteSize = 8;
    // An empty selection has index -1, which would turn into 255 in the unsigned byte; qMax makes
    // it 0.
    settings->parity = static_cast<quint8>(qMax(0, cbParity->currentIndex()));
    settings->stopBits = static_cast<quint8>(qMax(0, cbStopBits->currentIndex()));
    settings->interfaceType = 0;
    settings->receiveBlock = true;
    settings->sendBlock = true;
    settings->protocol = rdbOstra->isChecked() ? 0 : 1;
}

void TfConnection::btnSaveSettingsClick()
{
    // The boxes have no handlers of their own, so what was picked since the last series click
    // reaches the settings only here.
    takeControls();
    // The settings hold for this session all the same (ports made now read them); the user hears
    // that they will not be there at the next start.
    if (settings && !settings->save()) {
        const platform::CIniFile* ini = CInterfaceSettings::settingsFile();
        platform::messageBox(
            this, SLanguageManager::getText(1166) + QStringLiteral("\n\n") + (ini ? ini->lastError() : QString()),
            SLanguageManager::getText(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);
    }
    accept();
}

void TfConnection::btnAbortSettingsClick()
{
    settings.reset();
    reject();
}
