#pragma once
// The bus address dialog: gives the active instrument a new Modbus address, checked against the
// range 0 to 247 and against the addresses of the instruments listed in the main window's device
// grid. Its read when shown and its write each run as one job on the main window's bus; the check of
// the new address asks the user in between, on the GUI thread.

#include "SLanguageManager.h"
#include <QDialog>
#include <QString>

class CDeviceNew;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TDeviceListModel;
class TfrmMain;

class TInputValidatorBox : public QDialog
{
    Q_OBJECT
public:
    // For the instrument of that serial number (the row the device list's pop-up was opened on);
    // without one, for the active instrument.
    explicit TInputValidatorBox(QWidget* owner = nullptr, const QString& deviceName = QString());

    QLabel* LabelDevice = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* LabeledEdit1Label = nullptr;
    QLineEdit* LabeledEdit1 = nullptr;
    QPushButton* ButtonApply = nullptr;
    QPushButton* ButtonCancel = nullptr;

    void FormShow();
    void ButtonApplyClick();
    void ButtonCancelClick();
    // The balloon closed (by itself or its close button): the field gets the window colour again.
    void BalloonHintErrorClose();

    // Whether the field's text may be given; a refusal shows its balloon and turns the field red.
    bool checkAddress();
    bool isFieldMarked() const { return m_fieldMarked; }
    // The dialog's instrument when it was shown, looked up again at each use: none once it was
    // removed from the list meanwhile.
    CDeviceNew* device() const;
    // A read or the write of the address is on the bus: Apply waits, and the dialog stays open so
    // that the grid shows what the instrument confirmed.
    bool isBusy() const { return m_busy; }
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refuse(TTextNo titleNumber, const QString& text);
    // The main window the dialog was opened over (its owner), whose device grid it updates.
    TfrmMain* mainWindow() const;
    TDeviceListModel* deviceList() const;

    void setBusy(bool busy);

    QString m_chosenName;
    QString m_deviceName;
    bool m_fieldMarked = false;
    QTimer* m_balloonTime = nullptr; // the shown balloon's time: the mark goes when it ends
    bool m_busy = false;
};
