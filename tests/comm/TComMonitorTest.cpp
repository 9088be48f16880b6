// The traffic monitor: line formats, the line cap, what its window lists once opened, and lines from
// a worker thread.

#include "TComMonitor.h"
#include "Clock.h"

#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QThread>

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

QStringList format(const Bytes& b, bool sent, int mode, int elapsed, int& running, const QSet<uint16_t>& masked = {})
{
    return TComMonitor::formatFrame(b.data(), static_cast<int>(b.size()), sent, mode, elapsed, running, masked);
}

// The lines a monitor's window lists, top to bottom.
QStringList listed(const QListWidget* window)
{
    QStringList texts;
    for (int i = 0; i < window->count(); ++i)
        texts << window->item(i)->text();
    return texts;
}

// A monitor that decodes Modbus, its window made (not shown), its times taken from a clock the
// test moves.
struct DecodingMonitor {
    static TComMonitorLayout decoding()
    {
        TComMonitorLayout layout;
        layout.decodeModbus = true;
        return layout;
    }
    DecodingMonitor() { monitor.OpenWindow("COM3: 9600Baud"); }
    platform::SteppingClock clock;
    platform::ScopedClock useClock{&clock};
    TComMonitor monitor{nullptr, decoding()};
};

TEST(TComMonitorFormat, ModbusFrames)
{
    struct Case {
        const char* name;
        Bytes frame;
        bool sent;
        int elapsed;
        QStringList lines;
    };
    Bytes big{0x01, 0x03, 0x80};
    for (int i = 0; i < 128; ++i)
        big.push_back(static_cast<uint8_t>(i));
    big.push_back(0xAA);
    big.push_back(0xBB);
    const Case cases[] = {
        {"read request",
         {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A},
         true,
         12,
         {"    12 ms:-->   Adr:01, Read  Reg:0000 Cnt:   1, CRC:0A84"}},
        {"read answer",
         {0x01, 0x03, 0x02, 0x00, 0x64, 0xB9, 0xAF},
         false,
         0,
         {"       ms:   <--Adr:01, Read  Cnt:   2 Data : 00 64 B9 AF "}},
        {"write single",
         {0x01, 0x06, 0x00, 0x01, 0x01, 0xF4, 0xD8, 0x1D},
         true,
         5,
         {"     5 ms:-->   Adr:01, Write Reg:0001 Cnt: 500, Anz:  8, 1D "}},
        {"write answer",
         {0x01, 0x10, 0x00, 0x14, 0x00, 0x02, 0x01, 0xCC},
         false,
         1000,
         {"  1000 ms:   <--Adr:01, Write Reg:0014 Cnt:   2, CRC:CC01"}},
        {"write two registers",
         {0x02, 0x10, 0x00, 0x14, 0x00, 0x02, 0x04, 0x3F, 0x80, 0x00, 0x00, 0x12, 0x34},
         true,
         3,
         {"     3 ms:-->   Adr:02, Write Reg:0014 Cnt:   2, Anz:  4, 3F 80 ", "  0002   :      00 00 12 34 "}},
        {"exception answer", {0x01, 0x83, 0x02, 0xC0, 0xF1}, false, 7, {"     7 ms:   <--Adr:0102 C0 F1 "}},
        // Numbers wider than their fields widen the line; none is cut.
        {"write single of a five-digit value after seven digits of milliseconds",
         {0x01, 0x06, 0x00, 0x01, 0xFF, 0xFF, 0xD9, 0x9A},
         true,
         1234567,
         {"1234567 ms:-->   Adr:01, Write Reg:0001 Cnt:65535, Anz:  9, 9A "}},
        {"read answer after a time that went back",
         {0x01, 0x03, 0x02, 0x00, 0x64, 0xB9, 0xAF},
         false,
         -5,
         {"    -5 ms:   <--Adr:01, Read  Cnt:   2 Data : 00 64 B9 AF "}},
    };
    for (const Case& c : cases) {
        int running = 99;
        EXPECT_EQ(format(c.frame, c.sent, 1, c.elapsed, running), c.lines) << c.name;
    }

    int running = 0;
    QStringList lines = format(big, false, 1, 1, running);
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], "     1 ms:   <--Adr:01, Read  Cnt: 128 Data : 00 01 02 03 04 05 ");
    EXPECT_TRUE(lines[1].startsWith("  0006   :      06 07 ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("  0016   :      16 17 ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("  0026   :      ")) << lines[3].toStdString();
    EXPECT_EQ(lines[8], "  0076   :      76 77 78 79 7A 7B 7C 7D 7E 7F AA BB ");
    EXPECT_EQ(running, 130);
}

TEST(TComMonitorFormat, HexDumpAndText)
{
    Bytes frame;
    for (int i = 0; i < 20; ++i)
        frame.push_back(static_cast<uint8_t>(0xA0 + i));
    int running = 4;
    EXPECT_EQ(format(frame, true, 2, 3, running),
              (QStringList{"     3 ms:-->   A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF ",
                           "  0014   :      B0 B1 B2 B3 "}));
    EXPECT_EQ(running, 24); // a hex dump does not start the count again
    // A count past four hex digits shows all of them.
    running = 0xFFF0;
    EXPECT_EQ(format(frame, false, 2, 0, running),
              (QStringList{"       ms:   <--A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF ",
                           "  10000   :      B0 B1 B2 B3 "}));
    running = 24;

    Bytes text{'S', 'N', '?', '\r', '\n'};
    EXPECT_EQ(format(text, false, 0, 2, running), QStringList{"     2 ms:   <--SN?\r\n"});
    EXPECT_EQ(running, 0);
    Bytes stop{'A', 0, 'B'};
    EXPECT_EQ(format(stop, true, 0, 0, running), QStringList{"       ms:-->   A"});
    Bytes longText(400, 'x');
    EXPECT_EQ(format(longText, true, 0, 0, running).first().size(), 255);
}

TEST(TComMonitorFormat, AccessCodeIsMasked)
{
    int running = 0;
    const QSet<uint16_t> masked{86};
    Bytes code{0x01, 0x10, 0x00, 0x56, 0x00, 0x02, 0x04, 0x00, 0x01, 0xE2, 0x40, 0x11, 0x22};
    QStringList lines = format(code, true, 1, 0, running, masked);
    EXPECT_EQ(lines, (QStringList{"       ms:-->   Adr:01, Write Reg:0056 Cnt:   2, Anz:  4, ** ** ",
                                  "  0002   :      ** ** ** ** "}));
    Bytes single{0x01, 0x06, 0x00, 0x56, 0x12, 0x34, 0x55, 0x66};
    lines = format(single, true, 1, 0, running, masked);
    EXPECT_FALSE(lines.join(' ').contains("4660")) << lines.join('|').toStdString();
    Bytes echo = single;
    lines = format(echo, false, 1, 0, running, masked);
    EXPECT_FALSE(lines.join(' ').contains("4660")) << lines.join('|').toStdString();
    EXPECT_FALSE(lines.join(' ').contains("6655")) << lines.join('|').toStdString();
    // Other registers are shown as they are.
    Bytes other{0x01, 0x06, 0x00, 0x10, 0x12, 0x34, 0x55, 0x66};
    EXPECT_TRUE(format(other, false, 1, 0, running, masked).join(' ').contains("4660"));
}

TEST(TComMonitor, TimesLinesWithTheClockAndKeepsAtMost5001)
{
    DecodingMonitor m;
    platform::SteppingClock& clock = m.clock;
    TComMonitor& monitor = m.monitor;
    ASSERT_NE(monitor.window(), nullptr);
    EXPECT_EQ(monitor.window()->windowTitle(), "COM3: 9600Baud");
    EXPECT_FALSE(monitor.window()->isVisible());

    const Bytes request{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    monitor.AddSent(request.data(), 8, 0);
    clock.advance(12);
    monitor.AddSent(request.data(), 8, 0);
    EXPECT_TRUE(monitor.lines().last().startsWith("    12 ms:-->   Adr:01, Read "))
        << monitor.lines().last().toStdString();

    for (int i = 0; i < 5005; ++i)
        monitor.AddSent(request.data(), 8, 0);
    EXPECT_EQ(monitor.lines().size(), 5001);
    // The user who opens the window sees the lines held, oldest first, the newest chosen.
    monitor.SetVisible(true);
    ASSERT_TRUE(monitor.window()->isVisible());
    EXPECT_EQ(listed(monitor.window()), monitor.lines());
    EXPECT_EQ(monitor.window()->count(), 5001);
    EXPECT_EQ(monitor.window()->currentRow(), 5000);
}

// Lines that come while the window is open show at once; lines that come while it is closed are
// there when it opens again, in their order, and the window never holds more than the monitor does.
TEST(TComMonitor, TheOpenedWindowListsTheLinesHeldInTheirOrder)
{
    DecodingMonitor m;
    platform::SteppingClock& clock = m.clock;
    TComMonitor& monitor = m.monitor;
    // Each frame its own address, so that the lines tell their order.
    int sent = 0;
    const auto send = [&](int frames) {
        for (int i = 0; i < frames; ++i, ++sent) {
            const Bytes request{uint8_t(sent % 247 + 1), 0x03, uint8_t(sent >> 8), uint8_t(sent), 0x00, 0x01, 0, 0};
            clock.advance(1);
            monitor.AddSent(request.data(), 8, 0);
        }
    };
    const struct {
        const char* what;
        bool open;  // the window is open while the frames come
        int frames; // frames sent meanwhile
    } steps[] = {{"a few lines while it is closed", false, 3},
                 {"opened: lines come one by one", true, 7},
                 {"closed again while more come", false, 40},
                 {"opened again and the history runs over", true, 5100},
                 {"closed while the whole history is replaced", false, 5200},
                 {"open again", true, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        monitor.SetVisible(step.open);
        send(step.frames);
        if (!step.open)
            monitor.SetVisible(true);
        EXPECT_EQ(listed(monitor.window()), monitor.lines());
        EXPECT_EQ(monitor.window()->currentRow(), monitor.window()->count() - 1);
        EXPECT_LE(monitor.window()->count(), 5001);
    }
    EXPECT_EQ(monitor.lines().size(), 5001);
    EXPECT_TRUE(monitor.lines().last().contains(QStringLiteral("Reg:") +
                                                QStringLiteral("%1").arg(sent - 1, 4, 16, QChar('0')).toUpper()))
        << monitor.lines().last().toStdString();
}

TEST(TComMonitor, WindowsWithoutPositionOpenOnTheScreenApartFromEachOther)
{
    TComMonitorLayout layout;
    // Monitors of port objects whose windows never opened (every listed instrument has one) take no
    // place on the screen.
    std::vector<std::unique_ptr<TComMonitor>> unopened;
    for (int i = 0; i < 8; ++i)
        unopened.push_back(std::make_unique<TComMonitor>(nullptr, layout));
    std::vector<std::unique_ptr<TComMonitor>> monitors;
    for (int i = 0; i < 3; ++i) {
        monitors.push_back(std::make_unique<TComMonitor>(nullptr, layout));
        monitors.back()->OpenWindow(QString("COM%1").arg(i + 1));
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GE(screen.width(), 800) << "the test needs room for two windows side by side";
    // As many as the screen holds lie apart; the others lie over them, offset.
    const size_t apart = size_t(std::max(1, screen.width() / 400) * std::max(1, screen.height() / 420));
    for (size_t i = 0; i < monitors.size(); ++i) {
        const QRect placed = monitors[i]->window()->geometry();
        EXPECT_EQ(placed.size(), QSize(400, 420));
        EXPECT_TRUE(screen.contains(placed)) << i;
        for (size_t j = 0; j < i; ++j) {
            if (i < apart) {
                EXPECT_FALSE(placed.intersects(monitors[j]->window()->geometry())) << i << " over " << j;
            }
            EXPECT_NE(placed.topLeft(), monitors[j]->window()->geometry().topLeft()) << i << " on " << j;
        }
    }
    // The first lies at the right edge, the next to its left.
    EXPECT_EQ(monitors[0]->window()->geometry().right(), screen.right());
    EXPECT_EQ(monitors[1]->window()->geometry().right(), screen.right() - 400);
    // A closed monitor's place is taken by the next window.
    const QRect freed = monitors[1]->window()->geometry();
    monitors[1].reset();
    TComMonitor next(nullptr, layout);
    next.OpenWindow(QStringLiteral("COM9"));
    EXPECT_EQ(next.window()->geometry(), freed);

    monitors[0]->SetVisible(true);
    EXPECT_TRUE(monitors[0]->window()->isVisible());
    monitors[0]->SetVisible(false);
    EXPECT_FALSE(monitors[0]->window()->isVisible());
}

// Windows placed around areas to keep clear (the main window's pages, where the data logger's run
// panel lies) never cover them: beside them where a window fits whole, else in the largest strip left,
// made smaller; without such areas the whole screen is used as before.
TEST(TComMonitor, WindowsLieOutsideTheAreasToKeepClear)
{
    const QSize size(400, 420);
    const struct {
        const char* what;
        QRect screen;
        QList<QRect> keepClear;
        QRect area; // where the windows go
        bool whole; // the windows keep their size
    } cases[] = {
        {"nothing to keep clear", QRect(0, 0, 1920, 1080), {}, QRect(0, 0, 1920, 1080), true},
        {"pages in the middle of a wide screen",
         QRect(0, 0, 1920, 1080),
         {QRect(448, 190, 1024, 400)},
         QRect(0, 590, 1920, 490),
         true},
        {"pages across the screen", QRect(0, 0, 1024, 768), {QRect(0, 80, 1024, 420)}, QRect(0, 500, 1024, 268), false},
        {"pages at the left and top",
         QRect(0, 0, 1280, 1024),
         {QRect(0, 0, 800, 500), QRect(100, 400, 600, 300)},
         QRect(800, 0, 480, 1024),
         true},
        {"pages beyond the screen's edge",
         QRect(0, 0, 800, 600),
         {QRect(-112, 20, 1024, 430)},
         QRect(0, 450, 800, 150),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect area = TComMonitor::freeArea(size, c.screen, c.keepClear);
        EXPECT_EQ(area, c.area);
        for (int slot = 0; slot < 3; ++slot) {
            const QRect placed = TComMonitor::placeWindow(slot, size, area);
            EXPECT_TRUE(c.screen.contains(placed)) << slot;
            for (const QRect& kept : c.keepClear)
                EXPECT_FALSE(placed.intersects(kept)) << slot;
            EXPECT_EQ(placed.size() == size, c.whole) << slot;
        }
    }
    // Areas that fill the screen leave no other place.
    EXPECT_EQ(TComMonitor::freeArea(size, QRect(0, 0, 800, 600), {QRect(-10, -10, 900, 700)}), QRect(0, 0, 800, 600));
}

TEST(TComMonitor, EveryPlaceLiesOnTheScreenHoweverManyWindowsOpen)
{
    const QRect screens[] = {QRect(0, 0, 1024, 768), QRect(-1280, 0, 1280, 1024), QRect(0, 0, 300, 200)};
    for (const QRect& screen : screens)
        for (int slot = 0; slot < 40; ++slot) {
            const QRect placed = TComMonitor::placeWindow(slot, QSize(400, 420), screen);
            EXPECT_TRUE(screen.contains(placed)) << slot;
            // Within one round of the screen, no two windows overlap.
            const int perScreen = std::max(1, screen.width() / 400) * std::max(1, screen.height() / 420);
            for (int other = slot - slot % perScreen; other < slot; ++other)
                EXPECT_FALSE(placed.intersects(TComMonitor::placeWindow(other, QSize(400, 420), screen)))
                    << slot << " " << other;
        }
}

TEST(TComMonitor, LinesFromAWorkerReachTheWindowInTheGuiThread)
{
    TComMonitorLayout layout;
    layout.decodeModbus = true;
    TComMonitor monitor(nullptr, layout);
    monitor.OpenWindow("COM4: 9600Baud");
    monitor.SetVisible(true);
    QThread* widgetThread = nullptr;
    int inserted = 0;
    QObject::connect(monitor.window()->model(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) {
                         widgetThread = QThread::currentThread();
                         inserted += last - first + 1;
                     });
    const Bytes answer{0x01, 0x03, 0x02, 0x00, 0x64, 0xB9, 0xAF};
    const auto fromWorker = [&](int frames) {
        std::thread worker([&] {
            for (int i = 0; i < frames; ++i)
                monitor.AddReceived(answer.data(), 7, 0);
        });
        worker.join();
    };

    fromWorker(50);
    EXPECT_EQ(monitor.lines().size(), 50);
    EXPECT_EQ(monitor.window()->count(), 0); // nothing touched the widget from the worker
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor.window()->count(), 50);
    EXPECT_EQ(inserted, 50);
    EXPECT_EQ(widgetThread, QCoreApplication::instance()->thread());

    // Closed, the window is left alone; opened, it lists what came meanwhile.
    monitor.SetVisible(false);
    fromWorker(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(inserted, 50);
    monitor.SetVisible(true);
    EXPECT_EQ(listed(monitor.window()), monitor.lines());
    EXPECT_EQ(monitor.window()->count(), 80);

    // Lines still on their way when the window opens are listed once.
    fromWorker(20);
    monitor.SetVisible(false);
    monitor.SetVisible(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(listed(monitor.window()), monitor.lines());
    EXPECT_EQ(monitor.window()->count(), 100);
    EXPECT_EQ(inserted, 100);
    EXPECT_EQ(widgetThread, QCoreApplication::instance()->thread());
}

TEST(TComMonitor, MonitorDestroyedInAWorkerLeavesNoQueuedCallBehind)
{
    TComMonitorLayout layout;
    auto* monitor = new TComMonitor(nullptr, layout);
    monitor->OpenWindow("COM8: 9600Baud");
    QPointer<QListWidget> window = monitor->window();
    std::thread worker([&] {
        const Bytes answer{0x01, 0x03, 0x02, 0x00, 0x64, 0xB9, 0xAF};
        for (int i = 0; i < 20; ++i)
            monitor->AddReceived(answer.data(), 7, 0);
        monitor->SetTitle("gone");
        delete monitor;
    });
    worker.join();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

} // namespace
