#include "LUT.h"

#include "GlobalFunctions.h"

#include <QStringList>

#include <cstring>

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
    emptyCurve = other.emptyCurve;
    properties = other.properties;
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
    for (int i = 0; i < pieces.size(); ++i)
        (*curve)[i].value = strToDouble(pieces.at(i));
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
