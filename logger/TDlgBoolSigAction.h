#pragma once
// The dialog in which the user edits one signal action of a channel: the signal tested, the
// comparison, the reference, the action it stands for and whether it is active. It works on the rule
// inside the channel document; Cancel leaves the rule as it was.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDocDataLogger;

class TDlgBoolSigAction : public QDialog
{
    Q_OBJECT
public:
    explicit TDlgBoolSigAction(QWidget *owner = nullptr);

    // ruleNumber counts from 1.
    void SetChannel(TDocDataLogger *channel, int ruleNumber);
    void FillControls();
    // Writes the texts as the controls show them, also ones the user typed freely.
    void StoreControls();

    QCheckBox *CheckStatus = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *ComboBox1 = nullptr; // action
    QLabel *Label1 = nullptr;
    QComboBox *ComboBox2 = nullptr; // signal
    QComboBox *ComboBox3 = nullptr; // comparator
    QLabel *Label3 = nullptr;
    QLineEdit *EditReference = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

private:
    void FillLists();

    TDocDataLogger *m_channel = nullptr;
    int m_ruleNumber = 0;
};
