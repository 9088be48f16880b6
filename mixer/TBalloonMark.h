#pragma once
// A control whose entry was refused with a balloon: it stays red while the balloon is up, and turns
// back to its own colour when the balloon closes (after its time, or when another balloon takes its
// place). The mixer's setup views mark the share they refuse and the mixer type that is missing.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

class TBalloonMark : public QObject
{
    Q_OBJECT
public:
    explicit TBalloonMark(QObject *parent = nullptr);

    // Marks control red and shows the refusal's balloon at it for ms milliseconds.
    void Refuse(QWidget *control, const QString &header, const QString &text, int ms = kBalloonTime);
    // The balloon closed: the marked control takes its own colour again.
    void BalloonClosed();
    // The control that is red now (nullptr when none).
    QWidget *Marked() const { return m_marked; }

    // How long a refusal's balloon stays up.
    static constexpr int kBalloonTime = 5000;

private:
    QPointer<QWidget> m_marked;
    QTimer m_closing;
};
