/*
 * Shows a switch as one of four preloaded pictures, chosen from the pair Flat and State, with the
 * caption painted over a copy of the chosen one. When the mouse enters an enabled control, the
 * pair is saved and replaced by flat with state 1; when it leaves, the saved pair is put back. A
 * left button release inside the enabled control calls OnClick, if one is set.
 */
#include "TImageSwitch.h"

#include "AppPaths.h"
#include "CException.h"
#include "SLanguageManager.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
QPixmap loadPicture(const QString& relative)
{
    const QString path = platform::programFolder() + relative;
    QPixmap p;
    if (!p.load(path))
        throw CExceptions(SLanguageManager::getText(1193).arg(path), "TImageSwitch", "Timageswitch", __LINE__, 0);
    return p;
}
} // namespace

TImageSwitch::TImageSwitch(QWidget* owner) : QLabel(owner)
{
    pictureTransparent = loadPicture(QStringLiteral("Resources/Images/transparent.bmp"));
    pictureTransparentHigh = loadPicture(QStringLiteral("Resources/Images/transparentHight.bmp"));
    pictureGreen = loadPicture(QStringLiteral("Resources/Images/green.bmp"));
    pictureRed = loadPicture(QStringLiteral("Resources/Images/red.bmp"));
    setScaledContents(true);
    showPicture(pictureTransparent);
    setFlat(1);
    setCaption(QStringLiteral("0"));
}

// Keeps the plain picture in a member of its own, because PaintCaption replaces the label's pixmap
// with a captioned copy.
void TImageSwitch::showPicture(const QPixmap& p)
{
    picture = p;
    setPixmap(picture);
}

void TImageSwitch::setFlat(int value)
{
    Flat = value;
    if (State == 0)
        showPicture(pictureTransparent);
    else if (State == 1)
        showPicture(pictureTransparentHigh);
}

void TImageSwitch::setState(int value)
{
    State = value;
    if (State == 0)
        showPicture(Flat ? pictureTransparent : pictureGreen);
    else if (State == 1)
        showPicture(Flat ? pictureTransparentHigh : pictureRed);
    PaintCaption();
}

void TImageSwitch::setCaption(const QString& caption)
{
    Caption = caption;
    PaintCaption();
}

void TImageSwitch::PaintCaption()
{
    // The caption "0" stands for no caption and leaves the picture as it is.
    if (Caption == QLatin1String("0"))
        return;
    QColor colour(Qt::gray);
    if (Flat && State == 0)
        colour = QColor(255, 251, 240); // cream
    else if (Flat && State == 1)
        colour = QColor(Qt::gray);
    else if (!Flat && (State == 0 || State == 1))
        colour = QColor(Qt::blue);
    // The caption becomes part of the shown picture until the next picture change.
    QPixmap painted = pixmap();
    if (painted.isNull())
        return;
    {
        // The inner block ends the painter before setPixmap uses the pixmap. drawText takes a
        // baseline, so an ascent of 15 gives y = 5 + 15 = 20 and the text starts 5 pixels down.
        QPainter painter(&painted);
        QFont font = painter.font();
        font.setPixelSize(20);
        painter.setFont(font);
        painter.setPen(colour);
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.drawText(QPoint(1, 5 + painter.fontMetrics().ascent()), Caption);
    }
    setPixmap(painted);
    update();
}

void TImageSwitch::enterEvent(QEnterEvent* e)
{
    QLabel::enterEvent(e);
    if (isEnabled()) {
        mouseInside = true;
        // Must be saved before the two setters below overwrite them: a raised red switch saves
        // State 1 and Flat 0.
        savedState = State;
        savedFlat = Flat;
        setFlat(1);
        setState(1);
    }
    PaintCaption();
}

void TImageSwitch::leaveEvent(QEvent* e)
{
    QLabel::leaveEvent(e);
    if (isEnabled()) {
        mouseInside = false;
        // Flat goes first because setState chooses the picture by it: Flat 0 with State 1 ends on
        // red again.
        setFlat(savedFlat);
        setState(savedState);
    }
    PaintCaption();
}

void TImageSwitch::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && isEnabled() && mouseInside) {
        setState(1);
        update();
    }
}

void TImageSwitch::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && isEnabled() && mouseInside) {
        setState(1);
        update();
        if (OnClick)
            OnClick(this);
    }
}
