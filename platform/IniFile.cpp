/*
 * Keeps an INI file in memory as sections of lines, each line holding its original text beside the
 * key and value parsed from it. Reads go through two lazily built hash indexes, section name to
 * section and key name to line, so code that moves sections or lines must update or invalidate
 * them. Writes change the image, mark it modified and end in afterWrite, which saves the whole
 * image when auto flush is on. Output is joined from the stored line texts, so comments and
 * untouched keys keep their form. The mutex is recursive because public methods call one another
 * while holding it.
 */
#include "IniFile.h"

#include "SaveFile.h"
#include "TextFile.h"

#include <QFile>
#include <QFileInfo>

#include <climits>

namespace platform {

namespace {

// Accepts only names that parse would read back unchanged apart from outer blanks. Section "a]b"
// would give the header "[a]b]", read back as "a"; key "a=b" with value 1 would read back as key
// "a" with value "b=1".
bool validName(const QString& name, bool isSection)
{
    const QString t = name.trimmed();
    if (t.isEmpty())
        return false;
    if (name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')))
        return false;
    if (isSection)
        return !name.contains(QLatin1Char(']'));
    return !name.contains(QLatin1Char('=')) && !t.startsWith(QLatin1Char('[')) && !t.startsWith(QLatin1Char(';'));
}

QString singleLine(const QString& value)
{
    QString v = value;
    // CRLF goes first so that it becomes one blank: "a\r\nb" gives "a b", not two blanks.
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

// Reads an optional sign, then an optional "$" or "0x", then digits, so "-$10" is -16. out is set
// only on success.
bool parseInteger(const QString& text, int& out)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t = t.mid(1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty())
        return false;
    // toLongLong would accept a second sign or blanks by itself. Checking each character here
    // rejects "--5", which is "-5" at this point, and digits outside ASCII.
    for (QChar c : t) {
        const bool ok = base == 10 ? c.isDigit() && c.unicode() < 128
                                   : (c.isDigit() && c.unicode() < 128) ||
                                         (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
        if (!ok)
            return false;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok)
        return false;
    if (base == 16) {
        // Hexadecimal texts name the 32 bits, as "$FFFFFFFF" is -1.
        if (v > 0xFFFFFFFFLL)
            return false;
        const quint32 bits = static_cast<quint32>(v);
        // The unsigned subtraction wraps instead of overflowing: "-$1" gives the bits FFFFFFFF,
        // which is -1, and "-$FFFFFFFF" gives 1.
        out = static_cast<int>(negative ? 0u - bits : bits);
        return true;
    }
    // The sign is applied in 64 bits, so "-2147483648" passes although 2147483648 alone exceeds
    // INT_MAX.
    const qlonglong s = negative ? -v : v;
    if (s < INT_MIN || s > INT_MAX)
        return false;
    out = static_cast<int>(s);
    return true;
}

} // namespace

CIniFile::CIniFile() = default;

CIniFile::CIniFile(const QString& fileName) { setFileName(fileName); }

CIniFile::~CIniFile() = default;

QString CIniFile::fileName() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_fileName;
}

bool CIniFile::setFileName(const QString& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_fileName = fileName;
    return reload();
}

bool CIniFile::reload()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_preamble.clear();
    m_sections.clear();
    m_sectionIndexValid = false;
    m_modified = false;
    m_unreadable = false;
    m_lastError.clear();
    // No name or no file counts as success with an empty image; a later flush can then create the
    // file.
    if (m_fileName.isEmpty() || !QFileInfo::exists(m_fileName))
        return true;
    QString text;
    if (!readLatin1Text(m_fileName, text, &m_lastError)) {
        // A file that is there but cannot be read must not be replaced by an image without its keys.
        m_unreadable = true;
        return false;
    }
    parse(text);
    return true;
}

// Appends to the image, so callers must clear m_preamble and m_sections first, as reload and
// setText do.
void CIniFile::parse(const QString& text)
{
    const QStringList lines = splitTextLines(text);
    Section* current = nullptr;
    for (const QString& raw : lines) {
        const QString t = raw.trimmed();
        // Headers are tested before keys, so "[a]=b" starts a section. A line with '[' but no ']'
        // is treated like an ordinary line.
        if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
            Section s;
            // The name ends at the first ']': in "[Main] x" that is index 5, so four characters
            // from index 1 give "Main". The rest survives only in the header text.
            s.name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
            s.header = raw;
            m_sections.append(s);
            // An append may move the list's elements, so the pointer is taken anew after each one.
            current = &m_sections.last();
            continue;
        }
        Line line;
        line.raw = raw;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // The first '=' splits the line, so "a=b=c" has key "a" and value "b=c". A line such as
        // "=x" gets no key and is kept only as raw text.
        if (eq > 0 && !t.startsWith(QLatin1Char(';'))) {
            line.key = t.left(eq).trimmed();
            line.value = t.mid(eq + 1).trimmed();
        }
        if (current)
            current->lines.append(line);
        else
            m_preamble.append(line);
    }
    m_sectionIndexValid = false;
}

QString CIniFile::foldedName(const QString& name)
{
    QString folded = name.trimmed();
    for (QChar& c : folded)
        c = c.toCaseFolded();
    return folded;
}

// Returns the position in m_sections, or -1. The caller must hold m_mutex, since even this const
// look-up may rebuild the index. With "Main" at 0 and "MAIN" at 2, the result is 0.
int CIniFile::findSection(const QString& section) const
{
    if (!m_sectionIndexValid) {
        m_sectionIndex.clear();
        m_sectionIndex.reserve(m_sections.size());
        // The first section of a name counts, as the linear search found it.
        for (int i = 0; i < m_sections.size(); ++i) {
            const QString name = foldedName(m_sections[i].name);
            if (!m_sectionIndex.contains(name))
                m_sectionIndex.insert(name, i);
        }
        m_sectionIndexValid = true;
    }
    return m_sectionIndex.value(foldedName(section), -1);
}

// Returns a position in s.lines, or -1; it holds only until the lines change. The index is built
// on the first look-up, so this too needs the caller to hold the mutex.
int CIniFile::findKey(const Section& s, const QString& key)
{
    if (!s.keyLinesValid) {
        s.keyLines.clear();
        s.keyLines.reserve(s.lines.size());
        // The first key of a name counts, as the linear search found it.
        for (int i = 0; i < s.lines.size(); ++i) {
            if (s.lines[i].key.isEmpty())
                continue;
            const QString name = foldedName(s.lines[i].key);
            if (!s.keyLines.contains(name))
                s.keyLines.insert(name, i);
        }
        s.keyLinesValid = true;
    }
    return s.keyLines.value(foldedName(key), -1);
}

bool CIniFile::autoFlush() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_autoFlush;
}

void CIniFile::setAutoFlush(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_autoFlush = on;
}

// The default stands in only for a missing section or key; a key written as "a=" returns its empty
// value.
QString CIniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int s = findSection(section);
    if (s < 0)
        return defaultValue;
    const int k = findKey(m_sections[s], key);
    return k < 0 ? defaultValue : m_sections[s].lines[k].value;
}

int CIniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    int v = 0;
    // The empty default fails in parseInteger, so a missing key, an empty value and a number
    // outside int all end in defaultValue.
    return parseInteger(readString(section, key, QString()), v) ? v : defaultValue;
}

bool CIniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    const QString text = readString(section, key, QString()).trimmed();
    int v = 0;
    // Numbers are tried before words, so "2" and "$10" are true and "$0" is false. Other texts
    // that match no word give the default.
    if (parseInteger(text, v))
        return v != 0;
    const QString u = text.toUpper();
    if (u == QLatin1String("TRUE") || u == QLatin1String("YES") || u == QLatin1String("Y"))
        return true;
    if (u == QLatin1String("FALSE") || u == QLatin1String("NO") || u == QLatin1String("N"))
        return false;
    return defaultValue;
}

// Finds or creates the section, then replaces the key's first line or inserts a new one. When the
// save fails the result is false, but the new value stays in the image and isModified stays true.
bool CIniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    if (!validName(section, true) || !validName(key, false))
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // parse trims values too, so trimming here keeps the value in memory equal to what a reload
    // would give.
    const QString v = singleLine(value).trimmed();
    int s = findSection(section);
    if (s < 0) {
        Section sec;
        sec.name = section.trimmed();
        sec.header = QLatin1Char('[') + sec.name + QLatin1Char(']');
        m_sections.append(sec);
        s = m_sections.size() - 1;
        // No section of the name was there: the new one is the first of its name.
        if (m_sectionIndexValid)
            m_sectionIndex.insert(foldedName(sec.name), s);
    }
    // The reference is taken only after a possible append, which could have moved the sections.
    Section& sec = m_sections[s];
    const int k = findKey(sec, key);
    if (k >= 0) {
        // With a change still pending, even an equal value goes on to afterWrite, so a save that
        // failed before is tried again.
        Line& line = sec.lines[k];
        // The same value again changes nothing; the disk is only written when something is pending.
        if (line.value == v && !m_modified)
            return true;
        line.value = v;
        // The line is rebuilt with the key as the file spells it, but without blanks around '=':
        // writing 4 over "Size = 3" gives "Size=4".
        line.raw = line.key + QLatin1Char('=') + v;
    } else {
        Line line;
        line.key = key.trimmed();
        line.value = v;
        line.raw = line.key + QLatin1Char('=') + v;
        // New keys go after the section's last non-blank line, so the blank line that separates it
        // from the next section stays where it is. Only lines without a key move.
        int at = sec.lines.size();
        // With the lines "a=1", "b=2" and a blank one, at goes from 3 to 2 and the new key lands
        // before the blank. In a section of blank lines only it reaches 0.
        while (at > 0 && sec.lines[at - 1].raw.trimmed().isEmpty())
            --at;
        sec.lines.insert(at, line);
        if (sec.keyLinesValid)
            sec.keyLines.insert(foldedName(line.key), at);
    }
    m_modified = true;
    return afterWrite();
}

bool CIniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool CIniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool CIniFile::sectionExists(const QString& section) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return findSection(section) >= 0;
}

bool CIniFile::valueExists(const QString& section, const QString& key) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int s = findSection(section);
    return s >= 0 && findKey(m_sections[s], key) >= 0;
}

QStringList CIniFile::readSections() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Each name once, where it first stands: the sections that are the first of their name.
    QStringList names;
    for (int i = 0; i < m_sections.size(); ++i)
        if (findSection(m_sections[i].name) == i)
            names.append(m_sections[i].name);
    return names;
}

QStringList CIniFile::readSection(const QString& section) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QStringList keys;
    const int s = findSection(section);
    if (s < 0)
        return keys;
    const Section& sec = m_sections[s];
    // findKey gives the first line of a name, so later duplicates drop out: "a=1", "b=2", "A=3"
    // yields "a" and "b".
    for (int i = 0; i < sec.lines.size(); ++i)
        if (!sec.lines[i].key.isEmpty() && findKey(sec, sec.lines[i].key) == i)
            keys.append(sec.lines[i].key);
    return keys;
}

QStringList CIniFile::readSectionValues(const QString& section) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QStringList pairs;
    const int s = findSection(section);
    if (s < 0)
        return pairs;
    // A key's value is that of its first line, as readString gives it.
    const Section& sec = m_sections[s];
    for (int i = 0; i < sec.lines.size(); ++i)
        if (!sec.lines[i].key.isEmpty() && findKey(sec, sec.lines[i].key) == i)
            pairs.append(sec.lines[i].key + QLatin1Char('=') + sec.lines[i].value);
    return pairs;
}

bool CIniFile::eraseSection(const QString& section)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    bool erased = false;
    // Repeats until no section of the name is left; otherwise a later duplicate would become the
    // one found. Each removal shifts positions, so the index is invalidated before the next
    // look-up.
    for (int s = findSection(section); s >= 0; s = findSection(section)) {
        m_sections.removeAt(s);
        m_sectionIndexValid = false;
        erased = true;
    }
    // Erasing an absent section succeeds without marking the image modified or saving it.
    if (!erased)
        return true;
    m_modified = true;
    return afterWrite();
}

bool CIniFile::deleteKey(const QString& section, const QString& key)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int s = findSection(section);
    if (s < 0)
        return true;
    const int k = findKey(m_sections[s], key);
    if (k < 0)
        return true;
    m_sections[s].lines.removeAt(k);
    // Lines after k have moved up by one, so the cached positions no longer fit. The section
    // itself stays in place and m_sectionIndex remains valid.
    m_sections[s].keyLinesValid = false;
    m_modified = true;
    return afterWrite();
}

// Called with the mutex held. With auto flush off, true means only that the image was changed;
// flush reports on the disk.
bool CIniFile::afterWrite() { return m_autoFlush ? flushLocked() : true; }

bool CIniFile::flush()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return flushLocked();
}

// Expects the mutex to be held. Both refusals come before the file is touched, and each failure
// leaves m_modified as it was, so pending changes stay marked.
bool CIniFile::flushLocked()
{
    if (m_fileName.isEmpty()) {
        m_lastError = QStringLiteral("No settings file name");
        return false;
    }
    if (m_unreadable) {
        m_lastError = QStringLiteral("%1: the file could not be read and is not overwritten").arg(m_fileName);
        return false;
    }
    QString error;
    if (!saveWholeFile(m_fileName, toText().toLatin1(), &error)) {
        m_lastError = error;
        return false;
    }
    m_modified = false;
    m_lastError.clear();
    return true;
}

bool CIniFile::isModified() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_modified;
}

QString CIniFile::lastError() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_lastError;
}

// Joins the stored texts, not keys and values. flushLocked calls this while already holding the
// mutex, which works only because the mutex is recursive.
QString CIniFile::toText() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QString out;
    for (const Line& l : m_preamble)
        out += l.raw + QLatin1String("\r\n");
    for (const Section& s : m_sections) {
        out += s.header + QLatin1String("\r\n");
        for (const Line& l : s.lines)
            out += l.raw + QLatin1String("\r\n");
    }
    return out;
}

// The file name and m_unreadable are left alone, so after a failed load flush keeps refusing until
// a reload succeeds.
void CIniFile::setText(const QString& text)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_preamble.clear();
    m_sections.clear();
    parse(text);
    m_modified = true;
}

} // namespace platform
