#include "CException.h"
#include "SLanguageManager.h"
#include "ScriptedUi.h"
#include "TestProgramFolder.h"
#include "UiService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using testsupport::TestProgramFolder;

namespace {

// A program folder with a translation file of the test's own.
class LanguageManagerTest : public ::testing::Test
{
protected:
    TestProgramFolder folder{false};

    void writeTranslation(const QByteArray& xml)
    {
        ASSERT_TRUE(QDir().mkpath(folder.file("Resources/Languages")));
        QFile f(folder.file("Resources/Languages/Translation.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
    }
    void chooseLanguage(const char* code)
    {
        folder.writeSettings(QString("[LanguageSelected]\r\nLanguage=%1\r\n").arg(code));
    }
};

const QByteArray kFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<Translation>\n"
                         "  <ROW><Nr>1</Nr><DE>Eins</DE><EN>One</EN><FR>Un</FR></ROW>\n"
                         "  <ROW><Nr>2</Nr><DE>Zwei</DE><EN>Two</EN></ROW>\n"
                         "  <!-- a comment is no row -->\n"
                         "  <ROW Nr=\"3\"/>\n"
                         "  <ROW><Nr>4</Nr><DE>Größe &amp; Maß</DE></ROW>\n"
                         "</Translation>\n";

} // namespace

TEST_F(LanguageManagerTest, TextsOfTheStoredLanguage)
{
    writeTranslation(kFile);
    chooseLanguage("EN");
    EXPECT_EQ(SLanguageManager::getLanguage(), "EN");
    EXPECT_EQ(SLanguageManager::getText(1), "One");
    EXPECT_EQ(SLanguageManager::getText(2), "Two");
    EXPECT_EQ(SLanguageManager::getText(3), "") << "a row without child elements has no text";
    EXPECT_EQ(SLanguageManager::getText(4), "String not found line: 3")
        << "the row lacks EN: the row index is reported";
    EXPECT_EQ(SLanguageManager::getText(5), "") << "beyond the last row";
    EXPECT_EQ(SLanguageManager::getText(0), "");
    EXPECT_EQ(SLanguageManager::getText(-3), "");
    const auto columns = SLanguageManager::getLanguageColumns();
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns.at(1), "DE");
    EXPECT_EQ(columns.at(2), "EN");
    EXPECT_EQ(columns.at(3), "FR");
}

TEST_F(LanguageManagerTest, GermanIsTheDefaultWithoutSettings)
{
    writeTranslation(kFile);
    EXPECT_EQ(SLanguageManager::getLanguage(), "DE");
    EXPECT_EQ(SLanguageManager::getText(4), "Größe & Maß");
    EXPECT_FALSE(SLanguageManager::isLanguageChanged());
}

TEST_F(LanguageManagerTest, SwitchingLanguageAndTheChangedFlag)
{
    writeTranslation(kFile);
    EXPECT_EQ(SLanguageManager::getText(1), "Eins");
    SLanguageManager::setLanguage("EN");
    EXPECT_TRUE(SLanguageManager::isLanguageChanged());
    EXPECT_EQ(SLanguageManager::getText(1), "One");
    // Switching to the current language reads nothing: a changed file is not seen.
    writeTranslation(QByteArray(kFile).replace("One", "Uno"));
    SLanguageManager::setLanguage("EN");
    EXPECT_FALSE(SLanguageManager::isLanguageChanged());
    EXPECT_EQ(SLanguageManager::getText(1), "One");
    SLanguageManager::setLanguage("FR");
    EXPECT_TRUE(SLanguageManager::isLanguageChanged());
    EXPECT_EQ(SLanguageManager::getText(1), "Un");
    EXPECT_EQ(SLanguageManager::getText(2), "String not found line: 1");
    EXPECT_EQ(SLanguageManager::getLanguage(), "FR");
}

// Qt's own texts (the buttons of its dialogs) follow the language chosen: Qt's translation of it, or
// its own English.
TEST_F(LanguageManagerTest, QtsOwnTextsFollowTheLanguage)
{
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm")))
        GTEST_SKIP() << "Qt's translations are not installed (scripts/install-deps.sh installs them)";
    writeTranslation(kFile);
    EXPECT_EQ(SLanguageManager::getText(1), "Eins");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    SLanguageManager::setLanguage("EN");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    SLanguageManager::setLanguage("DE");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Close"), "Schließen");
    SLanguageManager::setLanguage("EN");
}

TEST_F(LanguageManagerTest, FirstRowNotNamedRowGivesNoColumnsButTexts)
{
    writeTranslation("<T><Entry><Nr>1</Nr><DE>Eins</DE><EN>One</EN></Entry>"
                     "<ROW><Nr>2</Nr><DE>Zwei</DE></ROW></T>");
    EXPECT_EQ(SLanguageManager::getText(1), "Eins");
    EXPECT_EQ(SLanguageManager::getText(2), "Zwei");
    EXPECT_TRUE(SLanguageManager::getLanguageColumns().empty());
}

TEST_F(LanguageManagerTest, MissingFileFailsOnceWithAFixedText)
{
    try {
        SLanguageManager::getText(1);
        FAIL() << "expected an error";
    } catch (const CExceptions& e) {
        ASSERT_EQ(e.count(), 1);
        EXPECT_EQ(e.first().getClassName(), "SLanguageManager");
        EXPECT_EQ(e.first().getFileName(), "SLanguageManager");
        EXPECT_EQ(e.first().getLine(), 184);
        EXPECT_EQ(e.first().getMessage(), "The translation file could not be read");
    }
    // The instance exists now (no second manager is made); texts are empty.
    EXPECT_EQ(SLanguageManager::getText(1), "");
    EXPECT_NE(SLanguageManager::getInstance(), nullptr);
}

TEST_F(LanguageManagerTest, MalformedFileOnSwitchKeepsTheTableAndTakesTheCode)
{
    writeTranslation(kFile);
    EXPECT_EQ(SLanguageManager::getText(2), "Zwei");
    writeTranslation("<Translation><ROW><Nr>1</Nr><DE>kaputt");
    try {
        SLanguageManager::setLanguage("EN");
        FAIL() << "expected an error";
    } catch (const CExceptions& e) {
        ASSERT_EQ(e.count(), 1);
        EXPECT_EQ(e.first().getLine(), 167);
        EXPECT_EQ(e.first().getMessage(), "The translation file could not be read") << "the table has no text 367";
    }
    EXPECT_EQ(SLanguageManager::getLanguage(), "EN");
    EXPECT_EQ(SLanguageManager::getText(2), "Zwei") << "the table keeps what it held";
}

TEST_F(LanguageManagerTest, LoadFailureOfTheFirstLoadFromCreation)
{
    writeTranslation("not xml at all");
    EXPECT_THROW(SLanguageManager::getInstance(), CExceptions);
    try {
        SLanguageManager::destroyInstance();
        SLanguageManager::getInstance();
    } catch (const CExceptions& e) {
        EXPECT_EQ(e.first().getLine(), 29);
    }
}

// A text read on another thread (the bus thread's, while it polls) is read whole, whenever the
// manager is forgotten meanwhile: the reader finishes with the manager it found.
TEST_F(LanguageManagerTest, ATextReadOnAnotherThreadOutlivesTheManagerForgottenMeanwhile)
{
    writeTranslation(kFile);
    ASSERT_EQ(SLanguageManager::getText(1), "Eins");
    std::atomic<int> reads{0};
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            while (!stop) {
                if (SLanguageManager::getText(1) != QLatin1String("Eins") || SLanguageManager::getLanguage() != "DE")
                    ++wrong;
                ++reads;
            }
        });
    for (int round = 0; round < 300; ++round) {
        // each time after the readers have read from the manager made last, so that they meet
        const int seen = reads;
        while (reads == seen)
            std::this_thread::yield();
        SLanguageManager::destroyInstance();
        EXPECT_EQ(SLanguageManager::getText(1), "Eins") << "made afresh";
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
    // Qt's texts of a manager a reader made, installed in this thread
    QCoreApplication::sendPostedEvents();
}

// A settings file naming a language that the translation file does not offer: the code is kept,
// and every text says it was not found in its row, without a message; a later switch to a language
// the file has gives its texts.
TEST_F(LanguageManagerTest, UnknownLanguageGivesTheNotFoundTextOfEveryRow)
{
    testsupport::ScriptedUi ui;
    platform::ScopedUiService use(&ui);
    writeTranslation(kFile);
    chooseLanguage("XX");
    EXPECT_EQ(SLanguageManager::getLanguage(), "XX");
    EXPECT_EQ(SLanguageManager::getText(1), "String not found line: 0");
    EXPECT_EQ(SLanguageManager::getText(2), "String not found line: 1");
    EXPECT_EQ(SLanguageManager::getText(3), "") << "a row without child elements has no text";
    SLanguageManager::setLanguage("FR");
    EXPECT_TRUE(SLanguageManager::isLanguageChanged());
    EXPECT_EQ(SLanguageManager::getText(1), "Un");
    EXPECT_EQ(SLanguageManager::getText(2), "String not found line: 1");
    EXPECT_TRUE(ui.messageBoxes().empty());
}

// The program's own translation file, with a code it has no column for.
TEST(LanguageManagerUnknownCode, TheProgramsFileGivesNoTextOfAnotherLanguage)
{
    TestProgramFolder folder;
    testsupport::ScriptedUi ui;
    platform::ScopedUiService use(&ui);
    folder.writeSettings("[LanguageSelected]\r\nLanguage=XX\r\n");
    EXPECT_EQ(SLanguageManager::getLanguage(), "XX");
    EXPECT_EQ(SLanguageManager::getText(33), "String not found line: 32");
    EXPECT_TRUE(ui.messageBoxes().empty());
}
