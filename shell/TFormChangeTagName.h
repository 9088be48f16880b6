#pragma once
// The tag name dialog: shows the active instrument's tag name and, from firmware 4.3.15 on, lets the
// user change it. Its read when shown and its write with the read back each run as one job on the
// main window's bus; the user edits the name in between. The main window shows the name read back.

#include <QDialog>
#include <QString>

class CDeviceNew;
class QLabel;
class QLineEdit;
class QPushButton;
class TfrmMain;

class TFormChangeTagName : public QDialog
{
    Q_OBJECT
public:
    // For the instrument of that serial number (the row the device list's pop-up was opened on);
    // without one, for the active instrument.
    explicit TFormChangeTagName(QWidget* owner = nullptr, const QString& deviceName = QString());

    QLabel* lblMessstellenbezeichnung = nullptr;
    QLineEdit* txtMessstellenbezeichnung = nullptr;
    QPushButton* BtnApply = nullptr;
    QPushButton* ButtonClose = nullptr;

    void FormShow();
    void BtnApplyClick();
    void ButtonCloseClick();
    // The dialog's instrument when it was shown, looked up again at each use: none once it was
    // removed from the list meanwhile.
    CDeviceNew* device() const;
    // A read or the write is on the bus: Apply waits, and the dialog stays open until it has ended.
    bool isBusy() const { return m_busy; }
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    void setBusy(bool busy);
    TfrmMain* mainWindow() const;

    QString m_chosenName;
    QString m_deviceName;
    bool m_busy = false;
};
