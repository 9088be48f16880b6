/*
 * Plays a measuring instrument from an INI text. open loads the file once and restarts the
 * counter; readings are computed from the kept text, so later edits on disk count only after
 * another open. measuredValue and currentValue share the same calculation, but only measuredValue
 * advances the counter, which serves all sections together.
 */
#include "CReferenceInstrument.h"

#include "FormatSettings.h"
#include "IniFile.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

bool CReferenceInstrument::open(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    m_text = QString::fromLatin1(file.readAll());
    m_path = path;
    m_readings = 0;
    return true;
}

QString CReferenceInstrument::sectionOf(const QString& path)
{
    return QFileInfo(path).fileName() == QLatin1String("corvo.mcf") ? QStringLiteral("Corvo")
                                                                    : QStringLiteral("Instrument");
}

QString CReferenceInstrument::measuredValue(const QString& section)
{
    // A throw here skips the increment, so a failed reading does not use up a step.
    const QString text = reading(section, m_readings);
    ++m_readings;
    return text;
}

QString CReferenceInstrument::currentValue(const QString& section) const { return reading(section, m_readings); }

QString CReferenceInstrument::reading(const QString& section, unsigned index) const
{
    // The cast makes the thrown value a plain int; the bare enumerator would have the enum's type
    // and slip past a catch (int).
    if (m_path.isEmpty())
        throw int(kNoConfiguration);
    platform::CIniFile ini;
    ini.setText(m_text);
    const int fault = ini.readInteger(section, QStringLiteral("Fault"), 0);
    if (fault != 0)
        throw fault;
    bool ok = false;
    const double value = ini.readString(section, QStringLiteral("Value"), QString()).trimmed().toDouble(&ok);
    if (!ok)
        throw int(kNoValue);
    const double noise = ini.readString(section, QStringLiteral("Noise"), QStringLiteral("0")).toDouble();
    const int decimals = qBound(0, ini.readInteger(section, QStringLiteral("Decimals"), 3), 9);
    // A reading that wanders around the value as a real one does, the same way on every run.
    const double reading = value + noise * std::sin(double(index));
    // With Value 10, Noise 0.5 and three decimals, index 0 gives 10.000 and index 1 gives 10 + 0.5
    // * sin(1), shown as 10.421.
    QString text = QString::number(reading, 'f', decimals);
    text.replace(QLatin1Char('.'), platform::decimalSeparator());
    return text;
}
