#include "SLanguageManager.h"

#include "CException.h"

#include "AppPaths.h"
#include "IniFile.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <memory>
#include <mutex>

namespace {

std::recursive_mutex g_instanceMutex;
// The single instance, under g_instanceMutex. Held by every reader while it reads, so that a
// destroyInstance on another thread only lets go of it. Never destroyed itself: a thread still
// reading texts while the process ends meets no freed instance.
std::shared_ptr<SLanguageManager>& instanceSlot()
{
    static auto* slot = new std::shared_ptr<SLanguageManager>();
    return *slot;
}

const char* const kFileName = "SLanguageManager";
const char* const kNoTableText = "The translation file could not be read";

// The error of a failed load as the calling operation throws it: text 367, or a fixed text while no
// table has been read yet.
CExceptions loadFailure(int line)
{
    bool made = false;
    {
        std::lock_guard<std::recursive_mutex> lock(g_instanceMutex);
        made = bool(instanceSlot());
    }
    QString text = made ? languageTextOrEmpty(367) : QString();
    if (text.isEmpty())
        text = QString::fromLatin1(kNoTableText);
    return CExceptions(text, QStringLiteral("SLanguageManager"), QString::fromLatin1(kFileName), line, 0);
}

// Qt's own texts (the buttons of its dialogs, the file dialog) in the language chosen: its translation
// of that language, or its built-in English where it has none. Installed in the GUI thread, which
// tells every window.
void useQtTranslations(const QString& code)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [code] {
            static QPointer<QTranslator> installed;
            if (installed) {
                QCoreApplication::removeTranslator(installed);
                delete installed;
            }
            auto* translator = new QTranslator(QCoreApplication::instance());
            if (translator->load(QStringLiteral("qtbase_") + code.toLower(),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
                QCoreApplication::installTranslator(translator);
                installed = translator;
            } else {
                delete translator;
            }
        },
        Qt::AutoConnection);
}

} // namespace

SLanguageManager::SLanguageManager() = default;
SLanguageManager::~SLanguageManager() = default;

QString SLanguageManager::translationFilePath()
{
    return platform::resourcesFolder() + QStringLiteral("Languages/Translation.xml");
}

SLanguageManager* SLanguageManager::getInstance() { return heldInstance().get(); }

std::shared_ptr<SLanguageManager> SLanguageManager::heldInstance()
{
    std::lock_guard<std::recursive_mutex> lock(g_instanceMutex);
    std::shared_ptr<SLanguageManager>& instance = instanceSlot();
    if (instance)
        return instance;
    // The instance is the single one while it loads, so that a text asked for during a failed first
    // load does not create a second manager.
    instance.reset(new SLanguageManager());
    const platform::CIniFile ini(platform::settingsFilePath());
    const QString code = ini.readString(QStringLiteral("LanguageSelected"), QStringLiteral("Language"),
                                        QStringLiteral("DE"));
    try {
        instance->load(code, true);
    } catch (...) {
        throw loadFailure(29);
    }
    return instance;
}

void SLanguageManager::destroyInstance()
{
    std::shared_ptr<SLanguageManager> forgotten;
    {
        std::lock_guard<std::recursive_mutex> lock(g_instanceMutex);
        forgotten.swap(instanceSlot());
    }
    // deleted here, or by the last reader still holding it
}

QString SLanguageManager::getText(int n)
{
    std::shared_ptr<SLanguageManager> m;
    try {
        m = heldInstance();
    } catch (...) {
        throw loadFailure(184);
    }
    if (n < 1 || n > 65536)
        return QString();
    std::shared_lock<std::shared_mutex> lock(m->m_mutex);
    const auto it = m->m_texts.find(static_cast<quint16>(n - 1));
    return it == m->m_texts.end() ? QString() : it->second;
}

void SLanguageManager::setLanguage(const QString& code)
{
    const std::shared_ptr<SLanguageManager> m = heldInstance();
    try {
        m->load(code, false);
    } catch (...) {
        throw loadFailure(167);
    }
}

QString SLanguageManager::getLanguage()
{
    const std::shared_ptr<SLanguageManager> m = heldInstance();
    std::shared_lock<std::shared_mutex> lock(m->m_mutex);
    return m->m_language;
}

bool SLanguageManager::isLanguageChanged()
{
    const std::shared_ptr<SLanguageManager> m = heldInstance();
    std::shared_lock<std::shared_mutex> lock(m->m_mutex);
    return m->m_changed;
}

QStringList SLanguageManager::getTextInEveryLanguage(int n)
{
    const std::shared_ptr<SLanguageManager> m = heldInstance();
    if (n < 1 || n > 65536)
        return QStringList();
    std::shared_lock<std::shared_mutex> lock(m->m_mutex);
    const auto it = m->m_everyLanguage.find(static_cast<quint16>(n - 1));
    return it == m->m_everyLanguage.end() ? QStringList() : it->second;
}

std::map<quint16, QString> SLanguageManager::getLanguageColumns()
{
    const std::shared_ptr<SLanguageManager> m = heldInstance();
    std::shared_lock<std::shared_mutex> lock(m->m_mutex);
    return m->m_languageColumns;
}

void SLanguageManager::load(const QString& code, bool force)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        if (force) {
            m_language = code;
        } else {
            if (code == m_language) {
                m_changed = false;
                return;
            }
            m_language = code;
            m_changed = true;
        }
    }
    loadFile();
    useQtTranslations(code);
}

void SLanguageManager::loadFile()
{
    auto fail = [] {
        return CExceptions(languageTextOrEmpty(367), QStringLiteral("SLanguageManager"), QString::fromLatin1(kFileName),
                           147, 0);
    };
    QFile file(translationFilePath());
    if (!file.open(QIODevice::ReadOnly))
        throw fail();
    QDomDocument doc;
    if (!doc.setContent(&file))
        throw fail();
    const QDomElement root = doc.documentElement();
    if (root.isNull())
        throw fail();

    std::unique_lock<std::shared_mutex> lock(m_mutex);
    const QDomNodeList rows = root.childNodes();
    // Rows are counted among the element children only; comments and blank text between rows are
    // not rows.
    int i = -1;
    for (int r = 0; r < rows.size(); ++r) {
        const QDomNode row = rows.at(r);
        if (!row.isElement())
            continue;
        ++i;
        if (i > 65535)
            break;
        QDomElement firstChild = row.firstChildElement();
        if (firstChild.isNull())
            continue;
        const QString rowName = row.localName().isEmpty() ? row.nodeName() : row.localName();
        if (i == 0 && rowName == QLatin1String("ROW")) {
            m_languageColumns.clear();
            quint16 j = 1;
            for (QDomElement c = firstChild.nextSiblingElement(); !c.isNull(); c = c.nextSiblingElement())
                m_languageColumns[j++] = c.nodeName();
        }
        QStringList every;
        for (QDomElement c = firstChild.nextSiblingElement(); !c.isNull(); c = c.nextSiblingElement())
            every << c.text();
        m_everyLanguage[static_cast<quint16>(i)] = every;
        const QDomElement text = row.firstChildElement(m_language);
        if (!text.isNull())
            m_texts[static_cast<quint16>(i)] = text.text();
        else
            m_texts[static_cast<quint16>(i)] = QStringLiteral("String not found line: ") + QString::number(i);
    }
}

QString languageTextOrEmpty(int n)
{
    try {
        return SLanguageManager::getText(n);
    } catch (...) {
        return QString();
    }
}

QString textOf(TTextNo n) { return SLanguageManager::getText(n.number()); }
