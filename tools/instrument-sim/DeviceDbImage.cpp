/*
 * Builds simulated instruments from the register definitions of the device database and keeps
 * their live values changing. The version text picks the path: a Vireo version becomes a map of
 * 16-bit registers, an Ostra version a byte image with a checksum. For a Vireo, buildDbInstrument
 * comes first and addVireoBehaviour second, because the latter looks up and copies finished
 * registers. The simulator must already hold an instrument when LiveValueDriver::add reads its
 * start values; after that, step works through the simulator, called directly or from the driver's
 * own thread. One mutex guards the driver's list and its stop flag.
 */
#include "DeviceDbImage.h"

#include "CException.h"

#include <QLocale>

#include <chrono>
#include <cmath>
#include <cstring>
#include <set>

namespace sim {

namespace {

bool isFloatCast(int castType) { return castType == CAST_FLOAT32 || castType == CAST_FLOAT32_B; }

bool isInt16ArrayCast(int castType)
{
    return castType == CAST_INT16_ARRAY || castType == CAST_INT16_ARRAY_A || castType == CAST_INT16_ARRAY_B;
}

// Appends without clearing, high word first: 1.0f has the bits 0x3F800000 and gives 0x3F80,
// 0x0000. floatInRegisters is the inverse, so the two must keep the same word order.
void putFloat(float f, std::vector<uint16_t>* words)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    words->push_back(static_cast<uint16_t>(u >> 16));
    words->push_back(static_cast<uint16_t>(u & 0xffff));
}

QString errorText(const CExceptions& e) { return e.count() ? e.first().getMessage() : QString(); }

} // namespace

// The words are cleared first and pushed only after the text has passed its checks, so a false
// result leaves them empty. registerCount matters for texts only; the length of a number follows
// from its cast type.
bool encodeCastValue(enumCastType castType, const QString& value, int registerCount, std::vector<uint16_t>* words)
{
    words->clear();
    const QLocale c = QLocale::c();
    bool ok = false;
    switch (static_cast<int>(castType)) {
    case CAST_FLOAT32:
    case CAST_FLOAT32_B: {
        const float f = c.toFloat(value.trimmed(), &ok);
        if (!ok)
            return false;
        putFloat(f, words);
        return true;
    }
    case CAST_UINT16:
    case CAST_UINT16_B: {
        const uint n = c.toUInt(value.trimmed(), &ok);
        // The text is parsed wider than the register, so that 65536 is refused here instead of
        // wrapping to 0 in the cast.
        if (!ok || n > 0xffff)
            return false;
        words->push_back(static_cast<uint16_t>(n));
        return true;
    }
    case CAST_INT16: {
        const int n = c.toInt(value.trimmed(), &ok);
        if (!ok || n < -32768 || n > 32767)
            return false;
        // Negative numbers are stored in two's complement: -1 becomes 0xFFFF.
        words->push_back(static_cast<uint16_t>(n & 0xffff));
        return true;
    }
    case CAST_UINT32: {
        const qulonglong n = c.toULongLong(value.trimmed(), &ok);
        if (!ok || n > 0xffffffffULL)
            return false;
        // 70000 is 0x00011170 and gives the words 0x0001, 0x1170.
        words->push_back(static_cast<uint16_t>(n >> 16));
        words->push_back(static_cast<uint16_t>(n & 0xffff));
        return true;
    }
    case CAST_STRING8:
    case CAST_STRING50: {
        if (registerCount <= 0)
            return false;
        QByteArray bytes = value.toLatin1();
        // the field's last byte always ends the text
        bytes = bytes.left(2 * registerCount - 1);
        // With two registers, "ABCDE" is cut to three bytes and padded to four, which gives
        // 0x4142, 0x4300. The padding also keeps the byte count even, as the loop below reads
        // bytes in pairs.
        bytes.resize(2 * registerCount, '\0');
        // Each byte goes through uint8_t because a Latin-1 character above 0x7F can be negative as
        // a char, and its sign bits would then overwrite the other half of the word.
        for (int i = 0; i < bytes.size(); i += 2)
            words->push_back(
                static_cast<uint16_t>((static_cast<uint8_t>(bytes[i]) << 8) | static_cast<uint8_t>(bytes[i + 1])));
        return true;
    }
    default: return false;
    }
}

// Packs major into the high byte and minor and patch into four bits each: "4.4.12" gives 0x044C,
// which is 1100. The word is written only on success.
bool versionWord(const QString& version, uint16_t* word)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    const int major = parts[0].toInt(&ok1), minor = parts[1].toInt(&ok2), patch = parts[2].toInt(&ok3);
    // Minor and patch end at 15 because a larger number would spill into the field above it: a
    // minor of 16 would change the major byte.
    if (!ok1 || !ok2 || !ok3 || major < 0 || major > 255 || minor < 0 || minor > 15 || patch < 0 || patch > 15)
        return false;
    *word = static_cast<uint16_t>((major << 8) | (minor << 4) | patch);
    return true;
}

// Checks its arguments before it opens the database, creates every register as 0, then writes the
// start values over them. The caller's instrument is assigned only at the end, so a failure leaves
// it as it was.
bool buildDbInstrument(const QString& programFolder, const QString& version, uint8_t address,
                       const QString& serialNumber, DbInstrument* instrument, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // A first character that is no digit, or an empty text, converts to 0 and is refused by the
    // range check below.
    const int kind = version.left(1).toInt();
    uint16_t word = 0;
    if (kind < 3 || kind > 6 || !versionWord(version, &word))
        return fail(QStringLiteral("%1 is no firmware version of a Vireo instrument").arg(version));
    if (address < 1 || address > 247)
        return fail(QStringLiteral("bus address %1 is not 1 to 247").arg(address));

    DbInstrument result;
    result.version = version;
    result.deviceKind = kind;
    try {
        CDeviceDB db(programFolder);
        db.open();
        result.registers = db.getRegisterDefinitions(version);
    } catch (const CExceptions& e) {
        return fail(errorText(e));
    }
    if (result.registers.isEmpty())
        return fail(QStringLiteral("the database has no registers for %1").arg(version));

    SlaveImage& image = result.image;
    image.address = address;
    // Every register of every value exists, so that a block read over values that overlap (the live
    // value block, the text blocks) is answered as a whole.
    for (const TRegisterDefinition& d : result.registers)
        for (int i = 0; i < d.reg.registerCount; ++i)
            image.registers.emplace(static_cast<uint16_t>(d.reg.registerAddress + i), 0);

    // This second pass needs all registers in place. Where definitions overlap, the later one in
    // the list overwrites the earlier one's words.
    for (const TRegisterDefinition& d : result.registers) {
        QString value = d.defaultValue;
        switch (static_cast<int>(d.reg.orderId)) {
        case OID_ModbusAddress: value = QString::number(address); break;
        case OID_SerialNumber:
            if (!serialNumber.isEmpty())
                value = serialNumber;
            break;
        // The instrument's own values are put in as decimal text and coded like a database value,
        // so the definition's cast type still decides their layout. Version "4.4.12" is handed on
        // as "1100".
        case OID_SoftwareVersion: value = QString::number(word); break;
        default: break;
        }
        std::vector<uint16_t> words;
        // Arrays have no single-value coding, so their default text is not used. The curve starts
        // at -16000, passes 0 at index 32 and stays within 16 signed bits up to index 97 (32500).
        if (isInt16ArrayCast(d.reg.castType)) {
            // a rising curve over the table's registers, as a calibrated table looks
            for (int i = 0; i < d.reg.registerCount; ++i)
                words.push_back(static_cast<uint16_t>(static_cast<int16_t>(i * 500 - 16000)));
        } else if (value.isEmpty() || !encodeCastValue(d.reg.castType, value, d.reg.registerCount, &words)) {
            // A value that is empty or cannot be coded is no error here: its registers keep what
            // they hold, which is 0 unless an overlapping definition has filled them.
            continue;
        }
        // The definition's register count limits the write, so that a coding longer than the
        // definition does not run into the neighbouring registers. A count below 1 is taken as 1.
        for (size_t i = 0; i < words.size() && i < static_cast<size_t>(qMax<int>(d.reg.registerCount, 1)); ++i)
            image.registers[static_cast<uint16_t>(d.reg.registerAddress + i)] = words[i];
    }
    *instrument = result;
    return true;
}

// Lays the database values over the factory image and computes the checksum last. Unlike
// buildDbInstrument it fails on a number that cannot be coded, and the caller's image is assigned
// only on success.
bool buildOstraImage(const QString& programFolder, const QString& version, const QString& serialNumber,
                     std::vector<uint8_t>* image, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (version.left(1) != QLatin1String("2") || !version.startsWith(QLatin1String("2.")))
        return fail(QStringLiteral("%1 is no firmware version of an Ostra instrument").arg(version));
    QList<TRegisterDefinition> registers;
    try {
        CDeviceDB db(programFolder);
        db.open();
        registers = db.getRegisterDefinitions(version);
    } catch (const CExceptions& e) {
        return fail(errorText(e));
    }
    if (registers.isEmpty())
        return fail(QStringLiteral("the database has no memory map for %1").arg(version));

    std::vector<uint8_t> bytes = OstraSimulator::defaultImage();
    const QLocale c = QLocale::c();
    for (const TRegisterDefinition& d : registers) {
        QString value = d.defaultValue;
        if (d.reg.orderId == OID_SerialNumber && !serialNumber.isEmpty())
            value = serialNumber;
        if (value.isEmpty())
            continue; // the factory image's value stays
        const int address = d.reg.registerAddress;
        // the Ostra coding: the size follows from the cast type
        int size = 0;
        uint32_t number = 0;
        bool ok = false;
        switch (static_cast<int>(d.reg.castType)) {
        case CAST_FLOAT32:
        case CAST_FLOAT32_B: {
            const float f = c.toFloat(value, &ok);
            // The float's bits are carried as an integer, so that one loop at the end can write
            // every numeric type.
            std::memcpy(&number, &f, 4);
            size = 4;
            break;
        }
        // In this coding CAST_UINT16 takes a single byte, so 256 is refused, while CAST_UINT16_B
        // takes two. encodeCastValue treats both as one 16-bit register, which is why it cannot be
        // used here.
        case CAST_UINT16:
            number = c.toUInt(value, &ok);
            size = 1;
            ok = ok && number <= 0xff;
            break;
        case CAST_UINT16_B:
            number = c.toUInt(value, &ok);
            size = 2;
            ok = ok && number <= 0xffff;
            break;
        case CAST_UINT32:
            number = c.toUInt(value, &ok);
            size = 4;
            break;
        case CAST_INT16: {
            const int n = c.toInt(value, &ok);
            ok = ok && n >= -32768 && n <= 32767;
            number = static_cast<uint16_t>(n);
            size = 2;
            break;
        }
        case CAST_STRING8: {
            // A text of eight characters fills the field with no closing zero, unlike the texts of
            // encodeCastValue. Shorter texts are padded with zeros, so nothing of the factory text
            // remains behind them.
            const QByteArray text = value.toLatin1().left(8);
            if (address + 8 > static_cast<int>(bytes.size()))
                continue;
            for (int k = 0; k < 8; ++k)
                bytes[address + k] = k < text.size() ? static_cast<uint8_t>(text[k]) : 0;
            // The text is already in the image, so the numeric check and write below are passed
            // over.
            continue;
        }
        default: continue;
        }
        // The end of the image is checked before any byte is written. One number that fails ends
        // the whole build, and the message names its register.
        if (!ok || address + size > static_cast<int>(bytes.size()))
            return fail(QStringLiteral("%1: %2 is no value of cast type %3")
                            .arg(d.reg.registerName, value)
                            .arg(int(d.reg.castType)));
        // The highest byte goes to the lowest address: 0x1234 with size 2 is shifted by 8 and then
        // by 0, which writes 0x12, 0x34.
        for (int k = 0; k < size; ++k)
            bytes[address + k] = static_cast<uint8_t>(number >> (8 * (size - 1 - k)));
    }
    // This has to follow the last value written, since a byte changed afterwards would no longer
    // match the stored sum.
    const uint16_t sum = OstraSimulator::checksumOf(bytes);
    bytes[OstraSimulator::kChecksumAddress] = static_cast<uint8_t>(sum >> 8);
    bytes[OstraSimulator::kChecksumAddress + 1] = static_cast<uint8_t>(sum & 0xff);
    *image = bytes;
    return true;
}

// Filters by the first digit only, so a listed version can still be refused by buildDbInstrument
// if versionWord rejects it. An empty list can mean a failure or no match; error is written only
// on failure.
QStringList vireoFirmwareVersions(const QString& programFolder, QString* error)
{
    QStringList versions;
    try {
        CDeviceDB db(programFolder);
        db.open();
        for (const QString& v : db.getFirmwareVersions()) {
            const int kind = v.left(1).toInt();
            if (kind >= 3 && kind <= 6)
                versions.append(v);
        }
    } catch (const CExceptions& e) {
        if (error)
            *error = errorText(e);
        return {};
    }
    return versions;
}

// Call it after buildDbInstrument, as it finds its registers through the definitions. Each feature
// is added only if the registers it depends on exist in this version's map.
std::shared_ptr<VireoBehaviour> addVireoBehaviour(DbInstrument* instrument)
{
    auto behaviour = std::make_shared<VireoBehaviour>();
    auto registerOf = [&](int id) -> int {
        for (const TRegisterDefinition& d : instrument->registers)
            if (int(d.reg.orderId) == id)
                return d.reg.registerAddress;
        return -1;
    };
    // Collects address and length of the banked registers. A name with "##" also starts with '#',
    // so both marks are compared: perSet false takes "#a" but not "##a", and true the reverse.
    auto ranges = [&](bool perSet) {
        std::vector<std::pair<uint16_t, uint16_t>> list;
        for (const TRegisterDefinition& d : instrument->registers) {
            const QString& n = d.reg.registerName;
            const bool setName = n.startsWith(QLatin1String("##"));
            if (n.startsWith(QLatin1Char('#')) && setName == perSet)
                list.push_back({d.reg.registerAddress, d.reg.registerCount});
        }
        return list;
    };
    SlaveImage& image = instrument->image;
    if (instrument->deviceKind >= 4) {
        if (registerOf(52) >= 0)
            behaviour->addBank(uint16_t(registerOf(52)), ranges(false));
        if (registerOf(78) >= 0)
            behaviour->addBank(uint16_t(registerOf(78)), ranges(true));
        // The bank is one block from the register of id 196 up to and including two registers at
        // id 199. With addresses 100 and 106 the length is 106 + 2 - 100 = 8, registers 100 to
        // 107.
        if (registerOf(195) >= 0 && registerOf(196) >= 0 && registerOf(199) >= 0)
            behaviour->addBank(uint16_t(registerOf(195)),
                               {{uint16_t(registerOf(196)), uint16_t(registerOf(199) + 2 - registerOf(196))}});
    } else if (registerOf(29) >= 0) {
        // generation 3 addresses table n (0 working, 1 to 5 stored) at 298 registers per table from the
        // first per-table register; its PID sets lie behind PidSelect
        const uint16_t first = uint16_t(registerOf(29));
        // emplace adds only what is missing: values from the database stay, and gaps become 0, so
        // that the first table is complete before it is copied.
        for (uint16_t r = 0; r < 298; ++r)
            image.registers.emplace(uint16_t(first + r), 0);
        // If the first table starts at 1000, table 1 starts at 1298 and table 5 at 2490, ending at
        // 2787. Values already present in these ranges are overwritten.
        for (int n = 1; n < 6; ++n)
            for (uint16_t r = 0; r < 298; ++r)
                image.registers[uint16_t(first + n * 298 + r)] = image.registers[uint16_t(first + r)];
        if (registerOf(88) >= 0)
            behaviour->addBank(uint16_t(registerOf(88)), ranges(true));
    }
    if (registerOf(94) >= 0)
        behaviour->setSoftResetRegister(uint16_t(registerOf(94)));
    if (registerOf(16) >= 0)
        behaviour->setAddressRegister(uint16_t(registerOf(16)));
    // LiveValueDriver later finds the instrument by this object, whatever its bus address has
    // become.
    image.behaviour = behaviour;
    return behaviour;
}

// "4.4.12@5:123" is cut at '@' and then at ':' into version 4.4.12, address 5 and serial number
// 123; "4.4.12@:123" keeps address 1. On failure the list still holds the instruments built before
// the bad argument, so the result must be checked first.
bool dbInstrumentsFromArguments(const std::string& folder, const std::vector<std::string>& arguments,
                                std::vector<DbInstrument>* instruments, std::string* error)
{
    instruments->clear();
    std::set<int> addresses;
    for (const std::string& argument : arguments) {
        const QString text = QString::fromStdString(argument);
        const int at = text.indexOf(QLatin1Char('@'));
        const QString version = at < 0 ? text : text.left(at);
        QString rest = at < 0 ? QString() : text.mid(at + 1);
        QString serial;
        // The colon is looked for only behind the '@'. In "4.4.12:7" it stays part of the version,
        // which versionWord then refuses.
        const int colon = rest.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            serial = rest.mid(colon + 1);
            rest = rest.left(colon);
        }
        bool ok = true;
        const int address = rest.isEmpty() ? 1 : rest.toInt(&ok);
        if (!ok || address < 1 || address > 247) {
            if (error)
                *error = "bad bus address in '" + argument + "'";
            return false;
        }
        // Left-out addresses count too: two arguments without '@' both mean address 1 and are
        // refused.
        if (!addresses.insert(address).second) {
            if (error)
                *error = "two instruments at bus address " + std::to_string(address);
            return false;
        }
        DbInstrument instrument;
        QString why;
        if (!buildDbInstrument(QString::fromStdString(folder), version, static_cast<uint8_t>(address), serial,
                               &instrument, &why)) {
            if (error)
                *error = why.toStdString();
            return false;
        }
        // Done before the instrument is put in the list, so that the stored copy has the behaviour
        // and the added table registers.
        addVireoBehaviour(&instrument);
        instruments->push_back(instrument);
    }
    return true;
}

// Only a reference is kept, so the simulator must outlive the driver and its thread.
LiveValueDriver::LiveValueDriver(InstrumentSimulator& simulator) : m_simulator(simulator) {}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined first.
LiveValueDriver::~LiveValueDriver() { stop(); }

// Start values come from the simulator's registers, not from the image passed in. If the simulator
// lacks the instrument, they read as 0 and the temperature would drift around 0.
void LiveValueDriver::add(const DbInstrument& instrument)
{
    Live live;
    live.address = instrument.image.address;
    live.behaviour = instrument.image.behaviour;
    for (const TRegisterDefinition& d : instrument.registers) {
        // Tested ahead of the float filter, because the function word is read as a single register
        // and not as a float.
        if (static_cast<int>(d.reg.orderId) == OID_FunctionsSelected)
            live.functions = d.reg.registerAddress;
        // step writes these values as float pairs. One with another coding keeps register -1 and
        // is left alone.
        if (!isFloatCast(d.reg.castType))
            continue;
        const int reg = d.reg.registerAddress;
        switch (static_cast<int>(d.reg.orderId)) {
        case OID_FlowIst: live.flow = reg; break;
        case OID_Setpoint: live.setpoint = reg; break;
        case OID_Temperatur: live.temperature = reg; break;
        case OID_Totalisator: live.totaliser = reg; break;
        case 125: live.totaliserN = reg; break;
        default: break;
        }
    }
    // The search above uses only local data; from here on the lock lets add run while the driver's
    // thread is stepping.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (live.temperature >= 0)
        live.startTemperature = readFloat(live.address, live.temperature);
    auto bitsOf = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    // The written bits start as those of the value just read, so that the first addToTotal does
    // not take it for a write by the master.
    if (live.totaliser >= 0) {
        live.totalValue = readFloat(live.address, live.totaliser);
        live.totalWritten = bitsOf(static_cast<float>(live.totalValue));
    }
    if (live.totaliserN >= 0) {
        live.totalNValue = readFloat(live.address, live.totaliserN);
        live.totalNWritten = bitsOf(static_cast<float>(live.totalNValue));
    }
    m_live.push_back(live);
}

float floatInRegisters(const InstrumentSimulator& simulator, uint8_t address, int reg)
{
    const std::vector<uint16_t> w = simulator.registerValues(address, static_cast<uint16_t>(reg), 2);
    if (w.size() < 2)
        return 0.0f;
    const uint32_t u = (static_cast<uint32_t>(w[0]) << 16) | w[1];
    float f;
    std::memcpy(&f, &u, 4);
    // An infinity or NaN let through here would enter the running total through a meter's flow,
    // and further additions could not bring it back to a finite number.
    return std::isfinite(f) ? f : 0.0f;
}

float LiveValueDriver::readFloat(uint8_t address, int reg) const { return floatInRegisters(m_simulator, address, reg); }

void LiveValueDriver::writeFloat(uint8_t address, int reg, float value)
{
    std::vector<uint16_t> words;
    putFloat(value, &words);
    m_simulator.setRegisters(address, static_cast<uint16_t>(reg), words);
}

// The sum is kept as a double because small steps vanish in a float. Near 100000 neighbouring
// floats lie 0.0078 apart, so adding 0.0033 (a flow of 1 over 0.2 seconds) would round back to the
// old value each time.
void LiveValueDriver::addToTotal(uint8_t address, int reg, double amount, double* total, uint32_t* written)
{
    m_simulator.modifyRegisters(address, static_cast<uint16_t>(reg), 2, [&](std::vector<uint16_t>& w) {
        const uint32_t held = (static_cast<uint32_t>(w[0]) << 16) | w[1];
        // If 12.5 was written last and the master has set 0, the bits differ and counting goes on
        // from 0. While they match, the exact total is used and not the rounded register.
        if (held != *written) {
            float f;
            std::memcpy(&f, &held, 4);
            *total = std::isfinite(f) ? f : 0.0;
        }
        *total += amount;
        const float next = static_cast<float>(*total);
        // What is remembered is the rounded float as it goes into the registers. The double's own
        // value would not match them at the next call.
        std::memcpy(written, &next, 4);
        w[0] = static_cast<uint16_t>(*written >> 16);
        w[1] = static_cast<uint16_t>(*written & 0xFFFF);
    });
}

// Holds the mutex for the whole round, so add cannot change the list meanwhile. A caller must not
// hold it already.
void LiveValueDriver::step(double seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Live& live : m_live) {
        // the instrument's address now: the master may have moved it
        const int now = live.behaviour ? m_simulator.addressOf(live.behaviour.get())
                                       : (m_simulator.hasSlave(live.address) ? live.address : -1);
        // An instrument that is not found on the simulator is passed over; its phase and totals
        // stand still until it is there again.
        if (now < 0)
            continue;
        live.address = static_cast<uint8_t>(now);
        live.phase += seconds;
        float flow = 0.0f;
        // Bit 0 of the function word is the flow control; without it the instrument only measures.
        const std::vector<uint16_t> functions = live.functions >= 0
                                                    ? m_simulator.registerValues(
                                                          live.address, static_cast<uint16_t>(live.functions), 1)
                                                    : std::vector<uint16_t>();
        // Without a function word the instrument counts as a controller. A word of 0x02 makes it a
        // meter, 0x03 a controller.
        const bool meter = !functions.empty() && (functions[0] & 0x01) == 0;
        if (live.flow >= 0 && meter) {
            // a meter measures the gas that the line puts through it
            flow = readFloat(live.address, live.flow);
        } else if (live.flow >= 0) {
            // Without a set-point register the flow is 0. A set-point of 100 gives a flow between
            // 99.7 and 100.3, one swing lasting about 3.7 seconds.
            const float setpoint = live.setpoint >= 0 ? readFloat(live.address, live.setpoint) : 0.0f;
            // a controller that holds its set-point within a few tenths of a per cent
            flow = static_cast<float>(setpoint * (1.0 + 0.003 * std::sin(live.phase * 1.7)));
            writeFloat(live.address, live.flow, flow);
        }
        // Computed from the start value each time, so the drift stays within 0.2 and does not add
        // up. One swing takes about 21 seconds.
        if (live.temperature >= 0)
            writeFloat(live.address, live.temperature,
                       static_cast<float>(live.startTemperature + 0.2 * std::sin(live.phase * 0.3)));
        // The flow is per minute: 30 over 0.2 seconds adds 30 * 0.2 / 60 = 0.1.
        if (live.totaliser >= 0)
            addToTotal(live.address, live.totaliser, flow * seconds / 60.0, &live.totalValue, &live.totalWritten);
        if (live.totaliserN >= 0)
            addToTotal(live.address, live.totaliserN, flow * seconds / 60.0, &live.totalNValue, &live.totalNWritten);
    }
}

void LiveValueDriver::start(int periodMs)
{
    // A running thread is ended first, since assigning to a joinable std::thread would end the
    // program. It also means that start can be called again to change the period.
    stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
    }
    m_thread = std::thread([this, periodMs] {
        auto last = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            // The wait releases the mutex while it sleeps. The predicate keeps a spurious wake-up
            // from causing an early step and lets stop cut the wait short.
            m_wake.wait_for(lock, std::chrono::milliseconds(periodMs), [this] { return m_stop; });
            if (m_stop)
                break;
            const auto now = std::chrono::steady_clock::now();
            // The measured time is used instead of periodMs, so that the totals stay right when a
            // round comes late.
            const double seconds = std::chrono::duration<double>(now - last).count();
            last = now;
            // step locks the same mutex, which is not recursive, so keeping it here would block
            // the thread for good. A stop that arrives meanwhile is seen by the loop condition.
            lock.unlock();
            step(seconds);
            lock.lock();
        }
    });
}

// The flag is set under the mutex so that the thread cannot miss it between its check and its
// sleep. The join comes after the lock is released, because the thread needs the mutex to leave
// its wait.
void LiveValueDriver::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // Not joinable before the first start or after an earlier stop, so extra calls do nothing
    // here.
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace sim
