#pragma once
// The page "Set-point delay": switches the instrument's set-point delay on or off and sets its length
// in milliseconds, both held in parameter 612 (0: no delay; 200 ms or more: the delay). Apply writes
// at once and reads the page again; there is no undo.

#include "TParamBaseOption.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class TParamSetpointDelay : public TParamBaseOption
{
    Q_OBJECT
public:
    TParamSetpointDelay(QWidget* owner, const TParamPageHost& host);

    void ReadFromDevice() override;
    void HidePage() override;
    void SetLanguageTexts() override;
    void Apply() override {}
    void UpdateView() override {}

    void CheckboxSetpointDelayActiveClick();
    // Every key in the edit makes the page dirty.
    void SetDirtyFlag(int key);
    bool ValidateInput();

    QGroupBox* GroupBoxSetpointDelay = nullptr;
    QCheckBox* CheckboxSetpointDelayActive = nullptr;
    QLabel* LabelSetpointDelay = nullptr;
    QLineEdit* EditSetpointDelay = nullptr;
    QLabel* LabelUnit = nullptr;

protected:
    TDeviceJob ApplyJob() override;
    void AfterApply() override { ReadFromDevice(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowDelay(const QString& text);
};
