#pragma once
// The tag name dialog: shows the active instrument's tag name and, from firmware 4.3.15 on, lets the
// user change it. The write pauses the polling; the main window shows the name read back.

#include <QDialog>
#include <QString>

class CDeviceNew;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormChangeTagName : public QDialog
{
    Q_OBJECT
public:
    explicit TFormChangeTagName(QWidget* owner = nullptr);

    QLabel* lblMessstellenbezeichnung = nullptr;
    QLineEdit* txtMessstellenbezeichnung = nullptr;
    QPushButton* BtnApply = nullptr;
    QPushButton* ButtonClose = nullptr;

    void FormShow();
    void BtnApplyClick();
    void ButtonCloseClick();
    // The active instrument when the dialog was shown, looked up again at each use: none once it
    // was removed from the list meanwhile.
    CDeviceNew* device() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);

    QString m_deviceName;
};
