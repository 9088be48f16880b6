// Every text number that the program's code asks for must have a German and an English text in
// Resources/Languages/Translation.xml, and the file must keep its shape: one row per number, in
// number order, the first row naming the languages.

#include "SLanguageManager.h"
#include "TestProgramFolder.h"

#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <map>

namespace {

const int kLastTextNumber = 1399;

// The program's source files (tests and build folders aside), relative path -> text with comments
// and the contents of string literals blanked, so that only code is scanned.
std::map<QString, QString> programSources()
{
    std::map<QString, QString> sources;
    const QString root = QStringLiteral(TRELVAN_SOURCE_DIR);
    QDirIterator it(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(root.size() + 1);
        if (rel.startsWith("tests/") || rel.startsWith("build") || rel.startsWith(".git/"))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QString text = QString::fromUtf8(f.readAll());
        // Blank comments and string and character literals, keeping the line breaks.
        QString code;
        code.reserve(text.size());
        enum { Code, Line, Block, String, Char } state = Code;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
            switch (state) {
            case Code:
                if (c == '/' && next == '/') {
                    state = Line;
                    code += ' ';
                } else if (c == '/' && next == '*') {
                    state = Block;
                    code += ' ';
                } else if (c == '"') {
                    state = String;
                    code += c;
                } else if (c == '\'' && !(i > 0 && text[i - 1].isLetterOrNumber())) {
                    state = Char;
                    code += c;
                } else
                    code += c;
                break;
            case Line:
                if (c == '\n') {
                    state = Code;
                    code += c;
                } else
                    code += ' ';
                break;
            case Block:
                if (c == '*' && next == '/') {
                    state = Code;
                    code += "  ";
                    ++i;
                } else
                    code += c == '\n' ? c : QChar(' ');
                break;
            case String:
            case Char:
                if (c == '\\') {
                    code += "  ";
                    ++i;
                } else if ((state == String && c == '"') || (state == Char && c == '\'')) {
                    state = Code;
                    code += c;
                } else
                    code += c == '\n' ? c : QChar(' ');
                break;
            }
        }
        sources[rel] = code;
    }
    return sources;
}

int lineOf(const QString& text, int pos) { return text.left(pos).count('\n') + 1; }

// The first argument of the call whose '(' is at open: the text up to the ',' or ')' at its depth.
QString firstArgument(const QString& text, int open)
{
    int depth = 0;
    for (int i = open + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '(' || c == '[' || c == '{')
            ++depth;
        else if ((c == ')' || c == ']' || c == '}') && depth > 0)
            --depth;
        else if ((c == ')' || c == ',') && depth == 0)
            return text.mid(open + 1, i - open - 1).trimmed();
    }
    return QString();
}

// The body of the function or lambda whose head ends before the first '{' at or after from.
QString bodyFrom(const QString& text, int from)
{
    const int open = text.indexOf('{', from);
    if (open < 0)
        return QString();
    int depth = 0;
    for (int i = open; i < text.size(); ++i) {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth == 0)
            return text.mid(open, i - open + 1);
    }
    return QString();
}

struct TextNumberScan {
    std::map<int, QString> used; // text number -> first place of use ("core/X.cpp:12")
    QStringList unseen;          // places where a number reaches a lookup out of the scan's sight
};

// Every text number the program can ask for. A number reaches the lookup (getText,
// languageTextOrEmpty) written at the call, through a function or lambda that hands its int
// parameter on to the lookup (called with a number written at the call), or as a TTextNo, which
// only textNo(<number>) makes. Any other way into the lookup is reported as unseen.
TextNumberScan scanTextNumbers()
{
    const std::map<QString, QString> sources = programSources();
    // Functions and lambdas that hand their first int parameter on: name -> parameter.
    std::map<QString, QSet<QString>> forwarders{{"getText", {}}, {"languageTextOrEmpty", {}}};
    std::map<QString, QSet<QString>> handOnParams; // file -> parameters its forwarders hand on
    const QRegularExpression function(QStringLiteral(R"(\b(\w+)\s*\(\s*int\s+(\w+)\s*[,)])"));
    const QRegularExpression lambda(QStringLiteral(R"(\b(\w+)\s*=\s*\[[^\]]*\]\s*\(\s*int\s+(\w+)\s*\))"));
    for (int pass = 0; pass < 3; ++pass) {
        for (const auto& [rel, code] : sources) {
            for (const QRegularExpression* re : {&function, &lambda}) {
                auto m = re->globalMatch(code);
                while (m.hasNext()) {
                    const auto match = m.next();
                    const QString name = match.captured(1);
                    const QString param = match.captured(2);
                    if (name == "getText")
                        continue;
                    const QString body = bodyFrom(code, match.capturedEnd());
                    for (const auto& f : forwarders) {
                        const QRegularExpression forward(QStringLiteral(R"(\b%1\s*\(\s*%2\s*\))").arg(f.first, param));
                        if (body.contains(forward)) {
                            forwarders[name].insert(param);
                            handOnParams[rel].insert(param);
                            break;
                        }
                    }
                }
            }
        }
    }

    TextNumberScan scan;
    const QRegularExpression number(QStringLiteral(R"(^\d+$)"));
    // "int n", "QString &text": a parameter list, not a call.
    const QRegularExpression declaration(QStringLiteral(R"(^(?:const\s+)?[\w:<>]+\s*[&*]?\s+[&*]?\w+$)"));
    // textNo() takes part like a forwarder: its argument must be a number written there.
    QStringList names{"textNo"};
    for (const auto& forwarder : forwarders)
        names << forwarder.first;
    for (const auto& [rel, code] : sources) {
        // The lookup itself hands on whatever it is given.
        if (rel.startsWith("core/SLanguageManager."))
            continue;
        for (const QString& name : names) {
            const QRegularExpression call(
                QStringLiteral(R"((?<![\w.>:]|->)(?:SLanguageManager::)?\b%1\s*\()").arg(name));
            auto m = call.globalMatch(code);
            while (m.hasNext()) {
                const int open = m.next().capturedEnd() - 1;
                const QString arg = firstArgument(code, open);
                const QString where = QString("%1:%2").arg(rel).arg(lineOf(code, open));
                if (arg.isEmpty() || declaration.match(arg).hasMatch() || handOnParams[rel].contains(arg))
                    continue; // a declaration, or the hand-on inside a forwarder
                if (number.match(arg).hasMatch())
                    scan.used.emplace(arg.toInt(), where);
                else
                    scan.unseen << where + ": " + name + "(" + arg + ")";
            }
        }
    }
    return scan;
}

std::map<int, QString> textNumbersUsedByTheCode() { return scanTextNumbers().used; }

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
        ASSERT_EQ(row.attribute("Nr").toInt(), n)
            << "row " << n << " is out of place (Nr=" << row.attribute("Nr").toStdString() << ")";
        const QDomElement first = row.firstChildElement();
        if (!first.isNull()) {
            EXPECT_EQ(first.text().toInt(), n) << "the first child of row " << n << " must repeat its number";
        }
    }
    EXPECT_EQ(n, kLastTextNumber);
    const QDomElement firstRow = doc.documentElement().firstChildElement();
    EXPECT_FALSE(firstRow.firstChildElement("DE").isNull()) << "the first row names the languages";
    EXPECT_FALSE(firstRow.firstChildElement("EN").isNull()) << "the first row names the languages";
}

TEST(TranslationFile, EveryNumberReachesTheLookupWhereTheScanSeesIt)
{
    const TextNumberScan scan = scanTextNumbers();
    EXPECT_TRUE(scan.unseen.isEmpty())
        << "text numbers reach the lookup out of the coverage scan's sight (write the number at the call, "
           "or keep it as textNo(<number>)):\n"
        << scan.unseen.join('\n').toStdString();
    // Numbers that only a table, a forwarder or a member holds are seen.
    const std::map<int, QString>& used = scan.used;
    for (int n : {802, 807, 82, 86, 1058, 714, 755, 519, 494, 33, 43, 748, 1079, 604, 780})
        EXPECT_TRUE(used.count(n)) << "text " << n << " is asked for but not seen";
}

TEST(TranslationFile, EveryNumberTheCodeUsesHasGermanAndEnglish)
{
    const auto used = textNumbersUsedByTheCode();
    ASSERT_FALSE(used.empty()) << "the scan found no text numbers at all";
    testsupport::TestProgramFolder folder;
    for (const char* language : {"DE", "EN"}) {
        SLanguageManager::setLanguage(language);
        ASSERT_EQ(SLanguageManager::getLanguage(), language);
        for (const auto& [number, where] : used) {
            EXPECT_TRUE(number >= 1 && number <= kLastTextNumber)
                << "text " << number << " used at " << where.toStdString();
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
