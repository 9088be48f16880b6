#pragma once
// What the mixer tests share: Vireo instruments from the device database on the simulator's line,
// listed in the device container as controllers or meters, a mixer project in a test folder of its
// own, the stepping clock and scripted message boxes.

#include "ContainerLine.h"
#include "FormatSettings.h"
#include "SLanguageManager.h"
#include "SimRegisters.h"
#include "TMixDocProject.h"

#include <QFile>
#include <QStringList>

#include <memory>
#include <vector>

namespace mixtest {

enum TKind { Meter, Controller };

struct TInstrument {
    QString serial;
    TKind kind;
};

class MixLine : public containertest::ContainerLine
{
protected:
    MixLine() { SLanguageManager::setLanguage(QStringLiteral("DE")); }
    ~MixLine() override { platform::keepSystemFormatSettings(); }

    // The instruments at the bus addresses 1, 2, ... in this order, listed in the device container.
    void list(const std::vector<TInstrument> &instruments)
    {
        for (size_t i = 0; i < instruments.size(); ++i) {
            const uint8_t address = uint8_t(i + 1);
            sim::DbInstrument made = addInstrument(QStringLiteral("4.4.12"), address, instruments[i].serial);
            // Function 2 (bit 0 of the function word) makes an instrument a controller.
            line->simulator().setRegisters(address, testsupport::registerAddress(made, OID_FunctionsSelected),
                                           {uint16_t(instruments[i].kind == Controller ? 0x01 : 0x00)});
            placed.push_back(made);
            auto s = settingsOf();
            ASSERT_TRUE(container()->addDeviceFromSettings(true, address, s.get(), enumDeviceType::Vireo4,
                                                           instruments[i].serial));
            portSettings.push_back(std::move(s));
        }
        ui.clear();
    }
    uint16_t reg(int id) const { return testsupport::registerAddress(placed.front(), id); }
    float setpointOf(uint8_t address) const { return testsupport::floatAt(line->simulator(), address, reg(25)); }
    void setFloat(uint8_t address, int id, float value)
    {
        testsupport::setFloatAt(line->simulator(), address, reg(id), value);
    }
    // The set-point writes the instrument at address received.
    int setpointWrites(uint8_t address) const
    {
        int n = 0;
        for (const sim::LoggedRequest &r : line->simulator().requestLog())
            n += r.address == address && (r.function == 6 || r.function == 16) && r.reg == reg(25);
        return n;
    }

    std::vector<sim::DbInstrument> placed;
    std::vector<std::unique_ptr<CInterfaceSettings>> portSettings;
};

// A channel of the project with gases of (signal name, share).
inline TDocGasLogger *gasChannel(TMixDocProject &project, const QString &serial,
                                 const QList<QPair<QString, double>> &gases)
{
    TDocGasLogger *channel = project.AddChannel(serial);
    if (!channel)
        return nullptr;
    channel->SetProperty(TDocDataLogger::PROP_CHANNEL_ON_OFF, true);
    for (const auto &[name, share] : gases)
        channel->AddSignal(name)->Percentage = share;
    return channel;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of a channel's log file, its header among them.
inline int logLines(TDocGasLogger *channel) { return int(fileBytes(channel->GetLogFileName()).count("\r\n")); }

} // namespace mixtest
