// instrument-sim: plays Modbus RTU instruments on a pseudo-terminal and prints its device path, so
// that the program (with that path under Device in a port's section) finds instruments on a machine
// without any.

#include "InstrumentSimulator.h"
#include "OstraSimulator.h"
#include "RegisterTable.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifdef INSTRUMENT_SIM_WITH_DB
#include "DeviceDbImage.h"
#include "FormatSettings.h"
#include "PressureController.h"
#include "VireoInstrument.h"

#include <QCoreApplication>
#include <chrono>
#include <ctime>
#include <memory>
#endif

namespace {

void usage()
{
    std::cerr << "usage: instrument-sim [--demo] [--table FILE] [--baud RATE] [--link PATH]\n"
                 "  --demo        instruments at the bus addresses 1 and 2 (the default without --table)\n"
                 "  --table FILE  register image from a table (see RegisterTable.h)\n"
                 "  --baud RATE   emulate the wire time of this baud rate\n"
                 "  --link PATH   also make PATH a symbolic link to the device\n"
                 "  --ostra PATH  also an Ostra instrument on a line of its own, linked at PATH; its\n"
                 "                device is printed on a second line\n"
                 "  --ostra-serial NUMBER\n"
                 "                the serial number of the Ostra instrument (default: that of its\n"
                 "                factory image)\n"
#ifdef INSTRUMENT_SIM_WITH_DB
                 "  --vireo VERSION[@ADDRESS[:SERIAL]]\n"
                 "                a Vireo instrument of that firmware version, its registers from the\n"
                 "                device database, its live values moving (repeatable; address 1)\n"
                 "  --pressure VERSION[@ADDRESS[:SERIAL]]\n"
                 "                the same instrument made a pressure controller: in pressure control,\n"
                 "                its pressure following its set-point, five PID sets that differ\n"
                 "                (repeatable)\n"
                 "  --db FOLDER   the folder whose Resources/DeviceDB.sqlite is read (default: the\n"
                 "                folder of this program)\n"
#endif
        ;
}

// Makes linkPath a symbolic link to device, replacing a link left by an earlier run but never a
// file that is something else.
bool linkDevice(const std::string& linkPath, const std::string& device)
{
    struct stat st;
    // lstat looks at the link itself, so a link whose pseudo-terminal is gone is still found and
    // replaced. If lstat fails, symlink below meets the same trouble and reports it.
    if (::lstat(linkPath.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::cerr << "instrument-sim: " << linkPath << " exists and is not a symbolic link\n";
            return false;
        }
        ::unlink(linkPath.c_str());
    }
    if (::symlink(device.c_str(), linkPath.c_str()) != 0) {
        std::cerr << "instrument-sim: cannot link " << linkPath << ": " << std::strerror(errno) << "\n";
        return false;
    }
    return true;
}

// An empty path means the option was not given. The type is checked again, so a regular file that
// has taken the link's place meanwhile stays.
void unlinkDevice(const std::string& linkPath)
{
    struct stat st;
    if (!linkPath.empty() && ::lstat(linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(linkPath.c_str());
}

} // namespace

// Reads the options, collects the slave images, starts the simulators, prints their device paths,
// then waits for a stop signal and takes everything down. Images come from the table first, then
// the device database, then the demo, and are complete before they are handed to the simulator.
// The exit code is 2 for a wrong command line, 1 when something cannot be read, started or linked,
// and 0 after a stop signal.
int main(int argc, char** argv)
{
    bool demo = false;
    std::string tableFile, linkPath, ostraLink;
    std::vector<std::string> dbArguments;
    // Grows together with dbArguments, so one index serves both.
    std::vector<bool> dbPressure; // per argument: made a pressure controller
    std::string dbFolder;
    unsigned long baud = 0;
    // -1 means the option was not given; the factory serial number then stays.
    long ostraSerial = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advances i past the value it returns, so the loop does not take the value for an option.
        // A missing value ends the program with code 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--demo")
            demo = true;
        else if (a == "--table")
            tableFile = next();
        else if (a == "--link")
            linkPath = next();
        else if (a == "--ostra")
            ostraLink = next();
        else if (a == "--ostra-serial") {
            try {
                ostraSerial = std::stol(next());
            } catch (...) {
                // Text that is no number gets a value the range check below refuses, so both
                // errors share one way out.
                ostraSerial = -1;
            }
            if (ostraSerial < 1 || ostraSerial > 99999999) {
                usage();
                return 2;
            }
        } else if (a == "--vireo" || a == "--pressure") {
            dbArguments.push_back(next());
            dbPressure.push_back(a == "--pressure");
        } else if (a == "--db")
            dbFolder = next();
        else if (a == "--baud") {
            try {
                baud = std::stoul(next());
            } catch (...) {
                usage();
                return 2;
            }
        } else {
            usage();
            // Help that was asked for is a success; an unknown option is not.
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }

    std::vector<sim::SlaveImage> slaves;
    if (!tableFile.empty()) {
        std::ifstream in(tableFile);
        if (!in) {
            std::cerr << "instrument-sim: cannot read " << tableFile << "\n";
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!sim::parseTable(text.str(), &slaves, &error)) {
            std::cerr << "instrument-sim: " << tableFile << ": " << error << "\n";
            return 1;
        }
    }
#ifdef INSTRUMENT_SIM_WITH_DB
    // Declared outside the block so that the application object lives until main returns. It is
    // created only when database instruments were asked for.
    std::unique_ptr<QCoreApplication> app;
    std::vector<sim::DbInstrument> dbInstruments;
    if (!dbArguments.empty()) {
        app = std::make_unique<QCoreApplication>(argc, argv);
        platform::startProgramNumbers();
        std::string error;
        if (!sim::dbInstrumentsFromArguments(dbFolder, dbArguments, &dbInstruments, &error)) {
            std::cerr << "instrument-sim: " << error << "\n";
            return 1;
        }
        // The index ties each instrument to its flag in dbPressure, which relies on the
        // instruments being in the order of the arguments.
        for (size_t i = 0; i < dbInstruments.size(); ++i) {
            sim::DbInstrument& d = dbInstruments[i];
            // the instruments a user meets hold calibrated tables, one of them selected
            if (auto behaviour = sim::giveVireoBehaviour(d))
                sim::giveCalibratedTables(d, *behaviour);
            // Comes after the Vireo behaviour and tables are set, and works on that same image. An
            // instrument without the needed registers ends the program.
            if (i < dbPressure.size() && dbPressure[i] && !sim::makePressureController(d, &d.image)) {
                std::cerr << "instrument-sim: " << d.version.toStdString()
                          << " has no pressure controller's registers\n";
                return 1;
            }
            // This copies the image, so changes to d.image have to be made above this line to
            // reach the simulator. The instrument itself stays in dbInstruments for the drivers
            // below.
            slaves.push_back(d.image);
        }
    }
#else
    // The database options are still parsed in a build without the database, and are refused here.
    if (!dbArguments.empty() || !dbFolder.empty()) {
        usage();
        return 2;
    }
#endif
    // The demo instruments are the fallback when neither a table nor a database instrument is
    // given. With --demo they are added to the others; --ostra alone does not prevent them.
    if (demo || (tableFile.empty() && dbArguments.empty())) {
        for (const sim::SlaveImage& s : sim::demoSlaves())
            slaves.push_back(s);
    }

    // Block the stop signals before the simulator's thread starts, so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Threads started later inherit this mask. Blocking also keeps these signals from ending the
    // process by default, so the links are removed at the end of main.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::InstrumentSimulator simulator;
    for (const sim::SlaveImage& s : slaves)
        simulator.addSlave(s);
    // Zero means no --baud, and the simulator keeps its own setting.
    if (baud)
        simulator.setBaudRate(static_cast<uint32_t>(baud));
    // A soft reset restarts an instrument into its bootloader, so that a firmware update can be tried.
    simulator.setBootloader(sim::BootloaderOptions());
    std::string error;
    if (!simulator.start(&error)) {
        std::cerr << "instrument-sim: " << error << "\n";
        return 1;
    }
    // The link needs the device path, which is read once the simulator has started.
    if (!linkPath.empty() && !linkDevice(linkPath, simulator.devicePath()))
        return 1;
    sim::OstraSimulator ostra;
    // The serial number is written into the image before the start, and the checksum is brought up
    // to date after the change.
    if (ostraSerial > 0) {
        ostra.setInt32(sim::OstraSimulator::kSerialNumberAddress, static_cast<int32_t>(ostraSerial));
        ostra.updateChecksum();
    }
    // The object exists in every run, but it is started only when --ostra gave a path for its
    // link.
    if (!ostraLink.empty()) {
        if (!ostra.start(&error)) {
            std::cerr << "instrument-sim: " << error << "\n";
            return 1;
        }
        if (!linkDevice(ostraLink, ostra.devicePath()))
            return 1;
    }
#ifdef INSTRUMENT_SIM_WITH_DB
    sim::LiveValueDriver live(simulator);
    for (const sim::DbInstrument& d : dbInstruments)
        live.add(d);
    if (!dbInstruments.empty())
        live.start();
    // Unlike live, this driver has no start call here: the wait loop below moves it by calling
    // step.
    sim::PressureDriver pressure(simulator);
    bool anyPressure = false;
    for (size_t i = 0; i < dbInstruments.size(); ++i)
        if (i < dbPressure.size() && dbPressure[i]) {
            pressure.add(dbInstruments[i], dbInstruments[i].image.address);
            anyPressure = true;
        }
#endif
    // By now the links exist, so a script can use them as soon as it has read the path. endl
    // flushes, which matters when the output is a pipe and would otherwise be held back.
    std::cout << simulator.devicePath() << std::endl;
    if (!ostraLink.empty())
        std::cout << ostra.devicePath() << std::endl;

    int signal = 0;
#ifdef INSTRUMENT_SIM_WITH_DB
    // Without a pressure controller nothing has to be done between signals, so the else branch
    // simply sleeps in sigwait. In a build without the database that call stands alone.
    if (anyPressure) {
        // the pressure controllers move on between two stop signals, five times a second
        auto last = std::chrono::steady_clock::now();
        const timespec period{0, 200 * 1000 * 1000};
        for (;;) {
            // Gives the signal number, or -1 when the 0.2 seconds pass without a signal; then the
            // loop goes on to the next step.
            signal = sigtimedwait(&stopSignals, nullptr, &period);
            if (signal > 0)
                break;
            const auto now = std::chrono::steady_clock::now();
            // Passes the time really elapsed, not the nominal period: a wake-up after 0.25 seconds
            // steps by 0.25. The steady clock keeps changes of the system time out of it.
            pressure.step(std::chrono::duration<double>(now - last).count());
            last = now;
        }
    } else
#endif
        sigwait(&stopSignals, &signal);
#ifdef INSTRUMENT_SIM_WITH_DB
    // The live driver was built on the simulator, so it stops before the simulator does.
    live.stop();
#endif
    simulator.stop();
    ostra.stop();
    // Both calls are made in every run; for an option that was not given the path is empty and
    // nothing happens.
    unlinkDevice(linkPath);
    unlinkDevice(ostraLink);
    return 0;
}
