#pragma once
// An INI file with the semantics of the Windows profile functions: section and key names compare
// without regard to case, values are kept as written (';', '#' and '=' inside a value are part of it),
// sections and keys keep their order, a key written again is replaced where it stands, text before
// the first section is ignored by reads but kept in the file, lines end with CRLF, and the file is
// Latin-1. The whole file is held in memory; by default every write reaches the disk at once, each
// time through a temporary file so that a failed write leaves the old file whole.
//
// All operations may be called from any thread.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

namespace platform {

class CIniFile
{
public:
    CIniFile();
    explicit CIniFile(const QString& fileName);
    ~CIniFile();
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    QString fileName() const;
    // Sets the file and loads it; a missing or unreadable file gives an empty image (reads give
    // their defaults). Returns false only when the file exists but could not be read; such a file
    // is never overwritten (flush fails) until a reload succeeds.
    bool setFileName(const QString& fileName);
    // Reads the file again, dropping what was not written yet.
    bool reload();

    // With auto flush on (the default) every write is written to the disk before it returns, and the
    // write's result says whether that succeeded.
    bool autoFlush() const;
    void setAutoFlush(bool on);

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // A decimal number (also "$1F" or "0x1F"); a missing or unreadable value gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // "1"/"0" as the Windows INI writes them; also TRUE/YES/Y and FALSE/NO/N, any case.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // False when the name is unusable (empty, or holding a line break, or '=' or ']' where it would
    // change the file's structure) or when auto flush is on and the file could not be written. Line
    // breaks inside a value become blanks, so a value can never start a new key or section.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList readSections() const;
    QStringList readSection(const QString& section) const; // the key names, in file order
    // key=value pairs of a section, in file order (the form the class library's ReadSectionValues gives)
    QStringList readSectionValues(const QString& section) const;
    bool eraseSection(const QString& section);
    bool deleteKey(const QString& section, const QString& key);

    // Writes the whole image through a temporary file. False (and lastError) when that failed; the
    // file on disk is then what it was before.
    bool flush();
    bool isModified() const;
    QString lastError() const;

    // The file's text as it would be written (CRLF line ends).
    QString toText() const;
    // Replaces the image by the given text (as if it had been read from the file); nothing is written.
    void setText(const QString& text);

private:
    struct Line {
        QString raw; // the line as it stands in the file
        QString key; // empty for lines that hold no key (blank lines, comments)
        QString value;
    };
    struct Section {
        QString name;
        QString header; // the header line as it stands in the file
        QList<Line> lines;
        // The line of the first key of each name (folded), built when a key is first looked up
        // after the lines moved; a look-up then costs the same however many keys the section holds.
        mutable QHash<QString, int> keyLines;
        mutable bool keyLinesValid = false;
    };

    void parse(const QString& text);
    int findSection(const QString& section) const;
    static int findKey(const Section& s, const QString& key);
    // The form under which names compare: trimmed, each character case-folded.
    static QString foldedName(const QString& name);
    bool afterWrite();
    bool flushLocked();

    mutable std::recursive_mutex m_mutex;
    QString m_fileName;
    QList<Line> m_preamble;
    QList<Section> m_sections;
    // The first section of each name (folded), rebuilt when sections were added or removed.
    mutable QHash<QString, int> m_sectionIndex;
    mutable bool m_sectionIndexValid = false;
    bool m_autoFlush = true;
    bool m_modified = false;
    bool m_unreadable = false;
    QString m_lastError;
};

} // namespace platform
