#pragma once
// A parameter set whose storage is the instrument itself: Read takes the whole parameter set of a
// Vireo instrument (every register of its map, the per-table parameters once per lookup table and
// the per-set parameters once per PID set) into the entry list, Write puts such a set back. The
// instrument is the listed device named by the dump's "Device" property. Both report their progress
// to the parent document, the backup comparison.
//
// The rules that make up a set (which registers, in which groups and order, with which indices and
// markers) are here too; the parameter file builds its sets by the same rules.

#include "TDocParamDump.h"
#include "registerSet.h"

#include <QList>
#include <QString>

#include <atomic>

class CDeviceNew;

// The register map of a device split into the groups of a parameter set, each sorted by name.
struct TParamSetRegisters {
    QList<TRegisterSetMb> single;   // one entry each
    QList<TRegisterSetMb> perTable; // name begins with one '#': one entry per lookup table
    QList<TRegisterSetMb> perSet;   // name begins with "##": one entry per PID set (and table)
};

class TDocParamDumpDev : public TDocParamDump
{
public:
    // The markers a set holds in place of a value.
    static const QString kNotCompared; // "N/A": the register takes no part in sets
    static const QString kFailed;      // "Error": the value could not be read
    static constexpr int kPidSets = 5;
    // The points of a lookup table's curve.
    static constexpr int kCurvePoints = 256;

    TDocParamDumpDev(TDocument *parent, const QString &device);

    // Writes the set to the instrument when it is modified; never asks for a file name.
    void Save() override;
    bool QuerySave(bool ask) override;
    // Reads the whole set from the instrument (appending to the entries held); the text is not
    // used. Always false: the dump has no file.
    bool OpenDevice(const QString &text);
    void Write(QTextStream &out) override;
    void Read(QTextStream &in) override;

    // Reading: a device not in the list leaves the set as it is. A refused or unanswered selection
    // of a table or PID set, or a table count that cannot be read, ends the read with CExceptions
    // (the entries so far stay); a single value that cannot be read becomes "Error". A lost line
    // ends the read at once (CPortLost).
    // A table count beyond what an instrument of the kind holds is refused before anything else is
    // read. The read stops between two entries once the cancel flag (when given) is set.
    void ReadSet();
    // The flag that cancels a running ReadSet (not owned; none: the read cannot be cancelled).
    void SetCancelFlag(const std::atomic<bool> *cancel) { m_cancel = cancel; }
    // Writing: every write is checked. The first one the instrument does not take (a value, a
    // table, a selection, the access code) ends the write with CExceptions naming the entry and how
    // many values were written; the dump then stays modified. A device not in the list, or one of
    // another kind than the set's "DeviceType", is refused the same way before anything is sent.
    // Every value is checked against its register before anything is sent (ValueFault): one that
    // the register cannot hold as it stands refuses the write, naming its key, and nothing is sent.
    void WriteSet();
    // The same to that instrument, whatever instrument the set was read from.
    void WriteSet(CDeviceNew *device);
    // The keys (as in a parameter file) of the entries the last WriteSet wrote, in order.
    QStringList WrittenKeys() const { return m_written; }

    // The register map in the groups of a set, each group sorted by name (ordinal, case-sensitive).
    static TParamSetRegisters SplitRegisters(const QList<TRegisterSetMb> &registers);
    // The entry of a register with a value and its indices.
    static TDevParam MakeEntry(const TRegisterSetMb &reg, const QString &value, int index1, int index2);
    // The key under which an entry of a set of that device kind is known (parameter files, reports).
    static QString EntryKey(const TDevParam &param, enumDeviceType deviceType);
    // The listed instrument of that name, or none.
    static CDeviceNew *FindDevice(const QString &name);

    // The most lookup tables an instrument of the kind holds: generation 3 keeps five stored tables
    // of 298 registers; the later generations number theirs with two digits. 0 for other kinds.
    static int MaxTables(enumDeviceType kind);
    // The parameters that are whole lookup tables (a text of 256 values, each followed by ";").
    static bool IsTableCurve(int orderId);
    // Whether an entry's value is a number (or a table of numbers), whose decimal mark a parameter
    // file keeps as '.'.
    static bool IsNumberEntry(const TDevParam &param);
    // Why a table's text is no curve of the instrument (its number of values, a value that is no
    // number, or a point its register cannot hold as it stands: storednumber::tablePoint, the rule
    // of the stored tables too); empty for a whole curve and for the
    // markers. castType: the table register's (CAST_FLOAT_ARRAY a table of floats).
    static QString CurveFault(const QString &key, const QString &value, int castType);
    // Why an entry's value cannot go to its register as it stands, naming the entry by key; empty
    // when it can, and for the markers. Tables as CurveFault; a 16-bit or 32-bit register takes a
    // sign and decimal digits within its range (0 to 65535, -32768 to 32767, or either reading of 32
    // bits); a floating-point register takes a number ('.' or ',' as the mark) that a single-precision
    // float holds as a number of its own (not beyond its range, and 0 or not so small that it would
    // become 0 or lose its precision, as 1e-300 would), and the words "INF" and "NAN", which its
    // coding sends as 0. A text register takes a text of at most TextFieldChars characters (7 for
    // "String 8", 49 for "String 50"); other registers take any value.
    static QString ValueFault(const TDevParam &param, const QString &key);
    // The characters a text register holds ("String 8": 7, "String 50": 49): the field's last byte
    // always ends the text, so a text as long as the field would come back a character short. 0 for
    // a register that holds no text.
    static int TextFieldChars(int castType);
    // The text a write sends for an entry: a number with the program's own decimal mark, whichever
    // mark it came with; any other value as it stands.
    static QString ValueToSend(const TDevParam &param);

private:
    // One value of the set read from the device: "N/A" for a register outside sets (no traffic),
    // "Error" for a failed read.
    QString ReadValue(CDeviceNew *device, const TRegisterSetMb &reg, int table);
    // An integer the instrument must answer for the read to go on (table count, PID selection).
    int ReadRequired(CDeviceNew *device, int orderId, const QString &what);
    void Select(CDeviceNew *device, int orderId, int value, const QString &what);
    void ReadVireo3(CDeviceNew *device, const TParamSetRegisters &groups);
    void ReadVireo(CDeviceNew *device, const TParamSetRegisters &groups);
    void Append(const TDevParam &param, double &done, double step);
    // Throws when the read is cancelled.
    void CheckCancel() const;
    // Throws for a table count that no instrument of the set's kind has.
    void CheckTableCount(int n) const;
    // Before anything is sent: every value that would go to the instrument can.
    void CheckValues(CDeviceNew *device) const;

    QStringList m_written;
    const std::atomic<bool> *m_cancel = nullptr;
};
