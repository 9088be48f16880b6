#pragma once
// A tiny modal tool window that asks for one number (the nominal value of a new line of a lookup
// correction list). A text that is no number is only marked by an error balloon: the window still
// ends with OK and the caller's own conversion reports it.

#include <QDialog>

class QLabel;
class QLineEdit;

class TEditInputForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEditInputForm(QWidget* owner = nullptr);

    QLineEdit* Edit1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Image1 = nullptr;

    void FormShow();
    // A key released in Edit1, as its Windows virtual key code.
    void Edit1KeyUp(int virtualKey);
    void Image1Click();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool checkText();
    void showError(int textNumber);
};
