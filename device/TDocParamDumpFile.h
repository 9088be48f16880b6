#pragma once
// A parameter set kept in a parameter file (*.tprm): an INI text file with the one section
// "ParamDump", its first key "DeviceType", then one key per entry of the set (register name, and for
// the per-table and per-set entries their table and PID set numbers). Write puts the entries into
// the file named by "Path"; Read builds the set of the active instrument's register map from such a
// file, by the same rules as a set read from the instrument.

#include "TDocParamDump.h"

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
    // false also when the file gave no set for the active instrument (see Read), so that the caller
    // can tell an opened set from an empty one.
    bool Open(const QString &fileName) override;
    // Writes the file at Path (the stream is not used) whole or not at all; a file that cannot be
    // written throws CExceptions, and the save is then not taken as done. Kinds 3 to 6 carry
    // entries; the access codes are never kept in the file (their keys hold "N/A").
    void Write(QTextStream &out) override;
    bool WritesOwnFile() const override { return true; }
    // Reads the file at Path (the stream is not used), appending to the entries held. A file of
    // another device kind than the active instrument's, or without a readable "DeviceType" or
    // table count, gives no entries; "DeviceType" then holds the file's kind (when it has one).
    void Read(QTextStream &in) override;
    int GetPropertyIndex(const QString &name) const override;
    int GetProperty(int index, QVariant &value, bool flag = false) override;
    bool SetProperty(int index, const QVariant &value) override;

    // A table count beyond this is no count of an instrument's tables: the file is refused.
    static constexpr int kMaxTables = 255;

    // Whether the last Read built the set of the active instrument from the file (false for a file
    // that could not be read, has no readable kind or table count, or is of another kind).
    bool ReadComplete() const { return m_readComplete; }

protected:
    QString Path;

private:
    bool m_readComplete = false;
};
