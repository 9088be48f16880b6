#include "TSampleStore.h"

#include "FormatSettings.h"
#include "GlobalFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <sys/mman.h>
#define TRELVAN_STORE_BLOCKS 1
#endif

namespace {

// A cell: 0 is "no value"; the two top bits say what the rest holds.
constexpr std::uint32_t kTagMask = 0xC0000000u;
using sampleCell::kTagCompact;
constexpr std::uint32_t kTagWide = 0x80000000u; // index into the column's wide numbers
constexpr std::uint32_t kTagPool = 0xC0000000u; // index into the text pool
constexpr std::uint32_t kIndexMask = 0x3FFFFFFFu;
using sampleCell::kCompactComma;
using sampleCell::kCompactDecimalsShift;
using sampleCell::kCompactDigitsMax;
using sampleCell::kCompactNegative;

// The time cell of a sample without time stamp (0): every other cell counts milliseconds from the
// first time stamp, as a signed number (a clock set back keeps its samples compact).
constexpr std::uint32_t kTimeZero = 0x80000000u;

enum : std::uint8_t {
    kNegative = 1,
    kComma = 2,
    kExponent = 4,
    kLowerE = 8,
    kExponentPlus = 16,
    kExponentMinus = 32,
};

// A decimal text taken apart: [-]digits[mark digits][E[sign]digits].
struct TDecimal {
    std::uint64_t digits = 0;
    int decimals = 0;
    int exponent = 0; // the exponent's digits as written, without its sign
    int exponentWidth = 0;
    std::uint8_t flags = 0;
};

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

QString Rebuild(const TDecimal &d)
{
    QString text = QString::number(d.digits);
    if (text.size() < d.decimals + 1)
        text.prepend(QString(d.decimals + 1 - int(text.size()), QLatin1Char('0')));
    if (d.decimals > 0)
        text.insert(text.size() - d.decimals, (d.flags & kComma) ? QLatin1Char(',') : QLatin1Char('.'));
    if (d.flags & kNegative)
        text.prepend(QLatin1Char('-'));
    if (d.flags & kExponent) {
        text += (d.flags & kLowerE) ? QLatin1Char('e') : QLatin1Char('E');
        if (d.flags & kExponentPlus)
            text += QLatin1Char('+');
        else if (d.flags & kExponentMinus)
            text += QLatin1Char('-');
        text += QStringLiteral("%1").arg(d.exponent, d.exponentWidth, 10, QLatin1Char('0'));
    }
    return text;
}

// Takes a text apart when it is a decimal number that comes back exactly as it stands (so "007",
// "+5", " 5" and "5." stay texts).
bool Parse(QStringView text, TDecimal &d)
{
    const int n = int(text.size());
    if (n == 0 || n > 40)
        return false;
    int i = 0;
    if (text.at(0) == QLatin1Char('-')) {
        d.flags |= kNegative;
        ++i;
    }
    int count = 0;
    const auto digit = [&](QChar c) {
        d.digits = d.digits * 10 + std::uint64_t(c.unicode() - '0');
        return ++count <= 18;
    };
    const int intStart = i;
    while (i < n && isDigit(text.at(i)))
        if (!digit(text.at(i++)))
            return false;
    if (i == intStart)
        return false;
    const int intEnd = i;
    if (i < n && (text.at(i) == QLatin1Char('.') || text.at(i) == QLatin1Char(','))) {
        if (text.at(i) == QLatin1Char(','))
            d.flags |= kComma;
        const int fracStart = ++i;
        while (i < n && isDigit(text.at(i)))
            if (!digit(text.at(i++)))
                return false;
        d.decimals = i - fracStart;
        if (d.decimals == 0)
            return false;
    }
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        d.flags |= kExponent;
        if (text.at(i) == QLatin1Char('e'))
            d.flags |= kLowerE;
        ++i;
        if (i < n && text.at(i) == QLatin1Char('+'))
            d.flags |= kExponentPlus, ++i;
        else if (i < n && text.at(i) == QLatin1Char('-'))
            d.flags |= kExponentMinus, ++i;
        const int expStart = i;
        while (i < n && isDigit(text.at(i)) && i - expStart < 4)
            d.exponent = d.exponent * 10 + (text.at(i++).unicode() - '0');
        d.exponentWidth = i - expStart;
        if (d.exponentWidth == 0)
            return false;
    }
    // Rebuilt from digits, mark and decimals, a number differs from its text only where the integer
    // part has a leading zero ("007", "00.5"): the one form that is kept as a text.
    return i == n && !(text.at(intStart) == QLatin1Char('0') && intEnd - intStart > 1);
}

constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The number of a decimal as the program's reader gives it. Digits and a power of ten that are both
// exact as doubles give the correctly rounded quotient or product, which is what the reader's
// conversion gives too; anything else is read from the text.
double NumberOfDecimal(const TDecimal &d, QChar mark)
{
    const bool markOk = d.decimals == 0 || ((d.flags & kComma) ? QLatin1Char(',') : QLatin1Char('.')) == mark;
    int scale = -d.decimals;
    if (d.flags & kExponent)
        scale += (d.flags & kExponentMinus) ? -d.exponent : d.exponent;
    if (!markOk || d.digits > (std::uint64_t(1) << 53) || scale > 22 || scale < -22)
        return floatTextToDouble(Rebuild(d));
    const double digits = double(d.digits);
    const double value = scale >= 0 ? digits * kPowers[scale] : digits / kPowers[-scale];
    return (d.flags & kNegative) ? -value : value;
}

TDecimal CompactDecimal(std::uint32_t cell)
{
    TDecimal d;
    d.digits = cell & kCompactDigitsMax;
    d.decimals = int((cell >> kCompactDecimalsShift) & 0xF);
    if (cell & kCompactNegative)
        d.flags |= kNegative;
    if (cell & kCompactComma)
        d.flags |= kComma;
    return d;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

struct TSampleStore::TColumn {
    QString key;
    int firstRow = 0;
    std::vector<std::uint32_t *> chunks; // a chunk not made holds no value
    std::vector<TWide> wides;
};

// Inline: a file of a million lines takes a cell of each column a line.
inline std::uint32_t TSampleStore::CellAt(const TColumn &column, int row) const
{
    const std::size_t chunk = std::size_t(row) >> kChunkBits;
    if (chunk >= column.chunks.size() || !column.chunks[chunk])
        return 0;
    return column.chunks[chunk][std::size_t(row) & (kChunkRows - 1)];
}

inline std::uint32_t &TSampleStore::CellSlot(TColumn &column, std::size_t chunk, std::size_t at)
{
    // the row's chunk is there but for the first row of a chunk
    if (chunk < column.chunks.size() && column.chunks[chunk])
        return column.chunks[chunk][at];
    return MakeChunk(column, chunk)[at];
}

// The chunks of a store, zeroed. Memory that a process takes anew costs a page fault per page on
// first use, and for a day of samples (some ten thousand pages) those faults cost more than reading
// the file: once a store has grown past a few megabytes, its chunks are cut from large blocks that
// the system may back with large pages. A small store keeps to chunks of its own, so that a project
// of many short channels takes no more than its samples.
class TSampleStore::TMemory
{
public:
    TMemory() = default;
    TMemory(const TMemory &) = delete;
    TMemory &operator=(const TMemory &) = delete;
    ~TMemory()
    {
        for (void *chunk : m_ownChunks)
            std::free(chunk);
#ifdef TRELVAN_STORE_BLOCKS
        for (char *block : m_blocks)
            munmap(block, kBlockBytes);
#endif
    }

    // A store that expects to grow past the small size takes its chunks from blocks at once.
    void Expect(std::size_t bytes)
    {
        if (bytes >= kBlocksFrom)
            m_blocksNow = true;
    }

    void *Take(std::size_t bytes)
    {
        if ((m_taken >= kBlocksFrom || m_blocksNow) && bytes <= kBlockBytes) {
            if (m_left < bytes && !NewBlock())
                return TakeOwn(bytes);
            void *chunk = m_free;
            m_free += bytes;
            m_left -= bytes;
            m_taken += bytes;
            return chunk;
        }
        return TakeOwn(bytes);
    }

    // A chunk no longer used: one of its own goes back at once, one cut from a block with the block.
    void Give(void *chunk)
    {
        const auto it = std::find(m_ownChunks.begin(), m_ownChunks.end(), chunk);
        if (it == m_ownChunks.end())
            return;
        std::free(chunk);
        m_ownChunks.erase(it);
    }

private:
    static constexpr std::size_t kBlockBytes = std::size_t(2) << 20;
    static constexpr std::size_t kBlocksFrom = std::size_t(4) << 20;

    void *TakeOwn(std::size_t bytes)
    {
        void *chunk = std::calloc(1, bytes);
        if (!chunk)
            throw std::bad_alloc();
        try {
            m_ownChunks.push_back(chunk);
        } catch (...) {
            std::free(chunk);
            throw;
        }
        m_taken += bytes;
        return chunk;
    }

    bool NewBlock()
    {
#ifdef TRELVAN_STORE_BLOCKS
        // A block aligned to its size, which a large page can back whole.
        void *mapped = mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return false;
        char *start = static_cast<char *>(mapped);
        char *block = reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(start) + kBlockBytes - 1) &
                                               ~std::uintptr_t(kBlockBytes - 1));
        if (block > start)
            munmap(start, std::size_t(block - start));
        munmap(block + kBlockBytes, std::size_t(start + 2 * kBlockBytes - (block + kBlockBytes)));
        try {
            m_blocks.push_back(block);
        } catch (...) {
            munmap(block, kBlockBytes);
            throw;
        }
        madvise(block, kBlockBytes, MADV_HUGEPAGE);
        m_free = block;
        m_left = kBlockBytes;
        return true;
#else
        return false;
#endif
    }

    std::vector<void *> m_ownChunks;
    std::vector<char *> m_blocks;
    char *m_free = nullptr;
    std::size_t m_left = 0;
    std::size_t m_taken = 0;
    bool m_blocksNow = false;
};

TSampleStore::TSampleStore() : m_memory(std::make_unique<TMemory>()) {}
TSampleStore::~TSampleStore() = default;

template <class T>
T *TSampleStore::NewChunk()
{
    return static_cast<T *>(m_memory->Take(sizeof(T) * kChunkRows));
}

void TSampleStore::Reserve(int rows)
{
    // a time cell and a value's cell a sample at least
    if (rows > 0)
        m_memory->Expect(std::size_t(rows) * 2 * sizeof(std::uint32_t));
}

void TSampleStore::Clear()
{
    auto memory = std::make_unique<TMemory>();
    m_count = 0;
    m_timeBase = 0;
    m_hasTimeBase = false;
    m_timeCells.clear();
    m_wideTimes.clear();
    m_columns.clear();
    m_memory = std::move(memory);
    m_timesWide = false;
    m_timesAscending = true;
    m_lastTime = 0;
    m_columnOf.clear();
    m_columnGuess.clear();
    m_pool.clear();
    m_poolIndex.clear();
    m_lastColumns.clear();
    m_lastExceptions.clear();
    m_lastExceptions.shrink_to_fit();
}

void TSampleStore::Swap(TSampleStore &other)
{
    std::swap(m_count, other.m_count);
    std::swap(m_timeBase, other.m_timeBase);
    std::swap(m_hasTimeBase, other.m_hasTimeBase);
    m_memory.swap(other.m_memory);
    m_timeCells.swap(other.m_timeCells);
    m_wideTimes.swap(other.m_wideTimes);
    std::swap(m_timesWide, other.m_timesWide);
    std::swap(m_timesAscending, other.m_timesAscending);
    std::swap(m_lastTime, other.m_lastTime);
    m_columns.swap(other.m_columns);
    m_columnOf.swap(other.m_columnOf);
    m_columnGuess.swap(other.m_columnGuess);
    m_pool.swap(other.m_pool);
    m_poolIndex.swap(other.m_poolIndex);
    m_lastColumns.swap(other.m_lastColumns);
    m_lastExceptions.swap(other.m_lastExceptions);
}

std::uint32_t TSampleStore::PoolIndex(QStringView text)
{
    const QString key = text.toString();
    const auto it = m_poolIndex.constFind(key);
    if (it != m_poolIndex.constEnd())
        return *it;
    if (m_pool.size() > kIndexMask)
        throw std::length_error("sample store: too many distinct texts");
    const auto index = std::uint32_t(m_pool.size());
    m_pool.push_back(key);
    m_poolIndex.insert(key, index);
    return index;
}

std::uint32_t TSampleStore::Encode(TColumn &column, QStringView text)
{
    TDecimal d;
    if (Parse(text, d)) {
        if (!(d.flags & kExponent))
            if (const std::uint32_t cell = CompactCell(d.digits, d.decimals, d.flags & kNegative, d.flags & kComma))
                return cell;
        if (column.wides.size() <= kIndexMask) {
            TWide wide;
            wide.digits = d.digits;
            wide.decimals = std::int16_t(d.decimals);
            wide.exponent = std::int16_t(d.exponent);
            wide.exponentWidth = std::uint8_t(d.exponentWidth);
            wide.flags = d.flags;
            column.wides.push_back(wide);
            return kTagWide | std::uint32_t(column.wides.size() - 1);
        }
    }
    return kTagPool | PoolIndex(text);
}

namespace {
TDecimal DecimalOfWide(std::uint64_t digits, int decimals, int exponent, int width, std::uint8_t flags)
{
    TDecimal d;
    d.digits = digits;
    d.decimals = decimals;
    d.exponent = exponent;
    d.exponentWidth = width;
    d.flags = flags;
    return d;
}
} // namespace

QString TSampleStore::Decode(std::uint32_t cell, const TColumn &column) const
{
    switch (cell & kTagMask) {
    case kTagCompact: return Rebuild(CompactDecimal(cell));
    case kTagWide: {
        const TWide &w = column.wides[cell & kIndexMask];
        return Rebuild(DecimalOfWide(w.digits, w.decimals, w.exponent, w.exponentWidth, w.flags));
    }
    case kTagPool: return m_pool[cell & kIndexMask];
    default: return QString();
    }
}

double TSampleStore::NumberOf(std::uint32_t cell, const TColumn &column, QChar mark) const
{
    switch (cell & kTagMask) {
    case kTagCompact: return NumberOfDecimal(CompactDecimal(cell), mark);
    case kTagWide: {
        const TWide &w = column.wides[cell & kIndexMask];
        return NumberOfDecimal(DecimalOfWide(w.digits, w.decimals, w.exponent, w.exponentWidth, w.flags), mark);
    }
    case kTagPool: {
        const QString &text = m_pool[cell & kIndexMask];
        return text.isEmpty() ? 0.0 : floatTextToDouble(text);
    }
    default: return 0.0;
    }
}

void TSampleStore::WidenTimes()
{
    std::vector<double *> wide;
    for (int row = 0; row < m_count; ++row) {
        if ((std::size_t(row) >> kChunkBits) >= wide.size())
            wide.push_back(NewChunk<double>());
        wide.back()[std::size_t(row) & (kChunkRows - 1)] = TimeAt(row);
    }
    m_wideTimes = std::move(wide);
    for (std::uint32_t *chunk : m_timeCells)
        m_memory->Give(chunk);
    m_timeCells.clear();
    m_timesWide = true;
}

void TSampleStore::AppendTime(platform::TDateTime x)
{
    const int row = m_count;
    if (row > 0 && x < m_lastTime)
        m_timesAscending = false;
    m_lastTime = x;
    std::uint32_t cell = 0;
    bool compact = !m_timesWide;
    if (compact) {
        if (sameBits(x, 0.0)) {
            cell = kTimeZero;
        } else {
            const qint64 ms = platform::millisecondsBetween(0.0, x);
            if (!m_hasTimeBase && sameBits(platform::addMilliseconds(0.0, ms), x)) {
                m_timeBase = ms;
                m_hasTimeBase = true;
            }
            const qint64 delta = ms - m_timeBase;
            compact = m_hasTimeBase && delta > -qint64(kTimeZero) && delta < qint64(kTimeZero) &&
                      sameBits(platform::addMilliseconds(0.0, ms), x);
            cell = std::uint32_t(std::int32_t(delta));
        }
        if (!compact)
            WidenTimes();
    }
    const std::size_t chunk = std::size_t(row) >> kChunkBits;
    const std::size_t at = std::size_t(row) & (kChunkRows - 1);
    if (m_timesWide) {
        if (chunk >= m_wideTimes.size())
            m_wideTimes.push_back(NewChunk<double>());
        m_wideTimes[chunk][at] = x;
    } else {
        if (chunk >= m_timeCells.size())
            m_timeCells.push_back(NewChunk<std::uint32_t>());
        m_timeCells[chunk][at] = cell;
    }
}

platform::TDateTime TSampleStore::TimeAt(int row) const
{
    if (row < 0 || row >= m_count)
        return 0;
    const std::size_t chunk = std::size_t(row) >> kChunkBits;
    const std::size_t at = std::size_t(row) & (kChunkRows - 1);
    if (m_timesWide)
        return m_wideTimes[chunk][at];
    const std::uint32_t cell = m_timeCells[chunk][at];
    if (cell == kTimeZero)
        return 0;
    return platform::addMilliseconds(0.0, m_timeBase + std::int32_t(cell));
}

qint64 TSampleStore::MsAt(int row) const
{
    if (row < 0 || row >= m_count)
        return 0;
    if (m_timesWide)
        return platform::millisecondsBetween(0.0, TimeAt(row));
    const std::uint32_t cell = m_timeCells[std::size_t(row) >> kChunkBits][std::size_t(row) & (kChunkRows - 1)];
    return cell == kTimeZero ? 0 : m_timeBase + std::int32_t(cell);
}

int TSampleStore::LowerBoundTime(platform::TDateTime x) const
{
    int lo = 0, hi = m_count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (TimeAt(mid) < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int TSampleStore::ColumnOf(const QString &key, int row)
{
    const auto it = m_columnOf.constFind(key);
    if (it != m_columnOf.constEnd())
        return *it;
    auto column = std::make_unique<TColumn>();
    column->key = key;
    column->firstRow = row;
    m_columns.push_back(std::move(column));
    const int index = int(m_columns.size()) - 1;
    m_columnOf.insert(key, index);
    return index;
}

namespace {
// The key and text of a value, whichever way the caller holds its values.
const QString &keyOf(const QMap<QString, QString>::const_iterator &it) { return it.key(); }
QStringView textOf(const QMap<QString, QString>::const_iterator &it) { return it.value(); }
const QString &keyOf(std::vector<TSampleStore::TCell>::const_iterator it) { return *it->key; }
QStringView textOf(std::vector<TSampleStore::TCell>::const_iterator it) { return it->text; }
// Whether a column's key is the key given: the very same text (a column's key is a copy of the
// caller's) is known without comparing it.
bool sameKey(const QString &column, const QString &key)
{
    return column.constData() == key.constData() ? column.size() == key.size() : column == key;
}
} // namespace

template <class TValues>
void TSampleStore::AppendValues(platform::TDateTime x, const TValues &values, QStringView last)
{
    const int row = m_count;
    const std::size_t chunk = std::size_t(row) >> kChunkBits;
    const std::size_t at = std::size_t(row) & (kChunkRows - 1);
    m_appended.clear();
    try {
        AppendTime(x);
        std::size_t place = 0;
        for (auto it = values.cbegin(); it != values.cend(); ++it, ++place) {
            const QString &key = keyOf(it);
            const bool guessed = place < m_columnGuess.size() && m_columnGuess[place] >= 0 &&
                                 m_columns[std::size_t(m_columnGuess[place])]->key == key;
            const int index = guessed ? m_columnGuess[place] : ColumnOf(key, row);
            if (place >= m_columnGuess.size())
                m_columnGuess.resize(place + 1);
            m_columnGuess[place] = index;
            TColumn &column = *m_columns[std::size_t(index)];
            CellSlot(column, chunk, at) = Encode(column, textOf(it));
            m_appended.push_back({index, textOf(it)});
        }
        SetLastValue(row, last);
    } catch (...) {
        ClearRow(chunk, at);
        throw;
    }
    ++m_count;
}

void TSampleStore::Append(const TDataLogValue &sample)
{
    AppendValues(sample.GetX(), sample.GetValues(), sample.GetLastValue());
}

void TSampleStore::Append(platform::TDateTime x, const std::vector<TCell> &cells, QStringView last)
{
    AppendValues(x, cells, last);
}

void TSampleStore::Append(platform::TDateTime x, const std::vector<TCodedCell> &cells, std::uint32_t last)
{
    // The way of a file's million lines: as AppendValues stores the sample, without a text looked at
    // and without a list of what the sample gave (the row's cells are that list).
    const int row = m_count;
    const std::size_t chunk = std::size_t(row) >> kChunkBits;
    const std::size_t at = std::size_t(row) & (kChunkRows - 1);
    try {
        AppendTime(x);
        if (m_columnGuess.size() < cells.size())
            m_columnGuess.resize(cells.size(), -1);
        for (std::size_t place = 0; place < cells.size(); ++place) {
            const TCodedCell &value = cells[place];
            if (!value.cell)
                continue;
            int index = m_columnGuess[place];
            if (index < 0 || !sameKey(m_columns[std::size_t(index)]->key, *value.key)) {
                index = ColumnOf(*value.key, row);
                m_columnGuess[place] = index;
            }
            CellSlot(*m_columns[std::size_t(index)], chunk, at) = value.cell;
        }
        // nearly every row: the one column that has held the last value holds it again
        if (!(m_lastColumns.size() == 1 && CellAt(*m_columns[std::size_t(m_lastColumns.front())], row) == last))
            SetLastCell(row, last);
    } catch (...) {
        ClearRow(chunk, at);
        throw;
    }
    ++m_count;
}

std::uint32_t *TSampleStore::MakeChunk(TColumn &column, std::size_t chunk)
{
    if (column.chunks.size() <= chunk)
        column.chunks.resize(chunk + 1);
    if (!column.chunks[chunk])
        column.chunks[chunk] = NewChunk<std::uint32_t>();
    return column.chunks[chunk];
}

void TSampleStore::ClearRow(std::size_t chunk, std::size_t at)
{
    // the row is taken again by the next sample: it must not keep a value of this one
    for (const auto &column : m_columns)
        if (chunk < column->chunks.size() && column->chunks[chunk])
            column->chunks[chunk][at] = 0;
}

void TSampleStore::SetLastCell(int row, std::uint32_t lastCell)
{
    // As SetLastValue follows the last value: a column that took no value in this row holds 0 there,
    // and a compact cell stands for one text only, so a column holds the last value exactly where
    // its cell of the row is the last value's cell.
    const auto holds = [&](int c) { return CellAt(*m_columns[std::size_t(c)], row) == lastCell; };
    if (m_lastColumns.empty()) {
        if (!lastCell)
            return;
        if (m_lastExceptions.empty())
            for (std::size_t c = 0; c < m_columns.size(); ++c)
                if (m_columns[c]->firstRow == row && holds(int(c)))
                    m_lastColumns.push_back(int(c));
        if (m_lastColumns.empty())
            m_lastExceptions.emplace_back(row, PoolIndex(Rebuild(CompactDecimal(lastCell))));
        return;
    }
    const auto matching = std::count_if(m_lastColumns.begin(), m_lastColumns.end(), holds);
    if (matching == 0)
        m_lastExceptions.emplace_back(row, PoolIndex(Rebuild(CompactDecimal(lastCell))));
    else if (std::size_t(matching) < m_lastColumns.size())
        m_lastColumns.erase(
            std::remove_if(m_lastColumns.begin(), m_lastColumns.end(), [&](int c) { return !holds(c); }),
            m_lastColumns.end());
}

void TSampleStore::SetLastValue(int row, QStringView last)
{
    // What a column took with this sample is the sample's own text (the store gives it back exactly),
    // so it is compared as it came, not decoded again.
    const auto taken = [this](int c) -> const TAppended * {
        for (const TAppended &appended : m_appended)
            if (appended.column == c)
                return &appended;
        return nullptr;
    };
    const bool none = last.isEmpty();
    const auto same = [&](const TAppended &appended) { return appended.text == last; };
    if (m_lastColumns.empty()) {
        if (none)
            return;
        // the keys whose columns start with this sample: earlier samples had no value under them,
        // just as they had no last value
        if (m_lastExceptions.empty())
            for (std::size_t c = 0; c < m_columns.size(); ++c)
                if (m_columns[c]->firstRow == row)
                    if (const TAppended *appended = taken(int(c)); appended && same(*appended))
                        m_lastColumns.push_back(int(c));
        if (m_lastColumns.empty())
            m_lastExceptions.emplace_back(row, PoolIndex(last));
        return;
    }
    // Two keys may hold the same text for a while: each keeps its place until a sample tells them apart.
    const auto holds = [&](int c) {
        const TAppended *appended = taken(c);
        return appended ? same(*appended) : none;
    };
    const auto matching = std::count_if(m_lastColumns.begin(), m_lastColumns.end(), holds);
    if (matching == 0)
        m_lastExceptions.emplace_back(row, PoolIndex(last));
    else if (std::size_t(matching) < m_lastColumns.size())
        m_lastColumns.erase(
            std::remove_if(m_lastColumns.begin(), m_lastColumns.end(), [&](int c) { return !holds(c); }),
            m_lastColumns.end());
}

QString TSampleStore::LastValueOf(int row, const TDataLogValue &rebuilt) const
{
    const auto it = std::lower_bound(m_lastExceptions.begin(), m_lastExceptions.end(), std::make_pair(row, 0u));
    if (it != m_lastExceptions.end() && it->first == row)
        return m_pool[it->second];
    if (m_lastColumns.empty())
        return QString();
    QString text;
    rebuilt.FindValue(m_columns[std::size_t(m_lastColumns.front())]->key, text);
    return text;
}

TDataLogValue TSampleStore::Sample(int row) const
{
    TDataLogValue sample;
    if (row < 0 || row >= m_count)
        return sample;
    sample.X = TimeAt(row);
    for (const auto &column : m_columns) {
        const std::uint32_t cell = CellAt(*column, row);
        if (cell)
            sample.values.insert(column->key, Decode(cell, *column));
    }
    sample.lastValue = LastValueOf(row, sample);
    return sample;
}

int TSampleStore::KeyIndex(const QString &key) const { return m_columnOf.value(key, -1); }

QStringList TSampleStore::Keys() const
{
    QStringList keys;
    for (const auto &column : m_columns)
        keys << column->key;
    return keys;
}

bool TSampleStore::FindText(int row, int key, QString &text) const
{
    return row >= 0 && row < m_count && TextOf(row, key, text);
}

bool TSampleStore::TextOf(int row, int key, QString &text) const
{
    if (key < 0 || std::size_t(key) >= m_columns.size())
        return false;
    const TColumn &column = *m_columns[std::size_t(key)];
    const std::uint32_t cell = CellAt(column, row);
    if (!cell)
        return false;
    text = Decode(cell, column);
    return true;
}

double TSampleStore::NumberAt(int row, int key) const
{
    if (row < 0 || row >= m_count)
        return 0;
    return Numbers(key)(row);
}

TSampleStore::TNumbers TSampleStore::Numbers(int key) const
{
    TNumbers numbers;
    numbers.m_store = this;
    numbers.m_mark = platform::decimalSeparator();
    if (key >= 0 && std::size_t(key) < m_columns.size())
        numbers.m_column = m_columns[std::size_t(key)].get();
    return numbers;
}

double TSampleStore::TNumbers::operator()(int row) const
{
    if (!m_column)
        return 0;
    const auto &column = *static_cast<const TColumn *>(m_column);
    return m_store->NumberOf(m_store->CellAt(column, row), column, m_mark);
}

std::size_t TSampleStore::HeapBytes() const
{
    std::size_t bytes = (m_timeCells.size() * sizeof(std::uint32_t) + m_wideTimes.size() * sizeof(double)) * kChunkRows;
    for (const auto &column : m_columns) {
        for (const auto &chunk : column->chunks)
            bytes += chunk ? kChunkRows * sizeof(std::uint32_t) : 0;
        bytes += column->wides.capacity() * sizeof(TWide);
    }
    for (const QString &text : m_pool)
        bytes += sizeof(QString) + std::size_t(text.capacity()) * 2 + 64;
    bytes += m_lastExceptions.capacity() * sizeof(m_lastExceptions[0]);
    return bytes;
}
