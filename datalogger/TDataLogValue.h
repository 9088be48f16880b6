#pragma once
// The value types every recorder shares: one logged sample (a time stamp and the value texts of its
// columns by key), the samples of a channel, and the settings of one logged signal. They know no
// device, document or view.

#include "DateTime.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

class TDataLogValue
{
public:
    TDataLogValue() = default;

    void SetX(platform::TDateTime x);
    platform::TDateTime GetX() const { return X; }
    // The first value stored under a key stays; a later one only becomes the last value.
    void SetY(const QString &key, const QString &value);
    // Inserts an absent key with an empty value (the pressure charts rely on the entry appearing).
    QString GetValueAsString(const QString &key);
    // "0" for an absent key or an empty value; never inserts, so readers do not grow a stored sample.
    QString GetValueOrZero(const QString &key) const;
    // true and the value when the key is present; value untouched otherwise.
    bool FindValue(const QString &key, QString &value) const;
    // Keys in ordinal order (code unit by code unit, case-sensitive), the order of the log columns.
    const QMap<QString, QString> &GetValues() const { return values; }
    QString GetLastValue() const { return lastValue; }

private:
    friend class TSampleStore; // rebuilds stored samples member by member
    platform::TDateTime X = 0;
    QMap<QString, QString> values;
    QString lastValue;
};

using TDataLogValues = QList<TDataLogValue>;

// The Y axis of a logged signal's curve: its range and unit text, shared by the signal setups of
// every recorder.
class TScaleY
{
public:
    double GetScaleYMin() const { return ScaleYMin; }
    void SetScaleYMin(double value) { ScaleYMin = value; }
    double GetScaleYMax() const { return ScaleYMax; }
    void SetScaleYMax(double value) { ScaleYMax = value; }
    QString GetScaleYUnit() const { return ScaleYUnit; }
    void SetScaleYUnit(const QString &value) { ScaleYUnit = value; }

    bool SameScaleY(const TScaleY &other) const
    {
        return ScaleYMin == other.ScaleYMin && ScaleYMax == other.ScaleYMax && ScaleYUnit == other.ScaleYUnit;
    }

private:
    double ScaleYMin = 0;
    double ScaleYMax = 0;
    QString ScaleYUnit = QStringLiteral("None");
};

class TSignalSetup : public TScaleY
{
public:
    // The colour value that stands for "no colour".
    static constexpr std::int32_t NoColour = 0x1FFFFFFF;

    TSignalSetup() = default;
    TSignalSetup(const QString &channelIndex, const QString &signalName, const QString &bezeichner, std::int32_t colour,
                 bool visible);

    bool operator==(const TSignalSetup &other) const;

    QString ChannelIndex = QStringLiteral("0");
    QString SignalName = QStringLiteral("Default");
    QString Bezeichner = QStringLiteral("Default");
    std::int32_t Colour = 0;
    bool Visible = false;
};

using TSetupSignals = QList<TSignalSetup>;

// The display texts that mark the set-point signals. They start in German and follow the language
// when a signal setup view sets its texts; a signal whose display text equals one of them is a
// set-point signal. Guarded, because the engine thread compares while the GUI thread may set them.
QString g_FlowSetpointDisplay();
QString g_PressureSetpointDisplay();
void setSetpointDisplays(const QString &flow, const QString &pressure);
