#pragma once
// The correction frame of the production data mode: the list is one flow data set of the active
// instrument's production data file, chosen from a drop-down list, or a new data set begun from the
// default list; the save button writes it into the file as a data set, and an adjustment from it
// appends the new table to the file. What the frame needs of the instrument is read on the bus when
// the frame is shown.

#include "TLutKorrektur.h"
#include "TProductionDevice.h"

class QComboBox;
class TDocLookupVonDat;

class TLutKorrekturDat : public TLutKorrektur
{
    Q_OBJECT
public:
    TLutKorrekturDat(QWidget* owner, IBus* bus);

    void SetCaption(TMessage& message) override;
    void OnDocumentChanged(TMessage& message) override;
    void ShowFrame() override;
    void HideFrame() override;
    void SetLanguageTexts() override;
    void Dispatch(TMessage& message) override;
    virtual void OnVerifyChoiceChanged();
    virtual void OnDocumentModified();

    void FillVerifyChoice(int index);
    void cboVerifyChoiceChange();
    void btnSaveVerifyClick();

    TDocLookupVonDat* DatDocument() const;
    // The instrument read when the frame was shown is on its way.
    bool DeviceReadPending() const { return devicePending; }

    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* cboVerifyChoice = nullptr;
    QPushButton* btnSaveVerify = nullptr;

signals:
    // The frame has taken the instrument read when it was shown.
    void deviceTaken();

private:
    void takeDevice(const TProductionDevice& device);

    bool devicePending = false;
};
