// The modem control lines of a port: both port kinds open with DTR and RTS off and keep them off
// when their line settings are written again. A pseudo-terminal has no modem lines, so the test
// watches the requests the serial code makes of the terminal driver: this program's own ioctl
// notes every modem-line request and passes it on to the system's.

#include "CInterfaceSettings.h"
#include "CSerial.h"
#include "CSerialOstra.h"
#include "Clock.h"
#include "IniFile.h"
#include "ScriptedUi.h"
#include "SimulatedLine.h"
#include "StaticIniFile.h"
#include "TestProgramFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/ioctl.h>

#include <cstdarg>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct ModemRequest {
    int fd;
    unsigned long request; // TIOCMBIC, TIOCMBIS or TIOCMSET
    int bits;
};

std::mutex g_requestsMutex;
std::vector<ModemRequest> g_requests;

std::vector<ModemRequest> requestsOn(int fd)
{
    std::lock_guard<std::mutex> lock(g_requestsMutex);
    std::vector<ModemRequest> list;
    for (const ModemRequest& r : g_requests)
        if (r.fd == fd)
            list.push_back(r);
    return list;
}

// What the driver is left with for DTR and RTS after the requests in order, starting from an open
// terminal's raised lines; -1 for a line no request touched.
int finalLine(const std::vector<ModemRequest>& list, int line)
{
    int state = -1;
    for (const ModemRequest& r : list) {
        if (r.request == TIOCMBIC && (r.bits & line))
            state = 0;
        if (r.request == TIOCMBIS && (r.bits & line))
            state = 1;
        if (r.request == TIOCMSET)
            state = (r.bits & line) ? 1 : 0;
    }
    return state;
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if ((request == TIOCMBIC || request == TIOCMBIS || request == TIOCMSET) && argument) {
        std::lock_guard<std::mutex> lock(g_requestsMutex);
        g_requests.push_back({fd, request, *static_cast<const int*>(argument)});
    }
    using Ioctl = int (*)(int, unsigned long, ...);
    static const Ioctl system = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    return system(fd, request, argument);
}

namespace {

TEST(ModemLines, DtrAndRtsAreOffAfterOpeningAndAfterNewLineSettings)
{
    struct Kind {
        const char* name;
        std::function<std::unique_ptr<CInterface>(CInterfaceSettings*)> make;
    };
    const Kind kinds[] = {
        {"Modbus port", [](CInterfaceSettings* s) { return std::make_unique<CSerial>("COM5", s); }},
        {"Ostra port", [](CInterfaceSettings* s) { return std::make_unique<CSerialOstra>("COM5", s); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        testsupport::TestProgramFolder folder;
        testsupport::ScriptedUiScope ui;
        platform::SteppingClock clock;
        platform::ScopedClock useClock(&clock);
        platform::CIniFile& ini = staticIniFile();
        ini.setFileName(folder.settingsFile());
        {
            testsupport::SimulatedLine line(ini, "COM5");
            CInterfaceSettings settings("COM5");
            std::unique_ptr<CInterface> port = kind.make(&settings);
            ASSERT_FALSE(port->notOpen);
            const int fd = CInterface::getUsedPorts().at("COM5").handle;
            EXPECT_EQ(finalLine(requestsOn(fd), TIOCM_DTR), 0);
            EXPECT_EQ(finalLine(requestsOn(fd), TIOCM_RTS), 0);

            // new line settings leave them off too
            {
                std::lock_guard<std::mutex> lock(g_requestsMutex);
                g_requests.clear();
            }
            settings.baudRate = 19200;
            EXPECT_TRUE(port->applySettings(settings));
            EXPECT_EQ(finalLine(requestsOn(fd), TIOCM_DTR), 0);
            EXPECT_EQ(finalLine(requestsOn(fd), TIOCM_RTS), 0);
            port.reset();
        }
        ini.setFileName(QString());
        std::lock_guard<std::mutex> lock(g_requestsMutex);
        g_requests.clear();
    }
}

} // namespace
