#include "LUT.h"

#include "CException.h"
#include "Clock.h"
#include "GlobalFunctions.h"
#include "IniFile.h"
#include "LUTid.h"
#include "SLanguageManager.h"
#include "StaticIniFile.h"
#include "StoredNumber.h"
#include "TDeviceJobs.h"
#include "TDocParamDumpDev.h"
#include "TextFile.h"

#include <QDate>
#include <QLocale>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString kClass = QStringLiteral("LUT");
const QString kFile = QStringLiteral("Justierung/LUT");

QString t(int n) { return SLanguageManager::getText(n); }

constexpr float kTickLimit = 32512.0f;

// The Ostra blocks by temperature curve: curve N is block parameter 229 + N.
int ostraParameter(int curve) { return 229 + curve; }

} // namespace

LUT::LUT() = default;

LUT::~LUT() = default;

void LUT::hook() {}

LUT &LUT::copyFrom(const LUT &other)
{
    if (&other == this)
        return *this;
    deviceType = other.deviceType;
    lutNumber = other.lutNumber;
    curvesFromDevice = other.curvesFromDevice;
    lookupIdent = other.lookupIdent;
    lookupInfo = other.lookupInfo;
    dateText = other.dateText;
    timeText = other.timeText;
    fileFlowValues = other.fileFlowValues;
    fileLookupTicks = other.fileLookupTicks;
    fileFlowTicksC000 = other.fileFlowTicksC000;
    fileFlowTicks4000 = other.fileFlowTicks4000;
    for (int b = 0; b < kBlocks; ++b) {
        deviceCurves[b] = other.deviceCurves[b];
        deviceImage[b] = other.deviceImage[b];
    }
    vireo3Flow = other.vireo3Flow;
    emptyCurve = other.emptyCurve;
    properties = other.properties;
    missingKeys = other.missingKeys;
    sourceFile = other.sourceFile;
    return *this;
}

void LUT::setProperty(const QString &key, const QString &value) { properties[key] = value; }

QString LUT::getProperty(const QString &key)
{
    const QString value = properties[key];
    return value.isEmpty() ? QStringLiteral("0") : value;
}

void LUT::setPropertyFromLine(const QString &line)
{
    const int at = line.indexOf(QLatin1Char('='));
    if (at < 0)
        setProperty(QString(), line);
    else
        setProperty(line.left(at), line.mid(at + 1));
}

void LUT::initPropertyTemplate(enumDeviceType type)
{
    properties.clear();
    QStringList keys;
    if (type == enumDeviceType::Vireo3)
        keys << "Range"
             << "kFFTT"
             << "kFFT"
             << "kFTT"
             << "kFT";
    else if (isVireoDevice(type))
        keys << "OffsetKomp_k0"
             << "OffsetKomp_k1"
             << "SensorId"
             << "RefPressure"
             << "RefTemp"
             << "Density"
             << "kn_sccm"
             << "SW_Version"
             << "TotalScale"
             << "TotalUnit";
    keys << "kn_Unit"
         << "kn_Scale"
         << "GasName"
         << "LookupIdent"
         << "LookupInfo"
         << "Offset_k0"
         << "Offset_k1"
         << "FlowRange"
         << "Gas"
         << "FlowUnit"
         << "TempCalib"
         << "TempOperate"
         << "Temp_k0"
         << "Temp_k1"
         << "PressureIn"
         << "CalibPressure"
         << "PressureOut"
         << "Gain"
         << "HeatPower"
         << "Dynamic"
         << "CutOff";
    for (const QString &key : keys)
        properties[key] = QString();
}

StelleSet LUT::getLookupTicks()
{
    return curvesFromDevice == 1 ? getCurve(55) : getStoredCurve(QStringLiteral("LookupTicks"));
}

StelleSet LUT::getFlowTicks0x4000()
{
    return curvesFromDevice == 1 ? getCurve(56) : getStoredCurve(QStringLiteral("FlowTicks_0x4000"));
}

StelleSet LUT::getFlowTicksC000()
{
    return curvesFromDevice == 1 ? getCurve(57) : getStoredCurve(QStringLiteral("FlowTicks_0xC000"));
}

int LUT::blockOf(int curveParameter)
{
    switch (curveParameter) {
    case 55: return 0;
    case 57:
    case 235: return 1;
    case 236: return 2;
    case 229: return 3;
    case 230: return 4;
    case 56:
    case 231: return 5;
    case 232: return 6;
    case 233: return 7;
    case 234: return 8;
    default: return -1;
    }
}

StelleSet LUT::getCurve(int curveParameter)
{
    const int block = blockOf(curveParameter);
    if (block < 0)
        return emptyCurve;
    StelleSet &curve = deviceCurves[block];
    const TLutValues &words = deviceImage[block];
    for (int i = 0; i < 256; ++i)
        curve[i].value = double(words.values[i]);
    // the marker word seen as a float, as the curve has always carried it
    float marker;
    std::memcpy(&marker, &words.format, sizeof marker);
    curve[256].value = double(marker);
    return curve;
}

StelleSet *LUT::fileCurve(const QString &name)
{
    if (name == QLatin1String("FlowValues"))
        return &fileFlowValues;
    if (name == QLatin1String("FlowTicks_0x4000"))
        return &fileFlowTicks4000;
    if (name == QLatin1String("FlowTicks_0xC000"))
        return &fileFlowTicksC000;
    if (name == QLatin1String("LookupTicks"))
        return &fileLookupTicks;
    return nullptr;
}

StelleSet LUT::getStoredCurve(const QString &name)
{
    StelleSet *curve = fileCurve(name);
    if (!curve)
        return emptyCurve;
    const QString text = properties[name];
    QStringList pieces = text.split(QLatin1Char(';'));
    // a closing ';' ends the list; it adds no empty point
    if (!pieces.isEmpty() && pieces.last().isEmpty())
        pieces.removeLast();
    // every point is read before the curve takes any: a text that is no number is refused, never 0
    QList<double> points;
    for (const QString &piece : pieces) {
        double v = 0.0;
        if (!storednumber::finite(piece, &v))
            throw CExceptions(t(1031).arg(name, piece), kClass, kFile, __LINE__);
        points << v;
    }
    for (int i = 0; i < points.size(); ++i)
        (*curve)[i].value = points.at(i);
    return *curve;
}

void LUT::setCurve(const StelleSet &curve, int curveParameter)
{
    const int block = blockOf(curveParameter);
    if (block < 0)
        return;
    const int n = qMin(int(curve.size()), 257);
    for (int i = 0; i < n; ++i) {
        const auto it = curve.find(i);
        const double value = it == curve.end() ? 0.0 : it->second.value;
        deviceCurves[block][i].value = value;
        const float word = float(value);
        if (i < 256)
            deviceImage[block].values[i] = word;
        else
            std::memcpy(&deviceImage[block].format, &word, sizeof word);
    }
}

void LUT::makeDefaultLookupTicks(TLutValues *block)
{
    if (!block)
        return;
    for (int i = 0; i < 256; ++i)
        block->values[i] = float((i - 127) * 256);
}

void LUT::toVireo3Layout(TLutValues *block) const
{
    const TLutValues common = *block;
    CDeviceNew::convertLUT(block, 3);
    if (block->format != 3 || vireo3Flow.format != 3)
        return;
    // Point 128 + j of the common layout is flow value j times the full scale, as its conversion
    // makes it; where it still is, flow value j goes back as it came.
    for (int j = 0; j < 128; ++j)
        if (float(double(vireo3Flow.values[j]) * 32512.0) == common.values[128 + j])
            block->values[j] = vireo3Flow.values[j];
}

TPidSets LUT::getPIDSets() const
{
    TPidSets sets;
    for (int s = 0; s < 10; ++s) {
        sets.sets[s][0] = pidSets[s].kp;
        sets.sets[s][1] = pidSets[s].kd;
        sets.sets[s][2] = pidSets[s].ki;
        sets.sets[s][3] = pidSets[s].kn;
    }
    return sets;
}

void LUT::setPIDSet(int index, const PIDSet &set)
{
    if (index >= 0 && index < 10)
        pidSets[index] = set;
}

// --- stored forms ---

QString LUT::sectionName(int number)
{
    return QStringLiteral("LOOKUP") + (number < 10 ? QStringLiteral("0") : QString()) + QString::number(number);
}

QString LUT::tickList(const StelleSet &curve)
{
    QString text;
    for (const auto &point : curve) {
        if (point.first < 0 || point.first > 255)
            continue;
        // std::round takes halves away from zero
        const double tick = qBound(-double(kTickLimit), std::round(point.second.value), double(kTickLimit));
        text += QString::number(qint64(tick)) + QLatin1Char(';');
    }
    return text;
}

QString LUT::numberList(const StelleSet &curve)
{
    QString text;
    for (const auto &point : curve)
        if (point.first >= 0 && point.first <= 255)
            text += formatFloat(QStringLiteral("%f"), point.second.value) + QLatin1Char(';');
    return text;
}

QStringList LUT::listValues(const QString &text)
{
    QStringList values;
    int from = 0;
    for (;;) {
        const int end = text.indexOf(QLatin1Char(';'), from);
        if (end < 0)
            break;
        const QString value = text.mid(from, end - from);
        if (value.isEmpty())
            break;
        values << value;
        from = end + 1;
    }
    return values;
}

void LUT::writeToIni(const QString &fileName, enumDeviceType type)
{
    platform::CIniFile ini;
    ini.setAutoFlush(false);
    if (!ini.setFileName(fileName))
        throw CExceptions(t(1202).arg(fileName), kClass, kFile, __LINE__);
    const QString section = sectionName(lutNumber);
    auto put = [&](const QString &key, const QString &value) { ini.writeString(section, key, value); };
    auto words = [&] {
        lookupInfo = quint16((lookupInfo | 0x3C00u) & ~0xC000u);
        put(QStringLiteral("LookupInfo"), QString::number(lookupInfo));
        put(QStringLiteral("LookupIdent"), QString::number(lookupIdent));
    };
    if (type == enumDeviceType::Ostra2) {
        const QDateTime now = platform::now();
        put(QStringLiteral("Date"), QLocale::system().toString(now.date(), QLocale::ShortFormat));
        put(QStringLiteral("Time"), now.time().toString(QStringLiteral("HH:mm:ss")));
        put(QStringLiteral("User"), getProperty(QStringLiteral("User")));
        words();
        for (const char *key :
             {"DataSource",   "Range",        "FlowUnit", "Gain",      "HeatPower",   "Gas",        "CalibPressure",
              "Std_Norm",     "Digits",       "Unit",     "StepInput", "ScaleFactor", "CalMaxFlow", "MaxFlowInput",
              "TheorMaxFlow", "PractMaxFlow", "ZeroCut",  "Factor",    "Divisor",     "Step",       "CalUnit"})
            put(QLatin1String(key), properties[QLatin1String(key)]);
        for (int n = 0; n < 8; ++n) {
            // listed from point 255 down, as the instrument keeps them
            const StelleSet &curve = deviceCurves[blockOf(ostraParameter(n))];
            StelleSet reversed;
            for (const auto &point : curve)
                if (point.first >= 0 && point.first <= 255)
                    reversed[255 - point.first] = point.second;
            put(QStringLiteral("FlowTicksTemp%1").arg(n), tickList(reversed));
        }
    } else if (type == enumDeviceType::Vireo3) {
        for (const auto &kv : properties)
            put(kv.first, kv.second);
        TLutValues scratch;
        const StelleSet &flow = deviceCurves[blockOf(56)];
        for (int i = 0; i < 256; ++i) {
            const auto it = flow.find(i);
            scratch.values[i] = it == flow.end() ? 0.0f : float(it->second.value);
        }
        scratch.format = 4;
        toVireo3Layout(&scratch);
        StelleSet values;
        for (int i = 0; i <= 128; ++i)
            values[i].value = double(scratch.values[i]);
        put(QStringLiteral("FlowValues"), numberList(values));
        // the factor as the table keeps it, with '.' or ',' as its decimal mark; no number gives 0
        double factor = 0.0;
        if (!storednumber::number(properties[QStringLiteral("kn_sccm")], &factor) || !std::isfinite(factor))
            factor = 0.0;
        const float knSccm = float(factor * 32512.0);
        put(QStringLiteral("kn_sccm"), formatFloat(QStringLiteral("%f"), double(knSccm)));
        put(QStringLiteral("User"), getProperty(QStringLiteral("User")));
        put(QStringLiteral("Date"), dateText);
        put(QStringLiteral("Time"), timeText);
        words();
    } else if (type >= enumDeviceType::Vireo4 && type <= enumDeviceType::Vireo6) {
        for (const auto &kv : properties)
            put(kv.first, kv.second);
        put(QStringLiteral("LookupTicks"), numberList(deviceCurves[blockOf(55)]));
        put(QStringLiteral("FlowTicks_0x4000"), tickList(deviceCurves[blockOf(56)]));
        put(QStringLiteral("FlowTicks_0xC000"), tickList(deviceCurves[blockOf(57)]));
    }
    if (!ini.flush())
        throw CExceptions(t(1203).arg(fileName, ini.lastError()), kClass, kFile, __LINE__);
}

StelleSet *LUT::fileCurveOfBlockParameter(int curveParameter)
{
    switch (curveParameter) {
    case 55: return &fileLookupTicks;
    case 56:
    case 231: return &fileFlowTicks4000;
    case 57:
    case 235: return &fileFlowTicksC000;
    case 229: return &fileOstra[0];
    case 230: return &fileOstra[1];
    case 232: return &fileOstra[2];
    case 233: return &fileOstra[3];
    case 234: return &fileOstra[4];
    case 236: return &fileOstra[5];
    default: return nullptr;
    }
}

void LUT::readFromIni(const QString &fileName, enumDeviceType type)
{
    platform::CIniFile ini;
    if (!ini.setFileName(fileName))
        throw CExceptions(t(1202).arg(fileName), kClass, kFile, __LINE__);
    const QString section = sectionName(lutNumber);
    // a table that is not there must not pass for one whose values are all unknown
    if (!ini.sectionExists(section))
        throw CExceptions(t(1201).arg(section, fileName), kClass, kFile, __LINE__);
    auto has = [&](const char *key) { return ini.valueExists(section, QLatin1String(key)); };
    auto get = [&](const char *key) { return ini.readString(section, QLatin1String(key), QString()); };

    // A table is taken only whole: every curve of the kind there, each point a number its register
    // holds. Each point is read here once, by the rule that checks it, and the blocks take what was
    // read: a point the check passed never reaches the instrument as another number (or as 0).
    // Points are read with '.' or ',' as the decimal mark, so that a file written under either reads
    // the same. The 16-bit curves take whole numbers in the register's range; the flow values of
    // generation 3 are fractions that its floating-point register holds.
    QStringList curveKeys;
    int points = 256;
    if (type == enumDeviceType::Ostra2) {
        // the Ostra series takes only its eight temperature curves
        for (int n = 0; n < 8; ++n)
            curveKeys << QStringLiteral("FlowTicksTemp%1").arg(n);
        if (has("LookupTicks"))
            curveKeys << QStringLiteral("LookupTicks");
    } else if (type == enumDeviceType::Vireo3) {
        curveKeys << QStringLiteral("FlowValues");
        points = 129;
    } else if (type >= enumDeviceType::Vireo4 && type <= enumDeviceType::Vireo6) {
        curveKeys << QStringLiteral("LookupTicks") << QStringLiteral("FlowTicks_0x4000")
                  << QStringLiteral("FlowTicks_0xC000");
    }
    std::map<QString, QList<double>> curvePoints;
    for (const QString &key : curveKeys) {
        if (!ini.valueExists(section, key))
            throw CExceptions(t(565).arg(section, fileName, key), kClass, kFile, __LINE__);
        const QStringList values = listValues(ini.readString(section, key, QString()));
        if (values.size() < points)
            throw CExceptions(t(566).arg(section, fileName, key).arg(values.size()).arg(points), kClass, kFile,
                              __LINE__);
        // A value more than the curve has points (one split in two, "1;5" for "15") would shift every
        // point after it by one: the curve is no table to take.
        if (values.size() > points)
            throw CExceptions(t(1396).arg(section, fileName, key).arg(values.size()).arg(points).arg(values.at(points)),
                              kClass, kFile, __LINE__);
        QList<double> &read = curvePoints[key];
        const bool sixteenBits = type != enumDeviceType::Vireo3;
        for (const QString &value : values) {
            float v = 0.0f;
            if (storednumber::tablePoint(value, sixteenBits, &v))
                read << double(v);
            else if (sixteenBits)
                throw CExceptions(t(1324)
                                      .arg(section, fileName, key, value)
                                      .arg(storednumber::kTablePointLeast)
                                      .arg(storednumber::kTablePointMost),
                                  kClass, kFile, __LINE__);
            else
                throw CExceptions(t(1325).arg(section, fileName, key, value), kClass, kFile, __LINE__);
        }
    }
    // The table's words go to the instrument with it: a word that is there must be one its register
    // holds as it stands (the info word 16 bits, the identity either reading of 32), never one cut.
    quint32 words[2] = {0, 0};
    const struct {
        const char *key;
        qint64 least, most;
    } wordKeys[2] = {{"LookupInfo", 0, 65535}, {"LookupIdent", -2147483648LL, 4294967295LL}};
    for (int w = 0; w < 2; ++w) {
        const QString text = get(wordKeys[w].key);
        qint64 v = 0;
        if (text.trimmed().isEmpty())
            continue;
        if (!storednumber::whole(text, wordKeys[w].least, wordKeys[w].most, &v))
            throw CExceptions(t(1326)
                                  .arg(section, fileName, QLatin1String(wordKeys[w].key), text)
                                  .arg(wordKeys[w].least)
                                  .arg(wordKeys[w].most),
                              kClass, kFile, __LINE__);
        words[w] = quint32(v);
    }

    initPropertyTemplate(type);
    missingKeys.clear();
    for (auto &kv : properties) {
        if (ini.valueExists(section, kv.first)) {
            kv.second = ini.readString(section, kv.first, QString());
        } else {
            kv.second = QStringLiteral("-1");
            missingKeys.insert(kv.first);
        }
    }
    // the points of a curve into the points 0, 1, ... of a block and its file curve
    auto intoBlock = [&](const QString &key, int block, StelleSet *curve) {
        const QList<double> &values = curvePoints[key];
        for (int i = 0; i < values.size(); ++i) {
            deviceImage[block].values[i] = float(values.at(i));
            if (curve)
                (*curve)[i].value = values.at(i);
        }
        return values.size();
    };
    if (type == enumDeviceType::Ostra2) {
        if (has("LookupTicks"))
            intoBlock(QStringLiteral("LookupTicks"), 0, &fileLookupTicks);
        for (int n = 0; n < 8; ++n) {
            const int parameter = ostraParameter(n);
            const int block = blockOf(parameter);
            intoBlock(QStringLiteral("FlowTicksTemp%1").arg(n), block, fileCurveOfBlockParameter(parameter));
            // written from point 255 down: back into point order
            std::reverse(std::begin(deviceImage[block].values), std::end(deviceImage[block].values));
        }
    } else if (type == enumDeviceType::Vireo3) {
        makeDefaultLookupTicks(&deviceImage[0]);
        if (intoBlock(QStringLiteral("FlowValues"), 1, nullptr) > 0)
            deviceImage[1].format = 3;
        vireo3Flow = deviceImage[1];
        deviceImage[5] = deviceImage[1];
        CDeviceNew::convertLUT(&deviceImage[1], 4);
        CDeviceNew::convertLUT(&deviceImage[5], 4);
        for (int i = 0; i < 256; ++i) {
            fileLookupTicks[i].value = double(deviceImage[0].values[i]);
            fileFlowTicksC000[i].value = double(deviceImage[1].values[i]);
            fileFlowTicks4000[i].value = double(deviceImage[5].values[i]);
        }
    } else if (type >= enumDeviceType::Vireo4 && type <= enumDeviceType::Vireo6) {
        intoBlock(QStringLiteral("LookupTicks"), 0, &fileLookupTicks);
        intoBlock(QStringLiteral("FlowTicks_0x4000"), 5, &fileFlowTicks4000);
        intoBlock(QStringLiteral("FlowTicks_0xC000"), 1, &fileFlowTicksC000);
    }
    dateText = get("Date");
    timeText = get("Time");
    lookupInfo = quint16(words[0] & 0xFFFF);
    lookupIdent = words[1];
    sourceFile = fileName;
}

bool LUT::saveAsText(const QString &fileName) const
{
    QStringList lines;
    for (const auto &kv : properties)
        lines << kv.first + QLatin1Char('\t') + kv.second;
    lines << QStringLiteral("Ticks    \tC000    \t4000    ");
    auto number = [](double v) { return QString::number(v, 'g', 6); };
    for (int i = 0; i < 256; ++i)
        lines << number(double(deviceImage[0].values[i])) + QLatin1Char('\t') +
                     number(double(deviceImage[1].values[i])) + QLatin1Char('\t') +
                     number(double(deviceImage[5].values[i]));
    const char *const flow[] = {"Flow kp: ", "Flow ki: ", "Flow kd: ", "Flow kn: "};
    const char *const pressure[] = {"Pres kp: ", "Pres ki: ", "Pres kd: ", "Pres kn: "};
    for (int part = 0; part < 2; ++part)
        for (int i = 0; i < 5; ++i) {
            const PIDSet &set = pidSets[part * 5 + i];
            const char *const *labels = part == 0 ? flow : pressure;
            const float values[] = {set.kp, set.ki, set.kd, set.kn};
            for (int k = 0; k < 4; ++k)
                lines << QString::number(i) + QLatin1String(labels[k]) + number(double(values[k]));
        }
    return platform::writeLatin1Lines(fileName, lines);
}

// --- the identity stamp ---

QString LUT::newLookupIdent()
{
    LUTid id(0);
    id.createIdent();
    lookupIdent = id.getId();
    dateText = id.getDateText();
    timeText = id.getTimeText();
    return QString::number(lookupIdent);
}

// --- transfer ---

quint32 LUT::wordOf(const QString &text)
{
    bool ok = false;
    const qint64 whole = text.trimmed().toLongLong(&ok);
    if (ok && whole >= -2147483648LL && whole <= 4294967295LL)
        return quint32(whole);
    const double number = text.trimmed().toDouble(&ok);
    if (ok && std::isfinite(number) && number >= -2147483648.0 && number <= 4294967295.0)
        return quint32(qint64(number));
    throw CExceptions(t(569).arg(text.trimmed()), kClass, kFile, __LINE__);
}

namespace {

using devicejob::oid;

// The Vireo models answer a stored value without asking the instrument; after a table or set was
// switched the store may hold the value of another table, so each value is asked afresh.
QString readFresh(CDeviceNew *device, int id)
{
    if (device->getDeviceType() != enumDeviceType::Ostra2)
        device->forgetStoredValue(oid(id));
    return devicejob::readText(device, id);
}

void writeFresh(CDeviceNew *device, int id, const QString &text)
{
    if (device->getDeviceType() != enumDeviceType::Ostra2)
        device->forgetStoredValue(oid(id));
    devicejob::writeText(device, id, text);
}

// The failure of a transfer step as one list: a refusal keeps its text, a lost port stays a lost
// port (the bus tells it as such), the rest follows the passing pattern.
[[noreturn]] void passOnTransfer(const QString &operation, int line)
{
    try {
        throw;
    } catch (const CPortLost &) {
        throw;
    } catch (const CRefusal &refusal) {
        CExceptions errors(refusal.getText(), kClass, kFile, line);
        errors.add(operation, kClass, kFile, line);
        throw errors;
    } catch (...) {
        CExceptions::passOn(operation, kClass, kFile, line);
    }
}

// A curve is written only whole: every point a finite number that fits the signed 16-bit register,
// and, where the curve must rise (the curves of the 256-point layout, up to the two end marks at
// points 254 and 255), none below the point before it.
QString valueText(float v) { return QString::number(double(v), 'g', 9); }

void checkBlock(const TLutValues &block, const QString &name, bool mustRise, bool sixteenBits = true)
{
    for (int i = 0; i < 256; ++i) {
        const float v = block.values[i];
        if (!std::isfinite(v) || (sixteenBits && (std::trunc(double(v)) < -32768.0 || std::trunc(double(v)) > 32767.0)))
            throw CExceptions(t(562).arg(name).arg(i).arg(valueText(v)), kClass, kFile, __LINE__);
    }
    for (int i = 1; mustRise && i < 254; ++i)
        if (block.values[i] < block.values[i - 1])
            throw CExceptions(t(563).arg(name).arg(i).arg(valueText(block.values[i - 1]), valueText(block.values[i])),
                              kClass, kFile, __LINE__);
}

// Reads a curve back from the instrument and compares its first points with what was written. A
// register of 16-bit words keeps the whole part of a value; one of floats keeps the value.
void compareWithInstrument(CDeviceNew *device, int parameter, const TLutValues &written, int slot, const QString &name,
                           int points = 256, bool wholePart = true)
{
    const TLutValues held = device->sendLUT(oid(parameter), slot);
    for (int i = 0; i < points; ++i) {
        const double expected = wholePart ? std::trunc(double(written.values[i])) : double(written.values[i]);
        if (double(held.values[i]) != expected)
            throw CExceptions(t(564).arg(name).arg(i).arg(valueText(held.values[i]), valueText(float(expected))),
                              kClass, kFile, __LINE__);
    }
}

// A property the instrument did not take: the upload stops there and says only that the table could
// not be sent.
struct PropertyWriteFailed {};

// Puts a selector back to the value it had. During a failure the first failure stays the one told.
void restoreSelector(CDeviceNew *device, int selector, int value, bool failing)
{
    if (!failing) {
        writeFresh(device, selector, QString::number(value));
        return;
    }
    try {
        writeFresh(device, selector, QString::number(value));
    } catch (...) {
    }
}

} // namespace

int LUT::getLUT(CDeviceNew *device, int slot)
{
    const QString operation = QStringLiteral("LUT::getLUT failed.");
    slotNumber = slot;
    sourceFile.clear();
    deviceType = device->getDeviceType();
    // the table read selects the instrument's active table through selector 52
    const bool keepsSelector = deviceType >= enumDeviceType::Vireo4 && deviceType <= enumDeviceType::Vireo6 &&
                               device->hasRegister(OID_LutAccess);
    int selector = 0;
    bool failing = true;
    try {
        if (keepsSelector)
            selector = devicejob::readInt(device, OID_LutAccess);
        auto blockRead = [&](int parameter, int block) { deviceImage[block] = device->sendLUT(oid(parameter), 0); };
        // a property the model answers without a register of its own (generation 3: GasName from
        // the gas register, SensorId, the fixed values) is asked like any other
        auto property = [&](const char *key, int id) {
            if (device->answersRead(oid(id)) || deviceType == enumDeviceType::Ostra2)
                setProperty(QLatin1String(key), readFresh(device, id));
        };
        auto commonProperties = [&] {
            const struct {
                const char *key;
                int id;
            } common[] = {{"OffsetKomp_k0", 68}, {"OffsetKomp_k1", 69}, {"kn_Unit", 64},       {"kn_Scale", 65},
                          {"GasName", 35},       {"LookupIdent", 53},   {"LookupInfo", 54},    {"SensorId", 59},
                          {"Offset_k0", 66},     {"Offset_k1", 67},     {"FlowRange", 29},     {"Gas", 34},
                          {"FlowUnit", 21},      {"TempCalib", 74},     {"TempOperate", 75},   {"Temp_k0", 83},
                          {"Temp_k1", 84},       {"PressureIn", 76},    {"CalibPressure", 76}, {"PressureOut", 77},
                          {"RefPressure", 60},   {"RefTemp", 61},       {"Density", 62},       {"Gain", 70},
                          {"HeatPower", 71},     {"Dynamic", 72},       {"CutOff", 73}};
            for (const auto &c : common)
                property(c.key, c.id);
        };
        auto words = [&] {
            lookupInfo = quint16(wordOf(readFresh(device, 54)) & 0xFFFF);
            lookupIdent = wordOf(readFresh(device, 53));
        };
        auto curvesFromBlocks = [&](std::initializer_list<int> blocks) {
            for (int block : blocks)
                for (int i = 0; i < 256; ++i)
                    deviceCurves[block][i].value = double(deviceImage[block].values[i]);
        };
        switch (deviceType) {
        case enumDeviceType::Ostra2: {
            const int order[] = {229, 230, 231, 232, 233, 234, 235, 236, 55};
            for (int parameter : order)
                blockRead(parameter, blockOf(parameter));
            for (int block = 1; block < kBlocks; ++block)
                CDeviceNew::convertLUT(&deviceImage[block], 4);
            const QString range = formatFloat(QStringLiteral("%f"), double(strToFloat(readFresh(device, 29))));
            setProperty(QStringLiteral("FlowRange"), range);
            setProperty(QStringLiteral("Range"), range);
            setProperty(QStringLiteral("Gain"), QStringLiteral("120"));
            property("Gas", 34);
            property("HeatPower", 71);
            property("FlowUnit", 21);
            property("Digits", 100);
            property("Unit", 99);
            setProperty(QStringLiteral("CalUnit"), QStringLiteral("ln/min"));
            setProperty(QStringLiteral("StepInput"), getProperty(QStringLiteral("Range")));
            setProperty(QStringLiteral("ScaleFactor"), QStringLiteral("1"));
            setProperty(QStringLiteral("CalMaxFlow"), getProperty(QStringLiteral("Range")));
            setProperty(QStringLiteral("MaxFlowInput"), getProperty(QStringLiteral("Range")));
            property("Divisor", 98);
            property("ZeroCut", 238);
            property("TheorMaxFlow", 237);
            property("PractMaxFlow", 608);
            property("Factor", 609);
            property("Step", 610);
            property("Std_Norm", 611);
            setProperty(QStringLiteral("kn_sccm"),
                        formatFloat(QStringLiteral("%f"),
                                    double(float(strToFloat(getProperty(QStringLiteral("Range"))) / 32512.0))));
            property("kn_Unit", 64);
            property("kn_Scale", 65);
            const QString just = QStringLiteral("Just");
            const platform::CIniFile &settings = staticIniFile();
            setProperty(QStringLiteral("Temp_k0"),
                        settings.readString(just, QStringLiteral("Ostra_k0_default"), QStringLiteral("90.1359")));
            setProperty(QStringLiteral("Temp_k1"),
                        settings.readString(just, QStringLiteral("Ostra_k1_default"), QStringLiteral("-0.0019728")));
            setProperty(QStringLiteral("Offset_k0"), QStringLiteral("1"));
            setProperty(QStringLiteral("Offset_k1"), QStringLiteral("1"));
            setProperty(QStringLiteral("OffsetKomp_k0"), QStringLiteral("0"));
            setProperty(QStringLiteral("OffsetKomp_k1"), QStringLiteral("0"));
            setProperty(QStringLiteral("TempCalib"), QStringLiteral("23"));
            setProperty(QStringLiteral("TempOperate"), QStringLiteral("23"));
            curvesFromBlocks({0, 1, 2, 3, 4, 5, 6, 7, 8});
            break;
        }
        case enumDeviceType::Vireo3: {
            const float knSccm = float(strToFloat(readFresh(device, 63)) / 32512.0);
            setProperty(QStringLiteral("kn_sccm"), formatFloat(QStringLiteral("%f"), double(knSccm)));
            blockRead(55, 0);
            blockRead(57, 1);
            vireo3Flow = deviceImage[1];
            deviceImage[5] = deviceImage[1];
            CDeviceNew::convertLUT(&deviceImage[1], 4);
            CDeviceNew::convertLUT(&deviceImage[5], 4);
            property("Range", 29);
            property("kFFTT", 113);
            property("kFFT", 114);
            property("kFTT", 115);
            property("kFT", 116);
            words();
            commonProperties();
            curvesFromBlocks({0, 1, 5});
            break;
        }
        case enumDeviceType::Vireo4:
        case enumDeviceType::Vireo5:
        case enumDeviceType::Vireo6: {
            setProperty(QStringLiteral("kn_sccm"), readFresh(device, 63));
            blockRead(55, 0);
            blockRead(57, 1);
            blockRead(56, 5);
            words();
            commonProperties();
            property("TotalScale", 27);
            property("TotalUnit", 28);
            property("PIDSelect", 88);
            property("PIDAccess", 78);
            curvesFromBlocks({0, 1, 5});
            break;
        }
        default: break;
        }
        failing = false;
        if (keepsSelector)
            restoreSelector(device, OID_LutAccess, selector, false);
    } catch (...) {
        if (keepsSelector && failing)
            restoreSelector(device, OID_LutAccess, selector, true);
        passOnTransfer(operation, __LINE__);
    }
    return 0;
}

void LUT::getLUTWithPID(CDeviceNew *device, int slot)
{
    initPropertyTemplate(device->getTypeNumber());
    missingKeys.clear();
    getLUT(device, slot);
    readPIDSets(device);
}

void LUT::readPIDSets(CDeviceNew *device)
{
    const struct Controller {
        int selector, kp, ki, kd, kn, firstSet;
    } controllers[] = {{78, 80, 81, 79, 82, 0}, {195, 196, 197, 198, 199, 5}};
    for (const Controller &c : controllers) {
        // an instrument without the controller has no sets to read
        if (!device->hasRegister(oid(c.selector)))
            continue;
        const int kept = devicejob::readInt(device, c.selector);
        try {
            for (int i = 0; i < 5; ++i) {
                writeFresh(device, c.selector, QString::number(i));
                PIDSet &set = pidSets[c.firstSet + i];
                set.kp = strToFloatOrZero(readFresh(device, c.kp));
                set.ki = strToFloatOrZero(readFresh(device, c.ki));
                set.kd = strToFloatOrZero(readFresh(device, c.kd));
                set.kn = strToFloatOrZero(readFresh(device, c.kn));
            }
        } catch (...) {
            restoreSelector(device, c.selector, kept, true);
            throw;
        }
        restoreSelector(device, c.selector, kept, false);
    }
}

const std::map<QString, int> &LUT::uploadParameters()
{
    static const std::map<QString, int> table = {
        {"LookupIdent", 53}, {"LookupInfo", 54},  {"SensorId", 59},  {"kn_sccm", 63},       {"kn_Unit", 64},
        {"kn_Scale", 65},    {"Offset_k0", 66},   {"Offset_k1", 67}, {"OffsetKomp_k0", 68}, {"OffsetKomp_k1", 69},
        {"FlowRange", 29},   {"GasName", 35},     {"Gas", 34},       {"FlowUnit", 21},      {"TempCalib", 74},
        {"TempOperate", 75}, {"Temp_k0", 83},     {"Temp_k1", 84},   {"CalibPressure", 76}, {"PressureIn", 76},
        {"PressureOut", 77}, {"RefPressure", 60}, {"RefTemp", 61},   {"Density", 62},       {"Gain", 70},
        {"HeatPower", 71},   {"Dynamic", 72},     {"CutOff", 73},    {"TotalScale", 27},    {"TotalUnit", 28},
        {"PidSelect", 88},   {"PidAccess", 78}};
    return table;
}

void LUT::sendLUT(CDeviceNew *device, int slot, int fromDevice, const std::function<void()> &progressStep)
{
    const QString operation = t(503);
    const enumDeviceType type = device->getDeviceType();
    curvesFromDevice = fromDevice;
    writeStarted = false;
    auto progress = [&] {
        if (progressStep)
            progressStep();
    };

    // What is still to be written, so that a failure after the first write can say what is missing.
    QStringList pending;
    bool written = false;
    auto done = [&](const QString &item) {
        pending.removeOne(item);
        written = true;
    };
    // the block's points from a curve; a curve that lacks a point is no table to write
    auto fill = [&](int block, const StelleSet &curve, const QString &name) {
        for (int i = 0; i < 256; ++i) {
            const auto it = curve.find(i);
            if (it == curve.end())
                throw CExceptions(t(561).arg(name).arg(i), kClass, kFile, __LINE__);
            deviceImage[block].values[i] = float(it->second.value);
        }
    };
    const bool vireo46 = type >= enumDeviceType::Vireo4 && type <= enumDeviceType::Vireo6;
    if (type == enumDeviceType::Ostra2)
        pending << QStringLiteral("FlowTicksTemp0..7");
    if (type == enumDeviceType::Vireo3)
        pending << QStringLiteral("FlowTicks_0x4000");
    if (vireo46)
        pending << QStringLiteral("LookupTicks") << QStringLiteral("FlowTicks_0xC000")
                << QStringLiteral("FlowTicks_0x4000");
    if (isVireoDevice(type))
        for (const auto &kv : properties)
            if (uploadParameters().count(kv.first) && !missingKeys.contains(kv.first) && !kv.second.isEmpty())
                pending << kv.first;
    // an instrument without the words (the Ostra series keeps none) is not asked to take them
    const bool hasInfo = device->hasRegister(oid(54));
    const bool hasIdent = fromDevice == 1 && device->hasRegister(oid(53));
    if (hasInfo)
        pending << QStringLiteral("LookupInfo (54)");
    if (hasIdent)
        pending << QStringLiteral("LookupIdent (53)");

    auto halfWritten = [&](int line) {
        // the first record is what the user is shown: the instrument's state and what it lacks
        QString cause;
        try {
            throw;
        } catch (const CPortLost &lost) {
            cause = QStringLiteral("%1").arg(lost.getNumber());
        } catch (const CRefusal &r) {
            cause = r.getText();
        } catch (const CExceptions &e) {
            cause = e.first().getMessage();
        } catch (const std::exception &e) {
            cause = exceptionText(e);
        } catch (...) {
            cause = t(481);
        }
        CExceptions errors(t(1200).arg(pending.join(QStringLiteral(", ")), cause), kClass, kFile, line);
        errors.add(operation, kClass, kFile, line);
        throw errors;
    };

    devicejob::unlockDevice(device);

    // The properties that go to the instrument, each checked against its register before anything
    // is written, by the rule its coding follows, and sent with the program's own decimal mark: a
    // table stored under either mark goes back as it was stored, and a value its register cannot
    // hold refuses the upload, named, before the first write.
    std::vector<std::pair<QString, QString>> uploads;
    auto prepareUploads = [&] {
        for (const auto &kv : properties) {
            const auto it = uploadParameters().find(kv.first);
            // a value the stored table lacked is not known, and nothing is sent for it
            if (it == uploadParameters().end() || missingKeys.contains(kv.first) || kv.second.isEmpty())
                continue;
            QString value = kv.second;
            if (type == enumDeviceType::Vireo3 && kv.first == QLatin1String("kn_sccm")) {
                // the generation keeps the factor in ticks of its full scale
                double factor = 0.0;
                if (!storednumber::finite(value, &factor))
                    throw CExceptions(t(1031).arg(kv.first, value), kClass, kFile, __LINE__);
                value = formatFloat(QStringLiteral("%f"), double(float(factor * 32512.0)));
            }
            const enumCastType castType = device->getCastType(oid(it->second));
            // a text field keeps one byte a character (Latin-1), its last byte ending the text: a
            // longer text would reach the instrument cut
            const int textRoom = TDocParamDumpDev::TextFieldChars(castType);
            if (textRoom > 0 && (value.size() > textRoom || QString::fromLatin1(value.toLatin1()) != value))
                throw CExceptions(sourceFile.isEmpty()
                                      ? t(1388).arg(kv.first, value).arg(textRoom)
                                      : t(1387).arg(sectionName(lutNumber), sourceFile, kv.first, value).arg(textRoom),
                                  kClass, kFile, __LINE__);
            if (castType != CAST_NONE) {
                const TDevParam entry(it->second, kv.first, 0, int(castType), value, false, -1, -1);
                const QString fault = TDocParamDumpDev::ValueFault(entry, kv.first);
                if (!fault.isEmpty())
                    throw CExceptions(fault, kClass, kFile, __LINE__);
                value = TDocParamDumpDev::ValueToSend(entry);
            }
            uploads.emplace_back(kv.first, value);
        }
    };

    // The whole table is made ready and checked before any of it is sent: a table that is refused
    // leaves the instrument's table and words as they were.
    const QString names[3] = {QStringLiteral("LookupTicks"), QStringLiteral("FlowTicks_0xC000"),
                              QStringLiteral("FlowTicks_0x4000")};
    const struct {
        int parameter, block;
        const char *name;
    } writes[] = {{55, 0, "LookupTicks"}, {57, 1, "FlowTicks_0xC000"}, {56, 5, "FlowTicks_0x4000"}};
    const float *tables[8] = {};
    try {
        if (isVireoDevice(type))
            prepareUploads();
        switch (type) {
        case enumDeviceType::Ostra2: {
            if (fromDevice == 1) {
                fill(0, deviceCurves[0], QStringLiteral("LookupTicks"));
                for (int parameter = 229; parameter <= 236; ++parameter)
                    fill(blockOf(parameter), deviceCurves[blockOf(parameter)],
                         QStringLiteral("FlowTicksTemp%1").arg(parameter - 229));
            }
            for (int parameter = 229; parameter <= 236; ++parameter) {
                TLutValues &block = deviceImage[blockOf(parameter)];
                block.format = 4;
                CDeviceNew::convertLUT(&block, 2);
                tables[parameter - 229] = block.values;
            }
            for (int parameter = 229; parameter <= 236; ++parameter)
                checkBlock(deviceImage[blockOf(parameter)], QStringLiteral("FlowTicksTemp%1").arg(parameter - 229),
                           false);
            break;
        }
        case enumDeviceType::Vireo3:
        case enumDeviceType::Vireo4:
        case enumDeviceType::Vireo5:
        case enumDeviceType::Vireo6: {
            // Vireo3 keeps only the flow curve of the 0x4000 slot: the others are not its table
            if (fromDevice == 1) {
                if (type != enumDeviceType::Vireo3) {
                    fill(0, deviceCurves[blockOf(55)], names[0]);
                    fill(1, deviceCurves[blockOf(57)], names[1]);
                }
                fill(5, deviceCurves[blockOf(56)], names[2]);
            } else {
                if (type != enumDeviceType::Vireo3) {
                    fill(0, fileLookupTicks, names[0]);
                    fill(1, fileFlowTicksC000, names[1]);
                }
                fill(5, fileFlowTicks4000, names[2]);
            }
            if (type == enumDeviceType::Vireo3) {
                deviceImage[5].format = 4;
                // its layout keeps flows as fractions of the full scale, no 16-bit words
                checkBlock(deviceImage[5], names[2], false, false);
                toVireo3Layout(&deviceImage[5]);
                // The 256-point layout has no place for flow values 127 and 128 (its last point is the
                // end mark, its point 128 comes from flow value 0): what the conversion puts there was
                // never a calibration value, so the instrument keeps the two it holds.
                const TLutValues held = device->sendLUT(oid(56), slot);
                for (int j : {127, 128})
                    deviceImage[5].values[j] = held.values[j];
            } else {
                for (int block : {0, 1, 5})
                    deviceImage[block].values[254] = 32512.0f;
                deviceImage[0].values[255] = 32767.0f;
                deviceImage[1].values[255] = -32512.0f;
                deviceImage[5].values[255] = -32512.0f;
                for (const auto &w : writes)
                    checkBlock(deviceImage[w.block], QLatin1String(w.name), true);
            }
            break;
        }
        default: break;
        }
    } catch (...) {
        passOnTransfer(operation, __LINE__);
    }

    try {
        try {
            switch (type) {
            case enumDeviceType::Ostra2:
                writeStarted = true;
                device->writeLUTBlocks(tables);
                done(QStringLiteral("FlowTicksTemp0..7"));
                break;
            case enumDeviceType::Vireo3:
                writeStarted = true;
                device->receiveLUT(oid(56), &deviceImage[5], slot);
                done(QStringLiteral("FlowTicks_0x4000"));
                platform::sleepMs(3000);
                // the blocks' answers say only that they arrived: the points this generation keeps
                // (43 blocks of three floats) are read back, each the 32-bit value that was sent
                compareWithInstrument(device, 56, deviceImage[5], slot, names[2], 129, false);
                writeProperties(device, uploads, &pending);
                break;
            case enumDeviceType::Vireo4:
            case enumDeviceType::Vireo5:
            case enumDeviceType::Vireo6:
                progress();
                writeStarted = true;
                for (const auto &w : writes) {
                    device->receiveLUT(oid(w.parameter), &deviceImage[w.block], slot);
                    done(QLatin1String(w.name));
                    progress();
                    platform::sleepMs(1000);
                }
                // The write's answer says only that the request arrived: the curves are read back,
                // so that a table the instrument holds otherwise is never taken as written.
                for (const auto &w : writes)
                    compareWithInstrument(device, w.parameter, deviceImage[w.block], slot, QLatin1String(w.name));
                writeProperties(device, uploads, &pending);
                break;
            default: break;
            }
        } catch (const PropertyWriteFailed &) {
            throw;
        } catch (...) {
            if (written)
                halfWritten(__LINE__);
            throw;
        }
    } catch (const PropertyWriteFailed &) {
        throw CExceptions(operation + t(481), kClass, kFile, __LINE__);
    } catch (...) {
        passOnTransfer(operation, __LINE__);
    }
    try {
        lookupInfo = quint16((lookupInfo | 0x3C00u) & ~0xC000u);
        if (hasInfo) {
            writeFresh(device, 54, QString::number(lookupInfo));
            done(QStringLiteral("LookupInfo (54)"));
        }
        if (hasIdent) {
            writeFresh(device, 53, QString::number(lookupIdent));
            done(QStringLiteral("LookupIdent (53)"));
        }
    } catch (...) {
        if (written)
            halfWritten(__LINE__);
        throw;
    }
    progress();
}

void LUT::writeProperties(CDeviceNew *device, const std::vector<std::pair<QString, QString>> &uploads,
                          QStringList *pending)
{
    for (const auto &upload : uploads) {
        // whatever stopped it, the remaining properties and the words are not written
        try {
            writeFresh(device, uploadParameters().at(upload.first), upload.second);
        } catch (...) {
            throw PropertyWriteFailed();
        }
        pending->removeOne(upload.first);
    }
}
