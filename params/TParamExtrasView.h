#pragma once
// The page "Extra": the instrument's two names (the long gas name and the measuring point's tag
// name), the device functions switched on (the function word, parameter 45; its bits above those
// of the page's boxes are written back as read), and the second totaliser, shown and resettable.

#include "TParamBaseOption.h"

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class TParamExtrasView : public TParamBaseOption
{
    Q_OBJECT
public:
    TParamExtrasView(QWidget* owner, const TParamPageHost& host);

    void ReadFromDevice() override;
    void SetLanguageTexts() override;

    // The function word with bits 0 to 5 (and, for generation 6, bit 6) taken from the boxes.
    struct TFunctionBoxes {
        bool controller = false, totaliser = false, negativeDetection = false, negativeFlow = false, profibus = false,
             pressureController = false, display = false;
    };
    static int FunctionWord(int read, const TFunctionBoxes& boxes, bool generation6);
    // A name as the page shows it: the blank that each write appends is not part of it.
    static QString ShownName(const QString& stored);

    bool ValidateInput();
    void chkFNegFlowClick();
    void chkFNegDetClick();
    void BalloonHintErrorClose() { BalloonClosed(); }

    QGroupBox* gpbLongNames = nullptr;
    QLabel* lblLongGas = nullptr;
    QLineEdit* txtLongGas = nullptr;
    QLabel* lblMessstellenbezeichnung = nullptr;
    QLineEdit* txtMessstellenbezeichnung = nullptr;
    QGroupBox* gpbFunctions = nullptr;
    QCheckBox* chkFRegler = nullptr;
    QCheckBox* chkFTot = nullptr;
    QCheckBox* chkFNegDet = nullptr;
    QCheckBox* chkFNegFlow = nullptr;
    QCheckBox* chkFProfibus = nullptr;
    QCheckBox* chkFPControl = nullptr;
    QCheckBox* CheckBoxDisplay = nullptr;
    QGroupBox* gpbTotalisator = nullptr;
    QLabel* lbl2ndTot = nullptr;
    QLineEdit* txt2ndTot = nullptr;
    QLabel* LabelUnit = nullptr;
    QCheckBox* CheckBoxTotalisatorRueckstellbar = nullptr;

protected:
    TDeviceJob ApplyJob() override;
    void AfterApply() override { ReadFromDevice(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TRead;
    void ShowRead(const TRead& read);

    bool m_pressureBitRead = false;
    bool m_generation6 = false;
};
