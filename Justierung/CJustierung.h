#pragma once
// One adjustment of an instrument's lookup table: the measurement lines of a lookup document against
// a reference, the table under adjustment, and the curves that travel to the adjust library and back.
// The run writes a job file, lets the library compute corrected curves into an answer file beside it
// and stores the answer's curves into the table. A Vireo table is adjusted in one run over its curves
// 55, 56 and 57; an Ostra table in four runs, one per pair of its eight temperature curves.
//
// The run never waits on a serial line: the caller reads the table from the instrument before and
// uploads it afterwards as bus work. It either adjusts the whole table or leaves it exactly as it
// was and throws a CExceptions that names the step that failed, so that nothing half-adjusted is
// ever stamped or uploaded.

#include "ILookupDocument.h"
#include "LUT.h"
#include "TListElement.h"
#include "enumDeviceType.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class CJustierung
{
public:
    // The library's entry: the job file's path as local 8-bit text; 0 for success.
    using TAdjustEntry = std::function<int(const char *jobPath)>;

    // activeDeviceType: the kind of the instrument whose table is adjusted, as the bus reported it.
    CJustierung(ILookupDocument &document, enumDeviceType activeDeviceType);
    virtual ~CJustierung();
    virtual void hook();

    // Adjusts the table (see the header). A null table throws language text 487.
    void adjust(LUT *lut, const QString &jobPath);
    // One Ostra run over the current pair: true when the answer was read whole.
    bool runAdjustment(const QString &jobPath);

    // Writes the job file from the current state; true when the file exists afterwards. A file that
    // cannot be written throws (CExceptions) and leaves an older job file whole.
    bool writeJobFile(const QString &path);
    // The job text as written (ISO-8859-1 characters; the header lines end with LF, the others with
    // CR LF).
    QString jobText();

    // Reads the answer into flowCurve4000, flowCurveC000 and lookupTicks. Only a whole answer changes
    // them: the three lists, each of 256 points (a 257th value, the marker word's place, is passed
    // over; the marker stays as the job carried it). False, the tables untouched and *why telling
    // the fault, for a missing, malformed, partial or ambiguous answer. A whole answer's lines left
    // out (LeftOut) are added to the left-out lines.
    bool readAnswer(const QString &path, QString *why = nullptr);
    // The values of one tick list, each closed by ';'. A tab or line break is skipped; any character
    // that cannot stand in a number ends the list; a value without its ';' is dropped. Values are read
    // with '.' or ',' as the decimal mark; false for a value that is no finite number.
    static bool parseTickList(const QString &text, QList<double> *values);

    // The answer file beside a job: the extension (from the file name's last '.') replaced by
    // "fromDLL.xml".
    static QString answerPathOf(const QString &jobPath);
    // The job's tick list of a curve: each point truncated toward zero, each followed by ';'. A
    // missing index in between is added as 0.
    static QString tickListText(StelleSet &curve);

    void setAdjustEntry(TAdjustEntry entry) { adjustEntry = std::move(entry); }
    const std::map<int, float> &getPointPressures() const { return pointPressures; }
    const StelleSet &getFlowCurve4000() const { return flowCurve4000; }
    const StelleSet &getFlowCurveC000() const { return flowCurveC000; }
    const StelleSet &getLookupTicks() const { return lookupTicks; }
    void setJobCurves(const StelleSet &c4000, const StelleSet &cC000, const StelleSet &ticks);
    LUT *getAdjustedLut() const { return adjustedLut; }
    // The measurement lines the library left out of the last adjustment though they lie off the zero
    // (below 1 % of the range), each as a message that names the line and why, in the job's order and
    // each once.
    const QStringList &getLeftOutLines() const { return leftOutLines; }

    // The integer that the job's DataSource carries before ";3".
    static constexpr int kDataSource = 1;

private:
    void setJobProperties(LUT &lut);
    // Removes an old answer, writes the job, calls the library and reads the answer; throws the step
    // that failed.
    void runOnce(const QString &jobPath);

    StelleSet curve229;
    StelleSet curve230;
    StelleSet flowCurve4000;
    StelleSet curve232;
    StelleSet curve233;
    StelleSet curve234;
    StelleSet flowCurveC000;
    StelleSet curve236;
    StelleSet lookupTicks;
    std::map<int, float> pointPressures;
    QStringList leftOutLines;
    LUT *adjustedLut;
    ILookupDocument &lookupDocument;
    enumDeviceType deviceType;
    TAdjustEntry adjustEntry;
};
