#pragma once
// A picture that acts as a two-state switch button with a short caption painted into it: green or
// red in the raised look, a transparent picture in the flat look. Hovering shows the highlighted
// picture; leaving restores the look and state the owner set.

#include <QLabel>
#include <QPixmap>
#include <functional>

class TImageSwitch : public QLabel
{
    Q_OBJECT
public:
    // Throws CExceptions when one of the four pictures cannot be loaded.
    explicit TImageSwitch(QWidget* owner = nullptr);

    void setFlat(int value);
    void setState(int value);
    void setCaption(const QString& caption);
    void PaintCaption();

    int getFlat() const { return Flat; }
    int getState() const { return State; }
    QString getCaption() const { return Caption; }
    bool isMouseInside() const { return mouseInside; }
    // The picture currently shown, without the caption.
    const QPixmap& currentPicture() const { return picture; }

    // Fired on a completed left click with the control as sender.
    std::function<void(TImageSwitch* sender)> OnClick;

    QPixmap pictureTransparent, pictureTransparentHigh, pictureGreen, pictureRed;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int Flat = 0;
    int State = 0;
    int savedState = 0;
    int savedFlat = 0;
    bool mouseInside = false;
    QString Caption = QStringLiteral("0");
    QPixmap picture;

    void showPicture(const QPixmap& p);
};
