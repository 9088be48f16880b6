// The mixer file: an XML document of the run settings and the gas channels with their gases,
// written whole and read with the stream classes (no DTD, no entities of its own).

#include "TMixDocProject.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "Clock.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "SaveFile.h"
#include "UiService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

constexpr int kNotWritten = -10;
constexpr int kRefusedValue = -10;
constexpr int kNotReadable = -11;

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
    const double number = strToFloatTolerant(text);
    ok = isFloat(text);
    return ok && number != 0;
}

QString numberText(double value) { return formatFloat(QStringLiteral("%f"), value); }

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
    const auto flagOf = [&](const char *name) {
        bool ok = false;
        const bool on = textToFlag(attribute(name), ok);
        if (!ok) {
            m_readError = QLatin1String(name) + QStringLiteral(": ") + attribute(name);
            throw CRefusedValue();
        }
        return on;
    };
    static const QStringList readGases = {QStringLiteral("FlowIst"), QStringLiteral("FlowSoll")};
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
                    SetPropertyByName(QStringLiteral("StartLogging"), strToDouble(attribute("StartLogging")));
                    SetPropertyByName(QStringLiteral("StopLogging"), strToDouble(attribute("StopLogging")));
                    SetPropertyByName(QStringLiteral("NeverEnding"), flagOf("NeverEnding"));
                    SetPropertyByName(QStringLiteral("MaxXAxis"), strToDouble(attribute("MaxXAxis")));
                    SetPropertyByName(QStringLiteral("SampleRate"), strToDouble(attribute("SampleRate")));
                    m_mixMode = strToInt(attribute("MixModus"));
                    const QDate date = QLocale::system().toDate(attribute("Date"), QLocale::ShortFormat);
                    if (!date.isValid()) {
                        m_readError = QStringLiteral("Date: ") + attribute("Date");
                        throw CRefusedValue();
                    }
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
                    if (readGases.contains(name))
                        channel->AddSignal(TGasMixSetup(QString::number(gasPosition), name, name,
                                                        strToInt(attribute("Color")), flagOf("ShowInView"),
                                                        strToDouble(attribute("Percentage")),
                                                        strToInt(attribute("SignalState"))));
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
