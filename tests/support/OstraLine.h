#pragma once
// An Ostra instrument simulator on a pseudo-terminal for a test, entered under the key Device of a
// port's section in the settings file, so that the code under test opens "COMn" as the program does.
// Header only: a test that uses it links the library instrument_sim.

#include "IniFile.h"
#include "OstraSimulator.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

class OstraLine
{
public:
    explicit OstraLine(platform::CIniFile& settings, const QString& portName = QStringLiteral("COM2"))
        : m_portName(portName)
    {
        std::string error;
        // The program reaches the line through a link of this line's own, never by the terminal's
        // name, which the next terminal made in any process gets once this line has vanished.
        m_simulator.setLinkPath(m_linkFolder.filePath(portName).toStdString());
        bool started = m_simulator.start(&error);
        EXPECT_TRUE(started) << "Ostra simulator: " << error;
        // Longer than the program waits after a command before it takes the echo and purges the line
        // for the answer, as an instrument's fetch is; under a test's stepping clock the fetch is
        // counted in the program's time, so however late the program's thread comes to the purge, the
        // answer is not there yet.
        m_simulator.setFetchDelayMs(100);
        settings.writeString(portName, QStringLiteral("Device"), devicePath());
    }
    ~OstraLine() { m_simulator.stop(); }
    OstraLine(const OstraLine&) = delete;
    OstraLine& operator=(const OstraLine&) = delete;

    sim::OstraSimulator& simulator() { return m_simulator; }
    QString portName() const { return m_portName; }
    // Where the program finds the line: a link to the terminal while the line is up.
    QString devicePath() const { return QString::fromStdString(m_simulator.linkPath()); }

    void inject(sim::OstraFaultKind kind, int times = 1, const std::string& command = std::string(), int bytes = 1,
                char digit = '7')
    {
        sim::OstraFault f;
        f.kind = kind;
        f.times = times;
        f.command = command;
        f.bytes = bytes;
        f.digit = digit;
        m_simulator.injectFault(f);
    }

private:
    QTemporaryDir m_linkFolder; // outlives the simulator, which removes its link when it stops
    sim::OstraSimulator m_simulator;
    QString m_portName;
};

} // namespace testsupport
