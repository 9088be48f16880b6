#pragma once
// A parameter set kept in a parameter file (*.tprm): an INI text file with the one section
// "ParamDump", its first key "DeviceType", then one key per entry of the set (register name, and for
// the per-table and per-set entries their table and PID set numbers). Write puts the entries into
// the file named by "Path"; Read builds the set of an instrument's register map from such a file,
// by the same rules as a set read from the instrument.
//
// Values are written as the store holds them, numbers with the program's decimal mark ("3,5" under
// the comma), and numbers are read with '.' or ',', so that a file moves between computers of either
// number format. A value with blanks at either end is written in double
// quotes, which the reader takes off again. Files are written in Latin-1; the reader takes a file
// as UTF-8 only when it begins with the UTF-8 byte-order mark, and any other file as Latin-1.

#include "TDocParamDump.h"
#include "registerSet.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDocParamDumpFile : public TDocParamDump
{
public:
    enum { PROP_PATH = PROP_ID + 1 };

    static const QString kSection; // "ParamDump"

    // The parent must be the backup comparison document: progress goes to it.
    TDocParamDumpFile(TDocument *parent, const QString &path, const QString &device);

    bool QuerySave(bool ask) override;
    // false also when the file gave no set for the instrument (see Read), so that the caller can
    // tell an opened set from an empty one.
    bool Open(const QString &fileName) override;
    // Writes the file at Path (the stream is not used) whole or not at all. A file that cannot be
    // written, or a value that a parameter file cannot carry unchanged (a line break, a character
    // outside Latin-1), throws CExceptions and nothing is written. Kinds 3 to 6 carry entries; the
    // access codes are never kept in the file (their keys hold "N/A").
    void Write(QTextStream &out) override;
    bool WritesOwnFile() const override { return true; }
    // Reads the file at Path (the stream is not used), appending to the entries held. A file of
    // another device kind than the instrument's, or without a readable "DeviceType" or table count,
    // gives no entries; "DeviceType" then holds the file's kind (when it has one). So does a file
    // with a value that its register cannot hold as it stands (TDocParamDumpDev::ValueFault), which
    // ReadFailure names by its key.
    void Read(QTextStream &in) override;
    int GetPropertyIndex(const QString &name) const override;
    int GetProperty(int index, QVariant &value, bool flag = false) override;
    bool SetProperty(int index, const QVariant &value) override;

    // The instrument whose register map tells Read which entries a set holds (its kind and its
    // registers). Without one, Read takes the active instrument's.
    void SetRegisterSource(enumDeviceType kind, const QList<TRegisterSetMb> &registers);

    // Whether the last Read built the set of the instrument from the file (false for a file that
    // could not be read, has no readable kind or table count, is of another kind, or holds a value
    // that cannot be taken).
    bool ReadComplete() const { return m_readComplete; }
    // Why the last Read gave no set, for the user; empty when it gave one, and for a file of
    // another kind (its "DeviceType" tells that).
    QString ReadFailure() const { return m_readFailure; }

    // The text of a parameter file: its bytes as UTF-8 when they begin with the byte-order mark, else
    // as the Latin-1 the program writes (whatever else the bytes might also be).
    static QString DecodeFileText(const QByteArray &bytes);

protected:
    QString Path;

private:
    bool m_readComplete = false;
    QString m_readFailure;
    bool m_hasRegisterSource = false;
    enumDeviceType m_sourceKind = enumDeviceType::None;
    QList<TRegisterSetMb> m_sourceRegisters;
};
