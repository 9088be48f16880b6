#pragma once
// The connection settings dialog: the line settings of the COM port chosen in the main window and
// the instrument series on that port, read from and written to the port's section of the settings
// file. It does not touch open ports: the settings take effect when ports are next made for that
// port (a search, the restore of the saved instruments).

#include <QDialog>
#include <QString>

#include <memory>

class CInterfaceSettings;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TfConnection : public QDialog
{
    Q_OBJECT
public:
    explicit TfConnection(QWidget* owner = nullptr);
    ~TfConnection() override;

    // Shows the dialog modally for the port chosen in the main window; the settings it stored (OK),
    // or none (Cancel).
    std::shared_ptr<CInterfaceSettings> ShowModal();

    void FormShow();
    void SetLanguageTexts();
    void rdbVireoClick();
    void rdbOstraClick();
    void btnSaveSettingsClick();
    void btnAbortSettingsClick();

    QGroupBox* GroupBoxSerial = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label16 = nullptr;
    QComboBox* cbBaud = nullptr;
    QComboBox* cbByteSize = nullptr;
    // Item index = the stored parity code: 0 none, 1 odd, 2 even (the port's codes).
    QComboBox* cbParity = nullptr;
    QComboBox* cbStopBits = nullptr;
    QRadioButton* rdbVireo = nullptr;
    QRadioButton* rdbOstra = nullptr;
    QPushButton* btnSaveSettings = nullptr;
    QPushButton* btnAbortSettings = nullptr;

    QString portName;
    // The settings being edited, made when the dialog is shown; none after Cancel.
    std::shared_ptr<CInterfaceSettings> settings;

private:
    // The controls into the settings.
    void takeControls();
};
