#pragma once
// Production data files: one INI-form ".dat" file per instrument, holding the data sets measured
// when it was calibrated (sections DATA<n>) and the lookup tables computed from them (LOOKUP<nn>).
// The files lie below the folder of the setting "DeviceDatPath", one sub-folder per instrument kind
// and one per thousand serial numbers.
//
// Numbering of data sets: a data set is any section "DATA" followed by decimal digits, read as that
// number (so DATA0, DATA05 and DATA100 are all read); the next free number is the highest number
// read plus 1, and 0 in a file without a data set. Writers and readers use this one rule, so a new
// set never overwrites one that the file holds and every set written is read back.

#include "LUT.h"

#include <QString>
#include <QStringList>

#include <map>

class DATA
{
public:
    // The eleven number columns, in the order of their keys in a section.
    enum ColumnId {
        SetFlow,
        FlowRef,
        FlowDevice,
        TempDevice,
        TempIn,
        TempOut,
        TempAmb,
        PressureIn,
        PressureOut,
        PressureAmb,
        Humidity,
        kNumberColumns
    };
    static QString columnKey(int column);
    typedef std::map<int, double> TColumn;

    DATA();
    virtual ~DATA();

    void setIndex(int number) { index = number; }
    // The file the record was read from, which a refusal names.
    void setSourceFile(const QString &name) { sourceFile = name; }
    int getIndex() const { return index; }
    int getPointCount() const { return pointCount; }

    // Point i of a column. Setting SetFlow makes the record i + 1 points long.
    void setSetFlow(int i, double value);
    void setFlowRef(int i, double value) { columns[FlowRef][i] = value; }
    void setFlowDevice(int i, double value) { columns[FlowDevice][i] = value; }
    void setTempDevice(int i, double value) { columns[TempDevice][i] = value; }
    void setPressureIn(int i, double value) { columns[PressureIn][i] = value; }
    void setPressureOut(int i, double value) { columns[PressureOut][i] = value; }
    void setPressureAmb(int i, double value) { columns[PressureAmb][i] = value; }
    void setHumidity(int i, double value) { columns[Humidity][i] = value; }
    // False, nothing changed, for a text with a tab, CR, LF or ';' (it would split the list).
    bool setRefUsed(int i, const QString &text);
    // False, nothing changed, for a key that is empty or holds '=', '[', ']', a tab or a line break,
    // or a value with a line break.
    bool setProperty(const QString &key, const QString &value);
    // An absent key yields an empty text and is entered with it.
    QString getProperty(const QString &key);
    const std::map<QString, QString> &getProperties() const { return properties; }
    // "key=value", split at the first '='.
    void parseLine(const QString &line);

    // The column of that key parsed from its property text ('.' or ',' as the decimal mark, and the
    // words INF and NAN the program writes for values beyond any digit); the point count becomes
    // the number of values parsed. A value that is no number (an empty one among them) is thrown
    // (CExceptions naming the file, the data set, the key and the point) and the column stays as it
    // was; so is a reading beyond the last set flow (any column but SetFlow longer than SetFlow: the
    // first value without its set flow is named). Another key gives an empty column.
    TColumn getColumn(const QString &key);
    TColumn getSetFlow() { return getColumn(columnKey(SetFlow)); }
    TColumn getFlowRef() { return getColumn(columnKey(FlowRef)); }
    TColumn getFlowDevice() { return getColumn(columnKey(FlowDevice)); }
    TColumn getTempDevice() { return getColumn(columnKey(TempDevice)); }
    TColumn getPressureIn() { return getColumn(columnKey(PressureIn)); }
    TColumn getPressureOut() { return getColumn(columnKey(PressureOut)); }
    TColumn getPressureAmb() { return getColumn(columnKey(PressureAmb)); }
    TColumn getHumidity() { return getColumn(columnKey(Humidity)); }
    std::map<int, QString> getTextColumn(const QString &key);
    std::map<int, QString> getRefUsed() { return getTextColumn(QStringLiteral("RefUsed")); }

    // Writes the record as section "DATA" + number of the file (created when absent); keys of an
    // existing section that it does not write stay. The file is replaced whole; a failure throws
    // (CExceptions) and leaves the former file.
    void writeToIni(const QString &fileName) const;

private:
    QString columnText(int column) const;

    TColumn columns[kNumberColumns];
    std::map<int, QString> refUsed;
    int index = 0;
    int pointCount = 0;
    std::map<QString, QString> properties;
    QString sourceFile;
};

class DatFile
{
public:
    explicit DatFile(const QString &fileName);
    virtual ~DatFile();
    DatFile(const DatFile &) = delete;
    DatFile &operator=(const DatFile &) = delete;

    // Reads every data set and table of the file. A missing file shows a message (language texts 479
    // and 1213, with the file's path), once for the record, and leaves the record unloaded; a file
    // without any section throws language text 490.
    void load();
    // The record of that number or null; does not load by itself.
    DATA *getData(int number);
    // One choice text per flow data set (Mode "Flow"), in file order: name, date and the first
    // reading of FlowDevice. Reads the file itself; empty for a missing file.
    QStringList getFlowDataList() const;
    // The next free data set number (see the header); -1 when the file could not be loaded.
    int getNextDataIndex();
    // The next free table number: the highest LOOKUP number + 1, 0 without a table; -1 when the file
    // could not be loaded.
    int getNextLutIndex();

    // The data set number of a section name: "DATA" (case as written) and 1 to 9 decimal digits;
    // -1 for any other name.
    static int dataSectionNumber(const QString &section);
    static int lutSectionNumber(const QString &section);

    // The production data file of an instrument below folder: kind folder, thousands folder and the
    // file named after the serial number and the kind. Empty when folder is empty or "0" or the
    // serial number is not 1 to 9 digits. A kind without a folder name gets "type-unknown" after a
    // message.
    static QString locate(const QString &folder, int typeNumber, int variant, const QString &serialNumber);
    // locate below the setting "DeviceDatPath" of section "Produktion"; empty when there is none or
    // no file lies there.
    static QString findProductionDataFile(int typeNumber, int variant, const QString &serialNumber);
    static QString kindFolder(int typeNumber, int variant);

private:
    bool needsLoading = true;
    bool missingTold = false;
    std::map<int, DATA *> dataSets;
    std::map<int, LUT *> tables;
    QString fileName;

    void clear();
};
