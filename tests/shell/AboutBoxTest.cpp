// The about box: the version compiled into the program, the logo file of the working folder (none,
// a picture, a file that is no picture), and its opening through the dialog factory.

#include "ModalScript.h"

#include "CException.h"
#include "Guifactory.h"
#include "TAboutBox.h"
#include "TVersion.h"
#include "TestProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Makes the folder member the working directory for the length of each test, because the box looks
// for Logo.bmp there. A test writes its files before it constructs a TAboutBox.
class AboutBoxTest : public ::testing::Test
{
protected:
    AboutBoxTest() : m_previous(QDir::currentPath()) { QDir::setCurrent(folder.path()); }
    // This body runs before the members are destroyed, so the process has left the folder by the
    // time the folder object goes.
    ~AboutBoxTest() override { QDir::setCurrent(m_previous); }

    testsupport::TestProgramFolder folder;

private:
    QString m_previous;
};

TEST_F(AboutBoxTest, ShowsTheVersionCompiledIn)
{
    TAboutBox box(nullptr);
    EXPECT_EQ(box.LabelVersion->text(), TVersion().GetFileVersion());
    EXPECT_FALSE(box.LabelVersion->text().isEmpty());
    EXPECT_NE(box.LabelVersion->text(), "0.0.0.0") << "no version came from the build";
    EXPECT_TRUE(box.LogoBmp->pixmap().isNull()) << "a logo without Logo.bmp";
    // imgLogo has a picture even without a logo file; only LogoBmp depends on Logo.bmp.
    EXPECT_FALSE(box.imgLogo->pixmap().isNull());
}

TEST_F(AboutBoxTest, ALogoFileOfTheWorkingFolderIsDrawnAndOneThatIsNoPictureFailsTheBox)
{
    QImage logo(64, 32, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(folder.file("Logo.bmp"), "BMP"));
    {
        TAboutBox box(nullptr);
        EXPECT_EQ(box.LogoBmp->pixmap().size(), QSize(64, 32));
        EXPECT_EQ(box.LogoBmp->pos(), QPoint(0, 0));
    }
    QFile broken(folder.file("Logo.bmp"));
    // Truncate drops the valid bitmap written above, so no header of it is left to decode.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("no picture at all");
    // Closing flushes the buffered text to disk before the box reads the file.
    broken.close();
    EXPECT_THROW(TAboutBox box(nullptr), CExceptions);
}

TEST_F(AboutBoxTest, TheFactoryShowsTheBoxModallyUntilItIsClosedAndDeletesIt)
{
    QWidget owner;
    // A QPointer turns null when its object is destroyed, which is how the deletion is seen.
    QPointer<TAboutBox> shown;
    const bool opened = shelltest::runModal<TAboutBox>([&] { showAboutBox(&owner); },
                                                       [&](TAboutBox& box) {
                                                           shown = &box;
                                                           EXPECT_EQ(box.windowTitle(), "KelpaVireo Plix");
                                                           box.close();
                                                       });
    // Needed beside the null check: shown starts null, so that check would also pass if no box had
    // appeared.
    EXPECT_TRUE(opened);
    EXPECT_TRUE(shown.isNull());
}

} // namespace
