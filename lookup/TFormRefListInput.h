#pragma once
// The small dialog in which the user names a new reference instrument: a serial number of the
// family, or the designation of an external measuring instrument, and a description.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Makes a window wide enough for its title beside the title bar's buttons.
void fitTitle(QWidget* window);

class TFormRefListInput : public QDialog
{
    Q_OBJECT
public:
    explicit TFormRefListInput(QWidget* owner = nullptr);

    QCheckBox* CheckBoxExternDevice = nullptr;
    QLabel* LabeledEditSerialNoLabel = nullptr;
    QLineEdit* LabeledEditSerialNo = nullptr;
    QLabel* LabeledEditBeschreibungLabel = nullptr;
    QLineEdit* LabeledEditBeschreibung = nullptr;
    QPushButton* ButtonAdd = nullptr;
    QPushButton* ButtonClose = nullptr;

    void SetLanguageTexts();
    void FormShow();
    void CheckBoxExternDeviceClick();
    void ButtonAddClick();
    void ButtonCloseClick();
    // Shows the dialog modally; whatever the result, hands out what the user entered.
    int ShowOwnModal(QString& name, QString& description, bool& external);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setSerialNumberLabel();
};
