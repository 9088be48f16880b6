#include "TDocParamDumpFile.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "IniFile.h"
#include "SLanguageManager.h"
#include "TDocMessages.h"
#include "TDocParamDumpDev.h"
#include "TextFile.h"
#include "deviceNew.h"

const QString TDocParamDumpFile::kSection = QStringLiteral("ParamDump");

namespace {

const QString kClass = QStringLiteral("TDocParamDumpFile");
const QString kLutCountKey = QStringLiteral("LUT_Count");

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

bool TDocParamDumpFile::Open(const QString &fileName)
{
    m_readComplete = false;
    return TDocument::Open(fileName) && m_readComplete;
}

void TDocParamDumpFile::Write(QTextStream &)
{
    // Built as the profile functions would write it (a key written twice keeps its first place),
    // then put on disk in one piece, so that a failed write leaves the old file whole.
    platform::CIniFile ini;
    ini.setAutoFlush(false);
    ini.setText(QString());
    ini.writeString(kSection, QStringLiteral("DeviceType"), QString::number(deviceTypeNumber(DeviceType)));
    if (isVireoDevice(DeviceType)) {
        const double step = Params.isEmpty() ? 0.0 : 100.0 / Params.size();
        double done = 0;
        for (const TDevParam &p : Params) {
            const QString value = IsSecretParam(p.OrderID) ? TDocParamDumpDev::kNotCompared : p.Value;
            if (!ini.writeString(kSection, TDocParamDumpDev::EntryKey(p, DeviceType), value))
                throw CExceptions(SLanguageManager::getText(1174) + p.Name, kClass, kClass, __LINE__);
            done += step;
            ReportProgress(int(done));
        }
    }
    QString error;
    if (!platform::writeLatin1Text(Path, ini.toText(), &error))
        throw CExceptions(SLanguageManager::getText(1174) + error, kClass, kClass, __LINE__);
    SetModified(false);
}

void TDocParamDumpFile::Read(QTextStream &)
{
    m_readComplete = false;
    QString text;
    if (!platform::readLatin1Text(Path, text))
        return;
    platform::CIniFile ini;
    ini.setAutoFlush(false);
    ini.setText(text);
    UpdateAllViews(WM_DOC_DUMP_LOADED, false, nullptr);

    bool ok = false;
    const int fileNumber =
        ini.readString(kSection, QStringLiteral("DeviceType"), TDocParamDumpDev::kFailed).trimmed().toInt(&ok);
    // a number that names no kind of instrument leaves the set's kind at none: it matches no instrument
    enumDeviceType fileKind = enumDeviceType::None;
    if (!ok || !deviceTypeOfNumber(fileNumber, &fileKind))
        return;
    DeviceType = fileKind;
    // the register map of the active instrument tells which entries a set of its kind holds
    CDeviceNew *device = CDeviceContainer::getInstance()->getActiveDevice();
    if (!device || device->getDeviceType() != fileKind || !isVireoDevice(fileKind))
        return;
    const TParamSetRegisters groups = TDocParamDumpDev::SplitRegisters(device->getRegisterSets());

    // Generation 3 keeps its table count under a key of its own; the later generations have it as
    // the register of order id 58 among the single entries.
    QString countKey = kLutCountKey;
    if (fileKind != enumDeviceType::Vireo3)
        for (const TRegisterSetMb &reg : groups.single)
            if (reg.orderId == OID_LutCount)
                countKey = reg.registerName;
    const int n = ini.readString(kSection, countKey, TDocParamDumpDev::kFailed).trimmed().toInt(&ok);
    if (!ok || n < 0 || n > kMaxTables)
        return;

    auto valueOf = [&](const TRegisterSetMb &reg, int index1, int index2) {
        if (!reg.compareRelevant || IsSecretParam(int(reg.orderId)))
            return TDocParamDumpDev::kNotCompared;
        const QString key = TDocParamDumpDev::EntryKey(TDocParamDumpDev::MakeEntry(reg, QString(), index1, index2),
                                                       fileKind);
        return ini.valueExists(kSection, key) ? ini.readString(kSection, key, QString()) : TDocParamDumpDev::kFailed;
    };
    const int kSets = TDocParamDumpDev::kPidSets;
    const int single = int(groups.single.size());
    const int perTable = int(groups.perTable.size());
    const int perSet = int(groups.perSet.size());
    const int total = fileKind == enumDeviceType::Vireo3 ? perTable * n + single + kSets * perSet
                                                         : single + n * (perTable + kSets * perSet);
    const double step = total > 0 ? 100.0 / total : 0.0;
    double done = 0;
    auto append = [&](const TRegisterSetMb &reg, int index1, int index2) {
        AddParam(TDocParamDumpDev::MakeEntry(reg, valueOf(reg, index1, index2), index1, index2));
        done += step;
        ReportProgress(int(done));
    };
    if (fileKind == enumDeviceType::Vireo3) {
        AddParam(TDevParam(OID_LutCount, kLutCountKey, 0, 3, QString::number(n), true, -1, -1));
        for (const TRegisterSetMb &reg : groups.single)
            append(reg, -1, -1);
        for (int t = 1; t <= n; ++t)
            for (const TRegisterSetMb &reg : groups.perTable)
                append(reg, t, -1);
        for (int s = 0; s < kSets; ++s)
            for (const TRegisterSetMb &reg : groups.perSet)
                append(reg, -1, s);
    } else {
        for (const TRegisterSetMb &reg : groups.single)
            append(reg, -1, -1);
        for (int t = 1; t <= n; ++t) {
            for (const TRegisterSetMb &reg : groups.perTable)
                append(reg, t, -1);
            for (int s = 0; s < kSets; ++s)
                for (const TRegisterSetMb &reg : groups.perSet)
                    append(reg, t, s);
        }
    }
    ReportProgress(100);
    UpdateAllViews(WM_DOC_CHANGED, false, nullptr);
    m_readComplete = true;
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
