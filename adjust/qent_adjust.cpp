#include "qent_adjust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSaveFile>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int kPoints = 256;
constexpr double kTickLimit = 32512.0;
// Below this share of the range a reading is mostly the zero's offset and gives no gain.
constexpr double kLowestReading = 0.01;
// A line below 1 % of the range whose reading or reference reaches this share of the range lies off
// the zero proper: it gives no gain either, but the answer names it, so that the user learns that a
// measured point did not take part. Below it (the zero line, a zero's small offset) it is left out
// without a word.
constexpr double kZeroProper = 0.005;
// A line whose reference differs from its reading by more than this share is a mistake, not a drift.
constexpr double kMostDeviation = 0.25;
// A meter reads within a share of its reading and a share of its full scale (its zero's offset), so a
// line's gain (reference over instrument) may lie off by what both shares give at its reading: at 1 %
// of the range a share of the range is a share a hundred times as large of the reading. A line may lie
// this share of the larger of its two values off ...
constexpr double kReadingError = 0.01;
// ... and this share of the range.
constexpr double kRangeError = 0.002;
// Two neighbouring points' gains may differ by what each may lie off, and by this much more per whole
// range between their readings, since an instrument's gain changes smoothly along its range: 0.5 % per
// 1 % of the range.
constexpr double kGainSlope = 0.5;

// A point of the curve: the lines of one set-point taken together.
struct Reading {
    double at;   // the instrument's mean reading over the range
    double gain; // the sum of the references over the sum of the readings
    int line;    // the place among the job's lines, from 1, of the set-point's first line
};

// A line as read: its two values, its set-point when it has one, and its place among the job's lines,
// from 1.
struct LineValue {
    double dut;
    double reference;
    bool hasNominal;
    double nominal;
    int line;
};

// A line that gives a gain.
struct PlacedLine {
    double at;        // the instrument's reading over the range
    double reference; // the reference over the range
    double gain;      // reference over instrument
    int line;
    int setPoint; // lines of one Nominal share it; a line without one has its own
};

// A line as the job gave it, for a refusal that names it.
struct LineText {
    QString nominal;
    QString dut;
    QString reference;
};

struct Refusal {
    int code = 0;
    QString reason; // for a refused line: NoNumber, NotAboveZero, Deviation or GainStep
    int line = 0;
    int pairedLine = 0;   // GainStep: the other line of the pair
    double change = 0.0;  // GainStep: the difference of the two gains
    double allowed = 0.0; // GainStep: the most the two gains may differ
    double span = 0.0;    // GainStep: the distance of the two readings over the range
    QString curve;
    int point = -1;
};

struct Job {
    QString deviceType;
    QList<double> flow4000Element; // the job's FlowTicks_0x4000 list: the curve of the 0xC000 slot
    QList<double> flowC000Element; // the job's FlowTicks_0xC000 list: the curve of the 0x4000 slot
    QList<double> lookupTicks;
    double range = 0.0;
    QList<PlacedLine> placed; // in the job's order
    QList<Reading> readings;  // by reading, the lines of one set-point summed
    QList<LineText> lines;
    QList<int> leftOut;                 // lines below 1 % of the range off the zero proper, in the job's order
    QList<QPair<double, int>> nominals; // the set-points met among the placed lines, and their numbers
    int setPoints = 0;                  // the number the next new set-point takes
    Refusal refusal;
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
        // A tick beyond a 32-bit word is no tick of any table, and could not be written back.
        if (!number(parts.at(i), &v) || std::fabs(v) > 2147483647.0)
            return false;
        values->append(v);
    }
    return values->size() >= kPoints;
}

// The refusal of one line: the first found wins.
void refuseForLine(Job *job, const char *reason, int line, int pairedLine = 0)
{
    if (job->refusal.code != 0)
        return;
    job->refusal.code = QENT_ADJUST_LINE_IMPLAUSIBLE;
    job->refusal.reason = QLatin1String(reason);
    job->refusal.line = line;
    job->refusal.pairedLine = pairedLine;
}

// Whether a measured line can be true of the instrument (the header's Plausibility); a plausible line
// beyond the zero is placed. A line below 1 % of the range gives no gain; it may differ from its
// reading only by what a zero's offset can be, and one off the zero proper is noted as left out.
void checkLine(Job *job, const LineValue &l)
{
    const double at = l.dut / job->range;
    if (at < kLowestReading) {
        if (std::fabs(l.reference - l.dut) / job->range > kLowestReading)
            refuseForLine(job, l.dut <= 0.0 || l.reference <= 0.0 ? "NotAboveZero" : "Deviation", l.line);
        else if (std::max(std::fabs(l.dut), std::fabs(l.reference)) / job->range >= kZeroProper)
            job->leftOut.append(l.line);
        return;
    }
    if (!(l.reference > 0.0)) {
        refuseForLine(job, "NotAboveZero", l.line);
        return;
    }
    if (std::fabs(l.reference / l.dut - 1.0) > kMostDeviation) {
        refuseForLine(job, "Deviation", l.line);
        return;
    }
    // Readings of one set-point are one point of the curve, however far apart they lie.
    int setPoint = job->setPoints++;
    if (l.hasNominal) {
        const auto known = std::find_if(job->nominals.cbegin(), job->nominals.cend(),
                                        [&](const QPair<double, int> &n) { return n.first == l.nominal; });
        if (known != job->nominals.cend())
            setPoint = known->second;
        else
            job->nominals.append({l.nominal, setPoint});
    }
    job->placed.append({at, l.reference / job->range, l.reference / l.dut, l.line, setPoint});
}

// Lines taken together: the sums that give their gain, their mean reading and how far their gain may
// lie off.
struct Pool {
    double readings = 0.0;   // over the range
    double references = 0.0; // over the range
    double errors = 0.0;     // what the lines' meters may lie off, over the range
    int count = 0;
    double gain() const { return references / readings; }
    double error() const { return errors / readings; }
    double at() const { return readings / count; }
};

Pool poolOf(const QList<PlacedLine> &lines, const QList<int> &which)
{
    Pool pool;
    for (int i : which) {
        const PlacedLine &l = lines.at(i);
        pool.readings += l.at;
        pool.references += l.reference;
        pool.errors += kReadingError * std::max(l.at, l.reference) + kRangeError;
        ++pool.count;
    }
    return pool;
}

// The set-points of some lines (places in lines): each the places of its lines in the job's order,
// the set-points by their mean reading.
QList<QList<int>> setPointsOf(const QList<PlacedLine> &lines, const QList<int> &which)
{
    QList<QList<int>> points;
    for (int i : which) {
        const auto point = std::find_if(points.begin(), points.end(), [&](const QList<int> &p) {
            return lines.at(p.first()).setPoint == lines.at(i).setPoint;
        });
        if (point == points.end())
            points.append(QList<int>{i});
        else
            point->append(i);
    }
    std::stable_sort(points.begin(), points.end(), [&](const QList<int> &x, const QList<int> &y) {
        return poolOf(lines, x).at() < poolOf(lines, y).at();
    });
    return points;
}

// Two sets of lines whose gains differ by more than their meters and a smoothly changing gain explain.
struct Mismatch {
    QList<int> first, second; // places in the lines; the second lies later by reading or in the job
    double change = 0.0;      // the difference of the two gains
    double allowed = 0.0;     // the most they may differ
    double span = 0.0;        // the distance of their readings over the range
};

// What does not fit among some lines: within each set-point every two of its readings, and each
// set-point against the one before it by reading.
QList<Mismatch> mismatchesOf(const QList<PlacedLine> &lines, const QList<int> &which)
{
    QList<Mismatch> found;
    auto compare = [&](const QList<int> &x, const QList<int> &y) {
        const Pool a = poolOf(lines, x);
        const Pool b = poolOf(lines, y);
        const double change = std::fabs(a.gain() - b.gain());
        const double span = std::fabs(a.at() - b.at());
        const double allowed = a.error() + b.error() + kGainSlope * span;
        if (change > allowed)
            found.append({x, y, change, allowed, span});
    };
    const QList<QList<int>> points = setPointsOf(lines, which);
    for (int p = 0; p < points.size(); ++p) {
        const QList<int> &point = points.at(p);
        for (int i = 0; i < point.size(); ++i)
            for (int j = i + 1; j < point.size(); ++j)
                compare({point.at(i)}, {point.at(j)});
        if (p > 0)
            compare(points.at(p - 1), point);
    }
    return found;
}

// Whether the gains fit together; where they do not, the refusal names the line that is off rather
// than its sound neighbour: of the two sides of the first mismatch, the one without which fewer
// mismatches remain, or else the one that lies farther beyond its meters' error from no correction
// at all (a gain of 1), or else the later one. Of a set-point the line named is the one farthest
// from the other side's gain; the other side is named by its line nearest to its own gain.
void checkNeighbours(Job *job)
{
    const QList<PlacedLine> &lines = job->placed;
    QList<int> all(lines.size());
    std::iota(all.begin(), all.end(), 0);
    const QList<Mismatch> found = mismatchesOf(lines, all);
    if (found.isEmpty())
        return;
    const Mismatch &m = found.first();
    auto remainingWithout = [&](const QList<int> &side) {
        QList<int> rest;
        for (int i : all)
            if (!side.contains(i))
                rest.append(i);
        return mismatchesOf(lines, rest).size();
    };
    const qsizetype withoutFirst = remainingWithout(m.first);
    const qsizetype withoutSecond = remainingWithout(m.second);
    bool secondIsOff = withoutSecond < withoutFirst;
    if (withoutFirst == withoutSecond) {
        auto beyondError = [&](const QList<int> &side) {
            const Pool pool = poolOf(lines, side);
            return std::fabs(pool.gain() - 1.0) - pool.error();
        };
        secondIsOff = beyondError(m.second) >= beyondError(m.first);
    }
    const QList<int> &off = secondIsOff ? m.second : m.first;
    const QList<int> &other = secondIsOff ? m.first : m.second;
    const double otherGain = poolOf(lines, other).gain();
    auto distance = [&](int i, double gain) { return std::fabs(lines.at(i).gain - gain); };
    const int named = *std::max_element(off.cbegin(), off.cend(),
                                        [&](int x, int y) { return distance(x, otherGain) < distance(y, otherGain); });
    const int paired = *std::min_element(other.cbegin(), other.cend(),
                                         [&](int x, int y) { return distance(x, otherGain) < distance(y, otherGain); });
    refuseForLine(job, "GainStep", lines.at(named).line, lines.at(paired).line);
    job->refusal.change = m.change;
    job->refusal.allowed = m.allowed;
    job->refusal.span = m.span;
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
    QList<LineValue> lines;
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
            const int place = int(job->lines.size()) + 1;
            job->lines.append({a.value(QStringLiteral("Nominal")).toString(), a.value(QStringLiteral("DUT")).toString(),
                               a.value(QStringLiteral("Reference")).toString()});
            double dut = 0.0, reference = 0.0, nominal = 0.0;
            const bool nominalRead = number(a.value(QStringLiteral("Nominal")), &nominal);
            const bool dutRead = number(a.value(QStringLiteral("DUT")), &dut);
            const bool referenceRead = number(a.value(QStringLiteral("Reference")), &reference);
            // A value that is there but is no number is a damaged line, not an unmeasured one.
            if ((!dutRead && !a.value(QStringLiteral("DUT")).trimmed().isEmpty()) ||
                (!referenceRead && !a.value(QStringLiteral("Reference")).trimmed().isEmpty())) {
                refuseForLine(job, "NoNumber", place);
                continue;
            }
            if (dutRead && referenceRead)
                lines.append({dut, reference, nominalRead, nominal, place});
        }
    }
    if (xml.hasError() || !job->has4000 || !job->hasC000 || !job->hasTicks)
        return QENT_ADJUST_JOB_UNREADABLE;
    if (job->refusal.code != 0)
        return job->refusal.code;
    // Readings can be placed on the curves only against a range above 0.
    if (!haveRange || !(job->range > 0.0))
        return QENT_ADJUST_NO_USABLE_LINE;
    if (std::none_of(lines.cbegin(), lines.cend(), [](const LineValue &l) { return l.dut > 0.0 && l.reference > 0.0; }))
        return QENT_ADJUST_NO_USABLE_LINE;
    for (const LineValue &l : lines)
        checkLine(job, l);
    if (job->refusal.code != 0)
        return job->refusal.code;
    if (job->placed.isEmpty())
        return QENT_ADJUST_NO_USABLE_LINE;
    checkNeighbours(job);
    if (job->refusal.code != 0)
        return job->refusal.code;
    const QList<PlacedLine> &placed = job->placed;
    QList<int> all(placed.size());
    std::iota(all.begin(), all.end(), 0);
    for (const QList<int> &point : setPointsOf(placed, all)) {
        const Pool pool = poolOf(placed, point);
        job->readings.append({pool.at(), pool.gain(), placed.at(point.first()).line});
    }
    return QENT_ADJUST_OK;
}

// Two shares in percent with as many decimals (one at least) as it takes to tell the larger from the
// smaller, so that a refusal never gives the amount it allows as the amount it found.
QPair<QString, QString> percentApart(double larger, double smaller)
{
    for (int decimals = 1;; ++decimals) {
        const QString a = QString::number(larger * 100.0, 'f', decimals);
        const QString b = QString::number(smaller * 100.0, 'f', decimals);
        if (a != b || decimals >= 12)
            return {a, b};
    }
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

// The line whose reading lies nearest to a flow (over the range).
int lineNearest(const QList<Reading> &readings, double at)
{
    const Reading *best = &readings.first();
    for (const Reading &r : readings)
        if (std::fabs(r.at - at) < std::fabs(best->at - at))
            best = &r;
    return best->line;
}

// A correction that turns a rise between two neighbouring points into a fall (or a fall into a rise)
// would make the instrument read one flow for two signals: the first such point, or -1.
int firstPointOutOfOrder(const QList<double> &before, const QList<double> &after)
{
    for (int i = 1; i < kPoints && i < before.size(); ++i) {
        const double was = before.at(i) - before.at(i - 1);
        const double is = after.at(i) - after.at(i - 1);
        if ((was > 0.0 && is < 0.0) || (was < 0.0 && is > 0.0))
            return i;
    }
    return -1;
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

// A line of the job as attributes: its place (prefix + "Line") and, for a place among the job's lines,
// its Nominal, DUT and Reference as the job gave them.
void writeLineAttributes(QXmlStreamWriter &xml, const Job &job, const QString &prefix, int place)
{
    xml.writeAttribute(prefix + QStringLiteral("Line"), QString::number(place));
    if (place < 1 || place > job.lines.size())
        return;
    const LineText &line = job.lines.at(place - 1);
    xml.writeAttribute(prefix + QStringLiteral("Nominal"), line.nominal);
    xml.writeAttribute(prefix + QStringLiteral("DUT"), line.dut);
    xml.writeAttribute(prefix + QStringLiteral("Reference"), line.reference);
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
    // Before the curves: a reader takes the first QENT_PART and passes over what stands before it.
    for (int place : job.leftOut) {
        xml.writeEmptyElement(QStringLiteral("LeftOut"));
        writeLineAttributes(xml, job, QString(), place);
    }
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

// The refusal in place of the answer, so that the caller can name the line.
void writeRefusal(const QString &path, const Job &job)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Adjustment_Output"));
    xml.writeEmptyElement(QStringLiteral("Refusal"));
    const Refusal &r = job.refusal;
    xml.writeAttribute(QStringLiteral("Code"), QString::number(r.code));
    if (!r.reason.isEmpty())
        xml.writeAttribute(QStringLiteral("Reason"), r.reason);
    writeLineAttributes(xml, job, QString(), r.line);
    if (r.pairedLine > 0) {
        writeLineAttributes(xml, job, QStringLiteral("Paired"), r.pairedLine);
        // in percent, '.' as the decimal mark
        const QPair<QString, QString> apart = percentApart(r.change, r.allowed);
        xml.writeAttribute(QStringLiteral("Change"), apart.first);
        xml.writeAttribute(QStringLiteral("Allowed"), apart.second);
        xml.writeAttribute(QStringLiteral("Span"), QString::number(r.span * 100.0, 'f', 1));
    }
    if (!r.curve.isEmpty()) {
        xml.writeAttribute(QStringLiteral("Curve"), r.curve);
        xml.writeAttribute(QStringLiteral("Point"), QString::number(r.point));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (!xml.hasError())
        file.commit();
}

} // namespace

int qent_adjust(const char *jobPath)
{
    if (!jobPath)
        return QENT_ADJUST_JOB_UNREADABLE;
    const QString path = QFile::decodeName(jobPath);
    Job job;
    const int read = readJob(path, &job);
    if (read == QENT_ADJUST_LINE_IMPLAUSIBLE)
        writeRefusal(answerPath(path), job);
    if (read != QENT_ADJUST_OK)
        return read;
    // The job's FlowTicks_0xC000 element carries the curve of the 0x4000 slot and the other way
    // round; each comes back under its own name.
    const QList<double> flow4000 = adjusted(job.flowC000Element, job.readings);
    const QList<double> flowC000 = adjusted(job.flow4000Element, job.readings);
    const struct {
        const QList<double> &before;
        const QList<double> &after;
        const char *name;
    } curves[] = {{job.flowC000Element, flow4000, "FlowTicks_0x4000"},
                  {job.flow4000Element, flowC000, "FlowTicks_0xC000"}};
    for (const auto &c : curves) {
        const int point = firstPointOutOfOrder(c.before, c.after);
        if (point < 0)
            continue;
        job.refusal.code = QENT_ADJUST_CURVE_OUT_OF_ORDER;
        job.refusal.line = lineNearest(job.readings, std::fabs(c.before.at(point)) / kTickLimit);
        job.refusal.curve = QLatin1String(c.name);
        job.refusal.point = point;
        writeRefusal(answerPath(path), job);
        return QENT_ADJUST_CURVE_OUT_OF_ORDER;
    }
    if (!writeAnswer(answerPath(path), job, flow4000, flowC000))
        return QENT_ADJUST_ANSWER_NOT_WRITTEN;
    return QENT_ADJUST_OK;
}
