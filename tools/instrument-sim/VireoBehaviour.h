#pragma once
// What a Vireo instrument does beyond holding registers: register windows that show one of several
// banks chosen by a selector register (the lookup tables behind LutAccess, the PID sets behind
// PidAccess and Press_PIDAccess), a soft-reset register whose write restarts the instrument without
// an answer, and the bus-address register whose new value takes effect after the answer.
// Header only, so that tests and the program share it without another library source.

#include "InstrumentSimulator.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace sim {

class VireoBehaviour : public SlaveBehaviour
{
public:
    static constexpr uint16_t kFirstAddress = 1;
    static constexpr uint16_t kLastAddress = 247;

    // Registers [first, first + count) show the bank that the value of selector names. A bank not
    // yet shown starts as a copy of what the window showed when it was first left.
    void addBank(uint16_t selector, std::vector<std::pair<uint16_t, uint16_t>> ranges)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_banks.push_back(Bank{selector, std::move(ranges), {}});
    }
    // Words a bank holds before it is shown (the window itself is the image's registers).
    void setBankWords(uint16_t selector, uint16_t bank, uint16_t first, const std::vector<uint16_t>& words)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Bank& b : m_banks)
            if (b.selector == selector)
                for (size_t i = 0; i < words.size(); ++i)
                    b.stored[bank][static_cast<uint16_t>(first + i)] = words[i];
    }
    // The words a bank holds while it is not shown; empty when it was never stored.
    std::vector<uint16_t> storedBankWords(uint16_t selector, uint16_t bank, uint16_t first, uint16_t count) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<uint16_t> words;
        for (const Bank& b : m_banks) {
            if (b.selector != selector)
                continue;
            auto it = b.stored.find(bank);
            if (it == b.stored.end())
                return words;
            for (uint16_t i = 0; i < count; ++i) {
                auto w = it->second.find(static_cast<uint16_t>(first + i));
                words.push_back(w == it->second.end() ? 0 : w->second);
            }
        }
        return words;
    }
    // Writing n to selector copies the `length` registers at first + n * stride over those at first:
    // the instrument makes stored table n its working table (n from 1 to tables; other values are
    // taken and change nothing).
    void setTableSelect(uint16_t selector, uint16_t first, uint16_t stride, uint16_t length, int tables)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_select = TableSelect{true, selector, first, stride, length, tables};
    }
    void setSoftResetRegister(uint16_t reg)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reset = reg;
        m_hasReset = true;
    }
    void setAddressRegister(uint16_t reg)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_addressReg = reg;
        m_hasAddress = true;
    }
    int resetCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_resets;
    }

    WriteOutcome beforeWrite(SlaveImage& image, uint16_t reg, const std::vector<uint16_t>& values) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        WriteOutcome outcome;
        auto written = [&](uint16_t r, uint16_t* value) {
            if (r < reg || r >= reg + values.size())
                return false;
            *value = values[r - reg];
            return true;
        };
        uint16_t value = 0;
        // A bus address is 1 to 247: 0 is the broadcast and the rest are reserved. The instrument
        // refuses any other value (illegal data value) and keeps its address.
        if (m_hasAddress && written(m_addressReg, &value) && (value < kFirstAddress || value > kLastAddress)) {
            outcome.refuse = 3;
            return outcome;
        }
        for (Bank& b : m_banks) {
            uint16_t next = 0;
            if (!written(b.selector, &next))
                continue;
            const uint16_t shown = image.registers[b.selector];
            if (next == shown)
                continue;
            auto& keep = b.stored[shown];
            for (const auto& range : b.ranges)
                for (uint32_t r = range.first; r < static_cast<uint32_t>(range.first) + range.second; ++r)
                    keep[static_cast<uint16_t>(r)] = image.registers[static_cast<uint16_t>(r)];
            auto it = b.stored.find(next);
            if (it != b.stored.end())
                for (const auto& w : it->second)
                    image.registers[w.first] = w.second;
        }
        if (m_select.on && written(m_select.selector, &value) && value >= 1 && value <= m_select.tables)
            for (uint32_t r = 0; r < m_select.length; ++r) {
                const auto from = image.registers.find(
                    static_cast<uint16_t>(m_select.first + value * m_select.stride + r));
                if (from != image.registers.end())
                    image.registers[static_cast<uint16_t>(m_select.first + r)] = from->second;
            }
        if (m_hasReset && written(m_reset, &value) && value != 0) {
            outcome.answer = false;
            outcome.restart = true;
            ++m_resets;
        }
        if (m_hasAddress && written(m_addressReg, &value))
            outcome.newAddress = value;
        return outcome;
    }

private:
    struct Bank {
        uint16_t selector;
        std::vector<std::pair<uint16_t, uint16_t>> ranges;
        std::map<uint16_t, std::map<uint16_t, uint16_t>> stored; // bank -> register -> word
    };
    struct TableSelect {
        bool on = false;
        uint16_t selector = 0, first = 0, stride = 0, length = 0;
        int tables = 0;
    };
    mutable std::mutex m_mutex;
    std::vector<Bank> m_banks;
    TableSelect m_select;
    uint16_t m_reset = 0;
    bool m_hasReset = false;
    uint16_t m_addressReg = 0;
    bool m_hasAddress = false;
    int m_resets = 0;
};

} // namespace sim
