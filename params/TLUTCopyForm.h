#pragma once
// The small dialog that asks into which of the instrument's table slots the active gas data are
// copied. It lists the slots (item k stands for slot k + 1), preselects the slot in use, keeps OK
// disabled while no slot is chosen, and refuses to copy the slot in use onto itself. The caller
// hands it what it read from the instrument; the dialog itself never reaches the instrument.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class TLUTCopyForm : public QDialog
{
    Q_OBJECT
public:
    // The result after a refused choice (the slot in use).
    static constexpr int kRefused = 2;

    explicit TLUTCopyForm(QWidget* owner);

    // Fills the list for an instrument with lutCount slots (at most 11 are listed) whose table in use
    // is currentTable (counted from 1), and selects it when it is listed.
    void Prepare(int currentTable, int lutCount);
    // The chosen item (-1: none).
    int GetSelectedIndex() const;
    virtual void SetLanguageTexts();

    // Handlers.
    void OnClick();
    void OnBtnOk();

    QListWidget* ListBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* BtnOk = nullptr;

private:
    int m_currentTable = 0;
};
