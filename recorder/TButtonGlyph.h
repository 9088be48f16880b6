#pragma once
// The pictures of the channel views' and the run panel's buttons, read from Resources/Images under
// the program folder. A picture's bottom-left pixel gives its background colour, which is left out,
// so the button's own face shows around the picture. A missing file gives no picture: the button
// then shows its text.

#include <QIcon>
#include <QString>

QIcon ButtonGlyph(const QString &relativePath);
