#include "TPidTuning.h"

#include "CException.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TDeviceJobs.h"
#include "TFirmwareVersion.h"
#include "deviceNew.h"

#include <QList>
#include <QPair>

#include <cmath>

namespace pidtuning {

namespace {

constexpr int kLutSelect = 87;
constexpr int kLutAccess = 52;
constexpr int kControlMode = 39;

TSliderRanges designRanges()
{
    TSliderRanges r;
    const char *captions[] = {"P", "I", "D", "N"};
    for (int i = 0; i < kTerms; ++i) {
        r.term[i].caption = QLatin1String(captions[i]);
        r.term[i].minText = QStringLiteral("0");
        r.term[i].maxText = QStringLiteral("100");
    }
    return r;
}

void wideRanges(TSliderRanges &r)
{
    const char *captions[] = {"Kp", "Ki", "Kd", "N"};
    for (int i = 0; i < kTerms; ++i) {
        TSliderRange &s = r.term[i];
        const bool n = i == kTermN;
        s.min = 0;
        s.max = n ? 8000 : 10000;
        s.tick = n ? 400 : 500;
        s.caption = QLatin1String(captions[i]);
        s.minText = QStringLiteral("0");
        s.maxText = QString::number(s.max);
    }
}

bool isNan(const QString &text) { return text.trimmed().compare(QLatin1String("-NaN"), Qt::CaseInsensitive) == 0; }

QString readTerm(CDeviceNew *device, int id, bool retryOnZero)
{
    QString text = devicejob::readText(device, id);
    if (isNan(text))
        return text;
    if (retryOnZero) {
        for (int i = 0; i < 2 && text.trimmed() == QLatin1String("0"); ++i)
            text = devicejob::readText(device, id);
        return text;
    }
    // A value read twice alike is taken; otherwise a third read decides.
    const QString second = devicejob::readText(device, id);
    return second == text ? second : devicejob::readText(device, id);
}

void readTerms(CDeviceNew *device, const TPidRegisters &registers, TPidSetValues *values)
{
    for (int i = 0; i < kTerms; ++i)
        values->texts[i] = readTerm(device, registers.ids[i], registers.retryOnZero);
    values->known = true;
}

QString lutSelectText(CDeviceNew *device)
{
    return device->hasRegister(devicejob::oid(kLutSelect)) ? devicejob::readText(device, kLutSelect).trimmed()
                                                           : QString();
}

// Writes an access or select register, where the instrument has it. The write is always sent: the
// parameter store may hold a text another write left behind (direct writes do not go through it),
// and a skipped write would leave the values of another set read or written.
void setAccess(CDeviceNew *device, int id, const QString &value)
{
    if (device->hasRegister(devicejob::oid(id)))
        devicejob::writeDirect(device, id, value);
}

// Runs job with LutAccess naming the table in use and the loop's access register the active set, and
// puts the two to "0" afterwards in the order given, also when the job failed (as far as the
// instrument takes it then; the job's failure travels on).
void runNamed(CDeviceNew *device, const TPidRegisters &registers, const int (&resets)[2],
              const std::function<void()> &job)
{
    const auto reset = [&] {
        for (int id : resets)
            setAccess(device, id == kResetAccess ? registers.access : kLutAccess, QStringLiteral("0"));
    };
    try {
        setAccess(device, kLutAccess, lutSelectText(device));
        setAccess(device, registers.access, devicejob::readText(device, registers.select).trimmed());
        job();
    } catch (...) {
        try {
            reset();
        } catch (...) {
        }
        throw;
    }
    reset();
}

// The values of the active set, read with the access registers naming it, which are put to "0"
// afterwards (the access register first).
void readNamed(CDeviceNew *device, const TPidRegisters &registers, TPidSetValues *values)
{
    runNamed(device, registers, {kResetAccess, kResetLut}, [&] { readTerms(device, registers, values); });
}

} // namespace

const TPidRegisters kFlowPid{88,   78,   {80, 81, 79, 82},         {kTermI, kTermD, kTermP, kTermN}, false,
                             true, true, {kResetLut, kResetAccess}};
const TPidRegisters kPressurePid{192,   195,   {196, 197, 198, 199},     {kTermP, kTermI, kTermD, kTermN}, true,
                                 false, false, {kResetAccess, kResetLut}};

TSliderRanges flowSliderRanges(const QString &firmware)
{
    TSliderRanges r = designRanges();
    const TFirmwareVersion version(firmware);
    if (version <= TFirmwareVersion(QStringLiteral("2.2.0")))
        return r;
    if (!version.atLeast(QStringLiteral("4.3.06"))) {
        TSliderRange &p = r.term[kTermP];
        p.min = 1;
        p.max = 256;
        p.tick = 2;
        p.caption = QStringLiteral("K");
        p.minText = QStringLiteral("1");
        p.maxText = QStringLiteral("256");
        return r;
    }
    wideRanges(r);
    return r;
}

TSliderRanges pressureSliderRanges(const QString &firmware)
{
    TSliderRanges r = designRanges();
    if (TFirmwareVersion(firmware) > TFirmwareVersion(QStringLiteral("4.3.05")))
        wideRanges(r);
    r.term[kTermN].visible = false;
    return r;
}

TTermRule flowTermRule(const QString &firmware, int term)
{
    TTermRule rule;
    if (term == kTermI && !TFirmwareVersion(firmware).atLeast(QStringLiteral("4.3.06"))) {
        rule.scale = 1000;
        rule.rounding = TTermRule::Nearest;
    }
    return rule;
}

TTermRule pressureTermRule(int)
{
    TTermRule rule;
    rule.rounding = TTermRule::Down;
    return rule;
}

int shownOf(const QString &text, const TTermRule &rule)
{
    if (isNan(text) || !isFloat(text.trimmed()))
        return 0;
    const double value = floatTextToDouble(text.trimmed()) * rule.scale;
    if (!std::isfinite(value) || std::fabs(value) > 2e9)
        return 0;
    switch (rule.rounding) {
    case TTermRule::Up: return int(std::ceil(value - 1e-9));
    case TTermRule::Nearest: return int(std::lround(value));
    case TTermRule::Down: return int(std::trunc(value));
    }
    return 0;
}

QString textOf(int shown, const TTermRule &rule)
{
    if (rule.scale == 1)
        return QString::number(shown);
    return formatFloat(QStringLiteral("%f"), double(shown) / rule.scale);
}

int controlModeOfIndex(int index)
{
    if (index < 0)
        return -1;
    int mode = index;
    if (mode > 2)
        mode += 7;
    if (mode > 10)
        mode += 9;
    if (mode > 23)
        mode += 6;
    return mode;
}

int indexOfControlMode(int mode)
{
    static const int modes[] = {0, 1, 2, 10, 20, 21, 22, 23};
    for (int i = 0; i < 8; ++i)
        if (modes[i] == mode)
            return i;
    return -1;
}

TPidSetValues openSet(CDeviceNew *device, const TPidRegisters &registers)
{
    TPidSetValues values;
    if (!device->hasRegister(devicejob::oid(registers.select)))
        return values;
    values.set = devicejob::readInt(device, registers.select);
    if (registers.readNamesSet) {
        readNamed(device, registers, &values);
        return values;
    }
    setAccess(device, kLutAccess, lutSelectText(device));
    // The values shown are the active set's: an access register left at another set (a write puts it
    // to 0) would show that set's values under the active one's number, and a write would put them
    // into the active set.
    if (values.set >= 0 && values.set < kSets && device->hasRegister(devicejob::oid(registers.access)) &&
        devicejob::readInt(device, registers.access) != values.set)
        setAccess(device, registers.access, QString::number(values.set));
    readTerms(device, registers, &values);
    return values;
}

TPidSetValues switchSet(CDeviceNew *device, const TPidRegisters &registers, int set)
{
    TPidSetValues values;
    const QString text = QString::number(set);
    const auto select = [&] {
        setAccess(device, kLutAccess, lutSelectText(device));
        setAccess(device, registers.select, text);
    };
    if (!registers.switchReadsBack) {
        // The set is made the active one and the one read and written next; its values are read.
        select();
        setAccess(device, registers.access, text);
        readTerms(device, registers, &values);
        values.set = set;
        return values;
    }
    select();
    int active = devicejob::readInt(device, registers.select);
    if (active == set) {
        readNamed(device, registers, &values);
        values.set = set;
        return values;
    }
    // Written once more; a second difference leaves the instrument's own set (0 when it lies
    // outside the five), whose values are read again.
    select();
    active = devicejob::readInt(device, registers.select);
    readNamed(device, registers, &values);
    values.set = set;
    if (active != set) {
        values.set = active >= 0 && active < kSets ? active : 0;
        readNamed(device, registers, &values);
    }
    return values;
}

void inWriteAccess(CDeviceNew *device, const TPidRegisters &registers, const std::function<void()> &job)
{
    runNamed(device, registers, registers.writeResets, job);
}

void writeControlMode(CDeviceNew *device, int mode)
{
    devicejob::writeDirect(device, kControlMode, QString::number(mode));
}

} // namespace pidtuning
