#include "TDocDataLoggerPressure.h"

#include "DateTime.h"
#include "GlobalFunctions.h"
#include "TFileLineReader.h"
#include "TIDTransformer.h"
#include "deviceNew.h"

#include <QLocale>

#include <limits>

namespace {

constexpr int kFlowSetpointId = 25;
constexpr int kPressureSetpointId = 187;

// An instrument that is not listed, or a write it did not confirm.
class CSampleFailure
{};

} // namespace

TDocDataLoggerPressure::TDocDataLoggerPressure(TDocument *parent, const QString &serialNumber)
    : TDocDataLogger(parent, serialNumber)
{}

std::optional<TDataLogValue> TDocDataLoggerPressure::ReadLoggedValue(float flowSetpoint, float pressureSetpoint,
                                                                     TWritten *written)
{
    TWritten done;
    TDataLogValue sample;
    if (GetState() == CHANNEL_STATE_READING) {
        try {
            CDeviceNew *device = Instrument();
            sample.SetX(platform::nowDateTime());
            if (!device)
                throw CSampleFailure();
            // The signals change only while no run samples them.
            for (int i = 0; i < GetSignalCount(); ++i) {
                const QString name = GetSignal(i)->SignalName;
                // The set-point signal is known by its key: the display texts follow the language.
                if (name == QLatin1String("FlowSoll")) {
                    if (flowSetpoint >= 0) {
                        // Written whole, as the data logger and the mixer write theirs: a display text would
                        // round it (123.456 to 123.46) while the log keeps the value asked for.
                        if (!device->setValueAsFloat(enumOrderID(kFlowSetpointId), double(flowSetpoint), kReport))
                            throw CSampleFailure();
                        done.flowSetpoint = true;
                        // The store follows the instrument; the sample keeps the value that was asked for.
                        try {
                            device->getValueAsString(enumOrderID(kFlowSetpointId), kReport);
                        } catch (const CReadFailed &) {
                        }
                        sample.SetY(name, formatFloat(QStringLiteral("%f"), double(flowSetpoint)));
                    } else {
                        ReadInto(device, enumOrderID(kFlowSetpointId), name, sample);
                    }
                    continue;
                }
                ReadInto(device, TIDTransformer::FindOrderID(name), name, sample);
                // The pressure set-point goes out after every signal read here, the same value each time.
                if (pressureSetpoint > kNoPressureSetpoint) {
                    if (!device->setValueAsFloat(enumOrderID(kPressureSetpointId), double(pressureSetpoint), kReport))
                        throw CSampleFailure();
                    done.pressureSetpoint = true;
                }
            }
        } catch (...) {
            SwitchOff();
        }
    }
    if (written)
        *written = done;
    // A pass over a switched-off channel, or over signals that read none of them, is no sample.
    if (GetState() != CHANNEL_STATE_READING && sample.GetX() == 0)
        return std::nullopt;
    if (sample.GetValues().isEmpty() && GetSignalCount() > 0)
        return std::nullopt;
    return sample;
}

QString TDocDataLoggerPressure::ScaleText(double value) const
{
    // The shortest text that reads back as the same number, always with '.'.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

double TDocDataLoggerPressure::ReadScale(TFileLineReader &file, const QString &key) const
{
    // Either decimal mark: a file written under the other one reads the same.
    return file.Number(key, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}
