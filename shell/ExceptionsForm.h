#pragma once
// The error window: shows the records of a CExceptions (the outermost in the message line, all of
// them newest first in the details), or the message of a std::exception, and copies the details to
// the clipboard on request.

#include "CException.h"

#include <QDialog>

#include <exception>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmExceptionsForm : public QDialog
{
    Q_OBJECT
public:
    // The two counted forms: each counts the open error windows up by one, the destructor down.
    TfrmExceptionsForm(QWidget* owner, const std::exception& error);
    TfrmExceptionsForm(QWidget* owner, const CExceptions& errors);
    // A window without an error (it shows language text 220); not counted.
    explicit TfrmExceptionsForm(QWidget* owner);
    ~TfrmExceptionsForm() override;

    static int getOpenCount();

    // The showing pattern of an event handler, for use inside catch (...): a CExceptions or a
    // std::exception is shown when no error window is open; anything else is shown as a one-record
    // list with language text 481 and the handler's class, file and line. An error caught while an
    // error window is open is dropped.
    static void showCaught(QWidget* owner, const QString& className, const QString& fileName, int line);
    // Shows a list in a new modal error window without looking at the count (uncaught errors).
    static void showModal(QWidget* owner, const CExceptions& errors);
    static void showModal(QWidget* owner, const std::exception& error);

    QLabel* Image1 = nullptr;
    QLabel* m_imgError = nullptr;
    QLabel* LabelFehlermeldung = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnToClipboard = nullptr;
    QPlainTextEdit* m_txtMessage = nullptr;
    QPlainTextEdit* m_txtDetails = nullptr;

    void m_btnOkClick();
    void m_btnToClipboardClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TfrmExceptionsForm(QWidget* owner, bool counted);
    void buildControls();
    void fill();

    std::optional<CExceptions> m_errors;
    std::optional<QString> m_libraryMessage;
    bool m_counted;

    static int s_openCount;
};
