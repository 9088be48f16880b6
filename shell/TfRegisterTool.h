#pragma once
// The register tool: reads and writes single registers of one listed instrument, by register name
// or by raw address with a data type chosen by hand. Every read and write is a job on the
// controller's bus (the window never waits on the line); what the instrument answered, refused or
// left unanswered is shown when the job has ended.

#include "CCommController.h"
#include "enumCastType.h"
#include "enumDeviceType.h"
#include "enumOrderID.h"
#include "registerSet.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <map>

class CDeviceNew;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the tool needs of the main window.
struct TRegisterToolHost {
    // Runs job on the controller's bus and done with its outcome on the GUI thread
    // (TfrmMain::runCommand); false when the job could not start.
    std::function<bool(QWidget* anchor, std::function<void()> job, std::function<void(const TBusOutcome&)> done)>
        runCommand;
    std::function<void()> refreshDeviceGrid;
    // The instrument was switched off (after its baud rate changed) or moved to another bus address.
    std::function<void(const QString& serialNumber)> deviceSwitchedOff;
    std::function<void(const QString& serialNumber, int address)> addressChanged;
};

// The copy of an instrument's register map that the tool works with: the names, ids, addresses and
// data types do not change while the tool is open, and the window never touches the device object.
struct TRegisterToolMap {
    struct TRegister {
        enumOrderID id = enumOrderID(0);
        quint16 address = 0;
        enumCastType castType = CAST_NONE;
    };
    bool listed = false; // false: no instrument, nothing can be read or written
    enumDeviceType type = enumDeviceType::None;
    int modbusAddress = 0;
    t_mapKeyID keyIds;
    std::map<QString, TRegister> registers;
};

class TfRegisterTool : public QDialog
{
    Q_OBJECT
public:
    // The map of a device, taken where the device is used (on the bus); nothing listed for none.
    static TRegisterToolMap mapOf(CDeviceNew* device);
    TfRegisterTool(QWidget* owner, const TRegisterToolMap& map, const QString& serialNumber, TRegisterToolHost host);
    // device: the listed instrument of that serial number (its register map is copied; the object
    // itself is used only by the jobs on the bus, looked up by serial number there). Without a device
    // nothing can be read or written and the name list stays empty.
    TfRegisterTool(QWidget* owner, CDeviceNew* device, const QString& serialNumber, TRegisterToolHost host);
    ~TfRegisterTool() override;

    QGroupBox* gbSlaveAdr = nullptr;
    QLineEdit* eSlaveAdr = nullptr;
    QGroupBox* gbRegAdresse = nullptr;
    QCheckBox* rbCmdCode = nullptr;
    QComboBox* cbCmdCode = nullptr;
    QLineEdit* eRegAdr = nullptr;
    QLineEdit* eRegAdrDec = nullptr;
    QGroupBox* rgDatatypes = nullptr;
    QButtonGroup* rgDatatypesGroup = nullptr;
    QLineEdit* eValue = nullptr;
    QPushButton* bRead = nullptr;
    QPushButton* bWrite = nullptr;
    QPushButton* bCloseWindow = nullptr;

    void FormShow();
    void setLanguageTexts();
    void fillNameList();
    void cbCmdCodeChange();
    void rbCmdCodeClick();
    void eRegAdrChange();
    void eRegAdrDecChange();
    void rgDatatypesClick();
    void bReadClick();
    void bWriteClick();
    void bCloseWindowClick();

    int dataTypeIndex() const;
    void selectDataType(int index);
    enumOrderID chosenId() const { return m_chosenId; }
    // A read or write is on the bus.
    bool jobRuns() const { return m_jobRuns; }

protected:
    void showEvent(QShowEvent* event) override;
    // The mouse over an address or value field gives it the keyboard focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using TRegister = TRegisterToolMap::TRegister;
    void buildControls();
    void updateButtons();
    // What a read or write acts on: the register of the name shown (by name), or the address and
    // data type of the fields (raw). False, with a balloon at a raw address that is none, or while
    // nothing can be done.
    struct TTarget {
        bool byName = false;
        enumOrderID id = enumOrderID(0);
        enumCastType castType = CAST_NONE;
        quint16 address = 0;
    };
    bool takeTarget(TTarget* target);
    // Hands a job to the bus; done runs with its outcome while the tool is still there.
    void runJob(QWidget* anchor, std::function<void()> job, std::function<void(const TBusOutcome&)> done);
    void showFailure(bool read);

    QString m_serial;
    bool m_hasDevice = false;
    enumDeviceType m_type = enumDeviceType::None;
    int m_modbusAddress = 0;
    t_mapKeyID m_keyIds;
    std::map<QString, TRegister> m_registers;
    TRegisterToolHost m_host;

    enumOrderID m_chosenId = enumOrderID(0);
    QString m_rememberedValue;
    bool m_readAllowed = false;
    bool m_writeAllowed = false;
    bool m_addressValid = true;
    bool m_jobRuns = false;
};
