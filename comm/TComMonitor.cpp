#include "TComMonitor.h"

#include "Clock.h"
#include "EventPump.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHideEvent>
#include <QListWidget>
#include <QObject>
#include <QScreen>
#include <QShowEvent>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

std::atomic<int> g_liveMonitors{0};

// The time of the last line and the running byte count of hex dumps, shared by all monitors.
std::mutex g_sharedMutex;
quint32 g_lastLineTick = platform::tickCount();
int g_runningCount = 0;

// The bus thread formats every frame as it goes: these are built by hand, not by a formatting call
// that parses its pattern each time.
constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHex2(QString& text, uint8_t b)
{
    text.append(QLatin1Char(kHexDigits[b >> 4])).append(QLatin1Char(kHexDigits[b & 0x0f]));
}

QString hex2(uint8_t b)
{
    QString text;
    appendHex2(text, b);
    return text;
}

// As printf's "%<width>d".
QString padded(int value, int width) { return QString::number(value).rightJustified(width, QLatin1Char(' ')); }

// As printf's "  %.4X   :      ".
QString continuationPrefix(int runningCount)
{
    return QStringLiteral("  ") +
           QString::number(uint(runningCount), 16).toUpper().rightJustified(4, QLatin1Char('0')) +
           QStringLiteral("   :      ");
}

// Appends bytes [from, n) as hex: the current line takes firstLineBytes more, further lines 16 each.
void dumpBytes(QStringList& out, QString line, const uint8_t* b, int from, int n, int firstLineBytes, int& runningCount,
               bool hidden = false)
{
    int onLine = 0;
    int capacity = firstLineBytes;
    for (int i = from; i < n; ++i) {
        if (onLine == capacity) {
            out << line;
            line = continuationPrefix(runningCount);
            onLine = 0;
            capacity = 16;
        }
        if (hidden)
            line += QLatin1String("**");
        else
            appendHex2(line, b[i]);
        line += QLatin1Char(' ');
        ++onLine;
        ++runningCount;
    }
    out << line;
}

QString maskedWord() { return QStringLiteral("****"); }

// The monitor's window tells its monitor when it opens and closes: a closed window is not filled
// line by line while the port talks, it takes what it missed when it opens again.
class TMonitorList : public QListWidget
{
public:
    TMonitorList(QWidget* parent, std::function<void(bool)> shown) : QListWidget(parent), m_shown(std::move(shown)) {}

protected:
    void showEvent(QShowEvent* event) override
    {
        QListWidget::showEvent(event);
        m_shown(true);
    }
    void hideEvent(QHideEvent* event) override
    {
        QListWidget::hideEvent(event);
        // A minimised window counts as open (it is still visible to Qt and gets no show event of
        // its own when the user brings it back).
        if (!event->spontaneous())
            m_shown(false);
    }

private:
    std::function<void(bool)> m_shown;
};

} // namespace

int TComMonitor::liveMonitors() { return g_liveMonitors.load(); }

TComMonitor::TComMonitor(QWidget* parent, const TComMonitorLayout& layout) : m_parent(parent), m_layout(layout)
{
    ++g_liveMonitors;
    if (QCoreApplication::instance()) {
        m_guiContext = new QObject;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            m_guiContext->moveToThread(QCoreApplication::instance()->thread());
    }
}

TComMonitor::~TComMonitor()
{
    {
        // Waits for a queued call that is running in the GUI thread right now; later ones see the
        // monitor gone and do nothing.
        std::lock_guard<std::recursive_mutex> lock(m_alive->mutex);
        m_alive->alive = false;
    }
    --g_liveMonitors;
    if (m_guiContext) {
        if (platform::isGuiThread())
            delete m_guiContext;
        else
            m_guiContext->deleteLater();
    }
    if (m_window) {
        if (platform::isGuiThread())
            delete m_window.data();
        else
            m_window->deleteLater();
    }
}

QRect TComMonitor::placeWindow(int slot, QSize size, QRect screen)
{
    // Side by side from the right edge of the screen's free area, rows upward from its bottom; when
    // the area is full, the next round lies a little offset over the first. Always on the screen.
    const int width = std::min(size.width(), screen.width());
    const int height = std::min(size.height(), screen.height());
    const int perRow = std::max(1, screen.width() / std::max(1, width));
    const int rows = std::max(1, screen.height() / std::max(1, height));
    const int round = slot / (perRow * rows);
    const int inRound = slot % (perRow * rows);
    // The offset stays within the room the rows leave free, so that no window of a round is pushed
    // over its neighbour by the screen's edge.
    const int spareX = screen.width() - perRow * width;
    const int spareY = screen.height() - rows * height;
    const int offsetX = spareX > 0 ? (24 * round) % spareX : 24 * round;
    const int offsetY = spareY > 0 ? (24 * round) % spareY : 24 * round;
    int left = screen.x() + screen.width() - (inRound % perRow + 1) * width - offsetX;
    int top = screen.y() + screen.height() - (inRound / perRow + 1) * height - offsetY;
    left = std::clamp(left, screen.x(), screen.x() + screen.width() - width);
    top = std::clamp(top, screen.y(), screen.y() + screen.height() - height);
    return QRect(left, top, width, height);
}

QRect TComMonitor::freeArea(QSize size, QRect screen, const QList<QRect>& keepClear)
{
    QRect kept;
    for (const QRect& area : keepClear)
        kept |= area.intersected(screen);
    if (kept.isEmpty())
        return screen;
    const QRect strips[] = {
        QRect(screen.topLeft(), QPoint(kept.left() - 1, screen.bottom())),    // left of it
        QRect(QPoint(kept.right() + 1, screen.top()), screen.bottomRight()),  // right of it
        QRect(screen.topLeft(), QPoint(screen.right(), kept.top() - 1)),      // above it
        QRect(QPoint(screen.left(), kept.bottom() + 1), screen.bottomRight()) // below it
    };
    const auto area = [](const QRect& r) { return r.isValid() ? qint64(r.width()) * r.height() : 0; };
    const auto holds = [&size](const QRect& r) {
        return r.isValid() && r.width() >= size.width() && r.height() >= size.height();
    };
    const QRect* best = nullptr;
    for (const QRect& strip : strips) {
        if (area(strip) == 0)
            continue;
        if (!best || (holds(strip) && !holds(*best)) || (holds(strip) == holds(*best) && area(strip) > area(*best)))
            best = &strip;
    }
    // The areas fill the screen: there is no place beside them.
    return best ? *best : screen;
}

namespace {

std::function<QList<QRect>()>& keepClearAreas()
{
    static std::function<QList<QRect>()> areas;
    return areas;
}

} // namespace

void TComMonitor::setKeepClear(std::function<QList<QRect>()> areas) { keepClearAreas() = std::move(areas); }

QList<QRect> TComMonitor::areasToKeepClear() { return keepClearAreas() ? keepClearAreas()() : QList<QRect>(); }

void TComMonitor::placeWindowNow()
{
    if (!m_window)
        return;
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    const QSize size(m_layout.width ? m_layout.width : 150, m_layout.height ? m_layout.height : 250);
    QRect geometry;
    if (m_layout.left || m_layout.top) {
        // A position of its own is kept as far as it lies on the screen.
        geometry = placeWindow(m_slot, size, screen);
        geometry.moveTo(m_layout.left ? m_layout.left : geometry.x(), m_layout.top ? m_layout.top : geometry.y());
        geometry.moveLeft(std::clamp(geometry.x(), screen.x(), screen.x() + screen.width() - geometry.width()));
        geometry.moveTop(std::clamp(geometry.y(), screen.y(), screen.y() + screen.height() - geometry.height()));
    } else {
        // Areas that leave no room for a window to read in give way one by one, the first named first.
        constexpr int kLeastReadable = 150;
        QList<QRect> keepClear = areasToKeepClear();
        QRect area = freeArea(size, screen, keepClear);
        while (!keepClear.isEmpty() && (area.width() < std::min(kLeastReadable, size.width()) ||
                                        area.height() < std::min(kLeastReadable, size.height()))) {
            keepClear.removeFirst();
            area = freeArea(size, screen, keepClear);
        }
        geometry = placeWindow(m_slot, size, area);
    }
    m_window->setGeometry(geometry);
}

void TComMonitor::createWindow(const QString& title)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return; // no widgets without one
    // The first place no other monitor window holds (GUI thread only, like the windows).
    static std::vector<QPointer<QListWidget>> placed;
    int slot = 0;
    while (slot < int(placed.size()) && placed[size_t(slot)])
        ++slot;
    m_slot = slot;
    m_window = new TMonitorList(m_parent,
                                [this, alive = m_alive](bool open) { alive->run([&] { windowShown(open); }); });
    m_window->setWindowFlags(Qt::Tool);
    m_window->setWindowTitle(title);
    placeWindowNow();
    if (slot < int(placed.size()))
        placed[size_t(slot)] = m_window;
    else
        placed.push_back(m_window);
    m_window->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    m_window->setFont(font);
    m_window->setUniformItemSizes(true);
    // It lists nothing yet: it takes the lines held when it opens.
    m_windowTotal = 0;
}

void TComMonitor::OpenWindow(const QString& title)
{
    if (!platform::isGuiThread()) {
        if (m_guiContext)
            QMetaObject::invokeMethod(
                m_guiContext, [this, alive = m_alive, title] { alive->run([&] { OpenWindow(title); }); },
                Qt::QueuedConnection);
        return;
    }
    if (m_window)
        m_window->setWindowTitle(title);
    else
        createWindow(title);
}

void TComMonitor::SetTitle(const QString& title)
{
    if (!platform::isGuiThread()) {
        if (m_guiContext)
            QMetaObject::invokeMethod(
                m_guiContext, [this, alive = m_alive, title] { alive->run([&] { SetTitle(title); }); },
                Qt::QueuedConnection);
        return;
    }
    if (m_window)
        m_window->setWindowTitle(title);
}

void TComMonitor::SetVisible(bool visible)
{
    if (!platform::isGuiThread()) {
        if (m_guiContext)
            QMetaObject::invokeMethod(
                m_guiContext, [this, alive = m_alive, visible] { alive->run([&] { SetVisible(visible); }); },
                Qt::QueuedConnection);
        return;
    }
    if (!m_window)
        createWindow(QString());
    if (!m_window)
        return;
    // The window was made when its port opened, perhaps before the program's windows stood where
    // they are now: it takes its place when it first shows.
    if (visible && !m_shownOnce) {
        m_shownOnce = true;
        placeWindowNow();
    }
    m_window->setVisible(visible);
}

void TComMonitor::addMaskedRegister(uint16_t reg)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_masked.insert(reg);
}

QStringList TComMonitor::lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QStringList(m_lines.begin(), m_lines.end());
}

QListWidget* TComMonitor::window() const { return m_window.data(); }

void TComMonitor::AddSent(const uint8_t* bytes, int count, uint8_t monitorMode)
{
    add(bytes, count, true, monitorMode);
}

void TComMonitor::AddReceived(const uint8_t* bytes, int count, uint8_t monitorMode)
{
    add(bytes, count, false, monitorMode);
}

void TComMonitor::add(const uint8_t* bytes, int count, bool sent, uint8_t monitorMode)
{
    int mode = m_layout.decodeModbus ? 1 : monitorMode;
    QSet<uint16_t> masked;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        masked = m_masked;
    }
    QStringList out;
    {
        std::lock_guard<std::mutex> lock(g_sharedMutex);
        quint32 now = platform::tickCount();
        out = formatFrame(bytes, count, sent, mode, static_cast<qint32>(now - g_lastLineTick), g_runningCount, masked);
        g_lastLineTick = platform::tickCount();
    }
    deliver(out);
}

void TComMonitor::deliver(const QStringList& newLines)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (QString line : newLines) {
            if (line.endsWith(QLatin1String("\r\n")))
                line = line.left(line.size() - 2) + QStringLiteral("crlf");
            if (static_cast<int>(m_lines.size()) > kMaxLines)
                m_lines.pop_front();
            m_lines.push_back(line);
        }
        m_total += quint64(newLines.size());
    }
    // A window that is not open is left alone: the port talks many times a second, and the lines
    // reach the window when it opens. One queued call at a time carries whatever has come by then.
    if (!m_windowOpen.load())
        return;
    if (platform::isGuiThread()) {
        syncWindow();
    } else if (m_guiContext && !m_syncPosted.exchange(true)) {
        QMetaObject::invokeMethod(
            m_guiContext, [this, alive = m_alive] { alive->run([&] { syncWindow(); }); }, Qt::QueuedConnection);
    }
}

void TComMonitor::windowShown(bool open)
{
    m_windowOpen.store(open);
    if (open)
        syncWindow();
}

void TComMonitor::syncWindow()
{
    // Cleared before the lines are taken: a line held after this is carried by the next call.
    m_syncPosted.store(false);
    if (!m_window || !m_windowOpen.load())
        return;
    QStringList fresh;
    int held = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const size_t missed = size_t(std::min<quint64>(m_total - m_windowTotal, m_lines.size()));
        fresh.reserve(int(missed));
        for (auto it = m_lines.end() - std::ptrdiff_t(missed); it != m_lines.end(); ++it)
            fresh.append(*it);
        m_windowTotal = m_total;
        held = int(m_lines.size());
    }
    if (fresh.isEmpty())
        return;
    // The window lists what the monitor holds: the oldest lines go as the new ones come.
    const int excess = std::min(m_window->count(), m_window->count() + int(fresh.size()) - held);
    if (excess > 0)
        m_window->model()->removeRows(0, excess);
    m_window->addItems(fresh);
    m_window->setCurrentRow(m_window->count() - 1);
}

QStringList TComMonitor::formatFrame(const uint8_t* bytes, int count, bool sent, int mode, qint32 elapsedMs,
                                     int& runningCount, const QSet<uint16_t>& masked)
{
    int n = qBound(0, count, 256);
    // Header fields sit at fixed places; a frame too short for them shows zeros there.
    std::vector<uint8_t> b(260, 0);
    if (bytes && n)
        std::copy(bytes, bytes + n, b.begin());
    // printf's "%6.0d" prints nothing for 0, so the prefix holds six blanks then.
    const QString ms = elapsedMs == 0 ? QString(6, QLatin1Char(' ')) : padded(elapsedMs, 6);
    const QString prefix = ms + (sent ? QStringLiteral(" ms:-->   ") : QStringLiteral(" ms:   <--"));
    QStringList out;

    if (mode == 2) {
        dumpBytes(out, prefix, b.data(), 0, n, 16, runningCount);
        return out;
    }
    if (mode != 1) {
        QString text;
        for (int i = 0; i < n && b[i] != 0; ++i)
            text += QChar::fromLatin1(static_cast<char>(b[i]));
        runningCount = 0;
        out << (prefix + text).left(255);
        return out;
    }

    auto word = [&](int at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); };
    const uint8_t fc = b[1];
    QString head = prefix + QStringLiteral("Adr:") + hex2(b[0]);
    const QString regText = QStringLiteral(" Reg:") + hex2(b[2]) + hex2(b[3]);
    const QString crcText = QStringLiteral(" CRC:") + hex2(b[7]) + hex2(b[6]);
    // A write that covers a masked register shows neither its value nor the CRC that would betray it.
    bool hide = false;
    if ((fc == 6 || fc == 16) && !masked.isEmpty()) {
        uint32_t first = word(2);
        uint32_t last = fc == 6 ? first : first + (word(4) ? word(4) - 1 : 0);
        for (uint16_t r : masked)
            if (r >= first && r <= last)
                hide = true;
    }

    if (fc == 3 && sent) {
        out << head + QStringLiteral(", Read ") + regText + QStringLiteral(" Cnt:") + padded(word(4), 4) +
                   QLatin1Char(',') + crcText;
        return out;
    }
    if (fc == 3) {
        int byteCount = b[2];
        head += QStringLiteral(", Read ") + QStringLiteral(" Cnt:") + padded(byteCount, 4) + QStringLiteral(" Data : ");
        runningCount = 0;
        dumpBytes(out, head, b.data(), 3, n, 16 - (byteCount <= 4 ? byteCount : 10), runningCount);
        return out;
    }
    if ((fc == 6 || fc == 16) && sent) {
        int k = b[6] <= 2 ? b[6] : 14;
        head += QStringLiteral(", Write") + regText +
                (hide && fc == 6 ? QStringLiteral(" Cnt:%1,").arg(maskedWord())
                                 : QStringLiteral(" Cnt:") + padded(word(4), 4) + QLatin1Char(',')) +
                QStringLiteral(" Anz:") + padded(b[6] & 0x0f, 3) + QStringLiteral(", ");
        runningCount = 0;
        dumpBytes(out, head, b.data(), 7, n, 16 - k, runningCount, hide);
        return out;
    }
    if (fc == 6 || fc == 16) {
        out << head + QStringLiteral(", Write") + regText +
                   (hide && fc == 6 ? QStringLiteral(" Cnt:%1,").arg(maskedWord())
                                    : QStringLiteral(" Cnt:") + padded(word(4), 4) + QLatin1Char(',')) +
                   (hide ? QStringLiteral(" CRC:****") : crcText);
        return out;
    }
    dumpBytes(out, head, b.data(), 2, n, 16, runningCount);
    return out;
}
