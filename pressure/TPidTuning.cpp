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

// The access registers of a job: each is set for the job and put back as it was afterwards; only a
// register whose value changes is written at all.
class TAccessScope
{
public:
    explicit TAccessScope(CDeviceNew *device) : m_device(device) {}
    TAccessScope(const TAccessScope &) = delete;
    TAccessScope &operator=(const TAccessScope &) = delete;
    // A job that failed puts them back as far as the instrument lets it; its own failure travels on.
    ~TAccessScope()
    {
        try {
            Restore();
        } catch (...) {
        }
    }
    void Set(int id, const QString &value)
    {
        if (!m_device->hasRegister(devicejob::oid(id)))
            return;
        const QString before = devicejob::readText(m_device, id).trimmed();
        if (before == value.trimmed())
            return;
        // Put back even when the write itself went wrong half way.
        m_changed.prepend({id, before});
        devicejob::writeDirect(m_device, id, value);
    }
    // Puts the registers back, the last set first.
    void Restore()
    {
        while (!m_changed.isEmpty()) {
            const QPair<int, QString> r = m_changed.takeFirst();
            devicejob::writeDirect(m_device, r.first, r.second);
        }
    }

private:
    CDeviceNew *m_device;
    QList<QPair<int, QString>> m_changed;
};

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

} // namespace

const TPidRegisters kFlowPid{88, 78, {80, 81, 79, 82}, {kTermI, kTermD, kTermP, kTermN}, false};
const TPidRegisters kPressurePid{192, 195, {196, 197, 198, 199}, {kTermP, kTermI, kTermD, kTermN}, true};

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

TPidSetValues readActiveSet(CDeviceNew *device, const TPidRegisters &registers)
{
    TPidSetValues values;
    if (!device->hasRegister(devicejob::oid(registers.select)))
        return values;
    values.set = devicejob::readInt(device, registers.select);
    bool named = true;
    if (device->hasRegister(devicejob::oid(kLutAccess)))
        named = devicejob::readText(device, kLutAccess).trimmed() == lutSelectText(device);
    if (named && device->hasRegister(devicejob::oid(registers.access)))
        named = devicejob::readInt(device, registers.access) == values.set;
    if (named) {
        readTerms(device, registers, &values);
        return values;
    }
    if (values.set < 0 || values.set >= kSets)
        return values;
    // The access registers name another set: they name the active one for the read and are put
    // back as they were, so that the view opens with the active set's values.
    TAccessScope scope(device);
    scope.Set(kLutAccess, lutSelectText(device));
    scope.Set(registers.access, QString::number(values.set));
    readTerms(device, registers, &values);
    scope.Restore();
    return values;
}

TPidSetValues switchSet(CDeviceNew *device, const TPidRegisters &registers, int set)
{
    TPidSetValues values;
    TAccessScope scope(device);
    scope.Set(kLutAccess, lutSelectText(device));
    const QString text = QString::number(set);
    devicejob::writeDirect(device, registers.select, text);
    int active = devicejob::readInt(device, registers.select);
    if (active != set) {
        devicejob::writeDirect(device, registers.select, text);
        active = devicejob::readInt(device, registers.select);
    }
    values.set = active >= 0 && active < kSets ? active : 0;
    scope.Set(registers.access, QString::number(values.set));
    readTerms(device, registers, &values);
    scope.Restore();
    return values;
}

void inActiveSet(CDeviceNew *device, const TPidRegisters &registers, const std::function<void()> &job)
{
    TAccessScope scope(device);
    scope.Set(kLutAccess, lutSelectText(device));
    scope.Set(registers.access, devicejob::readText(device, registers.select).trimmed());
    job();
    scope.Restore();
}

void writeSet(CDeviceNew *device, const TPidRegisters &registers, const QString (&texts)[kTerms])
{
    inActiveSet(device, registers, [&] {
        for (int term : registers.writeOrder)
            devicejob::writeDirect(device, registers.ids[term], texts[term]);
    });
}

void writeControlMode(CDeviceNew *device, int mode)
{
    devicejob::writeDirect(device, kControlMode, QString::number(mode));
}

} // namespace pidtuning
