#pragma once
// What one Apply of a parameter page changed on its instrument, so that Undo puts back exactly
// that and nothing else: for each value the Apply wrote, the value the instrument held before. The
// page's writes report to the journal of the bus job they run in; outside an Apply there is none
// and they only write.

#include <QList>
#include <QString>

#include <functional>

class CDeviceNew;

struct TParamUndoStep {
    int id = 0;
    QString before; // what the instrument held before the Apply's write
    QString after;  // what the Apply wrote
};

class TParamUndoJournal
{
public:
    // Makes the journal the one of the running thread's writes for the lifetime of the scope.
    class Scope
    {
    public:
        explicit Scope(TParamUndoJournal* journal);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TParamUndoJournal* m_previous;
    };

    // The writes taken so far, in the order they were made.
    QList<TParamUndoStep> steps;

    // A page's write of id (text is what it writes; send makes the write and answers whether the
    // instrument took it). With a journal, the instrument's value is read first (a read that gets
    // no answer refuses the write before it is made) and a write the instrument took is kept when
    // it changed that value.
    static bool write(CDeviceNew* device, int id, const QString& text, const std::function<bool()>& send);

    // Puts the steps back, the last first, so that a table or set selection in between is the one
    // each value was written under. restored counts the steps put back; the first value the
    // instrument does not take ends it with a refusal naming the parameter.
    static void undo(CDeviceNew* device, const QList<TParamUndoStep>& steps, int* restored);
};
