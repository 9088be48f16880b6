#pragma once
// The firmware update dialog: lists the firmware files that fit the active Vireo instrument (by its
// hardware version's entry in compatibilities.ini, else by its major version), loads the newest one
// (Express mode) or the one the user picks (Expert mode), and reports the update's eight steps in
// its status memo. Its result: 1 nothing done, 3 the update ended well, 4 it failed.
//
// The instrument work runs on the controller's bus (the device's values, its restart, taking the
// instruments off the list); the bootloader dialogue takes the line away from the Modbus ports and
// runs on a worker thread of its own, reporting by queued calls, so the dialog stays responsive.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <thread>

class CCommController;
struct TBusOutcome;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;

// What the dialog needs of the main window.
struct TFirmwareUpdateHost {
    CCommController* comm = nullptr;          // the bus of the instrument work
    std::function<QString()> updateLocation;  // the firmware folder
    std::function<QString()> chosenPort;      // the port chosen in the main window
    std::function<void()> showConnectionPage; // once the instruments are taken off the list
};

class TFormFirmwareUpdate : public QDialog
{
    Q_OBJECT
public:
    TFormFirmwareUpdate(QWidget* owner, TFirmwareUpdateHost host);
    ~TFormFirmwareUpdate() override;

    static constexpr int kMaxFiles = 100;

    // The firmware files to list from folder for an instrument of these versions ("0": none), in
    // list order: the versions of the compatibility list's entry for the hardware version when it
    // has one, else every *.kfw file of the folder of the same major version (every one without an
    // instrument). Only files that are there and can be read, at most kMaxFiles. A version of the
    // list that would name a file outside the folder is left out.
    static QStringList firmwareFilesFor(const QString& folder, const QString& firmwareVersion,
                                        const QString& hardwareVersion);
    // The version a firmware file's name carries (characters 7 to 12).
    static QString versionOfFile(const QString& path);

    // Sets the texts, asks the bus for the active instrument's values and lists the files then.
    void FormShow();
    // The instrument's values have been read and the files listed.
    bool isListed() const { return m_listed; }
    void rgpModusClick();
    void PageListChanging(int newPage);
    void btnUpdateClick();
    bool FormCloseQuery();
    void AddFirmwareFile(const QString& path);
    void ReportFailure(int code);

    bool updateRunning() const { return UpdateRunning; }
    int updateResult() const { return UpdateResult; }
    // The COM port the update used ("" before it began): only its instruments left the list.
    QString updatedPort() const { return m_updatedPort; }

    QStringList FirmwareFiles;
    QStringList FirmwareSizes;
    int FileCount = 0;
    bool m_unanswered = false; // the instrument was there but did not answer the reads
    QString ModbusAddress = QStringLiteral("0");
    QString SerialNumber = QStringLiteral("0");
    QString FirmwareVersion = QStringLiteral("0");
    QString HardwareVersion = QStringLiteral("0");
    bool HasDevice = false;
    int UpdateResult = 1;
    bool UpdateRunning = false;

    QGroupBox* GroupBoxFirmware = nullptr;
    QStackedWidget* PageList = nullptr;
    QWidget* Page1 = nullptr;
    QWidget* Page2 = nullptr;
    QLabel* LabelHeaderLine = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* mmoUpdateInfo = nullptr;
    QLabel* lblExAktSW = nullptr;
    QLabel* lblExAktSW2 = nullptr;
    QLabel* lblExSWKelpa = nullptr;
    QLabel* lblSWKelpa = nullptr;
    QLabel* lblModBusAdr2 = nullptr;
    QLabel* lblModBusAdr = nullptr;
    QLabel* lblSNr2 = nullptr;
    QLabel* lblSNr = nullptr;
    QLabel* JvMemo1 = nullptr;
    QTableWidget* StringGridUpdateList = nullptr;
    QLabel* LabelSNPage2 = nullptr;
    QLabel* LabelSNContentPage2 = nullptr;
    QLabel* LabelModbusAddressPage2 = nullptr;
    QLabel* LabelModbusAddrContentPage2 = nullptr;
    QLabel* LabelFWPage2 = nullptr;
    QLabel* LabelFWContentPage2 = nullptr;
    QGroupBox* GroupBoxStatus = nullptr;
    QGroupBox* rgpModus = nullptr;
    QRadioButton* rgpModusExpress = nullptr;
    QRadioButton* rgpModusExpert = nullptr;
    QButtonGroup* rgpModusItems = nullptr;
    QPushButton* btnUpdate = nullptr;
    QPlainTextEdit* mmoUpdate = nullptr;
    QProgressBar* PgbUpdate = nullptr;

signals:
    // The update has ended, well or not (the status memo says how).
    void updateEnded(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void setTexts();
    void showValues();
    void listFiles();
    void addLine(const QString& line);
    // The update's phases: the instrument's restart on the bus, the raw port's opening and the
    // dialogue on the worker, the instruments' removal on the bus in between.
    void restartInstrument(const QString& path, qint64 size);
    void openRawPort(const QString& portName, const QString& path, qint64 size);
    void rawPortOpened(int handle, const QString& portName, const QString& path, qint64 size);
    void runDialogue(int handle, const QString& path, qint64 size);
    // The update's last status line (859 or 860), then endUpdate.
    void finishUpdate(bool ok);
    // The cursor back, the update no longer running.
    void endUpdate(bool ok);
    // Runs a job on the controller's bus; done gets its outcome on the GUI thread.
    void busJob(std::function<void()> job, std::function<void(const TBusOutcome&)> done);
    // Runs work on the worker thread; done gets its result on the GUI thread.
    void runOnWorker(std::function<int()> work, std::function<void(int)> done);
    void joinWorker();

    TFirmwareUpdateHost m_host;
    std::thread m_worker;
    bool m_listed = false;
    bool m_updateStarted = false;
    // The instruments of the updated port that were switched on when the update restarted the instrument.
    QStringList m_wereOn;
    QString m_updatedPort;
};
