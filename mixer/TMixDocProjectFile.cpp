// The mixer file: an XML document of the run settings and the gas channels with their gases,
// written whole and read with the stream classes (no DTD, no entities of its own).

#include "TMixDocProject.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "Clock.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "SaveFile.h"
#include "TDocMessages.h"
#include "TFileLineReader.h"
#include "TIDTransformer.h"
#include "TRunEngine.h"
#include "UiService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr int kNotWritten = -10;
constexpr int kRefusedValue = -10;
constexpr int kNotReadable = -11;

// The mixer's own texts of a damaged file: a gas named twice in a channel, a share on a measured gas.
constexpr TTextNo kGasTwice = textNo(1268);
constexpr TTextNo kShareOnMeasured = textNo(1269);
// A value outside what a run can use, in a line of the file.
constexpr TTextNo kValueRefused = textNo(1142);
// A share too large to give a set-point, with its key, line and text.
constexpr TTextNo kShareTooLarge = textNo(1386);

// The date form that files of the previous version carry.
const QString kDateForm = QStringLiteral("yyyy-MM-dd");
// Short date forms of other machines' locales: a file travels between desktops.
const QStringList kOldDateForms = {
    QStringLiteral("dd.MM.yy"),   QStringLiteral("dd.MM.yyyy"), QStringLiteral("d.M.yy"),
    QStringLiteral("d.M.yyyy"),   QStringLiteral("M/d/yy"),     QStringLiteral("M/d/yyyy"),
    QStringLiteral("dd/MM/yy"),   QStringLiteral("dd/MM/yyyy"), QStringLiteral("yyyy/MM/dd"),
    QStringLiteral("dd-MM-yyyy"), QStringLiteral("yy-MM-dd")};

QString flagText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// The class library's text-to-flag conversion: "true" or "false" in any case, or a number (0 is
// false). Anything else is refused.
bool textToFlag(const QString &text, bool &ok)
{
    ok = true;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    double number = 0;
    ok = TFileLineReader::QuietNumber(text, number);
    return ok && number != 0;
}

// Numbers go with the program's decimal mark; the reader takes either mark, so that a file written
// under one locale reads the same under another.
QString numberText(double value) { return formatFloat(QStringLiteral("%f"), value); }

QDate dateOfText(const QString &text)
{
    QDate date = QDate::fromString(text, kDateForm);
    if (date.isValid())
        return date;
    for (const QLocale &locale : {QLocale::system(), QLocale()})
        for (const QLocale::FormatType form : {QLocale::ShortFormat, QLocale::LongFormat})
            if (date = locale.toDate(text, form); date.isValid())
                return date;
    for (const QString &form : kOldDateForms)
        if (date = QDate::fromString(text, form); date.isValid())
            return date;
    return date;
}

// A gas is stored under its signal name; a name that cannot be an element's (a new gas's label with
// a blank) is stored under a name that can, which the reader passes over like any unknown gas.
QString elementName(const QString &signalName)
{
    QString name;
    for (int i = 0; i < signalName.size(); ++i) {
        const QChar c = signalName.at(i);
        const bool letter = c.isLetter() || c == QLatin1Char('_');
        const bool inner = letter || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.');
        name += (i == 0 ? letter : inner) ? c : QLatin1Char('_');
    }
    return name.isEmpty() ? QStringLiteral("_") : name;
}

class CRefusedValue
{};

} // namespace

bool TMixDocProject::ShareGivesSetpoint(double share)
{
    return std::isfinite(share) && std::isfinite(float(share * 0.01));
}

void TMixDocProject::ApplyMixDefaults()
{
    ApplyDefaults();
    // A gas channel logs no signal actions: the project keeps no action column.
    while (GetSigActionColumn() > 0)
        RemoveSigActionColumn();
}

bool TMixDocProject::Open(const QString &fileName)
{
    if (IsRunActive())
        return false;
    ForgetRunState();
    if (!fileName.isEmpty() && QFileInfo::exists(fileName))
        return ReadXml(fileName) == 0;
    ApplyMixDefaults();
    return true;
}

bool TMixDocProject::QuerySave(bool ask)
{
    if (!IsModified())
        return true;
    if (FileName != GetDefaultName())
        return TDocDataLoggerProject::QuerySave(ask);
    // The engine appends to the channels a save would read: the project waits for the stop.
    if (IsRunActive())
        return false;
    try {
        Save();
    } catch (const CExceptions &e) {
        platform::messageBox(nullptr, e.count() > 0 ? e.first().getMessage() : SLanguageManager::getText(1041),
                             SLanguageManager::getText(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);
        return false;
    }
    return !IsModified();
}

void TMixDocProject::Save()
{
    // A project of a name of its own saves as the data logger's does (asking for a name it lacks).
    if (!IsModified() || FileName != GetDefaultName()) {
        TDocDataLoggerProject::Save();
        return;
    }
    // One named "default" is written as default.mix, in the program folder while it has no folder.
    struct TTellName {
        TMixDocProject *project;
        ~TTellName() { project->UpdateAllViews(WM_DOC_NAME_CHANGED, false, project); }
    } tellName{this};
    UpdateAllViews(WM_DOC_APPLY, true, nullptr);
    if (FilePath.isEmpty())
        SetProperty(PROP_FILE_PATH, DefaultFilePath);
    // A file that cannot be written throws and leaves the project modified and the old file whole.
    if (WriteFile())
        SetModified(false);
}

std::unique_ptr<TMixDocProject> TMixDocProject::OpenMixProject(const QString &fileName, TDocument *parent)
{
    auto project = std::make_unique<TMixDocProject>(parent);
    project->ApplyMixDefaults();
    project->SetFile(fileName);
    if (project->Open(fileName)) {
        project->SetModified(false);
        return project;
    }
    platform::messageBox(
        nullptr, SLanguageManager::getText(1254).arg(QDir::toNativeSeparators(fileName), project->GetReadError()),
        SLanguageManager::getText(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);
    return nullptr;
}

void TMixDocProject::Write(QTextStream &)
{
    const QString file = GetFile();
    if (WriteXml(file, FileName) != 0)
        throw CExceptions(SLanguageManager::getText(1041) + QStringLiteral("\r\n") + QDir::toNativeSeparators(file),
                          QStringLiteral("TMixDocProject"), QStringLiteral("TMixDocProject"), __LINE__);
}

void TMixDocProject::Read(QTextStream &)
{
    // A mixer file is XML: Open reads it through ReadXml.
}

int TMixDocProject::WriteXml(const QString &path, const QString &projectName)
{
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("MixProject"));
    xml.writeAttribute(QStringLiteral("ProjectName"), projectName);
    xml.writeStartElement(QStringLiteral("ConfigurationNode"));
    xml.writeAttribute(QStringLiteral("Date"),
                       QLocale::system().toString(platform::now().date(), QLocale::ShortFormat));
    const auto number = [this](const char *name) {
        return numberText(GetPropertyByName(QLatin1String(name)).toDouble());
    };
    xml.writeAttribute(QStringLiteral("StartLogging"), number("StartLogging"));
    xml.writeAttribute(QStringLiteral("StopLogging"), number("StopLogging"));
    xml.writeAttribute(QStringLiteral("NeverEnding"),
                       flagText(GetPropertyByName(QStringLiteral("NeverEnding")).toBool()));
    xml.writeAttribute(QStringLiteral("MaxXAxis"), number("MaxXAxis"));
    xml.writeAttribute(QStringLiteral("SampleRate"), number("SampleRate"));
    xml.writeAttribute(QStringLiteral("ChannelCount"), QString::number(GetChannelCount()));
    xml.writeAttribute(QStringLiteral("GasCount"), QString::number(GetChannelCount()));
    xml.writeAttribute(QStringLiteral("MixModus"), QString::number(m_mixMode));
    xml.writeEndElement();
    for (int i = 0; i < GetChannelCount(); ++i) {
        TDocGasLogger *channel = GetChannel(i);
        const TGasMixSetups gases = channel->GetGases();
        xml.writeStartElement(QStringLiteral("GasNode"));
        xml.writeAttribute(QStringLiteral("ChannelName"), channel->GetPropertyText(QStringLiteral("ChannelName")));
        xml.writeAttribute(QStringLiteral("SerialNumber"), channel->GetPropertyText(QStringLiteral("SerialNumber")));
        xml.writeAttribute(QStringLiteral("SignalCount"), QString::number(gases.size()));
        for (const TGasMixSetup &gas : gases) {
            xml.writeStartElement(elementName(gas.SignalName));
            xml.writeAttribute(QStringLiteral("Name"), gas.SignalName);
            xml.writeAttribute(QStringLiteral("channelIndex"), gas.ChannelIndex);
            xml.writeAttribute(QStringLiteral("Description"), gas.Description);
            xml.writeAttribute(QStringLiteral("Color"), QString::number(gas.Color));
            xml.writeAttribute(QStringLiteral("ShowInView"), flagText(gas.ShowInView));
            xml.writeAttribute(QStringLiteral("SignalName"), gas.SignalName);
            xml.writeAttribute(QStringLiteral("Percentage"), numberText(gas.Percentage));
            xml.writeAttribute(QStringLiteral("SignalState"), QString::number(gas.SignalState));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return !xml.hasError() && platform::saveWholeFile(path, data) ? 0 : kNotWritten;
}

int TMixDocProject::ReadXml(const QString &path)
{
    m_readError.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_readError = file.errorString();
        return kNotReadable;
    }
    QXmlStreamReader xml(&file);
    const auto attribute = [&xml](const char *name) { return xml.attributes().value(QLatin1String(name)).toString(); };
    // A value the program cannot use ends the reading, naming the attribute and its line.
    const auto refuse = [&](const QString &name) {
        m_readError = textOf(kValueRefused).arg(name).arg(xml.lineNumber());
        throw CRefusedValue();
    };
    const auto flagOf = [&](const char *name) {
        bool ok = false;
        const bool on = textToFlag(attribute(name), ok);
        if (!ok)
            refuse(QLatin1String(name));
        return on;
    };
    // Either decimal mark, within least and most; a text that is no finite number is refused.
    const auto numberOf = [&](const char *name, double least, double most) {
        double value = 0;
        if (!TFileLineReader::QuietNumber(attribute(name), value) || value < least || value > most)
            refuse(QLatin1String(name));
        return value;
    };
    const auto wholeOf = [&](const char *name, qint64 least, qint64 most) {
        bool ok = false;
        const qint64 value = attribute(name).trimmed().toLongLong(&ok);
        if (!ok || value < least || value > most)
            refuse(QLatin1String(name));
        return value;
    };
    static const QStringList readGases = {QStringLiteral("FlowIst"), QStringLiteral("FlowSoll")};
    // A step of 1 ms is the shortest a run takes; a period beyond the longest run never comes round.
    constexpr double kShortestPeriod = 1.0 / platform::kMsPerDay;
    try {
        int depth = 0;
        TDocGasLogger *channel = nullptr; // the GasNode being read; nullptr while one is skipped
        int gasPosition = 0;
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::DTD:
                // A mixer file declares no document type: nothing of one is taken in.
                xml.raiseError(QStringLiteral("DTD"));
                break;
            case QXmlStreamReader::StartElement: {
                ++depth;
                const QString name = xml.name().toString();
                if (depth == 1 && name != QLatin1String("MixProject"))
                    xml.raiseError(name);
                else if (depth == 2 && name == QLatin1String("ConfigurationNode")) {
                    // Read whole before any is taken: a refused value leaves the settings as they were.
                    const double start = numberOf("StartLogging", TFileLineReader::kFirstDateTime,
                                                  TFileLineReader::kLastDateTime);
                    const double stop = numberOf("StopLogging", TFileLineReader::kFirstDateTime,
                                                 TFileLineReader::kLastDateTime);
                    const bool neverEnding = flagOf("NeverEnding");
                    const double maxXAxis = numberOf("MaxXAxis", 0, TRunEngine::kEndlessDays);
                    const double sampleRate = numberOf("SampleRate", kShortestPeriod, TRunEngine::kEndlessDays);
                    const int mode = int(wholeOf("MixModus", MIX_MODE_TOTAL_SETPOINT, MIX_MODE_METER_REFERENCE));
                    const QDate date = dateOfText(attribute("Date"));
                    if (!date.isValid())
                        refuse(QStringLiteral("Date"));
                    SetPropertyByName(QStringLiteral("StartLogging"), start);
                    SetPropertyByName(QStringLiteral("StopLogging"), stop);
                    SetPropertyByName(QStringLiteral("NeverEnding"), neverEnding);
                    SetPropertyByName(QStringLiteral("MaxXAxis"), maxXAxis);
                    SetPropertyByName(QStringLiteral("SampleRate"), sampleRate);
                    m_mixMode = mode;
                    m_fileDate = platform::encodeDate(date.year(), date.month(), date.day());
                } else if (depth == 2 && name == QLatin1String("GasNode")) {
                    const QString serial = attribute("SerialNumber");
                    channel = nullptr;
                    gasPosition = 0;
                    if (!CDeviceContainer::getInstance()->hasDevice(serial)) {
                        platform::messageBox(nullptr, SLanguageManager::getText(1061).arg(serial),
                                             SLanguageManager::getText(91), platform::MsgButtons::Ok,
                                             platform::MsgIcon::Warning);
                    } else if (!(channel = AddChannel(serial))) {
                        // A channel is its instrument: a second one of the same serial number is refused.
                        platform::messageBox(nullptr, SLanguageManager::getText(1252).arg(serial),
                                             SLanguageManager::getText(91), platform::MsgButtons::Ok,
                                             platform::MsgIcon::Warning);
                    } else {
                        channel->SetPropertyByName(QStringLiteral("ChannelOnOff"), true);
                    }
                } else if (depth == 3 && channel) {
                    if (readGases.contains(name)) {
                        // Two gases of one kind would be one column of the samples, dosed in turn.
                        if (channel->HasSignal(name)) {
                            m_readError = textOf(kGasTwice)
                                              .arg(channel->GetPropertyText(QStringLiteral("SerialNumber")), name)
                                              .arg(xml.lineNumber());
                            throw CRefusedValue();
                        }
                        const double share = numberOf("Percentage", 0, std::numeric_limits<double>::max());
                        // Its set-point would be no number: the run would dose nothing and say nothing.
                        if (!ShareGivesSetpoint(share)) {
                            m_readError = textOf(kShareTooLarge)
                                              .arg(QStringLiteral("Percentage"))
                                              .arg(xml.lineNumber())
                                              .arg(attribute("Percentage"));
                            throw CRefusedValue();
                        }
                        // A measured gas is never dosed: a share on it would count toward the mixture
                        // while no instrument delivers it.
                        if (name == QLatin1String("FlowIst") && share != 0) {
                            m_readError = textOf(kShareOnMeasured).arg(xml.lineNumber()).arg(attribute("Percentage"));
                            throw CRefusedValue();
                        }
                        const QXmlStreamAttributes attributes = xml.attributes();
                        // Files of earlier versions gave no index and no label: the element's place
                        // and the signal's display name stand in.
                        const QString index = attributes.hasAttribute(QLatin1String("channelIndex"))
                                                  ? QString::number(wholeOf("channelIndex", 0,
                                                                            TDocDataLoggerProject::kMostChannels))
                                                  : QString::number(gasPosition);
                        const QString label = attributes.hasAttribute(QLatin1String("Description"))
                                                  ? attribute("Description")
                                                  : IDTransformer.GetDisplayName(name);
                        const auto colour = std::int32_t(wholeOf("Color", std::numeric_limits<std::int32_t>::min(),
                                                                 std::numeric_limits<std::int32_t>::max()));
                        const bool shown = flagOf("ShowInView");
                        const int state = int(wholeOf("SignalState", 0, TGasMixSetup::MeasuredGas));
                        channel->AddSignal(TGasMixSetup(index, name, label, colour, shown, share, state));
                    }
                    ++gasPosition;
                }
                break;
            }
            case QXmlStreamReader::EndElement:
                if (--depth == 1)
                    channel = nullptr;
                break;
            default: break;
            }
        }
        if (xml.hasError()) {
            m_readError = xml.errorString();
            return kNotReadable;
        }
    } catch (const CRefusedValue &) {
        return kRefusedValue;
    }
    return 0;
}
