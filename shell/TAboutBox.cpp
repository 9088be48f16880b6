/*
 * Builds a fixed-size dialog from three stacked labels: a painted picture, an optional logo from a
 * file, and the version text. Everything happens in the constructor, and the creation order of the
 * labels sets which one lies on top. The labels are children of the dialog and are deleted with
 * it.
 */
#include "TAboutBox.h"

#include "CException.h"
#include "TVersion.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kWidth = 549;
constexpr int kHeight = 348;
const QColor kBlue(48, 142, 198);

// The built-in picture: ours, drawn once.
QPixmap aboutPicture()
{
    QPixmap picture(kWidth, kHeight);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(236, 244, 250));
    sky.setColorAt(1, QColor(190, 218, 236));
    p.fillRect(picture.rect(), sky);
    // This band covers y 250 to 289; the version label at y 265 lies on it and repeats its colour,
    // so the two must change together.
    p.fillRect(QRect(0, 250, kWidth, 40), kBlue);
    p.setPen(QPen(kBlue, 3));
    // A flow line through a meter.
    p.drawLine(40, 170, 509, 170);
    // The white fill hides the line behind the meter, so the line has to be drawn first. The box
    // spans y 120 to 220, which centres it on the line at 170.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRect(220, 120, 110, 100), 10, 10);
    p.setPen(kBlue);
    QFont title(QStringLiteral("Sans Serif"), 28, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(0, 40, kWidth, 60), Qt::AlignCenter, QStringLiteral("Trelvan"));
    return picture;
}

} // namespace

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("KelpaVireo Plix"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);

    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(0, 0, kWidth, kHeight);
    imgLogo->setPixmap(aboutPicture());

    LogoBmp = new QLabel(this);
    LogoBmp->setObjectName(QStringLiteral("LogoBmp"));
    LogoBmp->move(0, 0);
    const QString logo = QDir::current().filePath(QStringLiteral("Logo.bmp"));
    // A missing logo is normal and leaves this label empty; only a file that exists but cannot be
    // read as an image is an error.
    if (QFileInfo(logo).isFile()) {
        QImageReader reader(logo);
        const QImage image = reader.read();
        if (image.isNull())
            throw CExceptions(QStringLiteral("Logo.bmp: ") + reader.errorString(), QStringLiteral("TAboutBox"),
                              QStringLiteral("AboutBox"), __LINE__, 0);
        LogoBmp->setPixmap(QPixmap::fromImage(image));
        LogoBmp->adjustSize();
    }

    LabelVersion = new QLabel(this);
    LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
    LabelVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    LabelVersion->setFont(font);
    LabelVersion->setStyleSheet(QStringLiteral("color: white; background-color: rgb(48, 142, 198);"));
    // Font and text are set before the geometry because sizeHint depends on both. A hint of 60
    // gives the minimum width of 75, a hint of 110 gives 110.
    LabelVersion->setText(TVersion().GetFileVersion());
    // Wide enough for the text in any font the system gives for "Arial".
    LabelVersion->setGeometry(78, 265, std::max(75, LabelVersion->sizeHint().width()),
                              LabelVersion->sizeHint().height());
}

TAboutBox::~TAboutBox() = default;
