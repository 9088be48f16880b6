#pragma once
// The lookup document of corrections whose lines are typed or measured in the program: one
// ".lookup" file per instrument in the folder lookup/, named after its serial number. The same
// file (and its backup twin) carries the instrument's tables as LOOKUP sections behind the list,
// which undo and return to backup need; saving the list keeps them.

#include "TDocLookup.h"

class TDocLookupVonHand : public TDocLookup
{
public:
    // The hand document's own index for SerialNumber: it never marks the document modified.
    enum { PROP_SERIAL_NUMBER_QUIET = 23 };

    explicit TDocLookupVonHand(TDocument* parent = nullptr);

    // A document that was never read nor made (lines handed over into it before its file was
    // read) saves nothing: it would write an empty list over the saved one.
    void Save() override;
    bool SaveAs(const QString& fileName) override;
    // Whether the list was read from its file or made as the default list in this run.
    bool WasRead() const { return ListRead; }
    // The serial number of the instrument the document's lines were taken on: the instrument the
    // list was last opened or made for, or, for lines handed over, the one the other list's were.
    int LinesTakenOn() const { return LinesOf; }
    // OpenForDevice, then the lines the document held before take the place of the lines read (lines
    // handed over from another document before this one was read); they stay unsaved.
    bool OpenForDeviceKeepingLines(const QString& fileName, const TLookupDeviceHeader& device);
    void Write(QTextStream& out) override;
    // Throws CExceptions for a file that is not a correction list, and for a header value or a
    // measurement line's cell that is no number (naming the file, and the value or the line and
    // column); nothing is taken then. Numbers are read with '.' or ',' as the decimal mark.
    void Read(QTextStream& in) override;
    bool Open(const QString& fileName) override;
    int GetPropertyIndex(const QString& name) const override;
    int GetProperty(int index, QVariant& value, bool unusedFlag = false) override;
    bool SetProperty(int index, const QVariant& value) override;
    bool CanUndo() const override;
    bool CanReturnToBackup() const override;

    // Points File at the instrument's own list (its LastFile).
    void SelectDeviceFile(int serialNumber);
    // Takes the instrument's header, then reads the file. When no file exists the default list is
    // made and saved there; a file that exists but cannot be read is reported (the error passes on
    // for a damaged list) and never written over; when it is the document's own File, the list the
    // document held goes with it. true when the file was read.
    bool OpenForDevice(const QString& fileName, const TLookupDeviceHeader& device);
    // The same for a listed instrument whose header is read first, as one job on the bus: done runs
    // on context's thread with whether the list was read from its file; failure tells a header
    // that could not be read (nothing is opened or made then, and the failure is shown).
    bool OpenForDevice(IBus* bus, const QString& deviceName, QObject* context,
                       std::function<void(bool read, const QString& failure)> done);
    void BuildDefaultList();

protected:
    // The tables of a whole adjustment go into the last file, the first preview's read into the
    // backup, and a whole undo takes the undone table out of the last file.
    void OperationEnded(TLookupOutcome& outcome) override;

    // No list is held: the columns and lines go, and nothing is saved until a list is read or made.
    void ForgetList();

    bool ListRead = false;
    int LinesOf = 0;
    // The file Open reads, which a refusal names.
    QString Opening;

public:
    static bool TakeElementList(TDocLookupVonHand* source, TDocLookupVonHand* target);
};
