#pragma once
// One measurement line of a lookup document: a nominal point in percent of the instrument's range,
// the flow the device under test (DUT) and the reference showed there, the resulting error, the
// conditions of the measurement, the reference instrument's name and a note. Editors, files, the job
// file and the export address the values by the column numbers 1 to 13.
//
// The texts RefInstr and Note end up in tab-separated lines, ';'-separated lists and XML attributes:
// a text holding a tab, a line break or ';' is refused where it is entered, so that no file reads
// back wrong.

#include <QList>
#include <QString>

class ILookupDocument;
class QTextStream;

class TListElement
{
public:
    enum Column {
        colNominal = 1,
        colDUT,
        colReference,
        colError,
        colPressure,
        colPressureOut,
        colPressureAmb,
        colTemperature,
        colHumidity,
        colRefInstr,
        colNote,
        colTime,
        colSamples,
    };
    static constexpr int kColumns = 13;

    TListElement();
    TListElement(const ILookupDocument *document, float nominal);
    // Error, Time and Samples start at 0; Error is not computed here.
    TListElement(const ILookupDocument *document, float nominal, float reference, float dut, float pressure,
                 float pressureOut, float pressureAmb, float temperature, float humidity, const QString &refInstr,
                 const QString &note);

    float GetNominal() const { return Nominal; }
    float GetDUT() const { return DUT; }
    float GetReference() const { return Reference; }
    float GetError() const { return Error; }
    float GetPressure() const { return Pressure; }
    float GetPressureOut() const { return PressureOut; }
    float GetPressureAmb() const { return PressureAmb; }
    float GetTemperature() const { return Temperature; }
    float GetHumidity() const { return Humidity; }
    QString GetRefInstr() const { return RefInstr; }
    QString GetNote() const { return Note; }
    int GetTime() const { return Time; }
    int GetSamples() const { return Samples; }
    const ILookupDocument *GetDocument() const { return document; }
    void SetDocument(const ILookupDocument *doc) { document = doc; }
    void SetReference(float value) { Reference = value; }
    void SetDUT(float value) { DUT = value; }
    void SetError(float value) { Error = value; }

    // 1 to 13 for a column name (exact, case included), -1 for any other.
    static int GetColumnIndex(const QString &name);
    static QString GetColumnName(int column);
    double GetValue(int column) const;
    QString GetValueAsString(int column) const;
    // False, and nothing changed, for a column outside 1 to 13, for a nominal given as a flow while
    // the document's range is 0, and for a text of column 10 or 11 that holds a tab, CR, LF or ';'.
    bool SetValueAsString(int column, const QString &text);
    // Error = Reference * 100 / DUT - 100; 0 when DUT is 0.
    void CalcError();

    // Whether a text can be kept in a line, a list and a data file as it is: no tab, line break or
    // ';', and Latin-1 only.
    static bool isStorableText(const QString &text);

    // The 13 values in column order, each followed by a tab.
    QString toLine() const;
    void Write(QTextStream &out) const;
    // One list line: a running number, a tab, then the 13 values each followed by a tab. Numbers are
    // read with '.' or ',' as the decimal mark (and the words INF and NAN the program writes for
    // values beyond any digit); Time and Samples are whole numbers. False, and nothing changed, for a
    // line that lacks a field, and for a cell that is no number: its column's name and its text then
    // go to badColumn and badText (when given).
    bool fromLine(const QString &line, QString *badColumn = nullptr, QString *badText = nullptr);
    bool Read(QTextStream &in);

private:
    int showRangeAs() const;

    const ILookupDocument *document = nullptr;
    float Nominal = 0.0f;
    float Error = 0.0f;
    float Pressure = 0.0f;
    float PressureOut = 0.0f;
    float PressureAmb = 0.0f;
    float Temperature = 0.0f;
    float Humidity = 0.0f;
    QString RefInstr;
    QString Note;
    int Time = 0;
    int Samples = 0;
    float Reference = 0.0f;
    float DUT = 0.0f;
};

typedef QList<TListElement> TListElements;
