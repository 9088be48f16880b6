#pragma once
// The lookup document's operations on an instrument (preview, adjust, undo, return to backup, make
// backup), each one job on the bus. The GUI thread hands the job copies of what it needs (the
// measurement lines, the working table, the file names, the operator); the job reads, computes
// and uploads on the bus thread, waits there through the restart, and hands back what it did: the
// tables it read or computed, how far the instrument's table was written and which step failed.
// The document takes the result in the GUI thread (its side of it: TDocLookup::StartOperation).

#include "ILookupDocument.h"
#include "LUT.h"
#include "TListElement.h"
#include "enumDeviceType.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>

class CDeviceNew;

enum class TLookupAction { Adjust = 1, Undo = 2, Preview = 3, ReturnToBackup = 4, MakeBackup = 5 };

// How one operation ended.
struct TLookupOutcome {
    enum class Step {
        None,      // nothing failed
        NotRun,    // the job never ran (no bus, the instrument is not listed, the bus stopped)
        ReadTable, // reading the instrument's table
        Compute,   // the adjust run
        ReadFile,  // reading the stored table (last or backup file)
        Upload,    // writing the table to the instrument
        Restart,   // the restart and the table selection after the upload
        Files      // writing the last or backup file in the program
    };
    // How much of the instrument's table the operation wrote.
    enum class Written { Nothing, Partly, Whole };

    TLookupAction action = TLookupAction::Preview;
    Step failedStep = Step::None;
    Written written = Written::Nothing;
    QString failureText;       // what the instrument, the library or the file said
    QString refusal;           // the adjust library's refusal of the measured lines, naming the line
    QStringList leftOutLines;  // the lines the adjust run left out off the zero, each told with why
    bool tableRead = false;    // before holds the instrument's table
    bool computed = false;     // after holds the adjusted table
    bool fileRead = false;     // after holds the stored table
    bool slotRestored = false; // after a failed restart the slot in use before was selected again
    int slot = 0;              // the instrument's table slot the operation worked with
    enumDeviceType deviceType = enumDeviceType::None;
    LUT before;
    LUT after;

    bool ok() const { return failedStep == Step::None; }
};

// What the GUI thread hands the job: copies only, so that the job never touches the document.
struct TLookupJobInput : public ILookupDocument {
    TLookupAction action = TLookupAction::Preview;
    QString deviceName;
    int showRangeAs = 0;
    float range = 0.0f;
    TListElements lines;
    LUT working;          // the document's working table as it was (the adjust run's table)
    QString jobPathVireo; // the adjustment job file of a Vireo table
    QString jobPathOstra; // and of an Ostra table
    QString storedFile;   // undo: the last file; return to backup: the backup file
    QString operatorText; // the Operator stamped on both tables of an adjustment
    // An adjustment tells its tables as soon as it has read the instrument's and again once it has
    // computed the adjusted one, before it uploads: the views show them while the upload and the
    // restart run. Called on the bus thread; it must only post.
    std::function<void(const LUT &before, const LUT &after)> tablesKnown;

    int getShowRangeAs() const override { return showRangeAs; }
    float getRange() const override { return range; }
    const TListElements &GetElementList() const override { return lines; }
    LUT &GetAdjustedLUT() override { return working; }
};

// Runs the operation on the bus with the instrument's device object and fills outcome; every
// failure is caught and told in outcome (failedStep, failureText, written). Bus thread only.
void runLookupJob(CDeviceNew *device, TLookupJobInput &input, TLookupOutcome &outcome);

// The text of whatever a step threw.
QString thrownText();

Q_DECLARE_METATYPE(TLookupOutcome)
