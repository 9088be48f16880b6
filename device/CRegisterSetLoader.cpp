/*
 * Fills a device's register maps for one firmware version, either by parsing the version's XML
 * file or by asking the device database name by name. Both branches end in takeRegister, which
 * enters the register in the maps and passes it on to the sink. The database is opened in either
 * case, because the list of register names comes from it. A chain of collectors per thread decides
 * whether a missing file is shown in a box or only noted.
 */
#include "CRegisterSetLoader.h"

#include "CException.h"
#include "EventPump.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "UiService.h"
#include "deviceDB.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

const char *const CLASS_NAME = "CRegisterSetLoader";
const char *const SOURCE_NAME = "CRegisterSetLoader";

IRegisterSetSink &defaultSink()
{
    // Shared by the loaders made without a sink; it keeps no state between calls, and it spares
    // load a null test on m_sink.
    static IRegisterSetSink sink;
    return sink;
}

// The innermost collector of made register files of this thread.
thread_local CRegisterSetLoader::TMadeFiles *t_madeFiles = nullptr;

} // namespace

// Collectors nest: the newest takes the notes and remembers the one before it, which its
// destructor puts back. They must end in reverse order of their making and on the thread that made
// them, as local variables do.
CRegisterSetLoader::TMadeFiles::TMadeFiles() : m_outer(t_madeFiles) { t_madeFiles = this; }

CRegisterSetLoader::TMadeFiles::~TMadeFiles() { t_madeFiles = m_outer; }

void IRegisterSetSink::processMessages() { platform::processEvents(); }

CRegisterSetLoader::CRegisterSetLoader(TRegisterMaps &maps, IRegisterSetSink *sink, const QString &programFolder)
    : m_maps(maps), m_sink(sink ? sink : &defaultSink()), m_programFolder(programFolder)
{}

void CRegisterSetLoader::takeRegister(TRegisterMaps &maps, const TRegisterSetMb &reg, const QString &name,
                                      IRegisterSetSink *sink)
{
    // The id list grows on each call, while the two maps overwrite: taking id 40 twice under one
    // name leaves "40" twice in the list but a single record, the later one.
    maps.registerIds.append(QString::number(int(reg.orderId)));
    maps.keyIdMap[name] = quint16(reg.orderId);
    maps.registerMap[reg.orderId] = reg;
    if (sink)
        sink->addParam(reg, name);
}

void CRegisterSetLoader::load(const QString &version)
{
    auto db = std::make_unique<CDeviceDB>(m_programFolder);
    try {
        db->open();
        db->getKeyNames(version, m_maps.registerNames);

        // One record serves the whole load, so a field that is not set for a register still holds
        // the value of the register before it.
        TRegisterSetMb scratch;
        // Only the first character counts: version "2.05.5" gives device number "2".
        const QString deviceNumber = QString::number(strToInt(version.left(1)));
        m_sink->clearParams();

        // A version that cannot be a file name (never one read from an instrument) is loaded from the
        // database each time and gets no file.
        const bool fileUsable = CDeviceDB::isFileSafeVersion(version);
        const QString fileName = CDeviceDB::registerFileName(version, m_programFolder);
        // A version that is unusable as a file name never counts as having a file, which sends it
        // to the database branch.
        const bool fileExists = fileUsable && QFileInfo(fileName).isFile();

        if (!fileExists) {
            const QString shownName = QStringLiteral("Resources/DevicesConfig/Devices") + version +
                                      QStringLiteral(".xml");
            if (t_madeFiles) {
                if (!t_madeFiles->m_files.contains(shownName))
                    t_madeFiles->m_files << shownName;
            } else {
                platform::messageBox(nullptr, SLanguageManager::getText(768) + QLatin1Char('\n') + shownName,
                                     SLanguageManager::getText(103), platform::MsgButtons::Ok,
                                     platform::MsgIcon::Warning);
            }
        } else {
            // This branch enters registers only; registerNames keeps what the database gave above,
            // and the cast map is set after it because the file reader does not fill it.
            readRegisterFile(fileName, scratch);
        }
        m_maps.castMap = CDeviceDB::getCastSetModbus();

        if (!fileExists) {
            for (int i = 0; i < m_maps.registerNames.size(); ++i) {
                const QString name = m_maps.registerNames.at(i);
                // A name without a register is reported by the database and left out, so it neither
                // appears in the map under a borrowed register nor in the register file.
                if (db->getRegisterSetModbus(name, deviceNumber, &scratch, version))
                    takeRegister(m_maps, scratch, name, m_sink);
                m_sink->processMessages();
                m_sink->registerProgress(i);
            }
            m_sink->saveUndoSnapshots();
            m_maps.castMap = CDeviceDB::getCastSetModbus();
            if (!fileUsable)
                db->abandonRegisterFile();
        }
    } catch (...) {
        // Must come before the rethrow: unwinding destroys db, which would otherwise finish and
        // save a file holding only part of the registers, and the next load would find that file
        // and take it for the whole map.
        db->abandonRegisterFile();
        throw;
    }
    // finishes and saves the register file when the database branch wrote registers
    db.reset();
}

// The whole document is parsed before the first register is taken, so malformed XML throws with
// the maps as they were.
void CRegisterSetLoader::readRegisterFile(const QString &path, TRegisterSetMb &scratch)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CExceptions(path + QStringLiteral(": ") + file.errorString(), QString::fromLatin1(CLASS_NAME),
                          QString::fromLatin1(SOURCE_NAME), __LINE__, 0);
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(file.readAll(), true, &message, &line, &column))
        throw CExceptions(QStringLiteral("%1 (%2:%3): %4").arg(path).arg(line).arg(column).arg(message),
                          QString::fromLatin1(CLASS_NAME), QString::fromLatin1(SOURCE_NAME), __LINE__, 0);

    const QDomElement root = doc.documentElement();
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        // An element without children is skipped, so an empty ID element does not enter the
        // previous register a second time.
        if (!node.isElement() || !node.hasChildNodes())
            continue;
        const QDomElement element = node.toElement();
        // The prefix is ignored for the outer elements, but the children below are compared by
        // their full node name, prefix included.
        const QString localName = element.localName().isEmpty() ? element.tagName() : element.localName();
        if (localName == QLatin1String("ID")) {
            for (QDomNode c = element.firstChild(); !c.isNull(); c = c.nextSibling()) {
                if (!c.isElement())
                    continue;
                const QString name = c.nodeName();
                // Names not listed below are ignored. The two flags are true only for the exact
                // text "Wahr"; any other text, "true" or "1" included, sets them to false.
                const QString text = c.toElement().text();
                if (name == QLatin1String("REGISTER_NAME"))
                    scratch.registerName = text;
                else if (name == QLatin1String("ORDER_ID"))
                    scratch.orderId = enumOrderID(text.isEmpty() ? 0 : strToInt(text));
                else if (name == QLatin1String("REGISTER_ADDRESS"))
                    scratch.registerAddress = quint16(strToInt(text));
                else if (name == QLatin1String("REG_QUANTITY"))
                    scratch.registerCount = quint16(strToInt(text));
                else if (name == QLatin1String("CAST_TYPE"))
                    scratch.castType = enumCastType(strToInt(text));
                else if (name == QLatin1String("COMPARE_RELEVANT"))
                    scratch.compareRelevant = text == QLatin1String("Wahr");
                else if (name == QLatin1String("READ_ONLY"))
                    scratch.readOnly = text == QLatin1String("Wahr");
            }
            // Taken only after all children are read, so their order within the ID element does
            // not matter.
            takeRegister(m_maps, scratch, scratch.registerName, m_sink);
            m_sink->processMessages();
        } else if (localName == QLatin1String("CTRL")) {
            const QString param = element.attribute(QStringLiteral("PARAM"));
            for (QDomNode c = element.firstChild(); !c.isNull(); c = c.nextSibling()) {
                if (c.isElement() && c.nodeName() == QLatin1String("MIN_HW") && param == QLatin1String("NEW_UNIT_ADJ"))
                    m_maps.minHwNewUnitAdj = strToInt(c.toElement().text());
            }
        }
    }
}
