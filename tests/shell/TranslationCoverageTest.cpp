// Every text number that the program's code asks for must have a German and an English text in
// Resources/Languages/Translation.xml, and the file must keep its shape: one row per number, in
// number order, the first row naming the languages.

#include "SLanguageManager.h"
#include "TestProgramFolder.h"

#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>

namespace {

// Used twice: as the exact number of rows in the file and as the upper bound for numbers in the
// code. It must be raised together with each row added to the file.
const int kLastTextNumber = 1177;

// Text number -> first place of use ("shell/X.cpp:12").
std::map<int, QString> textNumbersUsedByTheCode()
{
    std::map<int, QString> used;
    const QString root = QStringLiteral(TRELVAN_SOURCE_DIR);
    // Finds calls whose single argument is a plain number: getText( 619 ) yields 619, while
    // getText(n) is passed over. The search goes line by line, so name and number must stand on
    // one line.
    const QRegularExpression call(
        QStringLiteral(R"((?:\bgetText|\blanguageTextOrEmpty)\s*\(\s*(\d+)\s*\))"));
    QDirIterator it(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(root.size() + 1);
        // "build" has no slash, so folders such as build-debug are left out too.
        if (rel.startsWith("tests/") || rel.startsWith("build") || rel.startsWith(".git/"))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            auto m = call.globalMatch(lines[i]);
            while (m.hasNext()) {
                const int n = m.next().captured(1).toInt();
                // emplace does not overwrite, so the first place found for a number stays. The
                // line index starts at 0, hence the + 1.
                used.emplace(n, QString("%1:%2").arg(rel).arg(i + 1));
            }
        }
    }
    return used;
}

} // namespace

TEST(TranslationFile, KeepsOneRowPerNumberInOrder)
{
    QFile f(QStringLiteral(TRELVAN_SOURCE_DIR "/Resources/Languages/Translation.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QDomDocument doc;
    const auto parsed = doc.setContent(&f);
    ASSERT_TRUE(parsed) << "Translation.xml is not well-formed";
    int n = 0;
    for (QDomElement row = doc.documentElement().firstChildElement(); !row.isNull(); row = row.nextSiblingElement()) {
        ++n;
        ASSERT_EQ(row.tagName(), "ROW") << "row " << n;
        // A missing or unreadable Nr turns into 0 and fails, since n is at least 1 here. A
        // repeated number fails too: in 1, 2, 2 the third row should be 3. The test stops at the
        // first such row, because those after it would be shifted as well.
        ASSERT_EQ(row.attribute("Nr").toInt(), n) << "row " << n << " is out of place (Nr=" << row.attribute("Nr").toStdString() << ")";
        const QDomElement first = row.firstChildElement();
        // A row without children passes, so a number may be left unused and still keep its place.
        if (!first.isNull()) {
            EXPECT_EQ(first.text().toInt(), n) << "the first child of row " << n << " must repeat its number";
        }
    }
    EXPECT_EQ(n, kLastTextNumber);
    const QDomElement firstRow = doc.documentElement().firstChildElement();
    EXPECT_FALSE(firstRow.firstChildElement("DE").isNull()) << "the first row names the languages";
    EXPECT_FALSE(firstRow.firstChildElement("EN").isNull()) << "the first row names the languages";
}

TEST(TranslationFile, EveryNumberTheCodeUsesHasGermanAndEnglish)
{
    const auto used = textNumbersUsedByTheCode();
    // Without this check a wrong source folder would leave the loops below with nothing to test,
    // and the test would pass.
    ASSERT_FALSE(used.empty()) << "the scan found no text numbers at all";
    testsupport::TestProgramFolder folder;
    for (const char* language : {"DE", "EN"}) {
        // getText() answers in the language set last, so each language is set and confirmed before
        // the numbers are looked up.
        SLanguageManager::setLanguage(language);
        ASSERT_EQ(SLanguageManager::getLanguage(), language);
        for (const auto& [number, where] : used) {
            EXPECT_TRUE(number >= 1 && number <= kLastTextNumber) << "text " << number << " used at " << where.toStdString();
            const QString text = SLanguageManager::getText(number);
            EXPECT_FALSE(text.trimmed().isEmpty() || text.startsWith("String not found line: "))
                << "text " << number << " (used at " << where.toStdString() << ") has no " << language << " text";
        }
    }
    const auto columns = SLanguageManager::getLanguageColumns();
    ASSERT_GE(columns.size(), 2u);
    EXPECT_EQ(columns.at(1), "DE");
    EXPECT_EQ(columns.at(2), "EN");
}
