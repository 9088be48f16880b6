/*
 * Loads a picture as an icon and masks out each pixel of the corner pixel's colour, wherever it
 * lies, even inside the motif.
 */
#include "TButtonGlyph.h"

#include "AppPaths.h"

#include <QBitmap>
#include <QImage>
#include <QPixmap>

QIcon ButtonGlyph(const QString &relativePath)
{
    QPixmap picture(platform::programFolder() + relativePath);
    if (picture.isNull())
        return QIcon();
    const QImage image = picture.toImage();
    const QColor background = image.pixelColor(0, image.height() - 1);
    picture.setMask(picture.createMaskFromColor(background, Qt::MaskInColor));
    return QIcon(picture);
}
