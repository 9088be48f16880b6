#include "TParamUndo.h"

#include "TDeviceJobs.h"

#include "CException.h"
#include "SLanguageManager.h"
#include "TDocParamDump.h"
#include "deviceNew.h"

namespace {

thread_local TParamUndoJournal* t_journal = nullptr;

// Two texts of a value that mean the same number (a write of 5 reads back as "5.000000" or "5").
bool sameValue(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    QString x = a.trimmed(), y = b.trimmed();
    x.replace(QLatin1Char(','), QLatin1Char('.'));
    y.replace(QLatin1Char(','), QLatin1Char('.'));
    bool okX = false, okY = false;
    const double dx = x.toDouble(&okX), dy = y.toDouble(&okY);
    return okX && okY && dx == dy;
}

} // namespace

TParamUndoJournal::Scope::Scope(TParamUndoJournal* journal) : m_previous(t_journal) { t_journal = journal; }

TParamUndoJournal::Scope::~Scope() { t_journal = m_previous; }

bool TParamUndoJournal::write(CDeviceNew* device, int id, const QString& text, const std::function<bool()>& send)
{
    TParamUndoJournal* journal = t_journal;
    if (!journal)
        return send();
    // the value before the write, read from the instrument; a read that brought none stops the write
    const TReadResult read = device->checkedRead([&] { return device->readValueFromDevice(enumOrderID(id)); });
    devicejob::throwFailure(id, read, false);
    const QString before = read.value;
    if (!send())
        return false;
    if (!sameValue(before, text))
        journal->steps.append({id, before, text});
    return true;
}

void TParamUndoJournal::undo(CDeviceNew* device, const QList<TParamUndoStep>& steps, int* restored)
{
    *restored = 0;
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        // the store holds what the Apply wrote: the value from before must reach the instrument
        if (TDocParamDump* store = device->getParamStore())
            store->SetValue(QString(), it->id);
        if (!device->setValueAsString(enumOrderID(it->id), it->before, kReport))
            devicejob::throwFailure(it->id, devicejob::untakenWrite(device), true);
        ++*restored;
    }
}
