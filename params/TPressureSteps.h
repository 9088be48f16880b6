#pragma once
// The writes of a pressure controller's Apply or save, run one after the other in one bus job and
// each named for the user: when one fails, the user learns which were written before it and which
// were not, and nothing is shown as saved.

#include "TBusOutcome.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class CDeviceNew;
class QWidget;

namespace pressure {

struct TWriteStep {
    QString name; // what the user knows the value as
    std::function<void(CDeviceNew*)> run;
};

class TWriteSteps
{
public:
    void add(const QString& name, std::function<void(CDeviceNew*)> run) { m_steps.append({name, std::move(run)}); }
    bool isEmpty() const { return m_steps.isEmpty(); }
    QStringList names() const;
    // On the bus: runs the steps in order; a failure ends them and is thrown on.
    void run(CDeviceNew* device);
    // After the job: how many steps were taken.
    int done() const { return *m_done; }
    // The failure of the job told with the steps written and those not written (none for a job that
    // ended as done or never ran).
    void showFailure(QWidget* parent, const TBusOutcome& outcome) const;

private:
    QList<TWriteStep> m_steps;
    std::shared_ptr<int> m_done = std::make_shared<int>(0);
};

} // namespace pressure
