/*
 * Moves one data set between a production data file and the measurement lines. SelectDeviceFile or
 * OpenForDevice first stores the instrument's header data in device; Read and Write take range,
 * unit and type from there. DataIndex decides whether the file is touched: below 0, Read returns
 * at once and Write refuses. The streams handed to both are ignored, since DatFile and DATA open
 * the file by name. Read and the default path of OpenForDevice build the columns before any line
 * goes in, and after a successful adjustment OperationEnded appends the new table under
 * NextLutIndex.
 */
#include "TDocLookupVonDat.h"

#include "AppPaths.h"
#include "CException.h"
#include "Clock.h"
#include "DatFile.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDocMessages.h"
#include "UiService.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {
// The order must match the enum that starts at PROP_SERIAL_NUMBER_QUIET (23), because
// GetPropertyIndex adds the position to it: "NextDataIndex" at position 2 gives 25.
const char* const kOwnNames[] = {"SerialNumber", "DataIndex", "NextDataIndex", "NextLutIndex"};

// The next free table number of a file that may not exist yet (0 then), without a message.
int nextLutNumberOf(const QString& path)
{
    if (!QFileInfo::exists(path))
        return 0;
    DatFile file(path);
    return qMax(0, file.getNextLutIndex());
}

// A point missing from a column reads as 0.
double pointOf(const DATA::TColumn& column, int i)
{
    const auto it = column.find(i);
    return it == column.end() ? 0.0 : it->second;
}

// Every set flow needs the two readings of its point: a line of zeros in their place would be
// taken for a measurement. Refused with the file, the data set, the column and the set flow's value
// as the file writes it.
void requirePoints(DATA& data, const DATA::TColumn& setFlow, const DATA::TColumn& column, int columnId,
                   const QString& file)
{
    // Only the points of the set flow are checked. With set flow points 0, 1, 2 and a column
    // holding 0 and 2, point 1 is refused; extra points in the column pass, and so does an empty
    // set flow.
    for (const auto& point : setFlow) {
        if (column.find(point.first) != column.end())
            continue;
        // The raw property text is split again so that the message shows the number as it was
        // written, not a converted double. The point number serves as position in that list, and
        // value() gives an empty text when the list is shorter.
        const QStringList written = data.getProperty(DATA::columnKey(DATA::SetFlow)).split(QLatin1Char(';'));
        throw CExceptions(SLanguageManager::getText(1383)
                              .arg(QDir::toNativeSeparators(file), QStringLiteral("DATA%1").arg(data.getIndex()),
                                   DATA::columnKey(columnId), written.value(point.first))
                              .arg(point.first),
                          QStringLiteral("TDocLookupVonDat"), QStringLiteral("TDocLookupVonDat"), __LINE__, 0);
    }
}
} // namespace

TDocLookupVonDat::TDocLookupVonDat(TDocument* parent) : TDocLookup(parent)
{
    DefaultFileExt = QStringLiteral("dat");
    // Write tests File against this prefix before it makes the folder.
    DefaultFilePath = platform::programFolder() + QStringLiteral("lookup/");
}

int TDocLookupVonDat::GetPropertyIndex(const QString& name) const
{
    // These names are looked up before the base class's, so "SerialNumber" resolves to the index
    // whose setter just assigns the field.
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(kOwnNames[i]))
            return PROP_SERIAL_NUMBER_QUIET + i;
    return TDocLookup::GetPropertyIndex(name);
}

int TDocLookupVonDat::GetProperty(int index, QVariant& value, bool unusedFlag)
{
    switch (index) {
    case PROP_SERIAL_NUMBER_QUIET: value = SerialNumber; break;
    case PROP_DATA_INDEX: value = DataIndex; break;
    case PROP_NEXT_DATA_INDEX: value = NextDataIndex; break;
    case PROP_NEXT_LUT_INDEX: value = NextLutIndex; break;
    default: return TDocLookup::GetProperty(index, value, unusedFlag);
    }
    return index;
}

bool TDocLookupVonDat::SetProperty(int index, const QVariant& value)
{
    switch (index) {
    case PROP_SERIAL_NUMBER_QUIET: SerialNumber = value.toInt(); break;
    case PROP_DATA_INDEX: DataIndex = value.toInt(); break;
    case PROP_NEXT_DATA_INDEX: NextDataIndex = value.toInt(); break;
    case PROP_NEXT_LUT_INDEX: NextLutIndex = value.toInt(); break;
    default: return TDocLookup::SetProperty(index, value);
    }
    return true;
}

// EndValue is the low end of the range: Range 100 with Dynamic 50 gives 2, and a Dynamic of 0
// gives 0 instead of a division by zero. Media and Unit are left to the callers, because Read
// takes the medium from the data set and not from the instrument.
void TDocLookupVonDat::takeHeader()
{
    SerialNumber = device.header.serialNumber;
    Range = device.header.range;
    Dynamic = device.header.dynamic;
    EndValue = Dynamic != 0.0f ? Range / Dynamic : 0.0f;
}

void TDocLookupVonDat::SelectDeviceFile(const TProductionDevice& instrument)
{
    // An inactive instrument leaves the document as it was, including the file and data set chosen
    // before.
    if (!instrument.active)
        return;
    device = instrument;
    SerialNumber = device.header.serialNumber;
    QString path = device.productionDataFile();
    if (path.isEmpty())
        path = LastFile();
    SetProperty(PROP_FILE, path);
    SetProperty(PROP_DATA_INDEX, int(kNoDataSet));
}

bool TDocLookupVonDat::OpenForDevice(const QString& fileName, const TProductionDevice& instrument)
{
    // An inactive instrument does not replace the stored one, so the header data of the last
    // active instrument stays in use.
    if (instrument.active)
        device = instrument;
    // DataIndex has to be set before this call. An index below 0, an unreadable file or an Open
    // that returns false all lead to the default list.
    if (DataIndex >= 0 && QFileInfo(fileName).isReadable()) {
        if (GetFile() != fileName)
            SetProperty(PROP_FILE, fileName);
        if (Open(fileName))
            return true;
    }
    SetModified(true);
    // The header data must be in place before CreateColumns, which copies Unit into the flow
    // columns and works out a default line from EndValue and Range.
    takeHeader();
    Media = device.header.media;
    Unit = device.header.unit;
    InstrumentType = device.header.type;
    OperatorsName = operatorPlaceholder();
    CreationDate = shortDateText(platform::now().date());
    CreateColumns(true);
    return false;
}

void TDocLookupVonDat::Read(QTextStream&)
{
    if (DataIndex < 0)
        return;
    DatFile file(GetFile());
    file.load();
    Unit = device.header.unit;
    InstrumentType = device.header.type;
    takeHeader();
    DATA* data = file.getData(DataIndex);
    // A data set the file does not hold gives an empty list.
    DATA empty;
    if (!data)
        data = &empty;
    const DATA::TColumn flowDevice = data->getFlowDevice();
    const DATA::TColumn flowRef = data->getFlowRef();
    const DATA::TColumn pressureIn = data->getPressureIn();
    const DATA::TColumn tempDevice = data->getTempDevice();
    const std::map<int, QString> refUsed = data->getRefUsed();
    const DATA::TColumn humidity = data->getHumidity();
    const DATA::TColumn pressureOut = data->getPressureOut();
    const DATA::TColumn pressureAmb = data->getPressureAmb();
    const DATA::TColumn setFlow = data->getSetFlow();
    // These checks run before CreateColumns, so an incomplete data set throws while the columns
    // are untouched and no line has been inserted. The header fields have already been taken over
    // by then.
    requirePoints(*data, setFlow, flowRef, DATA::FlowRef, GetFile());
    requirePoints(*data, setFlow, flowDevice, DATA::FlowDevice, GetFile());
    // A data set may come without inlet pressures (its writer leaves an empty column out); a list
    // that is there holds one for every set flow, or the lines after its end would read 0 bar.
    if (data->getProperties().count(DATA::columnKey(DATA::PressureIn)))
        requirePoints(*data, setFlow, pressureIn, DATA::PressureIn, GetFile());
    // For a data set the file does not hold, the medium, operator and date keep their former
    // values instead of being blanked.
    if (data != &empty) {
        Media = data->getProperty(QStringLiteral("Gas"));
        OperatorsName = data->getProperty(QStringLiteral("OperatorName"));
        CreationDate = data->getProperty(QStringLiteral("Date"));
    }
    CreateColumns(false);
    // The loop runs by count, so it relies on set flow points numbered from 0 without gaps.
    for (int i = 0; i < int(setFlow.size()); ++i) {
        // The file holds the set flow in flow units, the line holds per cent of Range: 5 at a
        // Range of 20 becomes 25.
        const double nominal = Range != 0.0f ? pointOf(setFlow, i) * 100.0 / Range : 0.0;
        const auto used = refUsed.find(i);
        // Inlet and outlet pressure are raised by 1 to the absolute bar of their columns, so 0.5
        // becomes 1.5 and a missing point 1.0. Ambient pressure is scaled by 0.001, so 1013
        // becomes 1.013. The reference reading goes in ahead of the instrument's own.
        const TListElement line(this, float(nominal), float(pointOf(flowRef, i)), float(pointOf(flowDevice, i)),
                                float(pointOf(pressureIn, i) + 1.0), float(pointOf(pressureOut, i) + 1.0),
                                float(pointOf(pressureAmb, i) * 0.001), float(pointOf(tempDevice, i)),
                                float(pointOf(humidity, i)), used == refUsed.end() ? QString() : used->second,
                                QString());
        InsertElement(i, line, false);
    }
    UpdateAllViews(WM_DOC_CHANGED, true, this);
    SetModified(false);
}

void TDocLookupVonDat::Write(QTextStream&)
{
    // Reset first and set only after writeToIni has returned, so that WritesOwnFile answers false
    // after a refusal or a throw. The modified flag likewise survives a failed write.
    written = false;
    if (DataIndex < 0) {
        platform::messageBox(nullptr, SLanguageManager::getText(92), SLanguageManager::getText(93));
        return;
    }
    // The instrument's own list file (it has no production data file) lies in the program's folder
    // of lists, which a first data set may have to make.
    if (GetFile().startsWith(DefaultFilePath))
        QDir().mkpath(DefaultFilePath);
    DATA record;
    record.setIndex(DataIndex);
    Unit = device.header.unit;
    InstrumentType = device.header.type;
    fillDataSet(record, elements, OperatorsName, Unit, device);
    record.writeToIni(GetFile());
    written = true;
    SetModified(false);
}

void TDocLookupVonDat::Save()
{
    if (!IsModified())
        return;
    // A list still under the default name goes through SaveAs with an empty name; an empty
    // FileName writes nothing.
    if (FileName == GetDefaultName()) {
        SaveAs(QString());
        return;
    }
    UpdateAllViews(WM_DOC_CHANGED, true, this);
    if (!FileName.isEmpty()) {
        QTextStream none;
        Write(none);
    }
}

void TDocLookupVonDat::AppendAdjustedTable(enumDeviceType type)
{
    // A file without a table yet gets its first one under a valid number.
    if (NextLutIndex < 0)
        NextLutIndex = nextLutNumberOf(GetFile());
    // The number is counted on only once the table is written: with NextLutIndex 3 the table gets
    // 3 and the next one 4, while a throw leaves 3 to be used again.
    adjustedLUT.setLutNumber(NextLutIndex);
    adjustedLUT.setProperty(QStringLiteral("User"), OperatorsName);
    adjustedLUT.writeToIni(GetFile(), type);
    ++NextLutIndex;
}

void TDocLookupVonDat::OperationEnded(TLookupOutcome& outcome)
{
    // StartOperation has already put the computed table into adjustedLUT when this runs. It also
    // catches a throw from the append and marks the outcome as failed at step Files, so the user
    // is told although the instrument's part went through.
    TDocLookup::OperationEnded(outcome);
    if (outcome.action == TLookupAction::Adjust && outcome.ok())
        AppendAdjustedTable(outcome.deviceType);
}

void TDocLookupVonDat::CreateColumns(bool withDefaultLines)
{
    Clear();
    struct Row {
        const char* name;
        TTextNo text, header;
        bool panel, input, preset, visible;
        int kind;
        QString unit;
        QStringList values;
    };
    const auto local = [](const char* text) { return QStringList{pointToDecimalSeparator(QLatin1String(text))}; };
    const QString bar = QStringLiteral("[bar a]");
    const QList<Row> rows{
        {"Nominal", textNo(534), textNo(535), false, true, false, false, 2, QStringLiteral("[%]"), {QString()}},
        {"DUT", textNo(536), textNo(537), false, true, false, false, 2, Unit, {QString()}},
        {"Reference", textNo(538), textNo(539), false, true, false, false, 2, Unit, {QString()}},
        {"Error", textNo(540), textNo(541), false, true, false, false, 2, QStringLiteral("%"), local("0.0")},
        {"Pressure", textNo(542), textNo(543), true, true, true, true, 2, bar, local("0.989")},
        {"PressureOut", textNo(546), textNo(547), true, true, true, true, 2, bar, local("0.989")},
        {"PressureAmb", textNo(548), textNo(549), true, true, true, true, 2, bar, local("0.989")},
        {"Temperature", textNo(544), textNo(545), true, true, true, true, 2, QStringLiteral("[°C]"), local("24.0")},
        {"Humidity", textNo(550), textNo(551), true, true, true, true, 2, QStringLiteral("[%]"), {"10"}},
        {"RefInstr", textNo(552), textNo(553), true, true, true, true, 3, QString(), referenceInstrumentChoices()},
        {"Note", textNo(577), textNo(555), false, false, false, false, 2, QString(), {"Kommentar"}},
    };
    // The position in rows becomes the column key, 0 to 10; time and samples follow as 11 and 12.
    for (int key = 0; key < rows.size(); ++key) {
        const Row& r = rows.at(key);
        columns[key] = TListRowElement(QLatin1String(r.name), r.text, r.header, r.panel, r.input, r.preset, r.visible,
                                       r.values, r.kind, r.unit, 0);
    }
    columns[int(rows.size())] = timeColumn(settings.flowStabilizationTime);
    columns[int(rows.size()) + 1] = samplesColumn(settings.numberOfSamples);
    // The nominal column is headed per cent, so its values are shown in per cent: the flow in the
    // instrument's unit under that heading would read as a nominal point it is not. The editor's
    // menu switches both back to the flow.
    ShowRangeAs = 1;
    if (!withDefaultLines)
        return;
    // At least 3 points keep the divisor n - 2 at 1 or more. With 6 points the step is 25 and the
    // loop inserts 100, 75, 50 and 25 per cent; the low point and zero complete the six. With 3
    // points only 100 comes from the loop.
    const int n = qMax(3, settings.numberOfAdjustmentPoints);
    const float step = 100.0f / float(n - 2);
    float nominal = 100.0f;
    for (int i = 0; i <= n - 3; ++i) {
        InsertElement(i, TListElement(this, nominal), false);
        nominal -= step;
    }
    // The low point lies 20 per cent above EndValue, expressed in per cent of Range: Range 100 and
    // EndValue 2 give 2.4. As takeHeader sets them, a positive EndValue implies a Range other than
    // 0; without one, 2 per cent is used.
    InsertElement(n - 2, TListElement(this, EndValue > 0.0f ? 120.0f * EndValue / Range : 2.0f), false);
    InsertElement(n - 1, TListElement(this, 0.0f), false);
    // Default lines count as unmodified, so StartOperation does not try to save a list that may
    // belong to no data set.
    SetModified(false);
    UpdateAllViews(WM_DOC_CHANGED, true, this);
}
