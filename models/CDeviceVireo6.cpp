/*
 * Adds to the common Vireo behaviour a type code joined from two parameters, a version refresh
 * before saving, and a conversion of FlowRange between device and display values. The four convert
 * methods pass everything but id 29 or the FlowRange address through unchanged, and ask getVariant
 * whether scaling applies. The scaling fetches both factors anew on each call, so a failure to get
 * one of them fails the conversion too.
 */
#include "CDeviceVireo6.h"

#include "CDeviceVireo4.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TFirmwareVersion.h"

const TVireoGeneration &CDeviceVireo6::generationTable()
{
    static const TVireoGeneration table = {
        enumDeviceType::Vireo6,
        QStringLiteral("6.0.10"),
        QStringLiteral("CDeviceVireo6"),
        CDeviceVireo4::commonAlwaysWritten() + QSet<int>{250, 251, 612, 614, 615},
        CDeviceVireo4::commonLive() + QSet<int>{250, 251, 612, 614, 615, 616, 617, 618},
        CAST_INT16_ARRAY_B,
        6,
        8,
    };
    return table;
}

CDeviceVireo6::CDeviceVireo6(int modbusAddress, CInterfaceSettings *settings, bool offline)
    : CDeviceVireo(modbusAddress, settings, generationTable())
{
    probeFirmware(offline);
}

// Joins the two halves and puts a dash after the third character: "GABCDE" and "12" give
// "GAB-CDE-12". A result that does not begin with G, such as the empty one when the register is
// missing, is replaced by the base class's type code; reread matters only there.
QString CDeviceVireo6::getTypeCode(bool reread)
{
    QString code;
    if (hasRegister(kTypeCodePart1)) {
        code = getValueAsString(kTypeCodePart1, kReport);
        const QString second = getValueAsString(kTypeCodePart2, kReport);
        if (!second.isEmpty())
            code += QLatin1Char('-') + second;
        if (code.size() > 3)
            code.insert(3, QLatin1Char('-'));
    }
    if (!code.startsWith(QLatin1Char('G')))
        code = CDeviceNew::getTypeCode(reread);
    return code;
}

void CDeviceVireo6::saveSettings()
{
    // The instrument's own version. One that does not give it now keeps the text there was: its
    // section is written all the same, and a program's save goes on to the other instruments.
    try {
        const int version = getValueAsInt(OID_SoftwareVersion, kReport);
        if (version != 0)
            softwareVersion = formatVersion(quint16(version));
    } catch (...) {
    }
    // Stands outside the try, so a failure of the save itself still reaches the caller.
    CDeviceVireo::saveSettings();
}

// Keeps the answer once it is 1 or 2. Any other major leaves 0, and the next call asks for the
// version again.
int CDeviceVireo6::getVariant()
{
    if (variant != 0)
        return variant;
    const int major = TFirmwareVersion::fromWord(quint16(getValueAsInt(OID_SoftwareVersion, kReport))).major();
    if (major == 3)
        variant = 1;
    else if (major == 6)
        variant = 2;
    return variant;
}

QString CDeviceVireo6::scaleToDisplay(const QString &text)
{
    const float unit = float(getValueAsFloat(OID_kn_Unit, kReport));
    const float scale = float(getValueAsFloat(OID_kn_Scale, kReport));
    const float value = strToFloat(text) * unit * scale;
    return formatFloat(QStringLiteral("%.5f"), double(value));
}

// The inverse of scaleToDisplay: with unit 2 and scale 3, a shown 60 goes out as 10.00000. The
// zero test must precede the division, which would otherwise turn into infinity or NaN.
QString CDeviceVireo6::scaleToDevice(const QString &text)
{
    const float unit = float(getValueAsFloat(OID_kn_Unit, kReport));
    const float scale = float(getValueAsFloat(OID_kn_Scale, kReport));
    if (unit == 0.0f || scale == 0.0f)
        throw CExceptions(SLanguageManager::getText(1349), classNameOf(this), generation().sourceFile, __LINE__);
    const float value = strToFloat(text) / unit / scale;
    return formatFloat(QStringLiteral("%.5f"), double(value));
}

QString CDeviceVireo6::convertBeforeWrite(enumOrderID id, const QString &text)
{
    // The id is tested first, so writing another parameter does not ask for the version here.
    return id == 29 && getVariant() == 1 ? scaleToDevice(text) : text;
}

QString CDeviceVireo6::convertBeforeWriteAtAddress(quint16 address, const QString &text)
{
    return address == kFlowRangeAddress && getVariant() == 1 ? scaleToDevice(text) : text;
}

QString CDeviceVireo6::convertAfterRead(enumOrderID id, const QString &text)
{
    return id == 29 && getVariant() == 1 ? scaleToDisplay(text) : text;
}

QString CDeviceVireo6::convertAfterReadAtAddress(quint16 address, const QString &text)
{
    return address == kFlowRangeAddress && getVariant() == 1 ? scaleToDisplay(text) : text;
}
