#include "TBalloonMark.h"

#include "UiService.h"

#include <QWidget>

TBalloonMark::TBalloonMark(QObject *parent) : QObject(parent)
{
    m_closing.setSingleShot(true);
    connect(&m_closing, &QTimer::timeout, this, [this] { BalloonClosed(); });
}

void TBalloonMark::Refuse(QWidget *control, const QString &header, const QString &text, int ms)
{
    // A new balloon takes the place of the last one, whose control is no longer marked.
    BalloonClosed();
    m_marked = control;
    if (control) {
        control->setStyleSheet(QStringLiteral("background: red"));
        control->update();
    }
    platform::balloonHint(control, header, text, ms);
    m_closing.start(ms > 0 ? ms : kBalloonTime);
}

void TBalloonMark::BalloonClosed()
{
    m_closing.stop();
    if (m_marked) {
        m_marked->setStyleSheet(QString());
        m_marked->update();
    }
    m_marked = nullptr;
}
