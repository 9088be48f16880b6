// The soak run: the program, built through its own wiring with the main window headless, polls three
// simulated Vireo instruments on one line (generations 4, 5 and 6, live values moving, wire time of
// the baud rate emulated) and an Ostra instrument on a line of its own, while the simulators
// misbehave at random (no answer, a bad CRC, a short answer, a late answer, an exception answer, an
// "Error n" answer, a garbled echo, now and then the Vireo line vanishing and coming back) and a
// user's commands arrive at random: a set-point typed into the set-point box and taken with its
// button, the totaliser reset, all set-points to zero. The program's questions are answered and its
// messages kept by the scripted UI; what the instruments took is read from the simulator.
//
// A polling step that meets no answer waits the port's receive time-out for the answer it expected
// (100 ms a byte: 3.5 s for the live-value block), so the default bound is well above that.
//
// A command is confirmed when the instrument holds what it asked for, reported failed when the
// program showed a message while it ran, and LOST when neither: the instrument did not take it and
// the user was not told. The machine is stuck when, while it polls with an instrument switched on,
// no request reached the line for longer than the bound, or when it stays out of polling that long
// outside the user's commands. Exit status 1 when a command or a sample was lost or the machine stuck.
//
// Beside the polling, the data-logger tab runs now and then (half a minute to a minute, then a rest):
// two channels, one reading the first instrument's flow, one driving the last instrument's set-point
// by a program and reading its flow, a sample every 500 ms. While it runs the polling rests, and a
// set-point the user gives goes to the run, which writes it at its next pass (the program's own
// instrument is left to the program). Nothing of the run may be lost: every sample a channel took is
// a line of its log file. The run is stuck when no channel took a sample for longer than the bound.
//
// A vanished line comes back at a new device path behind the link that the port's settings name;
// the port the program holds stays dead, so the user ends the program and starts it again (as the
// program offers no other way back short of a whole bus search).
//
//   bench_comm_soak [--seconds S] [--seed N] [--baud RATE] [--bound-ms MS]

#include "BenchSupport.h"

#include "FormatSettings.h"
#include "InstrumentSimulator.h"
#include "MainWindow.h"
#include "OstraSimulator.h"
#include "ProgramWiring.h"
#include "ScriptedUi.h"
#include "StaticIniFile.h"
#include "TApplication.h"
#include "TDataloggerFrame.h"
#include "TDocDataLoggerProject.h"
#include "TextFile.h"
#include "enumOrderID.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Resident and peak resident memory of this process in kB, from /proc.
// The scripted UI, with the user's answer to the program's questions: Cancel where the program
// offers it (keep an instrument that did not answer rather than remove it), else Ok.
class SoakUi : public testsupport::ScriptedUi
{
public:
    platform::MsgAnswer messageBox(QWidget *owner, const QString &text, const QString &caption,
                                   platform::MsgButtons buttons, platform::MsgIcon icon) override
    {
        if (buttons == platform::MsgButtons::OkCancel || buttons == platform::MsgButtons::RetryCancel ||
            buttons == platform::MsgButtons::YesNoCancel)
            queueAnswer(platform::MsgAnswer::Cancel);
        return ScriptedUi::messageBox(owner, text, caption, buttons, icon);
    }
};

const char *faultName(sim::FaultKind kind)
{
    switch (kind) {
    case sim::FaultKind::silence: return "no answer";
    case sim::FaultKind::badCrc: return "bad CRC";
    case sim::FaultKind::shortAnswer: return "short answer";
    case sim::FaultKind::lateAnswer: return "late answer";
    case sim::FaultKind::slowBytes: return "slow bytes";
    case sim::FaultKind::wrongAddress: return "wrong address";
    case sim::FaultKind::wrongFunction: return "wrong function";
    case sim::FaultKind::exception: return "exception answer";
    case sim::FaultKind::vanish: return "line vanished";
    case sim::FaultKind::storesOther: return "stores another value";
    }
    return "?";
}

const char *ostraFaultName(sim::OstraFaultKind kind)
{
    switch (kind) {
    case sim::OstraFaultKind::silence: return "no answer";
    case sim::OstraFaultKind::shortReply: return "short answer";
    case sim::OstraFaultKind::errorReply: return "\"Error n\" answer";
    case sim::OstraFaultKind::garbledEcho: return "garbled echo";
    case sim::OstraFaultKind::nonNumericFlow: return "flow not a number";
    default: return "other";
    }
}

struct FaultCount {
    int injected = 0, metRead = 0, metWrite = 0;
};

struct RunCount {
    int runs = 0, samples = 0, logged = 0, missing = 0, switchedOff = 0;
};

struct CommandCount {
    int given = 0, confirmed = 0, failed = 0, failedButTaken = 0, lost = 0, notGiven = 0;
};

class Soak
{
public:
    Soak(unsigned seed, unsigned baud, int boundMs) : m_random(seed), m_baud(baud), m_boundMs(boundMs) {}

    int run(int seconds);

private:
    struct Instrument {
        sim::DbInstrument db;
        QString serial;
        bool on = true; // as the user last saw it
        bool ostra = false;
    };

    bool startLine();
    void startProgram();
    void endProgram();
    void watch();
    void checkStuck();
    void injectFault(int address, int reg);
    void injectOstraFault();
    void command();
    void vanishAndReturn();
    void switchOnAgain();
    // The data-logger run: started on the tab's project, stopped with its logs checked.
    void startRun();
    void stopRun();
    void watchRun();
    // Waits while the program and the simulator run on, the watch included.
    void waitMs(int ms) { bench::runEventLoop(ms); }
    // The user waits while the program shows its hourglass: its commands and the overview's read run
    // on its bus and may queue behind polling steps. false when it was still shown after maxMs.
    bool waitWhileBusy(int maxMs)
    {
        QElapsedTimer shown;
        shown.start();
        while (m_ui.hourglassDepth() > 0) {
            if (shown.elapsed() > maxMs)
                return false;
            waitMs(20);
        }
        return true;
    }
    // An instrument switched on; during a run not the one the run's set-point program drives.
    Instrument *pickOn();
    float heldFloat(const Instrument &i, int reg) const
    {
        return bench::floatAt(m_simulator, i.db.image.address, uint16_t(reg));
    }
    bool tookWrite(const sim::LoggedRequest &r, const Instrument &target, int reg) const;
    // Message boxes shown since index from, and whether one names an instrument.
    QList<testsupport::ShownMessage> messagesSince(int from) const;
    void noteMessages(const QList<testsupport::ShownMessage> &shown);
    int random(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    void print(int seconds, long rssStart, long rssEnd);

    std::mt19937 m_random;
    unsigned m_baud;
    int m_boundMs;
    SoakUi m_ui;
    bench::BenchProgramFolder m_folder;
    sim::InstrumentSimulator m_simulator;
    sim::OstraSimulator m_ostra;
    std::unique_ptr<sim::LiveValueDriver> m_live;
    std::vector<Instrument> m_instruments;
    QString m_link;
    std::unique_ptr<TfrmMain> m_window;
    int m_restarts = 0;
    int m_lineReturns = 0;

    // What the watch gathered from the simulator's log.
    std::vector<sim::LoggedRequest> m_recent; // the current command's window
    bool m_keepRecent = false;
    size_t m_requests = 0;
    std::map<sim::FaultKind, FaultCount> m_faults;
    std::map<sim::OstraFaultKind, FaultCount> m_ostraFaults;
    std::map<QString, int> m_shownTexts;
    int m_messagesSeen = 0;
    Clock::time_point m_lastRequest = Clock::now();
    Clock::time_point m_outOfPollingSince{};
    bool m_outOfPolling = false;
    bool m_suspended = true; // no stuck check: starting, the user acting, the line gone
    Clock::time_point m_resumedAt = Clock::now();
    double m_longestGapMs = 0, m_longestOutOfPollingMs = 0;
    int m_stuckEvents = 0;
    bool m_inStuck = false;
    std::atomic<qint64> m_heartbeat{0};

    std::map<std::string, CommandCount> m_commands;
    std::vector<std::string> m_stuckDetails;
    std::map<std::string, std::map<std::string, int>> m_outcomeByFault;
    std::map<int, Clock::time_point> m_lastAnswerAt;
    std::vector<int> m_polledAfterReturn;
    QString m_lastAction = QStringLiteral("none");
    QElapsedTimer m_runClock;
    std::vector<std::string> m_lostDetails;

    TDocDataLoggerProject *m_project = nullptr;
    bool m_runActive = false;
    QElapsedTimer m_runTime;
    qint64 m_runLengthMs = 0;
    qint64 m_nextRunAtMs = 5000;
    std::map<std::string, RunCount> m_runCounts; // by channel
    std::vector<int> m_lastSampleCounts;
    Clock::time_point m_lastSampleAt = Clock::now();
    double m_longestSampleGapMs = 0;
    int m_programWrites = 0;
    int m_setpointsToRun = 0, m_setpointsToRunTaken = 0;
    std::vector<std::string> m_runLostDetails;
    QString m_programSerial;
};

bool Soak::startLine()
{
    std::string error;
    if (!m_simulator.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return false;
    }
    // The port's settings name the link; the link follows the line to its device path.
    const QString temporary = m_link + QStringLiteral(".new");
    QFile::remove(temporary);
    if (!QFile::link(QString::fromStdString(m_simulator.devicePath()), temporary) ||
        std::rename(temporary.toLocal8Bit().constData(), m_link.toLocal8Bit().constData()) != 0) {
        std::fprintf(stderr, "cannot link %s to the line\n", qPrintable(m_link));
        return false;
    }
    return true;
}

void Soak::startProgram()
{
    wireProgram();
    m_window = std::make_unique<TfrmMain>();
    wireMainWindow(*m_window);
    m_window->show();
}

void Soak::endProgram()
{
    // The user closes the main window; the instruments' sections are written as it goes.
    m_window->close();
    m_window.reset();
}

void Soak::watch()
{
    m_heartbeat = QDateTime::currentMSecsSinceEpoch();
    for (sim::LoggedRequest &r : m_simulator.takeLog()) {
        ++m_requests;
        if (r.at > m_lastRequest)
            m_lastRequest = r.at;
        if (r.function == 3 && r.answered)
            m_lastAnswerAt[r.address] = std::max(m_lastAnswerAt[r.address], r.at);
        if (m_runActive && (r.function == 6 || r.function == 16) && !m_instruments.empty() &&
            r.address == m_instruments[2].db.image.address &&
            r.reg == bench::registerOf(m_instruments[2].db, OID_Setpoint))
            ++m_programWrites;
        if (r.faulted) {
            FaultCount &c = m_faults[r.fault];
            if (r.function == 6 || r.function == 16)
                ++c.metWrite;
            else
                ++c.metRead;
        }
        if (m_keepRecent)
            m_recent.push_back(std::move(r));
    }
    for (const sim::OstraRequest &r : m_ostra.takeLog()) {
        ++m_requests;
        if (r.at > m_lastRequest)
            m_lastRequest = r.at;
        if (!r.reply.empty())
            m_lastAnswerAt[0] = std::max(m_lastAnswerAt[0], r.at);
        if (r.faulted)
            ++m_ostraFaults[r.fault].metRead;
    }
    noteMessages(messagesSince(m_messagesSeen));
    m_messagesSeen = m_ui.count();
    watchRun();
    checkStuck();
}

void Soak::watchRun()
{
    if (!m_runActive || !m_project)
        return;
    bool grew = false;
    for (int c = 0; c < m_project->GetChannelCount() && c < int(m_lastSampleCounts.size()); ++c) {
        const int n = m_project->GetChannel(c)->GetValueCount();
        grew = grew || n > m_lastSampleCounts[size_t(c)];
        m_lastSampleCounts[size_t(c)] = n;
    }
    if (grew) {
        m_longestSampleGapMs = std::max(m_longestSampleGapMs, msSince(m_lastSampleAt));
        m_lastSampleAt = Clock::now();
    }
}

void Soak::startRun()
{
    auto *frame = m_window ? dynamic_cast<TDataloggerFrame *>(m_window->DataloggerFrame) : nullptr;
    m_project = frame ? frame->GetProject() : nullptr;
    if (!m_project)
        return;
    m_project->DeleteAllChannels();
    m_project->SetFile(m_folder.path() + QStringLiteral("/Soak.tprj"));
    TDocDataLogger *reading = m_project->AddChannel(m_instruments[0].serial);
    TDocDataLogger *program = m_project->AddChannel(m_instruments[2].serial);
    if (!reading || !program)
        return;
    m_programSerial = m_instruments[2].serial;
    for (TDocDataLogger *c : {reading, program})
        c->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
    reading->AddSignalByName(QStringLiteral("FlowIst"));
    reading->AddSignalByName(QStringLiteral("Temperatur"));
    program->AddSignalByName(QStringLiteral("FlowSoll"));
    program->AddSignalByName(QStringLiteral("FlowIst"));
    // A program far longer than any run: a slow ramp up and down between 10 and 90.
    QList<float> &steps = program->GetProgram();
    steps.clear();
    for (int i = 0; i < 100000; ++i)
        steps << float(10 + (i % 160 < 80 ? i % 80 : 80 - i % 80));
    m_project->SetProperty(TDocDataLoggerProject::PROP_NEVER_ENDING, true);
    m_project->SetProperty(TDocDataLoggerProject::PROP_SAMPLE_RATE, 500.0 / 86400000.0);
    m_project->ClearAllValues();
    m_project->CreateLogFiles();
    m_lastSampleCounts.assign(2, 0);
    m_lastSampleAt = Clock::now();
    m_project->SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_RUNNING);
    m_runActive = m_project->IsRunActive();
    m_runTime.start();
    m_runLengthMs = random(30000, 60000);
}

void Soak::stopRun()
{
    if (!m_runActive || !m_project)
        return;
    m_project->SetProperty(TDocDataLoggerProject::PROP_RUN_STATE, RUN_STATE_STOPPED);
    m_runActive = false;
    // Every sample a channel took is a line of its log file (after the header).
    for (int c = 0; c < m_project->GetChannelCount(); ++c) {
        TDocDataLogger *channel = m_project->GetChannel(c);
        QStringList lines;
        platform::readLatin1Lines(channel->GetLogFileName(), lines);
        const int samples = channel->GetValueCount();
        const int logged = std::max(0, int(lines.size()) - 1);
        RunCount &count = m_runCounts[(c == 0 ? "reading " : "set-point program ") +
                                      channel->GetPropertyText(QStringLiteral("SerialNumber")).toStdString()];
        ++count.runs;
        count.samples += samples;
        count.logged += logged;
        count.missing += std::abs(samples - logged);
        count.switchedOff += channel->GetPropertyByName("ChannelOnOff").toBool() ? 0 : 1;
        if (samples != logged)
            m_runLostDetails.push_back(QStringLiteral("channel %1: %2 samples, %3 log lines")
                                           .arg(c + 1)
                                           .arg(samples)
                                           .arg(logged)
                                           .toStdString());
    }
    m_suspended = false;
    m_resumedAt = Clock::now();
}

void Soak::checkStuck()
{
    bool anyOn = false;
    for (const Instrument &i : m_instruments)
        anyOn = anyOn || i.on;
    if (m_suspended || !anyOn || !m_window) {
        m_outOfPolling = false;
        m_inStuck = false;
        return;
    }
    const Clock::time_point now = Clock::now();
    bool stuck = false;
    if (m_runActive) {
        // The run holds the bus: it is its samples that must go on.
        m_outOfPolling = false;
        stuck = msSince(std::max(m_lastSampleAt, m_resumedAt)) > m_boundMs;
    } else if (m_window->getCommunicationState() != COMM_STATE_POLLING) {
        if (!m_outOfPolling) {
            m_outOfPolling = true;
            m_outOfPollingSince = now;
        }
        const double out = msSince(m_outOfPollingSince);
        m_longestOutOfPollingMs = std::max(m_longestOutOfPollingMs, out);
        stuck = out > m_boundMs;
    } else {
        m_outOfPolling = false;
        const double gap = msSince(std::max(m_lastRequest, m_resumedAt));
        m_longestGapMs = std::max(m_longestGapMs, gap);
        stuck = gap > m_boundMs;
    }
    if (stuck && !m_inStuck) {
        ++m_stuckEvents;
        m_stuckDetails.push_back(
            QStringLiteral("at %1 s: %2, state %3, last action: %4")
                .arg(m_runClock.elapsed() / 1000.0, 0, 'f', 1)
                .arg(m_outOfPolling ? QStringLiteral("out of polling") : QStringLiteral("no request"))
                .arg(m_window->getCommunicationState())
                .arg(m_lastAction)
                .toStdString());
    }
    m_inStuck = stuck;
}

QList<testsupport::ShownMessage> Soak::messagesSince(int from) const
{
    const QList<testsupport::ShownMessage> all = m_ui.shown();
    return all.mid(from);
}

void Soak::noteMessages(const QList<testsupport::ShownMessage> &shown)
{
    for (const testsupport::ShownMessage &m : shown) {
        QString text = m.text.simplified();
        for (Instrument &i : m_instruments)
            if (text.contains(i.serial)) {
                // A message about one instrument: it is switched off (kept, not removed).
                i.on = false;
                text.replace(i.serial, QStringLiteral("<serial>"));
            }
        const QString kind = m.kind == testsupport::ShownMessage::Balloon ? QStringLiteral("balloon")
                                                                          : QStringLiteral("box");
        ++m_shownTexts[kind + QStringLiteral(" [") + m.caption + QStringLiteral("] ") + text];
    }
}

Soak::Instrument *Soak::pickOn()
{
    std::vector<Instrument *> on;
    for (Instrument &i : m_instruments)
        if (i.on && !i.ostra && !(m_runActive && i.serial == m_programSerial))
            on.push_back(&i);
    return on.empty() ? nullptr : on[size_t(random(0, int(on.size()) - 1))];
}

void Soak::injectFault(int address, int reg)
{
    static const sim::FaultKind kinds[] = {sim::FaultKind::silence, sim::FaultKind::badCrc, sim::FaultKind::shortAnswer,
                                           sim::FaultKind::lateAnswer, sim::FaultKind::exception};
    sim::Fault f;
    f.kind = kinds[random(0, 4)];
    f.bytes = random(1, 3);
    f.delayMs = random(50, 600);
    f.exceptionCode = uint8_t(random(1, 4));
    f.onlyAddress = uint8_t(address);
    f.onlyRegister = reg;
    m_simulator.injectFault(f);
    ++m_faults[f.kind].injected;
    if (address == 0)
        m_lastAction = QStringLiteral("%1 (%2 ms, %3 bytes, code %4) at %5 s")
                           .arg(QLatin1String(faultName(f.kind)))
                           .arg(f.delayMs)
                           .arg(f.bytes)
                           .arg(f.exceptionCode)
                           .arg(m_runClock.elapsed() / 1000.0, 0, 'f', 1);
}

void Soak::injectOstraFault()
{
    static const sim::OstraFaultKind kinds[] = {sim::OstraFaultKind::silence, sim::OstraFaultKind::shortReply,
                                                sim::OstraFaultKind::errorReply, sim::OstraFaultKind::garbledEcho,
                                                sim::OstraFaultKind::nonNumericFlow};
    sim::OstraFault f;
    f.kind = kinds[random(0, 4)];
    f.bytes = random(1, 3);
    f.digit = char('1' + random(0, 8));
    m_ostra.injectFault(f);
    ++m_ostraFaults[f.kind].injected;
}

bool Soak::tookWrite(const sim::LoggedRequest &r, const Instrument &target, int reg) const
{
    if (r.address != target.db.image.address || (r.function != 6 && r.function != 16) || r.reg != reg)
        return false;
    // A frame the instrument read whole, not refused: it stored what it carried.
    return r.crcOk && !r.early && !(r.faulted && r.fault == sim::FaultKind::exception);
}

void Soak::command()
{
    Instrument *target = pickOn();
    if (!target)
        return;
    // All set-points to zero would fight the run's program: the user leaves it while a run is on.
    const int which = m_runActive ? random(0, 8) : random(0, 9);
    const std::string name = which < 6   ? "set-point box and button"
                             : which < 9 ? "totaliser reset"
                                         : "all set-points to zero";
    CommandCount &count = m_commands[name];
    const int setpointReg = bench::registerOf(target->db, OID_Setpoint);
    const int totalReg = bench::registerOf(target->db, OID_Totalisator);

    m_lastAction =
        QStringLiteral("%1 at %2 s").arg(QString::fromStdString(name)).arg(m_runClock.elapsed() / 1000.0, 0, 'f', 1);
    m_suspended = true;
    // The user picks the instrument's row; its overview page comes up with the set-point controls.
    if (!bench::clickGridRow(m_window.get(), target->serial)) {
        ++count.notGiven;
        m_suspended = false;
        m_resumedAt = Clock::now();
        return;
    }
    waitMs(random(100, 400));
    waitWhileBusy(30000);
    QAbstractButton *button = bench::buttonNamed(m_window.get(), which < 6   ? "ButtonSollOk"
                                                                 : which < 9 ? "ButtonTotal_Zero"
                                                                             : "ButtonAlleSoll_Zero");
    QLineEdit *box = bench::editNamed(m_window.get(), "EditSollwert");
    if (!button || !box || !button->isVisible() || !button->isEnabled() || (which < 6 && !box->isEnabled())) {
        ++count.notGiven;
        m_suspended = false;
        m_resumedAt = Clock::now();
        return;
    }
    float value = 0;
    if (which < 6) {
        const float held = heldFloat(*target, setpointReg);
        do
            value = float(random(10, 990)) / 10.0f;
        while (std::fabs(value - held) < 0.05f);
        box->selectAll();
        QTest::keyClicks(box, QString::number(double(value), 'f', 1));
    }
    // A third of the commands meet a fault on their own write.
    if (random(0, 2) == 0)
        injectFault(target->db.image.address, which < 6 || which == 9 ? setpointReg : totalReg);

    watch();
    m_recent.clear();
    m_keepRecent = true;
    const int messagesBefore = m_ui.count();
    ++count.given;
    button->click();
    // The command runs on the program's bus, after the step in flight: the user waits for the
    // hourglass to go (a command still running after a minute counts as lost), then a little for
    // the message it may show.
    waitMs(100);
    waitWhileBusy(60000);
    waitMs(300);
    // During a run the set-point goes to the run, which writes it at its next pass.
    const bool toRun = m_runActive && which < 6;
    if (toRun) {
        ++m_setpointsToRun;
        QElapsedTimer handed;
        handed.start();
        while (std::fabs(heldFloat(*target, setpointReg) - value) >= 1e-3f && handed.elapsed() < 3000)
            waitMs(50);
    }
    watch();
    m_keepRecent = false;
    m_simulator.clearFaults();

    // A message about another instrument (its polling failed meanwhile) is no answer to this command.
    QList<testsupport::ShownMessage> shown;
    for (const testsupport::ShownMessage &m : messagesSince(messagesBefore)) {
        bool other = false;
        for (const Instrument &i : m_instruments)
            other = other || (&i != target && m.text.contains(i.serial));
        if (!other)
            shown << m;
    }
    bool taken = false;
    if (which < 6) {
        taken = std::fabs(heldFloat(*target, setpointReg) - value) < 1e-3f;
        if (toRun && taken)
            ++m_setpointsToRunTaken;
    } else if (which < 9) {
        for (const sim::LoggedRequest &r : m_recent)
            taken = taken || tookWrite(r, *target, totalReg);
    } else {
        taken = true;
        for (const Instrument &i : m_instruments)
            if (i.on && !i.ostra)
                taken = taken && std::fabs(heldFloat(i, bench::registerOf(i.db, OID_Setpoint))) < 1e-6f;
    }
    // The fault the command's own writes met, against what became of the command.
    QString met = QStringLiteral("none");
    for (const sim::LoggedRequest &r : m_recent)
        if (r.faulted && (r.function == 6 || r.function == 16))
            met = QLatin1String(faultName(r.fault));
    const char *outcome = !shown.isEmpty() ? "reported failed" : taken ? "confirmed" : "LOST";
    ++m_outcomeByFault[met.toStdString()][outcome];
    if (!shown.isEmpty()) {
        ++count.failed;
        if (taken)
            ++count.failedButTaken;
    } else if (taken) {
        ++count.confirmed;
    } else {
        ++count.lost;
        m_lostDetails.push_back(name + " at " + target->serial.toStdString() +
                                (which < 6 ? " (value " + std::to_string(value) + ")" : std::string()));
    }
    m_suspended = false;
    m_resumedAt = Clock::now();
}

void Soak::switchOnAgain()
{
    for (Instrument &i : m_instruments) {
        if (i.on)
            continue;
        m_suspended = true;
        const int before = m_ui.count();
        // The user switches the instrument on again from the grid's menu.
        QAction *onOff = bench::actionNamed(m_window.get(), "MnuDeviceEnabled");
        if (onOff && bench::clickGridRow(m_window.get(), i.serial)) {
            waitMs(100);
            onOff->trigger();
            waitMs(300);
            watch();
            // Switched on unless the program said it could not.
            i.on = m_ui.count() == before;
        }
        m_suspended = false;
        m_resumedAt = Clock::now();
    }
}

void Soak::vanishAndReturn()
{
    sim::Fault f;
    f.kind = sim::FaultKind::vanish;
    m_simulator.injectFault(f);
    ++m_faults[f.kind].injected;
    // The program notices the lost line on its own; the user waits a little before plugging it in.
    QElapsedTimer since;
    since.start();
    while (m_simulator.running() && since.elapsed() < 5000)
        waitMs(50);
    m_suspended = true;
    waitMs(random(3000, 6000));
    watch();
    if (!m_simulator.running()) {
        if (!startLine())
            return;
        ++m_lineReturns;
    }
    // The user stops the run (the program refuses to close during one) and ends the program.
    stopRun();
    m_suspended = true;
    endProgram();
    startProgram();
    ++m_restarts;
    // The program restores its saved instruments; then the user switches on those it had off.
    const Clock::time_point restarted = Clock::now();
    waitMs(3000);
    watch();
    switchOnAgain();
    m_suspended = false;
    m_resumedAt = Clock::now();
    waitMs(2000);
    watch();
    int polled = 0;
    for (const Instrument &i : m_instruments)
        polled += m_lastAnswerAt[i.db.image.address] > restarted ? 1 : 0;
    m_polledAfterReturn.push_back(polled);
}

int Soak::run(int seconds)
{
    m_link = m_folder.path() + QStringLiteral("/line");
    m_simulator.setBaudRate(m_baud, 11);
    m_live = std::make_unique<sim::LiveValueDriver>(m_simulator);
    std::vector<sim::DbInstrument> made;
    const std::vector<bench::SavedInstrument> list = {
        {"4.4.12", 1, "40000001", 4}, {"5.4.15", 5, "40000005", 5}, {"6.0.10", 247, "40000247", 6}};
    if (!bench::addSavedInstruments(m_simulator, m_live.get(), list, QStringLiteral("COM1"), &made))
        return 2;
    for (size_t i = 0; i < made.size(); ++i)
        m_instruments.push_back({made[i], QLatin1String(list[i].serial), true});
    // The Ostra instrument on a line of its own, restored at start like the others.
    std::string error;
    if (!m_ostra.start(&error)) {
        std::fprintf(stderr, "Ostra simulator: %s\n", error.c_str());
        return 2;
    }
    Instrument ostra;
    ostra.db.image.address = 0;
    ostra.serial = QStringLiteral("20012345");
    ostra.ostra = true;
    m_instruments.push_back(ostra);
    bench::savePort(QStringLiteral("COM2"), QString::fromStdString(m_ostra.devicePath()), 19200);
    staticIniFile().writeString(QStringLiteral("COM2"), QStringLiteral("protocol"), QStringLiteral("0"));
    const QString section = QStringLiteral("Device") + ostra.serial;
    staticIniFile().writeString(section, QStringLiteral("interfaceName"), QStringLiteral("COM2"));
    staticIniFile().writeString(section, QStringLiteral("DeviceType"), QStringLiteral("2"));
    staticIniFile().writeString(section, QStringLiteral("ModbusAddress"), QStringLiteral("0"));
    staticIniFile().writeString(section, QStringLiteral("DeviceIsOn"), QStringLiteral("1"));
    if (!startLine())
        return 2;
    m_live->start();
    bench::savePort(QStringLiteral("COM1"), m_link, m_baud);

    platform::ScopedUiService useUi(&m_ui);
    // A GUI thread that never comes back is the worst stuck machine: it is reported and ends the run.
    std::atomic<bool> finished{false};
    m_heartbeat = QDateTime::currentMSecsSinceEpoch();
    std::thread guard([&] {
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (QDateTime::currentMSecsSinceEpoch() - m_heartbeat > 120000) {
                std::printf("STUCK: the GUI thread has not come back for two minutes\n");
                std::fflush(stdout);
                ::_exit(3);
            }
        }
    });

    m_runClock.start();
    startProgram();
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [this] { watch(); });
    watcher.start(20);
    waitMs(3000);
    watch();
    m_suspended = false;
    m_resumedAt = Clock::now();
    const long rssStart = bench::statusKb("VmRSS:");

    QElapsedTimer clock;
    clock.start();
    // The line vanishes once in the first half of the run, then every one to one and a half minutes.
    qint64 nextVanish = qint64(random(seconds * 200, seconds * 500));
    while (clock.elapsed() < qint64(seconds) * 1000) {
        waitMs(random(200, 1500));
        if (m_runActive && m_runTime.elapsed() > m_runLengthMs) {
            stopRun();
            m_nextRunAtMs = clock.elapsed() + random(15000, 30000);
        } else if (!m_runActive && clock.elapsed() >= m_nextRunAtMs) {
            startRun();
        }
        switchOnAgain();
        if (clock.elapsed() >= nextVanish) {
            vanishAndReturn();
            nextVanish = clock.elapsed() + random(60000, 90000);
            m_nextRunAtMs = clock.elapsed() + random(5000, 15000);
        } else if (random(0, 1) == 0) {
            if (random(0, 3) == 0)
                injectOstraFault();
            else
                injectFault(0, -1);
        } else {
            command();
        }
    }
    waitMs(1000);
    watch();
    stopRun();
    const long rssEnd = bench::statusKb("VmRSS:");
    watcher.stop();
    endProgram();
    finished = true;
    guard.join();
    m_live->stop();
    m_simulator.stop();
    m_ostra.stop();
    print(seconds, rssStart, rssEnd);
    int lost = 0;
    for (const auto &c : m_commands)
        lost += c.second.lost;
    for (const auto &r : m_runCounts)
        lost += r.second.missing;
    return lost > 0 || m_stuckEvents > 0 ? 1 : 0;
}

void Soak::print(int seconds, long rssStart, long rssEnd)
{
    std::printf("soak run: %d s, %zu Vireo instruments on one line at %u baud and an Ostra instrument on another "
                "at 19200 baud, stuck bound %d ms\n",
                seconds, m_instruments.size() - 1, m_baud, m_boundMs);
    std::printf("requests on the line: %zu; line vanished and came back %d times, program started again %d times\n",
                m_requests, m_lineReturns, m_restarts);
    for (size_t i = 0; i < m_polledAfterReturn.size(); ++i)
        std::printf("after the line came back (%zu): %d of %zu instruments answered the polling again\n", i + 1,
                    m_polledAfterReturn[i], m_instruments.size());
    std::printf("faults injected            injected  met a polling read  met a command's write  never met\n");
    for (const auto &f : m_faults) {
        const FaultCount &c = f.second;
        std::printf("  %-24s %8d  %18d  %21d  %9d\n", faultName(f.first), c.injected, c.metRead, c.metWrite,
                    std::max(0, c.injected - c.metRead - c.metWrite));
    }
    std::printf("faults injected on the Ostra line\n");
    for (const auto &f : m_ostraFaults) {
        const FaultCount &c = f.second;
        std::printf("  %-24s %8d  %18d  %21s  %9d\n", ostraFaultName(f.first), c.injected, c.metRead, "-",
                    std::max(0, c.injected - c.metRead));
    }
    std::printf("failures the program showed (message boxes and balloon hints):\n");
    if (m_shownTexts.empty())
        std::printf("  none\n");
    for (const auto &t : m_shownTexts)
        std::printf("  %4d x %s\n", t.second, qPrintable(t.first));
    std::printf(
        "commands                    given  confirmed  reported failed (instrument took it)  LOST  not given\n");
    for (const auto &c : m_commands)
        std::printf("  %-24s %6d  %9d  %15d (%d)  %23d  %9d\n", c.first.c_str(), c.second.given, c.second.confirmed,
                    c.second.failed, c.second.failedButTaken, c.second.lost, c.second.notGiven);
    std::printf("commands by the fault their write met:\n");
    for (const auto &f : m_outcomeByFault) {
        std::printf("  %-24s", f.first.c_str());
        for (const auto &o : f.second)
            std::printf(" %s %d", o.first.c_str(), o.second);
        std::printf("\n");
    }
    for (const std::string &d : m_lostDetails)
        std::printf("  LOST: %s\n", d.c_str());
    std::printf(
        "data-logger run (500 ms)      runs  samples taken  log lines  samples LOST  switched off by a fault\n");
    for (const auto &r : m_runCounts)
        std::printf("  %-28s %4d  %13d  %9d  %12d  %23d\n", r.first.c_str(), r.second.runs, r.second.samples,
                    r.second.logged, r.second.missing, r.second.switchedOff);
    std::printf("  set-point program writes on the line: %d; user set-points handed to the run: %d, taken by the "
                "instrument: %d; longest time without a sample during a run: %.0f ms\n",
                m_programWrites, m_setpointsToRun, m_setpointsToRunTaken, m_longestSampleGapMs);
    for (const std::string &d : m_runLostDetails)
        std::printf("  RUN LOST: %s\n", d.c_str());
    for (const std::string &d : m_stuckDetails)
        std::printf("  STUCK %s\n", d.c_str());
    std::printf("state machine: longest time without a request while polling %.0f ms, longest out of polling "
                "outside a command %.0f ms: %s\n",
                m_longestGapMs, m_longestOutOfPollingMs,
                m_stuckEvents ? qPrintable(QStringLiteral("STUCK %1 times").arg(m_stuckEvents)) : "never stuck");
    std::printf("resident memory: %.1f MB at the start, %.1f MB at the end (peak %.1f MB)\n", rssStart / 1024.0,
                rssEnd / 1024.0, std::max(rssEnd, bench::statusKb("VmHWM:")) / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = 180;
    unsigned seed = 1;
    unsigned baud = 9600;
    int boundMs = 10000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(10, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seed"))
            seed = unsigned(std::strtoul(argv[i + 1], nullptr, 10));
        else if (!std::strcmp(argv[i], "--baud"))
            baud = unsigned(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--bound-ms"))
            boundMs = std::max(100, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    platform::startProgramNumbers();
    std::printf("seed %u\n", seed);
    Soak soak(seed, baud, boundMs);
    return soak.run(seconds);
}
