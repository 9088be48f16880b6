#pragma once
// The traffic monitor of one port: a tool window listing each frame the port sends and receives,
// with the milliseconds since the previous line, decoded as Modbus or shown as text or hex dump.
//
// Ports are used from worker threads too: a frame is formatted in the calling thread and its lines
// reach the window through a queued call, so only the GUI thread ever touches the widget. The window
// lists lines only while it is open: when it opens it takes the held lines it has not shown.

#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QListWidget;
class QObject;
class QWidget;

struct TComMonitorLayout {
    int left = 0;     // 0: automatic (beside the other monitors, from the right edge of the screen)
    int top = 0;      // 0: automatic
    int width = 400;  // 0: 150
    int height = 420; // 0: 250
    bool decodeModbus = false;
};

class TComMonitor
{
public:
    static constexpr int kMaxLines = 5000; // more than this and the oldest line goes

    TComMonitor(QWidget* parent, const TComMonitorLayout& layout);
    virtual ~TComMonitor();
    TComMonitor(const TComMonitor&) = delete;
    TComMonitor& operator=(const TComMonitor&) = delete;
    virtual void reserved() {}

    // Creates the window, hidden; an existing window is reused and only gets the new title.
    void OpenWindow(const QString& title);
    void SetTitle(const QString& title);
    // Creates the window without a title if there is none, then shows or hides it.
    void SetVisible(bool visible);

    // Monitor mode (when decodeModbus is off): 1 Modbus decoding, 2 hex dump, other text.
    void AddSent(const uint8_t* bytes, int count, uint8_t monitorMode);
    void AddReceived(const uint8_t* bytes, int count, uint8_t monitorMode);

    // Register whose written value is shown as '*' (the instruments' access code).
    void addMaskedRegister(uint16_t reg);

    // The lines held, oldest first (any thread).
    QStringList lines() const;
    // The window (GUI thread), nullptr until created.
    QListWidget* window() const;

    // Formats one frame into lines. runningCount is the process-wide byte count of hex dumps.
    static QStringList formatFrame(const uint8_t* bytes, int count, bool sent, int mode, qint32 elapsedMs,
                                   int& runningCount, const QSet<uint16_t>& masked = {});

    static int liveMonitors();

    // Where the window of the slot-th open monitor lies on the screen's free area: apart from the
    // other slots and on the screen.
    static QRect placeWindow(int slot, QSize size, QRect screen);
    // The part of the screen where monitor windows of that size lie without covering any of the
    // areas to keep clear: the largest strip beside, above or below them that holds such a window
    // whole, else the largest strip (the windows are made smaller to fit); the whole screen when
    // nothing is to be kept clear or nothing is left beside it.
    static QRect freeArea(QSize size, QRect screen, const QList<QRect>& keepClear);
    // The screen areas (global coordinates) no monitor window opens over, asked on the GUI thread
    // whenever a window is placed: when it is made and when it is first shown. Where they leave no
    // room for a window to read in, they give way one by one, the first named first.
    static void setKeepClear(std::function<QList<QRect>()> areas);
    // The areas the function given to setKeepClear names now (none without one).
    static QList<QRect> areasToKeepClear();

private:
    void add(const uint8_t* bytes, int count, bool sent, uint8_t monitorMode);
    void deliver(const QStringList& lines);
    // The open window takes the held lines it has not shown yet (GUI thread).
    void syncWindow();
    void windowShown(bool open);
    void createWindow(const QString& title);
    // Sets the window where its layout or its slot puts it, outside the areas to keep clear.
    void placeWindowNow();

    QWidget* m_parent;
    TComMonitorLayout m_layout;
    QObject* m_guiContext = nullptr; // lives in the GUI thread; queued lines run in its context

    // Shared with the queued calls, so that a call still queued when the monitor is destroyed in
    // another thread finds it gone instead of touching freed memory.
    struct Alive {
        // Recursive: a queued call that shows the window runs the window's own call in it.
        std::recursive_mutex mutex;
        bool alive = true;
        template <class F>
        void run(F&& f)
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            if (alive)
                f();
        }
    };
    std::shared_ptr<Alive> m_alive = std::make_shared<Alive>();
    QPointer<QListWidget> m_window;
    int m_slot = 0;                        // its place among the monitor windows
    bool m_shownOnce = false;              // placed again when first shown; after that the user's place is kept
    std::atomic<bool> m_windowOpen{false}; // shown and not hidden since
    std::atomic<bool> m_syncPosted{false}; // a queued syncWindow() has not begun yet
    quint64 m_windowTotal = 0;             // lines delivered up to the last the window lists (GUI thread)
    mutable std::mutex m_mutex;
    std::deque<QString> m_lines;
    quint64 m_total = 0; // lines delivered since the monitor was made
    QSet<uint16_t> m_masked;
};
