/*
 * Runs named device writes in order and, after a failure, tells which were completed and which
 * were not. The count that run() keeps is the index at which showFailure() splits the names, so
 * the list must stay unchanged between the two, and showFailure() belongs after the job's end.
 */
#include "TPressureSteps.h"

#include "CCommController.h"
#include "SLanguageManager.h"
#include "UiService.h"
#include "enumDeviceType.h"

namespace pressure {

QStringList TWriteSteps::names() const
{
    QStringList list;
    for (const TWriteStep& s : m_steps)
        list << s.name;
    return list;
}

// The counter sits behind a shared pointer, so copies of this object share it: progress made by
// one shows in the others.
void TWriteSteps::run(CDeviceNew* device)
{
    *m_done = 0;
    for (const TWriteStep& s : m_steps) {
        s.run(device);
        // Counted only once the step has returned: if the second of three throws, the count stays
        // 1 and the second is listed as not written.
        ++*m_done;
    }
}

void TWriteSteps::showFailure(QWidget* parent, const TBusOutcome& outcome) const
{
    QString failure;
    if (outcome.kind == TBusOutcome::Kind::Refused)
        failure = outcome.text;
    else if (outcome.kind == TBusOutcome::Kind::PortLost)
        failure = textOf(CCommController::lostPortText(outcome.errorNumber, enumDeviceType::None));
    else
        return;
    const QStringList all = names();
    const int taken = qBound(0, done(), int(all.size()));
    const QString none = QStringLiteral("-");
    const QString written = taken > 0 ? all.mid(0, taken).join(QStringLiteral(", ")) : none;
    const QString left = taken < all.size() ? all.mid(taken).join(QStringLiteral(", ")) : none;
    platform::messageBox(parent,
                         failure + QStringLiteral("\n\n") + SLanguageManager::getText(1300).arg(written) +
                             QLatin1Char('\n') + SLanguageManager::getText(1301).arg(left),
                         SLanguageManager::getText(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);
}

} // namespace pressure
