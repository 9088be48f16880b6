/*
 * Keeps measurement records and lookup tables in an ini-style file, one section each: DATA plus a
 * number, or LOOKUP plus a number. Loading puts the raw text of each section into the properties
 * of a DATA or a LUT; the numbers of a record are parsed later, when getColumn or getTextColumn
 * asks for a column. Writing goes the other way, from the filled columns of one DATA into its
 * section. DatFile owns the objects it loads and hands out plain pointers to records. The
 * functions at the end work out where the production file of an instrument lies, from its type and
 * serial number.
 */
#include "DatFile.h"

#include "CException.h"
#include "GlobalFunctions.h"
#include "IniFile.h"
#include "SLanguageManager.h"
#include "StaticIniFile.h"
#include "StoredNumber.h"
#include "UiService.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kClass = QStringLiteral("DatFile");
const QString kFile = QStringLiteral("Justierung/DatFile");

QString t(int n) { return SLanguageManager::getText(n); }

// The position in this list is the column number used to index columns, so the order must match
// the column constants. The same words are the keys in the file.
const char *const kColumnKeys[DATA::kNumberColumns] = {"SetFlow",     "FlowRef",     "FlowDevice", "TempDevice",
                                                       "TempIn",      "TempOut",     "TempAmb",    "PressureIn",
                                                       "PressureOut", "PressureAmb", "Humidity"};

// A ';' would split one entry into two and shift those after it, and a line break would end the
// ini line early.
bool hasListBreaker(const QString &text)
{
    for (QChar c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char(';'))
            return true;
    return false;
}

// The values of a column's list: split at ';', a ';' after the last value closing the list (as other
// writers end it).
QStringList listOf(const QString &text)
{
    // Splitting an empty text would give one empty value, so it is turned into no values here.
    QStringList values = text.isEmpty() ? QStringList() : text.split(QLatin1Char(';'));
    // One closing ';' is dropped and no more: "1;2;" gives 1 and 2, while "1;;" gives 1 and an
    // empty value, which getColumn refuses.
    if (values.size() > 1 && values.last().isEmpty())
        values.removeLast();
    return values;
}

// "prefix" and 1 to 9 decimal digits: the number; -1 for any other name.
int numberAfter(const QString &section, QLatin1String prefix)
{
    if (!section.startsWith(prefix))
        return -1;
    const QString digits = section.mid(prefix.size());
    // Nine digits at most keep the number below the limit of a 32-bit int, so toInt cannot
    // overflow. "DATA12" gives 12, while "DATA" alone gives -1.
    if (digits.isEmpty() || digits.size() > 9)
        return -1;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    return digits.toInt();
}

} // namespace

// ---------------------------------------------------------------- DATA

QString DATA::columnKey(int column)
{
    return column >= 0 && column < kNumberColumns ? QLatin1String(kColumnKeys[column]) : QString();
}

DATA::DATA() = default;

DATA::~DATA() = default;

// The point count follows the index set last, not the highest one, so points are filled in
// ascending order: setting 4 and then 2 leaves a count of 3.
void DATA::setSetFlow(int i, double value)
{
    columns[SetFlow][i] = value;
    pointCount = i + 1;
}

bool DATA::setRefUsed(int i, const QString &text)
{
    if (hasListBreaker(text))
        return false;
    refUsed[i] = text;
    return true;
}

// Takes a property only if it can be read back from a "key=value" line. A '=' in the key would
// move the split in parseLine, and brackets belong to section headers. A '=' in the value is
// allowed, because parseLine splits at the first one.
bool DATA::setProperty(const QString &key, const QString &value)
{
    if (key.trimmed().isEmpty())
        return false;
    for (QChar c : key)
        if (c == QLatin1Char('=') || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('\t') ||
            c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return false;
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        return false;
    properties[key] = value;
    return true;
}

QString DATA::getProperty(const QString &key) { return properties[key]; }

// "a=b=c" becomes key "a" with value "b=c"; a line without '=' becomes a key with an empty value.
// A repeated key keeps its last value.
void DATA::parseLine(const QString &line)
{
    const int at = line.indexOf(QLatin1Char('='));
    if (at < 0)
        properties[line] = QString();
    else
        properties[line.left(at)] = line.mid(at + 1);
}

// Parses the stored text of one column into numbers. An unknown key gives an empty column and
// leaves the point count alone; otherwise the count becomes the size of the column read last, or 0
// if the record has no such key. A refused text throws before the column or the count changes.
DATA::TColumn DATA::getColumn(const QString &key)
{
    int column = -1;
    for (int c = 0; c < kNumberColumns; ++c)
        if (key == QLatin1String(kColumnKeys[c]))
            column = c;
    if (column < 0)
        return TColumn();
    const auto it = properties.find(key);
    if (it == properties.end()) {
        pointCount = 0;
        return columns[column];
    }
    // an empty value between two is no number and refused below
    const QStringList values = listOf(it->second);
    // every value is read before the column takes any: one that is no number is refused, never 0
    QList<double> read;
    read.reserve(values.size());
    for (int i = 0; i < values.size(); ++i) {
        double v = 0;
        if (!storednumber::number(values.at(i), &v))
            throw CExceptions(
                t(1332)
                    .arg(QDir::toNativeSeparators(sourceFile), QStringLiteral("DATA%1").arg(index), key, values.at(i))
                    .arg(i),
                kClass, kFile, __LINE__);
        read << v;
    }
    // The readings are paired with the set flows by their place: a reading more than there are set
    // flows (a value split in two, one added) would give every point after it its neighbour's.
    if (column != SetFlow) {
        // The set flows are counted from the stored text, so SetFlow need not have been read
        // first.
        const auto setFlow = properties.find(columnKey(SetFlow));
        const int setFlows = setFlow == properties.end() ? 0 : int(listOf(setFlow->second).size());
        // With "10;20;30" as set flows, "1;2;3;4" is refused, and the message names the value "4"
        // at place 3. A shorter list is accepted.
        if (values.size() > setFlows)
            throw CExceptions(t(1397)
                                  .arg(QDir::toNativeSeparators(sourceFile), QStringLiteral("DATA%1").arg(index), key,
                                       values.at(setFlows))
                                  .arg(setFlows),
                              kClass, kFile, __LINE__);
    }
    for (int i = 0; i < read.size(); ++i)
        columns[column][i] = read.at(i);
    pointCount = int(values.size());
    return columns[column];
}

std::map<int, QString> DATA::getTextColumn(const QString &key)
{
    if (key != QLatin1String("RefUsed"))
        return {};
    const auto it = properties.find(key);
    if (it == properties.end()) {
        pointCount = 0;
        return refUsed;
    }
    // Unlike in listOf, an empty entry after the last ';' counts, because writeToIni joins one
    // entry per point and an unset one is empty: "a;" stands for two points, the second without a
    // reference.
    const QStringList values = it->second.isEmpty() ? QStringList() : it->second.split(QLatin1Char(';'));
    for (int i = 0; i < values.size(); ++i)
        refUsed[i] = values.at(i);
    pointCount = int(values.size());
    return refUsed;
}

// Writes one value per point, with 0 for an index that was not set, so that later values keep
// their place in the list.
QString DATA::columnText(int column) const
{
    const bool twoDecimals = column >= PressureIn;
    const TColumn &values = columns[column];
    QString text;
    const int n = pointCount;
    for (int i = 0; i < n; ++i) {
        const auto it = values.find(i);
        const double v = it == values.end() ? 0.0 : it->second;
        if (i < n - 1)
            text += (twoDecimals ? formatFloat(QStringLiteral("%.2f"), v) : formatFloat(QStringLiteral("%f"), v)) +
                    QLatin1Char(';');
        else
            text += formatFloat(QStringLiteral("%f"), v);
    }
    // A record without points writes an empty list: it reads back without points.
    return text;
}

// Writes the record into the section with its own index. The point count sets the length of the
// lists, so it must be right before the call.
void DATA::writeToIni(const QString &fileName) const
{
    const QString section = QStringLiteral("DATA") + QString::number(index);
    platform::CIniFile ini;
    // The entries are gathered and go out with the one flush at the end, whose result is checked
    // there.
    ini.setAutoFlush(false);
    if (!ini.setFileName(fileName))
        throw CExceptions(t(1212).arg(QDir::toNativeSeparators(fileName), ini.lastError()), kClass, kFile, __LINE__);
    const int n = pointCount;
    auto zeros = [&] {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << QStringLiteral("0");
        return list.join(QLatin1Char(';'));
    };
    for (int c = SetFlow; c <= TempDevice; ++c)
        ini.writeString(section, columnKey(c), columnText(c));
    for (int c = TempIn; c <= Humidity; ++c) {
        // A column that was never filled loses its key, so no list from an earlier record stays in
        // the section and no row of zeros passes for readings.
        if (columns[c].empty())
            ini.deleteKey(section, columnKey(c));
        else
            ini.writeString(section, columnKey(c), columnText(c));
    }
    ini.writeString(section, QStringLiteral("SigmaFlowRef"), zeros());
    ini.writeString(section, QStringLiteral("SigmaFlowDevice"), zeros());
    ini.writeString(section, QStringLiteral("SigmaTempDevice"), zeros());
    QStringList used;
    for (int i = 0; i < n; ++i) {
        const auto it = refUsed.find(i);
        used << (it == refUsed.end() ? QString() : it->second);
    }
    ini.writeString(section, QStringLiteral("RefUsed"), used.join(QLatin1Char(';')));
    ini.writeInteger(section, QStringLiteral("Samples"), n);
    // The properties come last, so one with the same key as an entry above replaces it.
    for (const auto &p : properties)
        ini.writeString(section, p.first, p.second);
    if (!ini.flush())
        throw CExceptions(t(1212).arg(QDir::toNativeSeparators(fileName), ini.lastError()), kClass, kFile, __LINE__);
}

// ---------------------------------------------------------------- DatFile

DatFile::DatFile(const QString &name) : fileName(name) {}

DatFile::~DatFile() { clear(); }

// Pointers obtained from getData are invalid after this, and load calls it too before it reads the
// sections.
void DatFile::clear()
{
    for (auto &d : dataSets)
        delete d.second;
    for (auto &l : tables)
        delete l.second;
    dataSets.clear();
    tables.clear();
}

int DatFile::dataSectionNumber(const QString &section) { return numberAfter(section, QLatin1String("DATA")); }

int DatFile::lutSectionNumber(const QString &section) { return numberAfter(section, QLatin1String("LOOKUP")); }

// Replaces the held records and tables with those of the file. needsLoading is cleared at the very
// end, so a missing file or an exception does not mark the file as loaded.
void DatFile::load()
{
    if (!QFileInfo::exists(fileName)) {
        // told once, with the path looked at: the queries that load an unloaded file ask again
        if (!missingTold)
            platform::messageBox(nullptr, t(479) + QLatin1Char('\n') + QDir::toNativeSeparators(fileName), t(1213));
        missingTold = true;
        return;
    }
    platform::CIniFile ini;
    if (!ini.setFileName(fileName))
        throw CExceptions(t(1212).arg(QDir::toNativeSeparators(fileName), ini.lastError()), kClass, kFile, __LINE__);
    // Done after the file was opened, so a file that cannot be opened leaves the earlier records
    // in place.
    clear();
    const QStringList sections = ini.readSections();
    for (const QString &section : sections) {
        const QStringList lines = ini.readSectionValues(section);
        const int dataNumber = dataSectionNumber(section);
        const int lutNumber = lutSectionNumber(section);
        if (dataNumber >= 0) {
            DATA *data = new DATA;
            for (const QString &line : lines)
                data->parseLine(line);
            data->setIndex(dataNumber);
            data->setSourceFile(fileName);
            // Two section names can give the same number, such as DATA7 and DATA007; the later one
            // wins and the earlier object is freed. For a new number the entry is null, and
            // deleting null does nothing.
            delete dataSets[dataNumber];
            dataSets[dataNumber] = data;
        } else if (lutNumber >= 0) {
            LUT *lut = new LUT;
            for (const QString &line : lines)
                lut->setPropertyFromLine(line);
            lut->setSlotNumber(lutNumber);
            delete tables[lutNumber];
            tables[lutNumber] = lut;
        }
    }
    if (sections.isEmpty())
        throw CExceptions(t(490) + QDir::toNativeSeparators(fileName), kClass, kFile, __LINE__);
    needsLoading = false;
}

// Returns null for an unknown number and does not load the file itself. The DatFile keeps
// ownership.
DATA *DatFile::getData(int number)
{
    const auto it = dataSets.find(number);
    return it == dataSets.end() ? nullptr : it->second;
}

// Reads the file directly, so it works without load and leaves the held records untouched.
QStringList DatFile::getFlowDataList() const
{
    QStringList list;
    if (!QFileInfo::exists(fileName))
        return list;
    platform::CIniFile ini(fileName);
    for (const QString &section : ini.readSections()) {
        if (dataSectionNumber(section) < 0 ||
            ini.readString(section, QStringLiteral("Mode"), QString()) != QLatin1String("Flow"))
            continue;
        const QString flowDevice = ini.readString(section, QStringLiteral("FlowDevice"), QString());
        const int semicolon = flowDevice.indexOf(QLatin1Char(';'));
        // Shows the first three characters of the first reading: "1.234;2.5" gives "1.2". A list
        // without ';' shows no reading.
        const QString first = semicolon < 0 ? QString() : flowDevice.left(semicolon).left(3);
        list << section + QStringLiteral("  ") + ini.readString(section, QStringLiteral("Date"), QString()) +
                    QStringLiteral("  ") + first + QStringLiteral(" ln/min");
    }
    return list;
}

int DatFile::getNextDataIndex()
{
    if (needsLoading)
        load();
    // load returns without an exception when the file is missing, so the flag is tested again and
    // -1 reports that no index can be given.
    if (needsLoading)
        return -1;
    // One above the highest number in use; gaps are not filled, so records 0, 1 and 5 give 6.
    return dataSets.empty() ? 0 : dataSets.rbegin()->first + 1;
}

int DatFile::getNextLutIndex()
{
    if (needsLoading)
        load();
    if (needsLoading)
        return -1;
    // The same rule as for records, taken from the slot number that load gave the last table.
    return tables.empty() ? 0 : tables.rbegin()->second->getSlotNumber() + 1;
}

// These names serve twice: locate uses them as folders and also builds the file name from their
// first letter and last two characters. Type 6 needs the variant to be told apart; an unknown
// combination gives an empty name.
QString DatFile::kindFolder(int typeNumber, int variant)
{
    switch (typeNumber) {
    case 2: return QStringLiteral("ostra Typ02");
    case 3: return QStringLiteral("vireo Typ03");
    case 4: return QStringLiteral("vireo Typ04");
    case 5: return QStringLiteral("vireo Typ05");
    case 6:
        if (variant == 1)
            return QStringLiteral("ostra Typ03");
        if (variant == 2)
            return QStringLiteral("vireo Typ06");
        break;
    default: break;
    }
    return QString();
}

// Builds the path without checking that the file exists. Type 4 with serial number 12345 gives
// "vireo Typ04/12/12345v04.dat" below the folder.
QString DatFile::locate(const QString &folder, int typeNumber, int variant, const QString &serialNumber)
{
    // "0" is the default that findProductionDataFile passes on when no path is set.
    if (folder.isEmpty() || folder == QLatin1String("0"))
        return QString();
    // Only a serial number of digits can become a folder and file name.
    if (serialNumber.isEmpty() || serialNumber.size() > 9)
        return QString();
    for (QChar c : serialNumber)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QString();
    QString kind = kindFolder(typeNumber, variant);
    if (kind.isEmpty()) {
        platform::messageBox(nullptr, QStringLiteral("Device had no known configuration. Type is not V,O or I."),
                             t(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);
        kind = QStringLiteral("type-unknown");
    }
    QString base = folder;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QDir root(base);
    // Whole-number division puts a thousand serial numbers into one folder: 12000 to 12999 go to
    // 12, and those below 1000 go to 0.
    const QString group = QString::number(serialNumber.toInt() / 1000);
    const QString name = serialNumber + kind.left(1) + kind.right(2) + QStringLiteral(".dat");
    const QString path = QDir::cleanPath(root.filePath(kind + QLatin1Char('/') + group + QLatin1Char('/') + name));
    // The parts above are fixed names and digits; the path stays below the data folder.
    if (!path.startsWith(QDir::cleanPath(root.path()) + QLatin1Char('/')))
        return QString();
    return path;
}

// Returns a path only if the file exists. Without the settings section it ends before locate, so
// no message about an unknown type appears.
QString DatFile::findProductionDataFile(int typeNumber, int variant, const QString &serialNumber)
{
    platform::CIniFile &settings = staticIniFile();
    if (!settings.sectionExists(QStringLiteral("Produktion")))
        return QString();
    const QString folder = settings.readString(QStringLiteral("Produktion"), QStringLiteral("DeviceDatPath"),
                                               QStringLiteral("0"));
    const QString path = locate(folder, typeNumber, variant, serialNumber);
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}
