#pragma once
// The lookup document of the correction from production data: its list is one data set DATA<n> of
// the instrument's production data file, read into measurement lines, edited or measured again, and
// written back into the same file as a data set; a successful adjustment appends the new table to
// that file as a further LOOKUP section.
//
// Data sets are numbered by the production data files' one rule (DatFile): DATA0 is a data set like
// any other. The list belongs to a data set only once the user chose one or saved a new one; until
// then nothing is written, so a list that belongs to no set never overwrites one.
//
// What the document needs of the instrument is read on the bus by the caller (TProductionDevice)
// and handed in; the document itself never talks to the instrument.

#include "TDocLookup.h"
#include "TProductionDevice.h"
#include "enumDeviceType.h"

class TDocLookupVonDat : public TDocLookup
{
public:
    enum { PROP_SERIAL_NUMBER_QUIET = 23, PROP_DATA_INDEX, PROP_NEXT_DATA_INDEX, PROP_NEXT_LUT_INDEX };
    // DataIndex while the list belongs to no data set, and while a new one is being made.
    enum { kNoDataSet = -2, kNewDataSet = -1 };

    explicit TDocLookupVonDat(TDocument* parent = nullptr);

    void Save() override;
    // The lines become data set DATA<DataIndex> of File; refused (language text 92) while the list
    // belongs to no data set. A file that cannot be written throws CExceptions.
    void Write(QTextStream& out) override;
    bool WritesOwnFile() const override { return written; }
    // Data set DATA<DataIndex> of File becomes the lines; nothing while no data set is chosen.
    void Read(QTextStream& in) override;
    int GetPropertyIndex(const QString& name) const override;
    int GetProperty(int index, QVariant& value, bool unusedFlag = false) override;
    bool SetProperty(int index, const QVariant& value) override;

    // File = the instrument's production data file, or its last file when it has none; the list
    // belongs to no data set.
    void SelectDeviceFile(const TProductionDevice& device);
    // Reads the chosen data set of the file; without one, a default list for the instrument. true
    // when a data set was read.
    bool OpenForDevice(const QString& fileName, const TProductionDevice& device);
    // The 13 column descriptions; with withDefaultLines also the default measurement lines.
    void CreateColumns(bool withDefaultLines);
    // Appends the working table as table NextLutIndex to File, then counts NextLutIndex on; only
    // for a table that an adjustment has just made. Throws CExceptions when the file cannot be
    // written.
    void AppendAdjustedTable(enumDeviceType type);

    const TProductionDevice& Device() const { return device; }

protected:
    // A successful adjustment appends its table to the production data file; any other operation,
    // and an adjustment that failed, append nothing.
    void OperationEnded(TLookupOutcome& outcome) override;

private:
    void takeHeader();

    int DataIndex = kNoDataSet;
    int NextDataIndex = 0;
    int NextLutIndex = 0;
    TProductionDevice device;
    bool written = false;
};
