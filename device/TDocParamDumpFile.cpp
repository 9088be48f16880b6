#include "TDocParamDumpFile.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "TDocMessages.h"
#include "TDocParamDumpDev.h"
#include "TextFile.h"
#include "deviceNew.h"

#include <QFile>
#include <QHash>

const QString TDocParamDumpFile::kSection = QStringLiteral("ParamDump");

namespace {

const QString kClass = QStringLiteral("TDocParamDumpFile");
const QString kLutCountKey = QStringLiteral("LUT_Count");

QString t(int n) { return SLanguageManager::getText(n); }

// A value that carries blanks at either end, or that a reader would take its quotes off, goes into
// the file in double quotes: the profile functions drop the blanks and take such quotes off.
bool needsQuotes(const QString &value)
{
    if (value.isEmpty())
        return false;
    if (value.at(0).isSpace() || value.at(value.size() - 1).isSpace())
        return true;
    return value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'));
}

QString unquoted(const QString &value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

// A number of a file as the program shows it (its own mark): the file holds it as the store held it
// when it was saved, with the mark of that moment, '.' or ','.
QString fromFileNumber(QString value)
{
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    const QChar mark = platform::decimalSeparator();
    if (mark != QLatin1Char('.'))
        value.replace(QLatin1Char('.'), mark);
    return value;
}

// The keys and values of the section, looked up by the key in lower case (the profile functions
// match keys without regard to case; the first of a key written twice counts).
struct TFileKeys {
    bool section = false;
    QHash<QString, QString> values;

    const QString *find(const QString &key) const
    {
        auto it = values.constFind(key.toLower());
        return it == values.constEnd() ? nullptr : &it.value();
    }
};

TFileKeys parseKeys(const QString &text)
{
    TFileKeys keys;
    bool inSection = false;
    qsizetype from = 0;
    while (from <= text.size()) {
        // CR, LF and CRLF each end a line: no value read keeps a CR that a save could not write.
        qsizetype end = from;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        const QString line = text.mid(from, end - from);
        from = end + 1;
        if (end + 1 < text.size() && text.at(end) == QLatin1Char('\r') && text.at(end + 1) == QLatin1Char('\n'))
            ++from;
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.contains(QLatin1Char(']'))) {
            const QString name = trimmed.mid(1, trimmed.indexOf(QLatin1Char(']')) - 1).trimmed();
            inSection = name.compare(TDocParamDumpFile::kSection, Qt::CaseInsensitive) == 0;
            keys.section = keys.section || inSection;
            continue;
        }
        const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
        if (!inSection || eq <= 0 || trimmed.startsWith(QLatin1Char(';')))
            continue;
        const QString key = trimmed.left(eq).trimmed().toLower();
        if (!keys.values.contains(key))
            keys.values.insert(key, unquoted(trimmed.mid(eq + 1).trimmed()));
    }
    return keys;
}

} // namespace

TDocParamDumpFile::TDocParamDumpFile(TDocument *parent, const QString &path, const QString &device)
    : TDocParamDump(parent, device), Path(path)
{
    DumpType = 1;
    TDocument::SetProperty(PROP_FILE, path);
}

bool TDocParamDumpFile::QuerySave(bool ask)
{
    TDocument::QuerySave(ask);
    return false;
}

void TDocParamDumpFile::SetRegisterSource(enumDeviceType kind, const QList<TRegisterSetMb> &registers)
{
    m_hasRegisterSource = true;
    m_sourceKind = kind;
    m_sourceRegisters = registers;
}

QString TDocParamDumpFile::DecodeFileText(const QByteArray &bytes)
{
    // Latin-1 bytes of letters such as "Ã¤" are also valid UTF-8: only the mark tells UTF-8 apart.
    static const QByteArray mark("\xEF\xBB\xBF");
    if (bytes.startsWith(mark))
        return QString::fromUtf8(bytes.mid(mark.size()));
    return QString::fromLatin1(bytes);
}

bool TDocParamDumpFile::Open(const QString &fileName)
{
    m_readComplete = false;
    if (fileName.isEmpty())
        return false;
    Path = fileName;
    QTextStream none;
    Read(none);
    SetModified(false);
    TDocument::SetProperty(PROP_FILE, fileName);
    UpdateAllViews(WM_DOC_CHANGED, true, this);
    return m_readComplete;
}

void TDocParamDumpFile::Write(QTextStream &)
{
    // One line per key; a key written twice keeps its first place and takes the later value, as the
    // profile functions write it.
    QStringList lines;
    lines << QLatin1Char('[') + kSection + QLatin1Char(']');
    lines << QStringLiteral("DeviceType=") + QString::number(deviceTypeNumber(DeviceType));
    if (isVireoDevice(DeviceType)) {
        QHash<QString, int> lineOf;
        lineOf.reserve(Params.size());
        const double step = Params.isEmpty() ? 0.0 : 100.0 / Params.size();
        double done = 0;
        for (const TDevParam &p : Params) {
            const QString key = TDocParamDumpDev::EntryKey(p, DeviceType);
            QString value = IsSecretParam(p.OrderID) ? TDocParamDumpDev::kNotCompared : p.Value;
            // a text the file cannot give back as it stands is refused, and no file is written
            if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) || !platform::fitsLatin1(value))
                throw CExceptions(t(1029).arg(key), kClass, kClass, __LINE__);
            if (needsQuotes(value))
                value = QLatin1Char('"') + value + QLatin1Char('"');
            const QString line = key + QLatin1Char('=') + value;
            const QString lower = key.toLower();
            auto at = lineOf.constFind(lower);
            if (at != lineOf.constEnd()) {
                lines[at.value()] = lines.at(at.value()).left(lines.at(at.value()).indexOf(QLatin1Char('=')) + 1) +
                                    value;
            } else {
                lineOf.insert(lower, int(lines.size()));
                lines << line;
            }
            done += step;
            ReportProgress(int(done));
        }
    }
    QString error;
    if (!platform::writeLatin1Text(Path, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), &error))
        throw CExceptions(t(1174) + error, kClass, kClass, __LINE__);
    SetModified(false);
}

void TDocParamDumpFile::Read(QTextStream &)
{
    m_readComplete = false;
    m_readFailure = t(1071) + QLatin1Char('\n') + Path;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const TFileKeys keys = parseKeys(DecodeFileText(file.readAll()));
    file.close();
    if (!keys.section)
        return;
    UpdateAllViews(WM_DOC_DUMP_LOADED, false, nullptr);

    const QString *kindText = keys.find(QStringLiteral("DeviceType"));
    bool ok = false;
    const int fileNumber = kindText ? kindText->trimmed().toInt(&ok) : 0;
    // a number that names no kind of instrument leaves the set's kind at none: it matches no instrument
    enumDeviceType fileKind = enumDeviceType::None;
    if (!ok || !deviceTypeOfNumber(fileNumber, &fileKind))
        return;
    DeviceType = fileKind;
    // the register map of the instrument tells which entries a set of its kind holds
    enumDeviceType kind = m_sourceKind;
    QList<TRegisterSetMb> registers = m_sourceRegisters;
    if (!m_hasRegisterSource) {
        CDeviceNew *device = CDeviceContainer::getInstance()->getActiveDevice();
        if (device) {
            kind = device->getDeviceType();
            registers = device->getRegisterSets();
        }
    }
    if (kind != fileKind || !isVireoDevice(fileKind)) {
        // the page names a file of another kind by its own message
        m_readFailure.clear();
        return;
    }
    const TParamSetRegisters groups = TDocParamDumpDev::SplitRegisters(registers);

    // Generation 3 keeps its table count under a key of its own; the later generations have it as
    // the register of order id 58 among the single entries.
    QString countKey = kLutCountKey;
    if (fileKind != enumDeviceType::Vireo3)
        for (const TRegisterSetMb &reg : groups.single)
            if (reg.orderId == OID_LutCount)
                countKey = reg.registerName;
    const QString *countText = keys.find(countKey);
    const int n = countText ? countText->trimmed().toInt(&ok) : 0;
    if (!countText || !ok || n < 0)
        return;
    const int most = TDocParamDumpDev::MaxTables(fileKind);
    if (n > most) {
        m_readFailure = t(1026).arg(n).arg(most) + QLatin1Char('\n') + Path;
        return;
    }

    // Every value is checked against its register before the set takes any, by the rule the write
    // checks it with: a text the instrument cannot hold, a number its register cannot hold as it
    // stands, or a table that is no whole curve refuses the file, naming the key.
    QString refusal;
    auto valueOf = [&](const TRegisterSetMb &reg, int index1, int index2) {
        if (!reg.compareRelevant || IsSecretParam(int(reg.orderId)))
            return TDocParamDumpDev::kNotCompared;
        const TDevParam entry = TDocParamDumpDev::MakeEntry(reg, QString(), index1, index2);
        const QString key = TDocParamDumpDev::EntryKey(entry, fileKind);
        const QString *found = keys.find(key);
        if (!found)
            return TDocParamDumpDev::kFailed;
        QString value = *found;
        if (TDocParamDumpDev::IsNumberEntry(entry) && value != TDocParamDumpDev::kFailed &&
            value != TDocParamDumpDev::kNotCompared)
            value = fromFileNumber(value);
        if (refusal.isEmpty()) {
            if (!platform::fitsLatin1(value))
                refusal = t(1030).arg(key);
            else if (!reg.readOnly && reg.orderId != OID_Baudrate)
                // What a write back never sends (read-only entries, the baud rate) is not held to its
                // register. The rest is checked as the file holds it, so that a refusal shows the
                // file's own text.
                refusal = TDocParamDumpDev::ValueFault(TDocParamDumpDev::MakeEntry(reg, *found, index1, index2), key);
        }
        return value;
    };
    const int kSets = TDocParamDumpDev::kPidSets;
    TDevParams entries;
    if (fileKind == enumDeviceType::Vireo3) {
        entries.append(TDevParam(OID_LutCount, kLutCountKey, 0, 3, QString::number(n), true, -1, -1));
        for (const TRegisterSetMb &reg : groups.single)
            entries.append(TDocParamDumpDev::MakeEntry(reg, valueOf(reg, -1, -1), -1, -1));
        for (int t = 1; t <= n; ++t)
            for (const TRegisterSetMb &reg : groups.perTable)
                entries.append(TDocParamDumpDev::MakeEntry(reg, valueOf(reg, t, -1), t, -1));
        for (int s = 0; s < kSets; ++s)
            for (const TRegisterSetMb &reg : groups.perSet)
                entries.append(TDocParamDumpDev::MakeEntry(reg, valueOf(reg, -1, s), -1, s));
    } else {
        for (const TRegisterSetMb &reg : groups.single)
            entries.append(TDocParamDumpDev::MakeEntry(reg, valueOf(reg, -1, -1), -1, -1));
        for (int t = 1; t <= n; ++t) {
            for (const TRegisterSetMb &reg : groups.perTable)
                entries.append(TDocParamDumpDev::MakeEntry(reg, valueOf(reg, t, -1), t, -1));
            for (int s = 0; s < kSets; ++s)
                for (const TRegisterSetMb &reg : groups.perSet)
                    entries.append(TDocParamDumpDev::MakeEntry(reg, valueOf(reg, t, s), t, s));
        }
    }
    if (!refusal.isEmpty()) {
        m_readFailure = refusal + QLatin1Char('\n') + Path;
        return;
    }
    // the table count of generation 3 is no entry of a register: it moves no progress
    const int counted = int(entries.size()) - (fileKind == enumDeviceType::Vireo3 ? 1 : 0);
    const double step = counted > 0 ? 100.0 / counted : 0.0;
    double done = 0;
    Params.reserve(Params.size() + entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        AddParam(entries.at(i));
        if (fileKind == enumDeviceType::Vireo3 && i == 0)
            continue;
        done += step;
        ReportProgress(int(done));
    }
    ReportProgress(100);
    UpdateAllViews(WM_DOC_CHANGED, false, nullptr);
    m_readComplete = true;
    m_readFailure.clear();
}

int TDocParamDumpFile::GetPropertyIndex(const QString &name) const
{
    return name == QLatin1String("Path") ? PROP_PATH : TDocParamDump::GetPropertyIndex(name);
}

int TDocParamDumpFile::GetProperty(int index, QVariant &value, bool flag)
{
    if (index != PROP_PATH)
        return TDocParamDump::GetProperty(index, value, flag);
    value = Path;
    return index;
}

bool TDocParamDumpFile::SetProperty(int index, const QVariant &value)
{
    if (index != PROP_PATH)
        return TDocParamDump::SetProperty(index, value);
    Path = value.toString();
    return true;
}
