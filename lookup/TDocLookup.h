#pragma once
// The document behind a lookup correction: the header data of the instrument being corrected, the
// table as read from it and the working copy an adjustment changes, the column descriptions of the
// correction list and its measurement lines. Storage belongs to the document kinds.

#include "ILookupDocument.h"
#include "LUT.h"
#include "TColumnLine.h"
#include "TDocument.h"
#include "TListElement.h"
#include "TLookupOperation.h"

#include <QDate>

#include <functional>
#include <memory>

class CDeviceNew;
class IBus;
class QObject;

// The program settings a lookup document uses when it makes measurement lines.
struct TLookupSettings {
    int flowStabilizationTime = 10;
    int numberOfSamples = 100;
    int numberOfAdjustmentPoints = 6;
};

// What the instrument tells about itself, read on the bus side by the caller.
struct TLookupDeviceHeader {
    int serialNumber = 0;
    QString media;
    float range = 0.0f;
    float dynamic = 0.0f;
    QString unit;
    enumDeviceType type = enumDeviceType::None;
};

// The operator's name and the creation date as a list keeps them, shown in the language in use: a
// name left at the placeholder ("your name" in any language) shows the placeholder of the language in
// use, a date written in any language's form shows in the form of the language in use. Any other text
// shows as it stands.
bool isOperatorPlaceholder(const QString& name);
// What a new list keeps as the operator's name until one is typed: "your name", whatever the language
// in use, so that every list and data set names the same placeholder.
QString operatorPlaceholder();
// A date as a new list or data set keeps it: the locale's short date form.
QString shortDateText(const QDate& date);
QString operatorNameShown(const QString& kept);
QString creationDateShown(const QString& kept);

// How an operation on the instrument ended, told on the caller's thread.
using TLookupDone = std::function<void(const TLookupOutcome&)>;

class TDocLookup : public TDocument, public ILookupDocument
{
public:
    enum {
        PROP_SERIAL_NUMBER = 10,
        PROP_MEDIA,
        PROP_RANGE,
        PROP_DYNAMIC,
        PROP_END_VALUE,
        PROP_UNIT,
        PROP_SHOW_RANGE_AS,
        PROP_OPERATORS_NAME,
        PROP_CREATION_DATE,
        PROP_LAST_FILE,
        PROP_BACKUP_FILE,
        PROP_CALIBRATION_MODE
    };

    explicit TDocLookup(TDocument* parent = nullptr);
    ~TDocLookup() override;

    int GetPropertyIndex(const QString& name) const override;
    int GetProperty(int index, QVariant& value, bool unusedFlag = false) override;
    // LastFile and BackupFile are computed: writing them throws the bare text
    // "Not allowed to set Last File Name!". A media, unit, operator or date text with a character the
    // files cannot hold (acceptLatin1Entry) is refused with its message: false, the old text kept.
    bool SetProperty(int index, const QVariant& value) override;

    virtual bool CanUndo() const { return false; }
    virtual bool CanReturnToBackup() const { return false; }
    virtual void Clear();

    LUT& GetDeviceLUT() { return deviceLUT; }
    LUT& GetAdjustedLUT() override { return adjustedLUT; }
    TColumnMap& GetColumns() { return columns; }
    TListElements& GetElementList() { return elements; }
    const TListElements& GetElementList() const override { return elements; }
    int getShowRangeAs() const override { return ShowRangeAs; }
    float getRange() const override { return Range; }

    void SetSettings(const TLookupSettings& s) { settings = s; }
    const TLookupSettings& GetSettings() const { return settings; }

    // position from 0; at or past the end appends. Time and Samples come from the settings.
    bool InsertElement(int position, TListElement element, bool notify);
    // line counted from 1.
    bool DeleteElement(int line, bool notify);
    // The first column of that name, or null.
    TListRowElement* GetColumn(const QString& name);
    // Reference and DUT back to the nominal flow, Error to 0, on every line.
    void ResetMeasurements();

    QString LastFile() const;
    QString BackupFile() const;

    // One operation on the instrument of SerialNumber, as one job on the bus (TLookupOperation.h):
    // the document saves a modified list first (a failure to save throws before anything starts),
    // takes the job's tables, writes its files, shows the failure box chosen by the outcome, then
    // calls done on context's thread. false when a job of this document still runs.
    bool StartOperation(TLookupAction action, IBus* bus, QObject* context, TLookupDone done);
    bool IsOperationRunning() const { return operationRunning; }
    // The backup of the instrument's table: written once, from the device table as the instrument
    // gave it; an existing backup is never touched. false (why telling) when it could not be written.
    bool MakeBackup(enumDeviceType type, QString* why);
    // What OpenForDevice takes of the instrument, read on the bus (bus thread only); a read that
    // failed throws.
    static TLookupDeviceHeader ReadDeviceHeader(CDeviceNew* device);
    // The Operator an adjustment stamps on its tables.
    QString OperatorText() const;

protected:
    // What a document kind adds once an operation's tables are taken (files of its own); a failure
    // goes into the outcome.
    virtual void OperationEnded(TLookupOutcome& outcome);

    int CalibrationMode = 0;
    int SerialNumber = 0;
    // The kind of the instrument the list was opened for: an Ostra adjustment leaves the list as it is.
    enumDeviceType InstrumentType = enumDeviceType::None;
    QString Media;
    float Range = 0.0f;
    float Dynamic = 0.0f;
    float EndValue = 0.0f;
    QString Unit;
    int ShowRangeAs = 0;
    QString OperatorsName;
    QString CreationDate;
    LUT deviceLUT;
    LUT adjustedLUT;
    TColumnMap columns;
    TListElements elements;
    TLookupSettings settings;
    bool operationRunning = false;
    // Receives the report of the running operation: goes with the document, so that a report after
    // the document's end finds nobody.
    std::unique_ptr<QObject> operationReceiver;
};
