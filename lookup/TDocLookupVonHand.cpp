#include "TDocLookupVonHand.h"

#include "AppPaths.h"
#include "CDeviceContainer.h"
#include "CException.h"
#include "Clock.h"
#include "GlobalFunctions.h"
#include "IBus.h"
#include "IniFile.h"
#include "SLanguageManager.h"
#include "StoredNumber.h"
#include "TDocMessages.h"
#include "TVersion.h"
#include "TextFile.h"
#include "UiService.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>

#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>

namespace {
const QString kColumnSection = QStringLiteral("ColumnElementList");
const QString kElementSection = QStringLiteral("ElementList");

// The value of a header line: after its first ':', and of that after its first tab.
QString lineValue(const QString& line)
{
    QString value = line.mid(line.indexOf(':') + 1);
    const int tab = value.indexOf('\t');
    return tab >= 0 ? value.mid(tab + 1) : value;
}

[[noreturn]] void damaged(const QString& expected)
{
    throw CExceptions(SLanguageManager::getText(581) + QStringLiteral(" \"") + expected + QLatin1Char('"'),
                      QStringLiteral("TDocLookupVonHand"), QStringLiteral("TDocLookupVonHand"), __LINE__, 0);
}

// The number of lines of a list's section, from the line after its count up to the line that ends
// it, blank lines at its end left out.
int sectionLines(const QStringList& lines, int from, int end)
{
    while (end > from && lines.at(end - 1).trimmed().isEmpty())
        --end;
    return end - from;
}

// The count of a section, which must be a whole number and name exactly the lines the section holds:
// a count that is no number, or one above or below them, would read past the section or leave
// measured lines behind, which the next save would then drop. Refused naming the list.
int countOf(const QString& line, int present, const QString& section, const QString& file)
{
    static const QRegularExpression whole(QStringLiteral("^\\s*(\\d{1,12})\\s*$"));
    const QRegularExpressionMatch m = whole.match(line);
    const qint64 count = m.hasMatch() ? m.captured(1).toLongLong() : -1;
    if (count != present)
        throw CExceptions(SLanguageManager::getText(1214).arg(file, line.trimmed(), section, QString::number(present)),
                          QStringLiteral("TDocLookupVonHand"), QStringLiteral("TDocLookupVonHand"), __LINE__, 0);
    return int(count);
}

// The LOOKUP sections behind the list in a file, from the first one to the end, as lines.
QStringList tableSections(const QString& path)
{
    QStringList lines;
    if (!platform::readLatin1Lines(path, lines))
        return {};
    static const QRegularExpression section(QStringLiteral("^\\s*\\[LOOKUP\\d\\d\\]"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < lines.size(); ++i)
        if (section.match(lines.at(i)).hasMatch())
            return lines.mid(i);
    return {};
}

// Whether a number read from the list fits the single-precision value it becomes: a number written
// with digits must neither overflow nor vanish to 0 (a very small value that a line may hold, and so
// the list may have written, stays). The words the program writes (INF, NAN) stand for themselves.
bool fitsSingle(double v)
{
    if (!std::isfinite(v))
        return true;
    if (std::fabs(v) > double(FLT_MAX))
        return false;
    return v == 0.0 || float(v) != 0.0f;
}

// The same for a cell of a measurement line, from the value the line took: only a value of 0, the
// largest float or infinity can come from a number that did not fit, and only such a cell's text is
// looked at again. A 0 is such a number only when its digits before the exponent are not all 0.
bool cellFitsSingle(float taken, QStringView text)
{
    if (taken != 0.0f && std::fabs(taken) < FLT_MAX)
        return true;
    if (taken == 0.0f) {
        bool nonZeroDigit = false;
        for (QChar c : text) {
            if (c == QLatin1Char('e') || c == QLatin1Char('E'))
                break;
            nonZeroDigit = nonZeroDigit || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
        }
        if (!nonZeroDigit)
            return true;
    }
    double v = 0;
    return !storednumber::number(text.toString(), &v) || fitsSingle(v);
}

// Field n (from 0) of a tab-separated line.
QStringView fieldOf(const QString& line, int n)
{
    qsizetype from = 0;
    for (int i = 0; i < n; ++i) {
        from = line.indexOf(QLatin1Char('\t'), from);
        if (from < 0)
            return {};
        ++from;
    }
    const qsizetype to = line.indexOf(QLatin1Char('\t'), from);
    return QStringView(line).mid(from, to < 0 ? -1 : to - from);
}

bool hasTable0(const QString& path)
{
    QStringList lines;
    if (!platform::readLatin1Lines(path, lines))
        return false;
    for (const QString& l : lines)
        if (l.trimmed().compare(QLatin1String("[Lookup00]"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

TDocLookupVonHand::TDocLookupVonHand(TDocument* parent) : TDocLookup(parent)
{
    DefaultFileExt = QStringLiteral("lookup");
    DefaultFilePath = platform::programFolder() + QStringLiteral("lookup/");
}

void TDocLookupVonHand::Save()
{
    if (!ListRead)
        return;
    if (IsModified())
        QDir().mkpath(DefaultFilePath);
    TDocLookup::Save();
}

bool TDocLookupVonHand::Open(const QString& fileName)
{
    Opening = fileName;
    struct Done {
        QString& name;
        ~Done() { name.clear(); }
    } done{Opening};
    return TDocLookup::Open(fileName);
}

bool TDocLookupVonHand::SaveAs(const QString& fileName)
{
    if (!ListRead)
        return false;
    return TDocLookup::SaveAs(fileName);
}

bool TDocLookupVonHand::OpenForDeviceKeepingLines(const QString& fileName, const TLookupDeviceHeader& device)
{
    const TListElements handed = elements;
    // The handed lines stay in the document also when the list cannot be read: only a save needs
    // the list's file and header.
    auto keepHanded = [&] {
        elements = handed;
        for (TListElement& e : elements)
            e.SetDocument(this);
    };
    bool read = false;
    try {
        read = OpenForDevice(fileName, device);
    } catch (...) {
        if (!ListRead)
            keepHanded();
        throw;
    }
    if (!ListRead) {
        keepHanded();
        return read;
    }
    elements = handed;
    for (TListElement& e : elements)
        e.SetDocument(this);
    SetModified(true);
    UpdateAllViews(WM_DOC_CHANGED, true, this);
    return read;
}

void TDocLookupVonHand::Write(QTextStream& out)
{
    out << shortDateText(platform::now().date()) << "   WARNING! DO NOT EDIT THIS FILE\n";
    out << QString(75, QLatin1Char('-')) << '\n';
    out << "SerialNumber  :" << SerialNumber << '\n';
    out << "Media         :" << Media << '\n';
    out << "Range         :" << formatFloat(QStringLiteral("%f"), Range) << '\n';
    out << "Dynamic       :" << formatFloat(QStringLiteral("%f"), Dynamic) << '\n';
    out << "EndValue      :" << formatFloat(QStringLiteral("%f"), EndValue) << '\n';
    out << "Unit          :"
        << "ln/min" << '\n';
    out << "ShowRangeAs   :" << ShowRangeAs << '\n';
    out << "OperatorsName :" << OperatorsName << '\n';
    out << "CreationDate  :" << CreationDate << '\n';
    out << kColumnSection << '\n' << columns.size() << '\n';
    for (const auto& [key, column] : columns)
        out << formatFloat(QStringLiteral("%f"), key) << '\t' << columnLine(column) << '\n';
    out << kElementSection << '\n' << elements.size() << '\n';
    for (int i = 0; i < elements.size(); ++i)
        out << i << '\t' << elements.at(i).toLine() << '\n';
    // The tables an adjustment stored behind the list stay: undo and the backup need them.
    for (const QString& line : tableSections(GetFile()))
        out << line << '\n';
}

void TDocLookupVonHand::Read(QTextStream& in)
{
    in.seek(0);
    const QStringList lines = platform::splitTextLines(in.readAll());
    int at = 2;
    auto next = [&]() { return at < lines.size() ? lines.at(at++) : QString(); };

    // The header's numbers are read with '.' or ',' as the decimal mark, so that a list saved under
    // either reads the same; a value that is no number is refused, never taken as 0. Nothing is
    // taken before the whole file was read.
    const QString file = QDir::toNativeSeparators(Opening.isEmpty() ? GetFile() : Opening);
    auto refused = [&](const QString& name, const QString& text) {
        return CExceptions(SLanguageManager::getText(1330).arg(file, name, text), QStringLiteral("TDocLookupVonHand"),
                           QStringLiteral("TDocLookupVonHand"), __LINE__, 0);
    };
    auto wholeOf = [&](const QString& name) {
        const QString text = lineValue(next());
        qint64 v = 0;
        if (!storednumber::whole(text, INT_MIN, INT_MAX, &v))
            throw refused(name, text);
        return int(v);
    };
    auto floatOf = [&](const QString& name) {
        const QString text = lineValue(next());
        double v = 0;
        if (!storednumber::number(text, &v))
            throw refused(name, text);
        if (!fitsSingle(v))
            throw CExceptions(SLanguageManager::getText(1381).arg(file, name, text),
                              QStringLiteral("TDocLookupVonHand"), QStringLiteral("TDocLookupVonHand"), __LINE__, 0);
        return float(v);
    };
    const int serialNumber = wholeOf(QStringLiteral("SerialNumber"));
    const QString media = lineValue(next());
    const float range = floatOf(QStringLiteral("Range"));
    const float dynamic = floatOf(QStringLiteral("Dynamic"));
    const float endValue = floatOf(QStringLiteral("EndValue"));
    const QString unit = lineValue(next());
    const int showRangeAs = wholeOf(QStringLiteral("ShowRangeAs"));
    const QString operatorsName = lineValue(next());
    const QString creationDate = lineValue(next());

    if (next() != kColumnSection)
        damaged(kColumnSection);
    TColumnMap readColumns;
    const QString columnCountLine = next();
    const int columnsEnd = int(lines.indexOf(kElementSection, at));
    if (columnsEnd < 0)
        damaged(kElementSection);
    const int columnCount = countOf(columnCountLine, sectionLines(lines, at, columnsEnd), kColumnSection, file);
    for (int key = 0; key < columnCount; ++key)
        readColumns[key] = columnFromLine(next());
    if (next() != kElementSection)
        damaged(kElementSection);
    TListElements readElements;
    // The measurement lines end where the tables stored behind the list begin.
    const QString elementCountLine = next();
    int elementsEnd = at;
    while (elementsEnd < lines.size() && !lines.at(elementsEnd).trimmed().startsWith(QLatin1Char('[')))
        ++elementsEnd;
    const int elementCount = countOf(elementCountLine, sectionLines(lines, at, elementsEnd), kElementSection, file);
    for (int i = 0; i < elementCount; ++i) {
        TListElement element(this, 0.0f);
        const QString line = next();
        QString column, text;
        if (!element.fromLine(line, &column, &text)) {
            if (!column.isEmpty())
                throw CExceptions(SLanguageManager::getText(1331).arg(file).arg(i + 1).arg(column, text),
                                  QStringLiteral("TDocLookupVonHand"), QStringLiteral("TDocLookupVonHand"), __LINE__,
                                  0);
            throw CExceptions(SLanguageManager::getText(1390).arg(file).arg(i + 1).arg(line),
                              QStringLiteral("TDocLookupVonHand"), QStringLiteral("TDocLookupVonHand"), __LINE__, 0);
        }
        const float taken[] = {element.GetNominal(),     element.GetDUT(),         element.GetReference(),
                               element.GetError(),       element.GetPressure(),    element.GetPressureOut(),
                               element.GetPressureAmb(), element.GetTemperature(), element.GetHumidity()};
        for (int c = TListElement::colNominal; c <= TListElement::colHumidity; ++c) {
            const float value = taken[c - TListElement::colNominal];
            if (value != 0.0f && std::fabs(value) < FLT_MAX)
                continue;
            const QStringView cell = fieldOf(line, c);
            if (!cellFitsSingle(value, cell))
                throw CExceptions(SLanguageManager::getText(1382).arg(file).arg(i + 1).arg(
                                      TListElement::GetColumnName(c), cell.toString()),
                                  QStringLiteral("TDocLookupVonHand"), QStringLiteral("TDocLookupVonHand"), __LINE__,
                                  0);
        }
        readElements.append(element);
    }
    SerialNumber = serialNumber;
    Media = media;
    Range = range;
    Dynamic = dynamic;
    EndValue = endValue;
    Unit = unit;
    ShowRangeAs = showRangeAs;
    OperatorsName = operatorsName;
    CreationDate = creationDate;
    columns = readColumns;
    elements = readElements;
    ListRead = true;
}

int TDocLookupVonHand::GetPropertyIndex(const QString& name) const
{
    if (name == QLatin1String("SerialNumber"))
        return PROP_SERIAL_NUMBER_QUIET;
    return TDocLookup::GetPropertyIndex(name);
}

int TDocLookupVonHand::GetProperty(int index, QVariant& value, bool unusedFlag)
{
    if (index == PROP_SERIAL_NUMBER_QUIET) {
        value = SerialNumber;
        return index;
    }
    return TDocLookup::GetProperty(index, value, unusedFlag);
}

bool TDocLookupVonHand::SetProperty(int index, const QVariant& value)
{
    if (index == PROP_SERIAL_NUMBER_QUIET) {
        SerialNumber = value.toInt();
        return true;
    }
    return TDocLookup::SetProperty(index, value);
}

bool TDocLookupVonHand::CanUndo() const { return hasTable0(LastFile()); }

bool TDocLookupVonHand::CanReturnToBackup() const { return hasTable0(BackupFile()); }

void TDocLookupVonHand::SelectDeviceFile(int serialNumber)
{
    SetProperty(PROP_SERIAL_NUMBER_QUIET, serialNumber);
    SetFile(LastFile());
}

bool TDocLookupVonHand::OpenForDevice(const QString& fileName, const TLookupDeviceHeader& device)
{
    LinesOf = device.serialNumber;
    SerialNumber = device.serialNumber;
    Media = device.media;
    Range = device.range;
    Dynamic = device.dynamic;
    EndValue = Dynamic != 0.0f ? Range / Dynamic : 0.0f;
    Unit = device.unit;
    InstrumentType = device.type;

    // The instrument's own list that cannot be read leaves no list in the document: the list it held
    // (another instrument's) is neither shown as this one's nor saved over its file.
    const bool ownList = !fileName.isEmpty() &&
                         QFileInfo(fileName).absoluteFilePath() == QFileInfo(GetFile()).absoluteFilePath();
    bool opened = false;
    try {
        opened = Open(fileName);
    } catch (...) {
        if (ownList)
            ForgetList();
        throw;
    }
    if (opened) {
        UpdateAllViews(WM_DOC_CHANGED, true, this);
        return true;
    }
    if (QFileInfo::exists(fileName)) {
        if (ownList)
            ForgetList();
        // A list that exists but cannot be read is the user's work: report it, keep it.
        platform::messageBox(nullptr, SLanguageManager::getText(1202).arg(fileName), QStringLiteral("Trelvan"),
                             platform::MsgButtons::Ok, platform::MsgIcon::Error);
        return false;
    }
    ShowRangeAs = 0;
    OperatorsName = operatorPlaceholder();
    CreationDate = shortDateText(platform::now().date());
    elements.clear();
    BuildDefaultList();
    UpdateAllViews(WM_DOC_CHANGED, true, this);
    SetModified(true);
    Save();
    return false;
}

void TDocLookupVonHand::ForgetList()
{
    ListRead = false;
    columns.clear();
    elements.clear();
    UpdateAllViews(WM_DOC_CHANGED, true, this);
}

void TDocLookupVonHand::BuildDefaultList()
{
    const auto local = [](const char* text) { return pointToDecimalSeparator(QLatin1String(text)); };
    struct Col {
        const char* name;
        TTextNo text;
        TTextNo header;
        bool panel, input, preset, visible;
        int kind;
        QString unit;
        QStringList values;
    };
    const QString pressureUnit = QStringLiteral("[bar a]");
    const QList<Col> defaults = {
        {"Nominal", textNo(534), textNo(535), false, true, false, false, 2, QStringLiteral("[%]"), {QString()}},
        {"DUT", textNo(536), textNo(537), true, true, false, false, 2, Unit, {QString()}},
        {"Reference", textNo(538), textNo(539), true, true, false, false, 2, Unit, {QString()}},
        {"Error", textNo(540), textNo(541), true, true, false, false, 2, QStringLiteral("[%]"), {QString()}},
        {"Pressure", textNo(542), textNo(543), true, false, true, true, 2, pressureUnit, {local("0.989")}},
        {"Temperature", textNo(544), textNo(545), true, false, true, true, 2, QStringLiteral("[°C]"), {local("24.0")}},
        {"PressureOut", textNo(546), textNo(547), true, false, true, true, 2, pressureUnit, {local("0.989")}},
        {"PressureAmb", textNo(548), textNo(549), true, false, true, true, 2, pressureUnit, {local("0.989")}},
        {"Humidity",
         textNo(550),
         textNo(551),
         true,
         false,
         true,
         true,
         2,
         QStringLiteral("[%]"),
         {QStringLiteral("10")}},
        {"RefInstr", textNo(552), textNo(553), true, true, true, true, 3, QString(), {}},
        {"Note", textNo(577), textNo(555), true, true, true, true, 2, QString(), {QStringLiteral("Kommentar")}},
    };
    ListRead = true;
    columns.clear();
    for (int key = 0; key < defaults.size(); ++key) {
        const Col& c = defaults.at(key);
        columns[key] = TListRowElement(QLatin1String(c.name), c.text, c.header, c.panel, c.input, c.preset, c.visible,
                                       c.values, c.kind, c.unit, 0);
    }
    columns[int(defaults.size())] = timeColumn(settings.flowStabilizationTime);
    columns[int(defaults.size()) + 1] = samplesColumn(settings.numberOfSamples);

    const int n = qMax(3, settings.numberOfAdjustmentPoints);
    const double step = 100.0 / (n - 2);
    QList<double> nominals;
    for (int i = 0; i < n - 2; ++i)
        nominals << 100.0 - i * step;
    nominals << (EndValue > 0.0f ? 120.0 * EndValue / Range : 2.0);
    nominals << 0.0;
    for (double nominal : nominals)
        InsertElement(int(elements.size()), TListElement(this, float(nominal)), false);
}

bool TDocLookupVonHand::TakeElementList(TDocLookupVonHand* source, TDocLookupVonHand* target)
{
    target->elements = source->elements;
    for (TListElement& e : target->elements)
        e.SetDocument(target);
    target->LinesOf = source->LinesOf;
    target->SetModified(true);
    return true;
}

void TDocLookupVonHand::OperationEnded(TLookupOutcome& outcome)
{
    TDocLookup::OperationEnded(outcome);
    auto fileFailure = [&outcome](const QString& text) {
        if (outcome.ok())
            outcome.failedStep = TLookupOutcome::Step::Files;
        outcome.failureText += (outcome.failureText.isEmpty() ? QString() : QStringLiteral("\n")) + text;
    };
    switch (outcome.action) {
    case TLookupAction::Preview: {
        // Only a table the instrument gave is kept as its backup.
        QString why;
        if (outcome.tableRead && !MakeBackup(outcome.deviceType, &why))
            fileFailure(SLanguageManager::getText(1221).arg(BackupFile(), why));
        qDebug("TDocLookupVonHand::PreViewLookup Ende");
        break;
    }
    case TLookupAction::Adjust:
        // The table read before the upload goes into the last file whenever the upload wrote to the
        // instrument, also when it failed part way, so that the undo puts back that table and no
        // older one; the adjusted table follows once the instrument holds it whole.
        if (outcome.written != TLookupOutcome::Written::Nothing && outcome.tableRead) {
            try {
                QDir().mkpath(DefaultFilePath);
                deviceLUT.setLutNumber(0);
                deviceLUT.writeToIni(LastFile(), outcome.deviceType);
                if (outcome.written != TLookupOutcome::Written::Whole)
                    break;
                adjustedLUT.setProperty(QStringLiteral("Comment"), QStringLiteral("Lookup nach Justierung"));
                adjustedLUT.setProperty(QStringLiteral("Operator"),
                                        QStringLiteral("GetKelpa ") + TVersion().GetFileVersion());
                adjustedLUT.setLutNumber(1);
                adjustedLUT.writeToIni(LastFile(), outcome.deviceType);
            } catch (...) {
                fileFailure(SLanguageManager::getText(1222).arg(LastFile(), thrownText()));
            }
        }
        break;
    case TLookupAction::Undo:
        // The undone table leaves the last file only when the whole undo went through, so that a
        // failed one can be repeated.
        if (outcome.ok()) {
            platform::CIniFile ini;
            ini.setAutoFlush(false);
            if (!ini.setFileName(LastFile()) || !ini.eraseSection(QStringLiteral("Lookup00")) || !ini.flush())
                fileFailure(SLanguageManager::getText(1222).arg(LastFile(), ini.lastError()));
        }
        break;
    case TLookupAction::ReturnToBackup:
    case TLookupAction::MakeBackup: break;
    }
}

bool TDocLookupVonHand::OpenForDevice(IBus* bus, const QString& deviceName, QObject* context,
                                      std::function<void(bool read, const QString& failure)> done)
{
    if (!bus || !context)
        return false;
    auto header = std::make_shared<TLookupDeviceHeader>();
    bus->submit(
        [deviceName, header] {
            CDeviceNew* device = CDeviceContainer::getInstance()->getDeviceByName(deviceName);
            if (!device)
                throw CRefusal(SLanguageManager::getText(1175).arg(deviceName));
            *header = ReadDeviceHeader(device);
        },
        context,
        [this, header, done](const TBusOutcome& outcome) {
            if (outcome.kind != TBusOutcome::Kind::Done) {
                const QString failure = outcome.text.isEmpty() ? SLanguageManager::getText(173) : outcome.text;
                platform::messageBox(nullptr, failure, SLanguageManager::getText(103), platform::MsgButtons::Ok,
                                     platform::MsgIcon::Error);
                if (done)
                    done(false, failure);
                return;
            }
            SelectDeviceFile(header->serialNumber);
            const bool read = OpenForDevice(GetFile(), *header);
            if (done)
                done(read, QString());
        });
    return true;
}
