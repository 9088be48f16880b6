#pragma once
// The samples of one channel, kept compact: a day at 100 ms is close to a million samples a channel,
// and a sample held as a map of texts costs some hundred bytes. The store keeps a time column and one
// column per key, each a list of fixed-size chunks of 32-bit cells (appending never moves what is
// stored, and no value gets a heap node of its own). A cell holds a decimal text as its digits, its
// sign, its decimal mark and its number of decimals, so that the very same text comes back; a longer
// number goes to a side list of wide numbers, and any other text (an empty one, one with blanks,
// leading zeros or letters) to a pool that keeps each distinct text once. Nothing is rounded: Sample(i)
// gives back the sample that was appended, with its keys, its texts and its last value.
//
// Not guarded: the channel that owns a store guards it with its own lock.

#include "DateTime.h"
#include "TDataLogValue.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// A cell that holds a decimal whole: a tag, its sign, its decimal mark, its number of decimals (4
// bits) and its digits (24 bits). Here, so that a file's million lines make their cells inline.
namespace sampleCell {
constexpr std::uint32_t kTagCompact = 0x40000000u;
constexpr std::uint32_t kCompactNegative = 1u << 29;
constexpr std::uint32_t kCompactComma = 1u << 28;
constexpr int kCompactDecimalsShift = 24;
constexpr std::uint32_t kCompactDigitsMax = (1u << 24) - 1;
} // namespace sampleCell

class TSampleStore
{
public:
    TSampleStore();
    ~TSampleStore();
    TSampleStore(const TSampleStore &) = delete;
    TSampleStore &operator=(const TSampleStore &) = delete;

    void Append(const TDataLogValue &sample);
    // A sample given as its time stamp, its values in ordinal key order (each key once) and its last
    // value: stored as Append stores the sample that holds them, without building that sample (a
    // file of a million samples is read into the store directly).
    struct TCell {
        const QString *key;
        QStringView text;
    };
    void Append(platform::TDateTime x, const std::vector<TCell> &cells, QStringView last);
    // A sample whose values are all decimals that a cell holds whole (CompactCell), given as their
    // cells in ordinal key order (a cell 0: the sample has no value under that key), and its last
    // value as the cell of the text it is (0: none): stored as Append stores the sample of their
    // texts, without any text made (a file of a million samples goes into the store from its bytes,
    // each line giving the same keys in the same places).
    struct TCodedCell {
        const QString *key;
        std::uint32_t cell;
    };
    void Append(platform::TDateTime x, const std::vector<TCodedCell> &cells, std::uint32_t last);
    // The cell of the decimal [-]digits[mark decimals] (all its digits as one number, the mark ','
    // or '.'), as the store keeps its text; 0 when the text needs more than a cell holds.
    static std::uint32_t CompactCell(std::uint64_t digits, int decimals, bool negative, bool comma)
    {
        using namespace sampleCell;
        if (digits > kCompactDigitsMax || decimals < 0 || decimals > 15)
            return 0;
        return kTagCompact | (negative ? kCompactNegative : 0) | (comma ? kCompactComma : 0) |
               (std::uint32_t(decimals) << kCompactDecimalsShift) | std::uint32_t(digits);
    }
    // About how many samples are to come (a file read knows it from its size): a store that will be
    // large takes its memory in large blocks from the first sample on rather than from the few
    // megabytes on, which spares it a page fault for each page of that start. Changes nothing stored.
    void Reserve(int rows);
    void Clear();
    void Swap(TSampleStore &other);
    int Count() const { return m_count; }
    // The sample as it was appended.
    TDataLogValue Sample(int row) const;

    platform::TDateTime TimeAt(int row) const;
    // Whether the time stamps never fall from one sample to the next (a channel switched off after a
    // failed read logs samples without time, which breaks the order).
    bool TimesAscending() const { return m_timesAscending; }
    // The first row whose time stamp is not below x; for ascending time stamps only.
    int LowerBoundTime(platform::TDateTime x) const;
    // A time stamp as whole milliseconds on the day scale (platform::millisecondsBetween(0, x)): what
    // a chart draws, without the division a date-time takes.
    qint64 MsAt(int row) const;

    // The columns: one per key that any sample held, -1 for a key none held.
    int KeyIndex(const QString &key) const;
    QStringList Keys() const;
    // The text under a key of a sample; false when the sample has no such key.
    bool FindText(int row, int key, QString &text) const;
    // The number a view draws: the text read as a number with the program's decimal separator, 0 for
    // a missing key, an empty text or a text that is no number (floatTextToDouble of GetValueOrZero).
    double NumberAt(int row, int key) const;

    // NumberAt for many rows of one key, with the key and the decimal separator looked up once.
    class TNumbers
    {
    public:
        double operator()(int row) const;

    private:
        friend class TSampleStore;
        const TSampleStore *m_store = nullptr;
        const void *m_column = nullptr;
        QChar m_mark;
    };
    TNumbers Numbers(int key) const;

    // What the store holds on the heap, for the benchmark's account.
    std::size_t HeapBytes() const;

private:
    struct TColumn;
    class TMemory;
    struct TWide {
        std::uint64_t digits = 0;
        std::int16_t decimals = 0;
        std::int16_t exponent = 0;
        std::uint8_t flags = 0; // sign, decimal mark, exponent letter, exponent sign, width
        std::uint8_t exponentWidth = 0;
    };
    static constexpr int kChunkBits = 14;
    static constexpr int kChunkRows = 1 << kChunkBits;

    template <class T>
    T *NewChunk();
    std::uint32_t Encode(TColumn &column, QStringView text);
    QString Decode(std::uint32_t cell, const TColumn &column) const;
    double NumberOf(std::uint32_t cell, const TColumn &column, QChar mark) const;
    std::uint32_t CellAt(const TColumn &column, int row) const;
    bool TextOf(int row, int key, QString &text) const;
    std::uint32_t PoolIndex(QStringView text);
    void AppendTime(platform::TDateTime x);
    void WidenTimes();
    template <class TValues>
    void AppendValues(platform::TDateTime x, const TValues &values, QStringView last);
    int ColumnOf(const QString &key, int row);
    // The cell of a column at a row's place in its chunk, the chunk made where it is not yet.
    std::uint32_t &CellSlot(TColumn &column, std::size_t chunk, std::size_t at);
    std::uint32_t *MakeChunk(TColumn &column, std::size_t chunk);
    // Empties the cells of a row that was not taken whole: the next sample takes the row again.
    void ClearRow(std::size_t chunk, std::size_t at);
    void SetLastValue(int row, QStringView last);
    // The last value's columns after a row, where that row's last value is not simply in the one
    // column that held it before (Append looks at that itself, for nearly every row).
    void SetLastCell(int row, std::uint32_t lastCell);
    QString LastValueOf(int row, const TDataLogValue &rebuilt) const;

    int m_count = 0;
    // time stamps: whole milliseconds after the first one while they are that exactly, else doubles
    std::int64_t m_timeBase = 0;
    bool m_hasTimeBase = false;
    // where the chunks of the time and value columns come from; they last until Clear
    std::unique_ptr<TMemory> m_memory;
    std::vector<std::uint32_t *> m_timeCells;
    std::vector<double *> m_wideTimes;
    bool m_timesWide = false;
    bool m_timesAscending = true;
    platform::TDateTime m_lastTime = 0;

    std::vector<std::unique_ptr<TColumn>> m_columns;
    QHash<QString, int> m_columnOf;

    std::vector<QString> m_pool;
    QHash<QString, std::uint32_t> m_poolIndex;

    // A sample's last value is nearly always the text of one key (the one set last): that key's
    // column is found once (kept among the columns that have agreed so far), and only samples that
    // differ keep a text of their own.
    std::vector<int> m_lastColumns;
    std::vector<std::pair<int, std::uint32_t>> m_lastExceptions; // row, pool index; rows ascending
    // During an append of texts: the columns the sample gave a value, each with its text.
    struct TAppended {
        int column;
        QStringView text;
    };
    std::vector<TAppended> m_appended;
    // The column each value of the last sample went to, by its place (-1: none yet): a million
    // samples of the same keys find their columns without hashing a key each.
    std::vector<int> m_columnGuess;
};
