#include "CJustierung.h"

#include "CException.h"
#include "Clock.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "SaveFile.h"
#include "qent_adjust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

namespace {

const QString kClass = QStringLiteral("CJustierung");
const QString kFile = QStringLiteral("Justierung/CJustierung");

QString t(int n) { return SLanguageManager::getText(n); }

// A text as an attribute value: markup characters escaped, control characters dropped (a parser
// would fold them into blanks or refuse the file), characters beyond ISO-8859-1 as '?'.
QString attributeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            continue;
        switch (u) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += u > 0xFF ? QChar(QLatin1Char('?')) : c;
        }
    }
    return out;
}

// The general number form; a value that is not finite is written "0".
QString numberText(double value)
{
    return std::isfinite(value) ? formatFloat(QStringLiteral("%f"), value) : QStringLiteral("0");
}

QString attr(const QString &name, const QString &value)
{
    return name + QLatin1String("=\"") + attributeText(value) + QLatin1String("\" ");
}

QString deviceTypeName(enumDeviceType type)
{
    switch (type) {
    case enumDeviceType::Ostra2: return QStringLiteral("Ostra");
    case enumDeviceType::Vireo3: return QStringLiteral("Vireo3");
    case enumDeviceType::Vireo4: return QStringLiteral("Vireo4");
    case enumDeviceType::Vireo5: return QStringLiteral("Vireo5");
    case enumDeviceType::Vireo6: return QStringLiteral("Vireo6");
    default: return QStringLiteral("unknown_device_type");
    }
}

constexpr int kPoints = 256;

// A value of a line as the user typed it: the job carries each single-precision value widened to
// double (0.8 as 0.800000011920929), a message shows it with the digits a single-precision value
// holds, in the decimal mark in force. A text that is no number is shown as it stands.
QString lineValueText(const QString &text)
{
    QString plain = text.trimmed();
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return text;
    return pointToDecimalSeparator(QString::number(float(value), 'g', 7));
}

// A line the library names, as the message names it: its place, nominal, DUT and reference as the
// job gave them (the attributes prefix + "Line", "Nominal", "DUT" and "Reference").
QString lineText(const QXmlStreamAttributes &a, const QString &prefix = QString())
{
    auto value = [&](const char *name) { return lineValueText(a.value(prefix + QLatin1String(name)).toString()); };
    return t(560).arg(value("Line"), value("Nominal"), value("DUT"), value("Reference"));
}

// The refusal the library wrote in place of an answer, as a message that names the line; empty
// when there is none to read.
QString refusalText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::DTD)
            return QString();
        if (xml.tokenType() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Refusal"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        auto value = [&](const QString &name) { return a.value(name).toString(); };
        const QString line = lineText(a);
        if (value(QStringLiteral("Code")).toInt() == QENT_ADJUST_CURVE_OUT_OF_ORDER)
            return t(559).arg(value(QStringLiteral("Curve")), value(QStringLiteral("Point")), line);
        const QString reason = value(QStringLiteral("Reason"));
        if (reason == QLatin1String("NoNumber"))
            return t(1225).arg(line);
        if (reason == QLatin1String("NotAboveZero"))
            return t(1226).arg(line);
        if (reason == QLatin1String("Deviation"))
            return t(1227).arg(line);
        if (reason == QLatin1String("GainStep"))
            return t(1228).arg(lineText(a, QStringLiteral("Paired")), line,
                               pointToDecimalSeparator(value(QStringLiteral("Change"))),
                               pointToDecimalSeparator(value(QStringLiteral("Span"))),
                               pointToDecimalSeparator(value(QStringLiteral("Allowed"))));
        return t(558).arg(line);
    }
    return QString();
}

} // namespace

CJustierung::CJustierung(ILookupDocument &document, enumDeviceType activeDeviceType)
    : adjustedLut(&document.GetAdjustedLUT()), lookupDocument(document), deviceType(activeDeviceType),
      adjustEntry([](const char *path) { return qent_adjust(path); })
{
    const TListElements &lines = document.GetElementList();
    for (int i = 0; i < lines.size(); ++i)
        pointPressures[i] = lines.at(i).GetPressure();
}

CJustierung::~CJustierung() = default;

void CJustierung::hook() {}

void CJustierung::setJobCurves(const StelleSet &c4000, const StelleSet &cC000, const StelleSet &ticks)
{
    flowCurve4000 = c4000;
    flowCurveC000 = cC000;
    lookupTicks = ticks;
}

// ---------------------------------------------------------------- job file

QString CJustierung::tickListText(StelleSet &curve)
{
    QString text;
    const int n = curve.empty() ? 0 : curve.rbegin()->first + 1;
    for (int i = 0; i < n; ++i) {
        const double v = curve[i].value;
        qint32 tick = 0;
        if (std::isfinite(v))
            tick = qint32(qBound(double(std::numeric_limits<qint32>::min()), std::trunc(v),
                                 double(std::numeric_limits<qint32>::max())));
        text += QString::number(tick) + QLatin1Char(';');
    }
    return text;
}

QString CJustierung::jobText()
{
    LUT &lut = *adjustedLut;
    auto prop = [&](const char *key) { return lut.getProperty(QLatin1String(key)); };
    auto decimal = [&](const char *key) { return pointToDecimalSeparator(prop(key)); };
    auto ident = [&](const char *key) { return makeIdentifier(prop(key)); };
    const QDateTime now = platform::now();
    const QString today = QLocale::system().toString(now.date(), QLocale::ShortFormat);
    const QString crlf = QStringLiteral("\r\n");
    const QString tab = QStringLiteral("\t");
    const QString tab2 = QStringLiteral("\t\t");

    QString s;
    s += QLatin1String("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n");
    s += QLatin1String("<!-- Do not edit file -->\n");
    s += QLatin1String("<Adjustment_Input xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"> ") + crlf;

    s += tab + QLatin1String("<General") + tab + attr(QStringLiteral("DeviceType"), deviceTypeName(deviceType)) + tab +
         attr(QStringLiteral("Date"), today) + tab +
         attr(QStringLiteral("Time"), QLocale::system().toString(now.time(), QLocale::LongFormat)) + tab +
         attr(QStringLiteral("User"), ident("User")) + tab + attr(QStringLiteral("DataSource"), prop("DataSource")) +
         tab + attr(QStringLiteral("softwareVersion"), QStringLiteral("1.1.1.1")) + QLatin1String("/>") + crlf;
    s += tab + QLatin1String("<Configuration Algorithm=\"1\" Reporting=\"0\"/>") + crlf;
    s += tab + QLatin1String("<!-- From Device  -->") + crlf;
    s += tab + QLatin1String("<LUT_FROM_DEVICE>") + crlf;

    auto element = [&](const char *name, const QList<QPair<const char *, QString>> &attributes) {
        QString line = tab2 + QLatin1Char('<') + QLatin1String(name);
        for (const auto &a : attributes)
            line += tab + attr(QLatin1String(a.first), a.second);
        return line + QLatin1String("/>") + crlf;
    };
    s += element("Predefined", {{"CalMaxFlow", decimal("FlowRange")},
                                {"CalUnit", QStringLiteral("ln/min")},
                                {"LookupIdent", QString::number(qint32(lut.getLookupIdent()))},
                                {"LookupInfo", prop("LookupInfo")},
                                {"SensorId", prop("SensorId")}});
    s += tab2 + QLatin1String("<Settings Calculation=\"Lookup standard\"/>") + crlf;
    s += element("Gas", {{"GasName", ident("GasName")},
                         {"Gas", ident("Gas")},
                         {"FlowUnit", prop("kn_Unit")},
                         {"Dynamic", decimal("Dynamic")}});
    s += element("Temp", {{"RefTemp", decimal("RefTemp")},
                          {"TempCalib", decimal("TempCalib")},
                          {"TempOperate", decimal("TempOperate")},
                          {"Temp_k0", decimal("Temp_k0")},
                          {"Temp_k1", decimal("Temp_k1")}});
    s += element("Pressure", {{"CalibPressure", decimal("CalibPressure")},
                              {"PressureIn", decimal("PressureIn")},
                              {"PressureOut", decimal("PressureOut")},
                              {"RefPressure", decimal("RefPressure")}});
    // This one element has a blank after its name, as the library's reader has always seen it.
    s += element("Calibration ", {{"kn_sccm", decimal("kn_sccm")},
                                  {"kn_Unit", prop("kn_Unit")},
                                  {"kn_Scale", decimal("kn_Scale")},
                                  {"Offset_k0", decimal("Offset_k0")},
                                  {"Offset_k1", decimal("Offset_k1")},
                                  {"OffsetKomp_k0", decimal("OffsetKomp_k0")},
                                  {"OffsetKomp_k1", decimal("OffsetKomp_k1")},
                                  {"CutOff", decimal("CutOff")}});

    // The two flow curves travel under each other's names; the answer gives each back under its own.
    auto block = [&](const char *name, StelleSet &curve) {
        s += tab2 + QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>') + crlf;
        s += tab2 + tickListText(curve) + crlf;
        s += tab2 + QLatin1String("</") + QLatin1String(name) + QLatin1Char('>') + crlf;
    };
    block("FlowTicks_0x4000", flowCurveC000);
    block("FlowTicks_0xC000", flowCurve4000);
    block("LookupTicks", lookupTicks);
    s += tab + QLatin1String("</LUT_FROM_DEVICE>") + crlf;
    s += tab + QLatin1String("<!-- Part of the operator producing measurement data from DUT and Ref -->") + crlf;
    s += tab + QLatin1String("<Operator_Part>") + crlf;

    const double flowRange = strToFloatTolerant(prop("FlowRange"));
    const double dynamic = strToFloatTolerant(prop("Dynamic"));
    const QString endValue = dynamic == 0.0 ? QStringLiteral("0") : numberText(flowRange / dynamic);
    s += tab2 + QLatin1String("<General") + tab2 + attr(QStringLiteral("SerialNumber"), prop("SerialNumber")) + tab2 +
         attr(QStringLiteral("Media"), ident("GasName")) + tab2 + attr(QStringLiteral("Range"), prop("FlowRange")) +
         tab2 + attr(QStringLiteral("EndValue"), endValue) + tab2 + attr(QStringLiteral("Unit"), prop("kn_Unit")) +
         tab2 + attr(QStringLiteral("ShowRangeAs"), QStringLiteral("0")) + tab2 +
         attr(QStringLiteral("OperatorsName"), prop("User")) + tab2 + attr(QStringLiteral("CreationDate"), today) +
         QLatin1String("/>") + crlf;
    s += tab2 + QLatin1String("<Entries>") + crlf;
    const double range = lookupDocument.getRange();
    for (const TListElement &line : lookupDocument.GetElementList()) {
        s += QStringLiteral("\t\t\t<Line ") +
             attr(QStringLiteral("Nominal"), numberText(double(line.GetNominal()) * range * 0.01)) +
             attr(QStringLiteral("DUT"), numberText(line.GetDUT())) +
             attr(QStringLiteral("Reference"), numberText(line.GetReference())) +
             attr(QStringLiteral("Pressure"), numberText(line.GetPressure())) +
             attr(QStringLiteral("Temperature"), numberText(line.GetTemperature())) +
             attr(QStringLiteral("PressureOut"), numberText(line.GetPressureOut())) +
             attr(QStringLiteral("PressureAmb"), numberText(line.GetPressureAmb())) +
             attr(QStringLiteral("Humidity"), numberText(line.GetHumidity())) +
             attr(QStringLiteral("RefInstr"), line.GetRefInstr()) + attr(QStringLiteral("Note"), line.GetNote()) +
             QLatin1String("/>") + crlf;
    }
    s += tab2 + QLatin1String("</Entries>") + crlf;
    s += tab + QLatin1String("</Operator_Part>") + crlf;
    s += QLatin1String("</Adjustment_Input>") + crlf;
    return s;
}

bool CJustierung::writeJobFile(const QString &path)
{
    // jobText holds ISO-8859-1 characters only, so the bytes are what the header declares.
    const QByteArray bytes = jobText().toLatin1();
    QString error;
    if (!platform::saveWholeFile(path, bytes, &error))
        throw CExceptions(t(1206).arg(QDir::toNativeSeparators(path), error), kClass, kFile, __LINE__);
    return QFileInfo::exists(path);
}

// ---------------------------------------------------------------- answer file

QString CJustierung::answerPathOf(const QString &jobPath)
{
    const QFileInfo info(jobPath);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    return info.dir().filePath(stem + QStringLiteral("fromDLL.xml"));
}

bool CJustierung::parseTickList(const QString &text, QList<double> *values)
{
    values->clear();
    QString value;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == ';') {
            QString v = value.trimmed();
            v.replace(QLatin1Char(','), QLatin1Char('.'));
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok || !std::isfinite(d))
                return false;
            values->append(d);
            value.clear();
        } else if (u == '\t' || u == '\n' || u == '\r') {
            continue;
        } else if ((u >= '0' && u <= '9') || u == '.' || u == ',' || u == '-' || u == '+' || u == ' ' || u == 'e' ||
                   u == 'E') {
            value += c;
        } else {
            break;
        }
    }
    return true;
}

bool CJustierung::readAnswer(const QString &path, QString *why)
{
    auto fail = [&](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    QFile file(path);
    if (!file.exists())
        return fail(QStringLiteral("no answer file"));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("the answer file cannot be read: ") + file.errorString());

    // A stream reader resolves no external entity; a document type declaration is refused outright,
    // so no entity of the file's own making is expanded either.
    QXmlStreamReader xml(&file);
    const char *const names[3] = {"FlowTicks_0x4000", "FlowTicks_0xC000", "LookupTicks"};
    QList<double> lists[3];
    bool seen[3] = {false, false, false};
    // the lines the library left out off the zero, told only with a whole answer
    QStringList leftOut;
    int depth = 0;
    bool inPart = false;
    bool partDone = false;
    while (!partDone && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        switch (token) {
        case QXmlStreamReader::DTD: return fail(QStringLiteral("a document type declaration is not accepted"));
        case QXmlStreamReader::EntityReference: return fail(QStringLiteral("an entity reference is not accepted"));
        case QXmlStreamReader::ProcessingInstruction:
            if (inPart)
                return fail(QStringLiteral("a processing instruction in the answer"));
            break;
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1) {
                if (xml.name() != QLatin1String("Adjustment_Output"))
                    return fail(QStringLiteral("the document element is not Adjustment_Output"));
            } else if (depth == 2) {
                if (xml.name() == QLatin1String("QENT_PART")) {
                    inPart = true;
                } else {
                    if (xml.name() == QLatin1String("LeftOut"))
                        leftOut << t(1230).arg(lineText(xml.attributes()));
                    xml.skipCurrentElement();
                    --depth;
                }
            } else if (inPart && depth == 3) {
                int which = -1;
                for (int k = 0; k < 3; ++k)
                    if (xml.name() == QLatin1String(names[k]))
                        which = k;
                if (which >= 0) {
                    if (seen[which])
                        return fail(QStringLiteral("%1 twice").arg(QLatin1String(names[which])));
                    seen[which] = true;
                    const QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                    if (xml.hasError())
                        break;
                    if (!parseTickList(text, &lists[which]))
                        return fail(
                            QStringLiteral("%1 holds a value that is no number").arg(QLatin1String(names[which])));
                } else {
                    if (xml.name() == QLatin1String("General")) {
                        const QXmlStreamAttributes attributes = xml.attributes();
                        if (attributes.hasAttribute(QStringLiteral("DeviceType")) &&
                            attributes.value(QStringLiteral("DeviceType")).isEmpty())
                            return fail(QStringLiteral("the device type is empty"));
                    }
                    xml.skipCurrentElement();
                }
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (inPart && depth == 2)
                partDone = true;
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (inPart && !xml.isWhitespace())
                return fail(QStringLiteral("text directly inside QENT_PART"));
            break;
        default: break;
        }
    }
    if (xml.hasError())
        return fail(QStringLiteral("malformed XML: ") + xml.errorString());
    if (!partDone)
        return fail(QStringLiteral("no QENT_PART"));
    for (int k = 0; k < 3; ++k) {
        if (!seen[k])
            return fail(QStringLiteral("%1 is missing").arg(QLatin1String(names[k])));
        if (lists[k].size() < kPoints)
            return fail(QStringLiteral("%1 holds %2 of 256 points").arg(QLatin1String(names[k])).arg(lists[k].size()));
        if (lists[k].size() > kPoints + 1)
            return fail(QStringLiteral("%1 holds %2 values, more than a table has")
                            .arg(QLatin1String(names[k]))
                            .arg(lists[k].size()));
    }
    StelleSet *tables[3] = {&flowCurve4000, &flowCurveC000, &lookupTicks};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < kPoints; ++i)
            (*tables[k])[i].value = lists[k].at(i);
    // The four runs of an Ostra table leave out the same lines: each is told once.
    for (const QString &line : leftOut)
        if (!leftOutLines.contains(line))
            leftOutLines << line;
    return true;
}

// ---------------------------------------------------------------- the run

void CJustierung::setJobProperties(LUT &lut)
{
    float sum = 0.0f;
    int count = 0;
    for (const auto &p : pointPressures)
        if (p.second > 0.0f) {
            sum += p.second;
            ++count;
        }
    const float mean = count > 0 ? sum / float(count) : 0.0f;
    lut.setProperty(QStringLiteral("CalibPressure"), formatFloat(QStringLiteral("%f"), double(mean)));
    lut.setProperty(QStringLiteral("User"), QString());
    lut.setProperty(QStringLiteral("Comment"), QString());
    lut.setProperty(QStringLiteral("RefAdjust"), QString());
    lut.setProperty(QStringLiteral("DataSource"), QString::number(kDataSource) + QStringLiteral(";3"));
}

void CJustierung::runOnce(const QString &jobPath)
{
    const QString answer = answerPathOf(jobPath);
    const QString native = QDir::toNativeSeparators(answer);
    // An answer left by an earlier run must never pass for this run's.
    if (QFileInfo::exists(answer) && !QFile::remove(answer))
        throw CExceptions(t(1207).arg(native), kClass, kFile, __LINE__);
    try {
        if (!writeJobFile(jobPath))
            throw CExceptions(t(1206).arg(QDir::toNativeSeparators(jobPath), QString()), kClass, kFile, __LINE__);
        const int result = adjustEntry(QFile::encodeName(jobPath).constData());
        traceReturnCode(result);
        if (result == QENT_ADJUST_LINE_IMPLAUSIBLE || result == QENT_ADJUST_CURVE_OUT_OF_ORDER) {
            const QString why = refusalText(answer);
            QFile::remove(answer);
            // the line the library refused is what the user must look at first
            CExceptions refused(why.isEmpty() ? t(1208).arg(result) : why, kClass, kFile, __LINE__, result);
            if (!why.isEmpty())
                refused.add(t(1208).arg(result), kClass, kFile, __LINE__, result);
            throw refused;
        }
        if (result == QENT_ADJUST_NO_USABLE_LINE) {
            // no line could give a correction: say so in the user's words before the code
            CExceptions none(t(1229), kClass, kFile, __LINE__, result);
            none.add(t(1208).arg(result), kClass, kFile, __LINE__, result);
            throw none;
        }
        if (result != 0)
            throw CExceptions(t(1208).arg(result), kClass, kFile, __LINE__, result);
    } catch (CExceptions &e) {
        e.add(t(504), kClass, kFile, __LINE__);
        throw;
    }
    QString why;
    if (!readAnswer(answer, &why))
        throw CExceptions(t(1209).arg(native, why), kClass, kFile, __LINE__);
}

bool CJustierung::runAdjustment(const QString &jobPath)
{
    try {
        runOnce(jobPath);
        return true;
    } catch (const CExceptions &) {
        return false;
    }
}

void CJustierung::adjust(LUT *lut, const QString &jobPath)
{
    if (!lut)
        throw CExceptions(t(487), kClass, kFile, __LINE__);
    if (deviceType != enumDeviceType::Ostra2 && !isVireoDevice(deviceType))
        throw CExceptions(t(1210), kClass, kFile, __LINE__);
    leftOutLines.clear();

    // The run works on a copy: the table changes only when every step succeeded.
    LUT work(*lut);
    LUT *const former = adjustedLut;
    adjustedLut = &work;
    struct Restore {
        CJustierung *self;
        LUT *former;
        ~Restore() { self->adjustedLut = former; }
    } restore{this, former};

    try {
        if (isVireoDevice(deviceType)) {
            flowCurve4000 = work.getFlowTicks0x4000();
            flowCurveC000 = work.getFlowTicksC000();
            lookupTicks = work.getLookupTicks();
            setJobProperties(work);
            runOnce(jobPath);
            work.setCurve(lookupTicks, 55);
            work.setCurve(flowCurveC000, 57);
            work.setCurve(flowCurve4000, 56);
        } else {
            curve229 = work.getCurve(229);
            curve230 = work.getCurve(230);
            flowCurve4000 = work.getCurve(231);
            curve232 = work.getCurve(232);
            curve233 = work.getCurve(233);
            curve234 = work.getCurve(234);
            flowCurveC000 = work.getCurve(235);
            curve236 = work.getCurve(236);
            lookupTicks = work.getLookupTicks();
            setJobProperties(work);
            const StelleSet loaded231 = flowCurve4000;
            const StelleSet loaded235 = flowCurveC000;
            struct Pair {
                const StelleSet *first;
                const StelleSet *second;
                int firstParameter;
                int secondParameter;
            };
            const Pair pairs[4] = {{&curve229, &curve230, 229, 230},
                                   {&loaded231, &curve232, 231, 232},
                                   {&curve233, &curve234, 233, 234},
                                   {&loaded235, &curve236, 235, 236}};
            int run = 0;
            for (const Pair &pair : pairs) {
                ++run;
                flowCurveC000 = *pair.first;
                flowCurve4000 = *pair.second;
                try {
                    runOnce(jobPath);
                } catch (CExceptions &e) {
                    e.add(t(1211).arg(run), kClass, kFile, __LINE__);
                    throw;
                }
                work.setCurve(flowCurveC000, pair.firstParameter);
                work.setCurve(flowCurve4000, pair.secondParameter);
            }
        }
        work.setLutNumber(1);
        work.newLookupIdent();
    } catch (...) {
        CExceptions::passOn(t(505), kClass, kFile, __LINE__);
    }
    *lut = work;
}
