#pragma once
// An instrument simulator on a pseudo-terminal for a test, entered under the key Device of a port's
// section in the settings file, so that the code under test opens "COMn" exactly as the program does.
// Header only: a test that uses it links the library instrument_sim.

#include "IniFile.h"
#include "InstrumentSimulator.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

class SimulatedLine
{
public:
    // Starts the simulator (fails the test when it cannot) and writes its device path under Device in
    // the section portName of settings.
    explicit SimulatedLine(platform::CIniFile& settings, const QString& portName = QStringLiteral("COM5"))
        : m_portName(portName)
    {
        std::string error;
        // The program reaches the line through a link of this line's own, never by the terminal's
        // name, which the next terminal made in any process gets once this line has vanished.
        m_simulator.setLinkPath(m_linkFolder.filePath(portName).toStdString());
        bool started = m_simulator.start(&error);
        EXPECT_TRUE(started) << "instrument simulator: " << error;
        settings.writeString(portName, QStringLiteral("Device"), devicePath());
    }
    ~SimulatedLine() { m_simulator.stop(); }
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    sim::InstrumentSimulator& simulator() { return m_simulator; }
    QString portName() const { return m_portName; }
    // Where the program finds the line: a link to the terminal while the line is up.
    QString devicePath() const { return QString::fromStdString(m_simulator.linkPath()); }

    // A slave with registers [first, first + values.size()) holding values.
    void addSlave(uint8_t address, uint16_t first, const std::vector<uint16_t>& values)
    {
        sim::SlaveImage image;
        image.address = address;
        for (size_t i = 0; i < values.size(); ++i)
            image.registers[static_cast<uint16_t>(first + i)] = values[i];
        m_simulator.addSlave(image);
    }

private:
    QTemporaryDir m_linkFolder; // outlives the simulator, which removes its link when it stops
    sim::InstrumentSimulator m_simulator;
    QString m_portName;
};

} // namespace testsupport
