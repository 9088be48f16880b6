#pragma once
// A register-set sink that keeps what a load hands to the device's store, as the store would.

#include "CRegisterSetLoader.h"

#include <QList>
#include <QPair>

#include <stdexcept>

namespace devicetest {

class RecordingSink : public IRegisterSetSink
{
public:
    void clearParams() override
    {
        entries.clear();
        ++clears;
    }
    void addParam(const TRegisterSetMb &reg, const QString &name) override { entries.append({name, reg}); }
    void registerProgress(int index) override { progress.append(index); }
    void saveUndoSnapshots() override { ++undoSnapshots; }
    void processMessages() override
    {
        ++messageRuns;
        if (failAfter >= 0 && messageRuns > failAfter)
            throw std::runtime_error("stopped by the test");
    }

    QList<QPair<QString, TRegisterSetMb>> entries;
    QList<int> progress;
    int clears = 0;
    int undoSnapshots = 0;
    int messageRuns = 0;
    int failAfter = -1; // >= 0: the run after that many throws
};

} // namespace devicetest
