/*
 * Holds a list document: its head fields, column descriptions and lines. The head fields are
 * reached by index through GetProperty and SetProperty, and an index unknown here goes on to
 * TDocument. SetProperty checks certain texts before storing them, and the helper store marks the
 * document modified only when a value differs. The methods that change lines work on elements and
 * can then notify the views.
 */
#include "TDocLookup.h"

#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDocMessages.h"

#include <QDate>
#include <QLocale>
#include <QObject>

namespace {
// The order is binding: GetPropertyIndex adds a name's position to PROP_SERIAL_NUMBER, so "Range"
// at position 2 must belong to PROP_SERIAL_NUMBER + 2. The loop there counts to 12 and has to grow
// with this table.
const char* const kNames[] = {"SerialNumber", "Media",    "Range",       "Dynamic",
                              "EndValue",     "Unit",     "ShowRangeAs", "OperatorsName",
                              "CreationDate", "LastFile", "BackupFile",  "CalibrationMode"};

// The placeholder a new list keeps whatever the language.
const char* const kPlaceholder = "your name";
// The date form that a missing form text gives (dateText).
const char* const kPlainDateForm = "yyyy-MM-dd";

template <typename T>
void store(T& member, const T& value, TDocLookup* doc)
{
    if (member == value)
        return;
    member = value;
    doc->SetModified(true);
}
} // namespace

bool isOperatorPlaceholder(const QString& name)
{
    // The kept name may have been written under another language, so it is compared with the text
    // of every language, not just the present one.
    return name == QLatin1String(kPlaceholder) || SLanguageManager::getTextInEveryLanguage(1371).contains(name);
}

QString operatorPlaceholder() { return QLatin1String(kPlaceholder); }

QString shortDateText(const QDate& date) { return QLocale::system().toString(date, QLocale::ShortFormat); }

QString operatorNameShown(const QString& kept)
{
    return isOperatorPlaceholder(kept) ? SLanguageManager::getText(1371) : kept;
}

QString creationDateShown(const QString& kept)
{
    // The forms are tried in turn and the first that yields a valid date wins, the plain form
    // last. A text that fits none is shown as kept.
    QStringList forms = SLanguageManager::getTextInEveryLanguage(1372);
    forms << QLatin1String(kPlainDateForm);
    for (const QString& form : forms) {
        const QDate date = form.isEmpty() ? QDate() : QDate::fromString(kept.trimmed(), form);
        if (date.isValid())
            return dateText(date);
    }
    return kept;
}

TDocLookup::TDocLookup(TDocument* parent) : TDocument(parent) { Description = QStringLiteral("Adjustment"); }

TDocLookup::~TDocLookup() = default;

int TDocLookup::GetPropertyIndex(const QString& name) const
{
    for (int i = 0; i < 12; ++i)
        if (name == QLatin1String(kNames[i]))
            return PROP_SERIAL_NUMBER + i;
    return TDocument::GetPropertyIndex(name);
}

int TDocLookup::GetProperty(int index, QVariant& value, bool unusedFlag)
{
    switch (index) {
    case PROP_SERIAL_NUMBER: value = SerialNumber; break;
    case PROP_MEDIA: value = Media; break;
    case PROP_RANGE: value = Range; break;
    case PROP_DYNAMIC: value = Dynamic; break;
    case PROP_END_VALUE: value = EndValue; break;
    case PROP_UNIT: value = Unit; break;
    case PROP_SHOW_RANGE_AS: value = ShowRangeAs; break;
    case PROP_OPERATORS_NAME: value = OperatorsName; break;
    case PROP_CREATION_DATE: value = CreationDate; break;
    case PROP_LAST_FILE: value = LastFile(); break;
    case PROP_BACKUP_FILE: value = BackupFile(); break;
    case PROP_CALIBRATION_MODE: value = CalibrationMode; break;
    default: return TDocument::GetProperty(index, value, unusedFlag);
    }
    return index;
}

bool TDocLookup::SetProperty(int index, const QVariant& value)
{
    // The texts go into the list file, the data sets and the export as they stand: a text those
    // files would keep changed ("?" for "€") is refused, with the reason, and the old one stays.
    switch (index) {
    case PROP_MEDIA:
    case PROP_UNIT:
    case PROP_OPERATORS_NAME:
    case PROP_CREATION_DATE:
        if (!acceptLatin1Entry(value.toString()))
            return false;
        break;
    default: break;
    }
    switch (index) {
    case PROP_SERIAL_NUMBER: store(SerialNumber, value.toInt(), this); break;
    case PROP_MEDIA: store(Media, value.toString(), this); break;
    case PROP_RANGE: store(Range, value.toFloat(), this); break;
    case PROP_DYNAMIC: store(Dynamic, value.toFloat(), this); break;
    case PROP_END_VALUE: store(EndValue, value.toFloat(), this); break;
    case PROP_UNIT: store(Unit, value.toString(), this); break;
    case PROP_SHOW_RANGE_AS: ShowRangeAs = value.toInt(); break;
    case PROP_OPERATORS_NAME: store(OperatorsName, value.toString(), this); break;
    case PROP_CREATION_DATE: store(CreationDate, value.toString(), this); break;
    // Both names are derived from the serial number, so there is nothing to store; the caller gets
    // a thrown QString instead of false.
    case PROP_LAST_FILE:
    case PROP_BACKUP_FILE: throw QStringLiteral("Not allowed to set Last File Name!");
    case PROP_CALIBRATION_MODE: CalibrationMode = value.toInt(); break;
    default: return TDocument::SetProperty(index, value);
    }
    return true;
}

QString TDocLookup::LastFile() const
{
    // No separator is added, so DefaultFilePath has to bring its own. Serial number 1234 gives
    // "1234_last." and the extension after the path.
    return DefaultFilePath + QString::number(SerialNumber) + QStringLiteral("_last.") + DefaultFileExt;
}

QString TDocLookup::BackupFile() const
{
    return DefaultFilePath + QString::number(SerialNumber) + QStringLiteral("_backup.") + DefaultFileExt;
}

void TDocLookup::Clear()
{
    columns.clear();
    elements.clear();
}

bool TDocLookup::InsertElement(int position, TListElement element, bool notify)
{
    // The element's own time and sample values are overwritten by the document's settings. The
    // position counts from 0 and is limited to the list: with 5 lines, 9 appends at 5 and -1
    // inserts at 0.
    element.SetValueAsString(TListElement::colTime, QString::number(settings.flowStabilizationTime));
    element.SetValueAsString(TListElement::colSamples, QString::number(settings.numberOfSamples));
    element.SetDocument(this);
    const int at = qBound(0, position, int(elements.size()));
    elements.insert(at, element);
    SetModified(true);
    if (notify)
        UpdateAllViews(WM_DOC_CHANGED, true, this);
    return true;
}

bool TDocLookup::DeleteElement(int line, bool notify)
{
    const bool removed = line >= 1 && line <= elements.size();
    if (removed) {
        elements.removeAt(line - 1);
        SetModified(true);
    }
    if (notify)
        UpdateAllViews(WM_DOC_CHANGED, true, this);
    return removed;
}

// The pointer leads to the document's own column, not a copy, and must not be used after Clear. It
// is null when no column has the name.
TListRowElement* TDocLookup::GetColumn(const QString& name)
{
    for (auto& [key, column] : columns)
        if (column.GetName() == name)
            return &column;
    return nullptr;
}

void TDocLookup::ResetMeasurements()
{
    for (TListElement& e : elements) {
        // The nominal value is a percentage of Range: 50 with a Range of 200 gives a flow of 100.
        // Reference and DUT both get it, which agrees with the error of 0.
        const float flow = e.GetNominal() * 0.01f * Range;
        e.SetReference(flow);
        e.SetDUT(flow);
        e.SetError(0.0f);
        SetModified(true);
    }
    UpdateAllViews(WM_DOC_CHANGED, true, this);
}
