#pragma once
// The page "Profibus": for instruments with the Profibus function, the station address, the lock
// against address changes from the bus, the indexed acyclic access (slot and index of the address
// and data compartments, shown and taken as hexadecimal numbers) and, as expert settings, what the
// instrument does with its set-point when the Profibus communication is lost. Instruments without
// the function get a notice instead. The page saves with a button of its own.

#include "TParamBaseOption.h"

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TParamProfibusView : public TParamBaseOption
{
    Q_OBJECT
public:
    TParamProfibusView(QWidget* owner, const TParamPageHost& host);

    void ReadFromDevice() override;
    void SetLanguageTexts() override;

    // A compartment value as its slot and index texts (upper-case hexadecimal, no leading zeros).
    static QString SlotText(int value);
    static QString IndexText(int value);
    // The compartment value of a slot and an index text; a text that is no hexadecimal number keeps
    // its byte of the value last read.
    static int CompartmentValue(const QString& slot, const QString& index, int lastRead);

    bool ValidateInput();
    void chkIndexedAccessClick();
    void btnProfibusSaveClick();
    void CheckExpertClick();
    void CheckBoxProfiKeepLastValueClick();

    QGroupBox* gpbProfibus = nullptr;
    QLabel* lblProfibusAdr = nullptr;
    QLineEdit* txtProfibusAdr = nullptr;
    QCheckBox* chkChangeDisable = nullptr;
    QGroupBox* gpbAzCom = nullptr;
    QCheckBox* chkIndexedAccess = nullptr;
    QLabel* lblAddress = nullptr;
    QLabel* lblData = nullptr;
    QLineEdit* txtAddressSlot = nullptr;
    QLineEdit* txtAddressIndex = nullptr;
    QLineEdit* txtDataSlot = nullptr;
    QLineEdit* txtDataIndex = nullptr;
    QLabel* lblAddressSlot = nullptr;
    QLabel* lblDataSlot = nullptr;
    QLabel* lblAddressIndex = nullptr;
    QLabel* lblDataIndex = nullptr;
    QLabel* lbl0x0 = nullptr;
    QLabel* lbl0x1 = nullptr;
    QLabel* lbl0x2 = nullptr;
    QLabel* lbl0x3 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* CheckBoxProfiKeepLastValue = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* EditProfiSetDefault = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblProfibusNotActive = nullptr;
    QPushButton* btnProfibusSave = nullptr;

private:
    struct TRead;
    void ShowRead(const TRead& read);
    QList<QWidget*> CompartmentControls() const;
    void ShowCompartments(bool shown);
    void ShowExpertValues(bool keepLastValue, const QString& defaultFlow);
    void RefuseOldFirmware();

    int m_dataValue = 0;
    int m_addressValue = 0;
    bool m_newerFirmware = false;
};
