/*
 * Holds one measurement line and converts it between typed members, the text of a single column
 * and a tab-separated line. Column numbers also serve as field indexes when a line is read,
 * because field 0 is its running number. Nominal is kept in percent; the document, a pointer this
 * class does not own, decides whether it is shown and entered as percent or as a flow, so it must
 * stay valid during those calls. Entering DUT or Reference as text recalculates Error, whereas
 * reading a line takes over the Error stored in it.
 */
#include "TListElement.h"

#include "GlobalFunctions.h"
#include "ILookupDocument.h"
#include "StoredNumber.h"
#include "TextFile.h"

#include <QStringList>
#include <QTextStream>

#include <climits>
#include <cmath>

namespace {

// Must stay in the order of the Column enum: entry 0 belongs to column 1, and both name lookups
// rely on that shift by one.
const char *const kColumnNames[TListElement::kColumns] = {
    "Nominal",     "DUT",      "Reference", "Error", "Pressure", "PressureOut", "PressureAmb",
    "Temperature", "Humidity", "RefInstr",  "Note",  "Time",     "Samples"};

QString general(float value) { return formatFloat(QStringLiteral("%f"), static_cast<double>(value)); }

QString fixed(double value, int decimals)
{
    return formatFloat(QStringLiteral("%.") + QString::number(decimals) + QLatin1Char('f'), value);
}

// A written line must keep its 14 fields whatever a text holds.
QString lineSafe(const QString &text)
{
    QString t = text;
    for (QChar &c : t)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return t;
}

} // namespace

TListElement::TListElement() = default;

TListElement::TListElement(const ILookupDocument *doc, float nominal) : document(doc), Nominal(nominal) {}

// Takes the reference before the DUT, the reverse of the column order; two swapped floats would
// compile without complaint.
TListElement::TListElement(const ILookupDocument *doc, float nominal, float reference, float dut, float pressure,
                           float pressureOut, float pressureAmb, float temperature, float humidity,
                           const QString &refInstr, const QString &note)
    : document(doc), Nominal(nominal), Pressure(pressure), PressureOut(pressureOut), PressureAmb(pressureAmb),
      Temperature(temperature), Humidity(humidity), RefInstr(refInstr), Note(note), Reference(reference), DUT(dut)
{}

int TListElement::GetColumnIndex(const QString &name)
{
    for (int c = 0; c < kColumns; ++c)
        if (name == QLatin1String(kColumnNames[c]))
            return c + 1;
    return -1;
}

QString TListElement::GetColumnName(int column)
{
    if (column < 1 || column > kColumns)
        return QString();
    return QLatin1String(kColumnNames[column - 1]);
}

// Falls back to 1 (percent) without a document, which is why GetValueAsString may use the document
// unchecked in its case 0.
int TListElement::showRangeAs() const { return document ? document->getShowRangeAs() : 1; }

double TListElement::GetValue(int column) const
{
    switch (column) {
    case colNominal: return Nominal;
    case colDUT: return DUT;
    case colReference: return Reference;
    case colError: return Error;
    case colPressure: return Pressure;
    case colPressureOut: return PressureOut;
    case colPressureAmb: return PressureAmb;
    case colTemperature: return Temperature;
    case colHumidity: return Humidity;
    case colTime: return Time;
    case colSamples: return Samples;
    // The text columns RefInstr and Note end here too, so 0.0 does not tell them from a measured
    // zero.
    default: return 0.0;
    }
}

QString TListElement::GetValueAsString(int column) const
{
    switch (column) {
    case colNominal:
        switch (showRangeAs()) {
        case 1: return fixed(Nominal, 0);
        // Percent to flow: a Nominal of 50 with a range of 200 is shown as 100.000.
        case 0: return fixed(double(Nominal) * double(document->getRange()) * 0.01, 3);
        default: return QString();
        }
    case colDUT: return fixed(DUT, 3);
    case colReference: return fixed(Reference, 3);
    case colError: return fixed(Error, 1);
    case colPressure: return fixed(Pressure, 2);
    case colPressureOut: return fixed(PressureOut, 2);
    case colPressureAmb: return fixed(PressureAmb, 2);
    case colTemperature: return fixed(Temperature, 2);
    case colHumidity: return fixed(Humidity, 2);
    case colRefInstr: return RefInstr;
    case colNote: return Note;
    case colTime: return intToString(Time);
    case colSamples: return intToString(Samples);
    default: return QStringLiteral("no value found");
    }
}

bool TListElement::isStorableText(const QString &text)
{
    for (QChar c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char(';'))
            return false;
    return platform::fitsLatin1(text);
}

bool TListElement::SetValueAsString(int column, const QString &input)
{
    if (column < 1 || column > kColumns)
        return false;
    if (column == colRefInstr || column == colNote) {
        // Checked before the assignment, so a refused text leaves the former one in place.
        if (!isStorableText(input))
            return false;
        (column == colRefInstr ? RefInstr : Note) = input;
        return true;
    }
    // A cleared numeric cell counts as 0; the text columns have returned by now and may be empty.
    const QString text = input.isEmpty() ? QStringLiteral("0") : input;
    switch (column) {
    case colNominal: {
        const double v = strToDouble(text);
        if (showRangeAs() == 1 || !document) {
            Nominal = float(v);
        } else {
            // A flow cannot be turned into percent of a range of 0.
            const float range = document->getRange();
            if (range == 0.0f || !std::isfinite(range))
                return false;
            // Flow back to percent, the inverse of the display: 100 entered with a range of 200
            // gives 100 * (100 / 200) = 50.
            Nominal = float(v * (100.0 / double(range)));
        }
        return true;
    }
    case colDUT:
        DUT = float(strToDouble(text));
        // Error depends on DUT and Reference, so both entries renew it. The plain setters SetDUT
        // and SetReference do not; their callers have to call CalcError themselves.
        CalcError();
        return true;
    case colReference:
        Reference = float(strToDouble(text));
        CalcError();
        return true;
    // An Error entered directly stands until the next entry of DUT or Reference replaces it.
    case colError: Error = float(strToDouble(text)); return true;
    case colPressure: Pressure = float(strToDouble(text)); return true;
    case colPressureOut: PressureOut = float(strToDouble(text)); return true;
    case colPressureAmb: PressureAmb = float(strToDouble(text)); return true;
    case colTemperature: Temperature = float(strToDouble(text)); return true;
    case colHumidity: Humidity = float(strToDouble(text)); return true;
    case colTime: Time = strToIntAs(text, true); return true;
    case colSamples: Samples = strToIntAs(text, true); return true;
    default: return false;
    }
}

void TListElement::CalcError()
{
    if (DUT == 0.0f)
        Error = 0.0f;
    else
        Error = float((100.0 - (100.0 / double(DUT)) * double(Reference)) * -1.0);
}

// Leaves out the running number that fromLine expects as field 0; whoever writes a line to be read
// back has to put that number and a tab in front.
QString TListElement::toLine() const
{
    QString line;
    // Column order, not member order: fromLine finds each value by its position alone.
    const float numbers[] = {Nominal, DUT, Reference, Error, Pressure, PressureOut, PressureAmb, Temperature, Humidity};
    for (float v : numbers)
        line += general(v) + QLatin1Char('\t');
    line += lineSafe(RefInstr) + QLatin1Char('\t');
    line += lineSafe(Note) + QLatin1Char('\t');
    line += intToString(Time) + QLatin1Char('\t');
    line += intToString(Samples) + QLatin1Char('\t');
    return line;
}

void TListElement::Write(QTextStream &out) const { out << toLine(); }

bool TListElement::fromLine(const QString &line, QString *badColumn, QString *badText)
{
    const QStringList fields = line.split(QLatin1Char('\t'));
    // The running number, 13 values each closed by a tab, and what follows the last tab.
    if (fields.size() < kColumns + 2)
        return false;
    // Every cell is read before the line takes any: a cell that is no number is told, never 0.
    float numbers[colHumidity] = {};
    qint64 counts[2] = {};
    // Reports the cell and returns false, so that a failing check can leave with a single return;
    // either output pointer may be null.
    auto refuse = [&](int column) {
        if (badColumn)
            *badColumn = GetColumnName(column);
        if (badText)
            *badText = fields.at(column);
        return false;
    };
    for (int column = colNominal; column <= colHumidity; ++column) {
        double v = 0;
        if (!storednumber::number(fields.at(column), &v))
            return refuse(column);
        numbers[column - 1] = float(v);
    }
    // Time lands in counts[0] and Samples in counts[1]; the int limits make the casts below
    // lossless.
    for (int column : {int(colTime), int(colSamples)})
        if (!storednumber::whole(fields.at(column), INT_MIN, INT_MAX, &counts[column - colTime]))
            return refuse(column);
    // Nothing can fail from here on, so a line is taken over whole or not at all.
    Nominal = numbers[colNominal - 1];
    DUT = numbers[colDUT - 1];
    Reference = numbers[colReference - 1];
    Error = numbers[colError - 1];
    Pressure = numbers[colPressure - 1];
    PressureOut = numbers[colPressureOut - 1];
    PressureAmb = numbers[colPressureAmb - 1];
    Temperature = numbers[colTemperature - 1];
    Humidity = numbers[colHumidity - 1];
    RefInstr = fields.at(colRefInstr);
    Note = fields.at(colNote);
    Time = int(counts[0]);
    Samples = int(counts[1]);
    return true;
}

bool TListElement::Read(QTextStream &in)
{
    const QString line = in.readLine(999);
    return fromLine(line);
}
