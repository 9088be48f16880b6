#include "qent_adjust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPoints = 256;
constexpr double kTickLimit = 32512.0;

struct Reading {
    double at;   // the instrument's reading over the range
    double gain; // reference over instrument
};

struct Job {
    QString deviceType;
    QList<double> flow4000Element; // the job's FlowTicks_0x4000 list: the curve of the 0xC000 slot
    QList<double> flowC000Element; // the job's FlowTicks_0xC000 list: the curve of the 0x4000 slot
    QList<double> lookupTicks;
    double range = 0.0;
    QList<Reading> readings;
    bool has4000 = false;
    bool hasC000 = false;
    bool hasTicks = false;
};

bool number(QStringView text, double *out)
{
    QString t = text.trimmed().toString();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool tickList(const QString &text, QList<double> *values)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    // Every value is closed by ';': what follows the last one must be blank.
    if (!parts.last().trimmed().isEmpty())
        return false;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        double v = 0.0;
        if (!number(parts.at(i), &v))
            return false;
        values->append(v);
    }
    return values->size() >= kPoints;
}

int readJob(const QString &path, Job *job)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QENT_ADJUST_JOB_UNREADABLE;
    QXmlStreamReader xml(&file);
    // No document type declaration: nothing in a job may define entities.
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement)
        if (xml.tokenType() == QXmlStreamReader::DTD)
            return QENT_ADJUST_JOB_UNREADABLE;
    if (xml.tokenType() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Adjustment_Input"))
        return QENT_ADJUST_JOB_UNREADABLE;
    QList<Reading> lines;
    bool haveRange = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return QENT_ADJUST_JOB_UNREADABLE;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        const QXmlStreamAttributes a = xml.attributes();
        if (name == QLatin1String("General") && a.hasAttribute(QStringLiteral("DeviceType"))) {
            job->deviceType = a.value(QStringLiteral("DeviceType")).toString();
        } else if (name == QLatin1String("General") && a.hasAttribute(QStringLiteral("Range"))) {
            haveRange = number(a.value(QStringLiteral("Range")), &job->range);
        } else if (name == QLatin1String("FlowTicks_0x4000") || name == QLatin1String("FlowTicks_0xC000") ||
                   name == QLatin1String("LookupTicks")) {
            const QString element = name.toString();
            const QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            QList<double> *list = element == QLatin1String("FlowTicks_0x4000")   ? &job->flow4000Element
                                  : element == QLatin1String("FlowTicks_0xC000") ? &job->flowC000Element
                                                                                 : &job->lookupTicks;
            bool *seen = element == QLatin1String("FlowTicks_0x4000")   ? &job->has4000
                         : element == QLatin1String("FlowTicks_0xC000") ? &job->hasC000
                                                                        : &job->hasTicks;
            if (*seen || xml.hasError() || !tickList(text, list))
                return QENT_ADJUST_JOB_UNREADABLE;
            *seen = true;
        } else if (name == QLatin1String("Line")) {
            double dut = 0.0, reference = 0.0;
            if (number(a.value(QStringLiteral("DUT")), &dut) &&
                number(a.value(QStringLiteral("Reference")), &reference) && dut > 0.0 && reference > 0.0)
                lines.append({dut, reference / dut});
        }
    }
    if (xml.hasError() || !job->has4000 || !job->hasC000 || !job->hasTicks)
        return QENT_ADJUST_JOB_UNREADABLE;
    // Readings can be placed on the curves only against a range above 0.
    if (!haveRange || !(job->range > 0.0) || lines.isEmpty())
        return QENT_ADJUST_NO_USABLE_LINE;
    for (Reading &r : lines)
        r.at /= job->range;
    std::stable_sort(lines.begin(), lines.end(), [](const Reading &x, const Reading &y) { return x.at < y.at; });
    job->readings = lines;
    return QENT_ADJUST_OK;
}

double gainAt(const QList<Reading> &readings, double at)
{
    if (at <= readings.first().at)
        return readings.first().gain;
    if (at >= readings.last().at)
        return readings.last().gain;
    for (int i = 1; i < readings.size(); ++i) {
        const Reading &lo = readings.at(i - 1);
        const Reading &hi = readings.at(i);
        if (at <= hi.at) {
            if (hi.at == lo.at)
                return hi.gain;
            return lo.gain + (hi.gain - lo.gain) * (at - lo.at) / (hi.at - lo.at);
        }
    }
    return readings.last().gain;
}

QList<double> adjusted(const QList<double> &curve, const QList<Reading> &readings)
{
    QList<double> out = curve;
    for (int i = 0; i < kPoints && i < out.size(); ++i) {
        const double v = out.at(i);
        const double corrected = std::round(v * gainAt(readings, std::fabs(v) / kTickLimit));
        out[i] = std::clamp(corrected, -kTickLimit, kTickLimit);
    }
    return out;
}

QString listText(const QList<double> &values)
{
    QString text;
    for (double v : values)
        text += QString::number(qint64(v)) + QLatin1Char(';');
    return text;
}

QString answerPath(const QString &jobPath)
{
    const QFileInfo info(jobPath);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return info.dir().filePath((dot < 0 ? name : name.left(dot)) + QStringLiteral("fromDLL.xml"));
}

bool writeAnswer(const QString &path, const Job &job, const QList<double> &flow4000, const QList<double> &flowC000)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Adjustment_Output"));
    xml.writeStartElement(QStringLiteral("QENT_PART"));
    xml.writeEmptyElement(QStringLiteral("General"));
    xml.writeAttribute(QStringLiteral("DeviceType"),
                       job.deviceType.isEmpty() ? QStringLiteral("unknown_device_type") : job.deviceType);
    xml.writeTextElement(QStringLiteral("FlowTicks_0x4000"), listText(flow4000));
    xml.writeTextElement(QStringLiteral("FlowTicks_0xC000"), listText(flowC000));
    xml.writeTextElement(QStringLiteral("LookupTicks"), listText(job.lookupTicks));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return !xml.hasError() && file.commit();
}

} // namespace

int qent_adjust(const char *jobPath)
{
    if (!jobPath)
        return QENT_ADJUST_JOB_UNREADABLE;
    const QString path = QFile::decodeName(jobPath);
    Job job;
    const int read = readJob(path, &job);
    if (read != QENT_ADJUST_OK)
        return read;
    // The job's FlowTicks_0xC000 element carries the curve of the 0x4000 slot and the other way
    // round; each comes back under its own name.
    const QList<double> flow4000 = adjusted(job.flowC000Element, job.readings);
    const QList<double> flowC000 = adjusted(job.flow4000Element, job.readings);
    if (!writeAnswer(answerPath(path), job, flow4000, flowC000))
        return QENT_ADJUST_ANSWER_NOT_WRITTEN;
    return QENT_ADJUST_OK;
}
