#pragma once
// One lookup table of an instrument as the program works on it: the instrument's curves in nine
// blocks of 256 points and a format marker (the device image, one block a curve parameter), the
// curves taken from stored text, the table's properties as key=value texts, its identity and
// information words, and the instrument's five flow and five pressure PID sets.

#include "deviceNew.h"

#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <utility>
#include <vector>

// One point of a curve.
struct Stelle {
    double value = 0.0;
};
// A curve: point index (from 0) to point.
typedef std::map<int, Stelle> StelleSet;

// Properties, ordered by plain code-unit comparison of the keys.
typedef std::map<QString, QString> MapKV;

// One PID parameter set.
struct PIDSet {
    float kp = 0.0f;
    float kd = 0.0f;
    float ki = 0.0f;
    float kn = 0.0f;
};

class LUT
{
public:
    static constexpr int kBlocks = 9;

    LUT();
    virtual ~LUT();
    virtual void hook();
    LUT(const LUT &) = default;
    LUT &operator=(const LUT &) = default;

    // Copies everything but the slot number, the PID sets and the stored Ostra curves.
    LUT &copyFrom(const LUT &other);

    void setProperty(const QString &key, const QString &value);
    // "0" for a key that is absent (it is added, empty) or empty.
    QString getProperty(const QString &key);
    // "key=value", split at the first '='; a line without '=' goes under the empty key.
    void setPropertyFromLine(const QString &line);
    // Empties the properties and adds the keys of the device type's template, empty.
    void initPropertyTemplate(enumDeviceType deviceType);
    const MapKV &getProperties() const { return properties; }

    StelleSet getLookupTicks();
    StelleSet getFlowTicks0x4000();
    StelleSet getFlowTicksC000();
    // The device curve of a curve parameter's block rebuilt from the image: 256 points and, as point
    // 256, the marker word read as a float. Empty for a number of no block.
    StelleSet getCurve(int curveParameter);
    // The points of the property of that name ("FlowValues", "FlowTicks_0x4000", "FlowTicks_0xC000",
    // "LookupTicks"), split at ';', each read with '.' or ',' as the decimal mark; empty for any other
    // name. A point that is no number is thrown (CExceptions, naming the curve) and the curve keeps
    // what it held.
    StelleSet getStoredCurve(const QString &name);
    // Points 0 to n-1 (at most 257; the 257th is the marker word) into the block of the parameter.
    void setCurve(const StelleSet &curve, int curveParameter);
    // Point i = (i - 127) * 256.
    static void makeDefaultLookupTicks(TLutValues *block);

    // The image block index of a curve parameter; -1 for a number of no block.
    static int blockOf(int curveParameter);
    // A 32-bit word (the table's identifier, its info word) as the instrument answered it, signed or
    // unsigned; a value no word can hold is a garbled answer and thrown (CExceptions), never cast.
    static quint32 wordOf(const QString &text);
    const TLutValues &getImageBlock(int block) const { return deviceImage[block]; }
    void setImageBlock(int block, const TLutValues &values) { deviceImage[block] = values; }
    const StelleSet &getDeviceCurve(int block) const { return deviceCurves[block]; }

    void setLutNumber(int number) { lutNumber = number; }
    int getLutNumber() const { return lutNumber; }
    void setSlotNumber(int number) { slotNumber = number; }
    int getSlotNumber() const { return slotNumber; }
    void setDeviceType(enumDeviceType type) { deviceType = type; }
    enumDeviceType getDeviceType() const { return deviceType; }
    void setCurvesFromDevice(int fromDevice) { curvesFromDevice = fromDevice; }
    int getCurvesFromDevice() const { return curvesFromDevice; }
    void setLookupIdent(quint32 ident) { lookupIdent = ident; }
    quint32 getLookupIdent() const { return lookupIdent; }
    void setLookupInfo(quint16 info) { lookupInfo = info; }
    quint16 getLookupInfo() const { return lookupInfo; }
    void setDateText(const QString &text) { dateText = text; }
    QString getDateText() const { return dateText; }
    void setTimeText(const QString &text) { timeText = text; }
    QString getTimeText() const { return timeText; }

    // --- stored forms ---
    // "LOOKUP" and the number, two digits at least (LOOKUP03, LOOKUP12, LOOKUP100).
    static QString sectionName(int lutNumber);
    // Curve lists: each value followed by ';'. A tick list rounds each point (halves away from zero)
    // and limits it to -32512 ... 32512; a number list writes each point in the general format. At
    // most the points 0 to 255 that exist are listed.
    static QString tickList(const StelleSet &curve);
    static QString numberList(const StelleSet &curve);
    // The values of a stored list: the text before each ';' (text after the last ';' is not taken, an
    // empty value ends the list), all of them: a list longer than its curve is the reader's to refuse.
    static QStringList listValues(const QString &text);
    // Writes the section of this record's number into the INI file, keys by device type; the file is
    // written whole at the end. A file that cannot be written is thrown (CExceptions) and keeps its
    // former content.
    void writeToIni(const QString &fileName, enumDeviceType type);
    // Reads the section of this record's number. An unreadable file or an absent section is thrown
    // (CExceptions) and leaves the record as it was, and so is a curve that is not whole: missing,
    // short, longer than its points, or with a point its register cannot hold as it stands
    // (storednumber::tablePoint, the rule of the parameter files too), and a LookupInfo that is no
    // 16-bit word or a LookupIdent that is no 32-bit word; the text names the key. Points
    // take '.' or ',' as the decimal mark. Properties of the type's template that the section lacks
    // read "-1" and are noted as missing: an upload never sends them.
    void readFromIni(const QString &fileName, enumDeviceType type);
    // Keys of the last section read that the section lacked.
    const QSet<QString> &getMissingKeys() const { return missingKeys; }
    // The file and section the record was last read from (empty for a table read from an instrument),
    // which a refusal of its upload names.
    QString getSourceFile() const { return sourceFile; }
    // The text dump of properties, the three Vireo curves and the PID sets; false when the file
    // could not be written (an older file then stays as it was).
    bool saveAsText(const QString &fileName) const;

    // --- the identity stamp ---
    // A new identity from the current date and time into lookupIdent; date and time texts become
    // empty. Returns the identity as unsigned decimal text.
    QString newLookupIdent();

    // --- transfer (on the bus, with the instrument's device object) ---
    // Reads the instrument's selected table into the record and records slot as the slot number.
    // Table selector 52 has its former value again afterwards, also after a failure.
    int getLUT(CDeviceNew *device, int slot);
    // The type's property template, then getLUT and readPIDSets.
    void getLUTWithPID(CDeviceNew *device, int slot);
    // Reads the five flow and five pressure PID sets; the set selectors 78 and 195 have their former
    // values again afterwards, also after a failure.
    void readPIDSets(CDeviceNew *device);
    // Writes the record into the instrument's table slot (0: its selected table), the curves from
    // the device image (curvesFromDevice 1) or from the stored text (0). progressStep, when given, is
    // called on the calling thread after each step. A failure of a curve after the first was written
    // says that the instrument is half-written and names the values that were not written; a property
    // the instrument does not take stops the upload there (the remaining properties and the words
    // are not written) with the one message that the table could not be sent. Generation 3 keeps the
    // flow values 127 and 128 the instrument holds: the 256-point layout has no place for them.
    // The whole table is checked before anything is sent, the unlock included (every point there, a number
    // that fits the register, the curves of the 256-point layout rising up to their end marks, and
    // every property it uploads a value its register holds as it stands (a text no longer than its
    // register keeps, named with the file it was read from), which is sent with the
    // program's own decimal mark whichever mark it was stored with), and the curves of that layout
    // are read back afterwards and compared: a difference is a failure.
    void sendLUT(CDeviceNew *device, int slot, int fromDevice, const std::function<void()> &progressStep = {});
    // Whether the last sendLUT came as far as writing to the instrument (a table refused by the check
    // leaves the instrument's table untouched).
    bool writeWasStarted() const { return writeStarted; }
    // The key -> parameter table of the property upload, in key order.
    static const std::map<QString, int> &uploadParameters();

    // The ten sets as one block: flow sets 0 to 4, pressure sets 0 to 4, each kp, kd, ki, kn.
    TPidSets getPIDSets() const;
    void setPIDSet(int index, const PIDSet &set);
    PIDSet getPIDSet(int index) const { return pidSets[index]; }

private:
    // Block (common layout) into the generation-3 layout, each flow value the instrument or the stored
    // section gave kept as it came where the block's point is still its product.
    void toVireo3Layout(TLutValues *block) const;
    StelleSet *fileCurve(const QString &name);
    StelleSet *fileCurveOfBlockParameter(int curveParameter);
    void writeProperties(CDeviceNew *device, const std::vector<std::pair<QString, QString>> &uploads,
                         QStringList *pending);

    StelleSet fileFlowValues;
    enumDeviceType deviceType = enumDeviceType::None;
    StelleSet fileLookupTicks;
    StelleSet fileFlowTicksC000;
    StelleSet fileFlowTicks4000;
    StelleSet fileOstra[6];          // the Ostra blocks 229, 230, 232, 233, 234 and 236
    StelleSet deviceCurves[kBlocks]; // by image block
    TLutValues deviceImage[kBlocks];
    // The generation-3 flow values as the instrument or the stored section gave them (layout 3; marker
    // 0 when there are none). The common layout keeps each of them times 32512 in a float, which
    // cannot hold every such product: neighbouring values may share one, and the value coming back
    // from it may be the neighbour. These are what an unchanged point goes back as.
    TLutValues vireo3Flow;
    StelleSet emptyCurve;
    int slotNumber = 0;
    int lutNumber = 0;
    int curvesFromDevice = 1;
    quint32 lookupIdent = 0;
    quint16 lookupInfo = 0;
    QString dateText;
    QString timeText;
    PIDSet pidSets[10];
    MapKV properties;
    QSet<QString> missingKeys;
    QString sourceFile;
    bool writeStarted = false;
};
