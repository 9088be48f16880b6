#pragma once
// The texts of the user interface by number, in the current language, from
// Resources/Languages/Translation.xml below the program folder. The single instance is created on
// first use and reads the language code from the settings file (section "LanguageSelected", key
// "Language", default "DE").

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <shared_mutex>

class SLanguageManager
{
public:
    virtual ~SLanguageManager();

    // The single instance, for a caller on one thread only (tests): destroyInstance deletes it. The
    // static functions below hold it while they read, whatever thread forgets it meanwhile.
    static SLanguageManager* getInstance();
    // The text of number n; empty when the number has no entry.
    static QString getText(int n);
    static void setLanguage(const QString& code);
    static QString getLanguage();
    static bool isLanguageChanged();
    static std::map<quint16, QString> getLanguageColumns();
    // Text n in every language of the translation file, in the file's order: for knowing a text the
    // program wrote while another language was in use.
    static QStringList getTextInEveryLanguage(int n);

    // Reads the translation file for a language code. Without force, the current code reads nothing.
    void load(const QString& code, bool force);

    // For tests: forgets the single instance, so the next use reads settings and file again. A text
    // being read on another thread (the bus thread's) meanwhile is read to its end from the old one.
    static void destroyInstance();
    // The translation file's path: <program folder>/Resources/Languages/Translation.xml.
    static QString translationFilePath();

private:
    SLanguageManager();
    // The single instance, made and loaded on first use, held by the caller.
    static std::shared_ptr<SLanguageManager> heldInstance();
    void loadFile();

    mutable std::shared_mutex m_mutex;
    std::map<quint16, QString> m_texts;
    std::map<quint16, QStringList> m_everyLanguage;
    std::map<quint16, QString> m_languageColumns;
    bool m_changed = false;
    QString m_language;
};

// The same as SLanguageManager::getText, but an unreadable translation file gives an empty text
// instead of an error: for texts that are part of reporting an error.
QString languageTextOrEmpty(int n);

// A language text number kept in a table, a member or a variable before it is looked up. It is
// made only by textNo() from a number written in the code, so that every number the program can
// ask for stands in the code where the translation coverage test finds it.
class TTextNo
{
public:
    // No text (0): for a table row that shows a fixed text instead.
    constexpr TTextNo() : m_number(0) {}
    constexpr int number() const { return m_number; }
    constexpr bool isNone() const { return m_number == 0; }
    constexpr bool operator==(TTextNo other) const { return m_number == other.m_number; }

private:
    constexpr explicit TTextNo(int n) : m_number(n) {}
    int m_number;
    friend constexpr TTextNo textNo(int n);
};

constexpr TTextNo textNo(int n) { return TTextNo(n); }

// The text of a number kept as a TTextNo (SLanguageManager::getText).
QString textOf(TTextNo n);
