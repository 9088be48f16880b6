#pragma once
// Everything that stops the program to ask or tell the user - message boxes, questions, input
// queries, balloon hints, file dialogs - and the hourglass cursor goes through one replaceable service.
// Tests install a scripted service that answers from a queue and keeps every text shown.
//
// The free functions below may be called from any thread: a call from a worker thread is carried to
// the GUI thread and the worker waits for the answer there.

#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgIcon { None, Information, Warning, Error, Question };
// The numbers of the Windows dialog results, which some callers store or compare.
enum class MsgAnswer { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
enum class BalloonIcon { None, Info, Warning, Error };

class IUiService
{
public:
    virtual ~IUiService() = default;
    virtual MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons,
                                 MsgIcon icon) = 0;
    // Asks for a text; value holds the proposal on entry and the answer on exit. False: cancelled.
    virtual bool inputQuery(QWidget* owner, const QString& caption, const QString& prompt, QString& value) = 0;
    virtual void balloonHint(QWidget* at, const QString& title, const QString& text, int ms, BalloonIcon icon) = 0;
    // Empty text: cancelled.
    virtual QString openFileName(QWidget* owner, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName,
                                 const QString& filter) = 0;
    virtual void setHourglass(bool on) = 0;
    virtual void beep() = 0;
};

// nullptr restores the real (widget) service. The service installed must outlive its use.
void setUiService(IUiService* service);
IUiService* currentUiService();

MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons = MsgButtons::Ok,
                     MsgIcon icon = MsgIcon::None);
// Shows a message box on the GUI thread without waiting for it: from any thread, for a report that
// asks nothing of the user and must not hold the caller (a run's sampling goes on while it is open).
void showMessageLater(const QString& text, const QString& caption, MsgButtons buttons = MsgButtons::Ok,
                      MsgIcon icon = MsgIcon::None);
// Yes/No question; true for Yes.
bool question(QWidget* owner, const QString& text, const QString& caption);
bool inputQuery(QWidget* owner, const QString& caption, const QString& prompt, QString& value);
void balloonHint(QWidget* at, const QString& title, const QString& text, int ms = 5000,
                 BalloonIcon icon = BalloonIcon::Error);
QString openFileName(QWidget* owner, const QString& caption, const QString& folder, const QString& filter);
QString saveFileName(QWidget* owner, const QString& caption, const QString& fileName, const QString& filter);
void setHourglass(bool on);
void beep();

// Shows the hourglass for the lifetime of the scope, also when the scope is left by an exception.
class HourglassScope
{
public:
    HourglassScope();
    ~HourglassScope();
    HourglassScope(const HourglassScope&) = delete;
    HourglassScope& operator=(const HourglassScope&) = delete;
};

// Installs a service for the lifetime of the scope and restores the previous one afterwards.
class ScopedUiService
{
public:
    explicit ScopedUiService(IUiService* service);
    ~ScopedUiService();
    ScopedUiService(const ScopedUiService&) = delete;
    ScopedUiService& operator=(const ScopedUiService&) = delete;

private:
    IUiService* m_previous;
};

} // namespace platform
