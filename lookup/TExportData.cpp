#include "TExportData.h"

#include "CException.h"
#include "DatFile.h"
#include "GlobalFunctions.h"
#include "IBus.h"
#include "IniFile.h"
#include "SLanguageManager.h"
#include "StaticIniFile.h"
#include "TDocLookup.h"
#include "TDocMessages.h"
#include "TextFile.h"
#include "UiService.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>
#include <set>

namespace {
QString t(int n) { return SLanguageManager::getText(n); }

const QString kCrLf = QStringLiteral("\r\n");

// The export's name dialog, which asks nothing about replacing a file that exists: the text export
// asks itself, for the file it wrote last, and a data set is added to the file chosen. A service of
// the user interface set up in place of the widgets answers as for any name.
QString exportFileName(QWidget* owner)
{
    if (platform::currentUiService())
        return platform::saveFileName(owner, t(428), QString(), QString());
    return QFileDialog::getSaveFileName(owner, t(428), QString(), QString(), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString deviceDatPath()
{
    return staticIniFile().readString(QStringLiteral("Produktion"), QStringLiteral("DeviceDatPath"),
                                      QStringLiteral("0"));
}
} // namespace

TExportData::TExportData(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ExportData"));
    setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Daten Exportieren"));
    setFont(QFont(QStringLiteral("Tahoma")));

    rdbExportAs = new QGroupBox(QStringLiteral("Exportieren als"), this);
    rdbExportAs->setObjectName(QStringLiteral("rdbExportAs"));
    choicesLayout = new QVBoxLayout(rdbExportAs);
    rdbExportAsItems = new QButtonGroup(this);
    btnExport = new QPushButton(QStringLiteral("Exportieren"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rdbExportAs);
    layout->addWidget(btnExport);
    resize(121, 209);

    QStringList choices{QStringLiteral("Textdatei"), QStringLiteral("Zwischenablage")};
    if (deviceDatPath() != QLatin1String("0"))
        choices << QStringLiteral("DatFile");
    setChoices(choices);

    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
}

void TExportData::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    SetLanguageTexts();
}

void TExportData::setChoices(const QStringList& texts)
{
    for (QRadioButton* button : choiceButtons) {
        rdbExportAsItems->removeButton(button);
        delete button;
    }
    choiceButtons.clear();
    for (int i = 0; i < texts.size(); ++i) {
        auto* button = new QRadioButton(texts.at(i), rdbExportAs);
        choicesLayout->addWidget(button);
        rdbExportAsItems->addButton(button, i);
        choiceButtons << button;
    }
}

QStringList TExportData::ExportChoices() const
{
    QStringList texts;
    for (const QRadioButton* button : choiceButtons)
        texts << button->text();
    return texts;
}

int TExportData::ExportChoice() const { return rdbExportAsItems->checkedId(); }

void TExportData::SetExportChoice(int index)
{
    if (index >= 0 && index < choiceButtons.size())
        choiceButtons.at(index)->setChecked(true);
}

void TExportData::SetLanguageTexts()
{
    setWindowTitle(t(428));
    rdbExportAs->setTitle(t(427));
    btnExport->setText(t(426));
    const int previous = ExportChoice();
    const QStringList choices = t(429).split(QLatin1Char(','));
    setChoices(choices);
    if (previous >= 0 && previous <= choices.size())
        SetExportChoice(qMin(previous, int(choices.size()) - 1));
    else
        SetExportChoice(0);
}

void TExportData::SetDocument(TDocument* doc) { document = dynamic_cast<TDocLookup*>(doc); }

QString TExportData::BuildExportText() const
{
    if (!document)
        return QString();
    const auto property = [this](const char* name) { return document->GetPropertyByName(QLatin1String(name)); };
    const auto number = [&](const char* name) {
        return formatFloat(QStringLiteral("%f"), double(property(name).toFloat()));
    };
    QString text;
    text += QStringLiteral("SerialNumber  :\t") + QString::number(property("SerialNumber").toInt()) + kCrLf;
    text += QStringLiteral("Media         :\t") + property("Media").toString() + kCrLf;
    text += QStringLiteral("Range         :\t") + number("Range") + kCrLf;
    text += QStringLiteral("Dynamic       :\t") + number("Dynamic") + kCrLf;
    text += QStringLiteral("EndValue      :\t") + number("EndValue") + kCrLf;
    text += QStringLiteral("Unit          :\t") + property("Unit").toString() + kCrLf;
    text += QStringLiteral("OperatorsName :\t") + property("OperatorsName").toString() + kCrLf;
    text += QStringLiteral("CreationDate  :\t") + property("CreationDate").toString() + kCrLf;
    text += kCrLf;

    QList<const TListRowElement*> exported;
    for (const auto& [key, column] : document->GetColumns())
        if (column.GetEingabe())
            exported << &column;
    text += QStringLiteral("pos.\t");
    for (const TListRowElement* column : exported)
        text += textOf(column->GetTextNumber()) + QLatin1Char('\t');
    text += kCrLf;
    const TListElements& lines = document->GetElementList();
    for (int i = 0; i < lines.size(); ++i) {
        text += QString::number(i + 1) + QLatin1Char('\t');
        for (const TListRowElement* column : exported)
            text += lines.at(i).GetValueAsString(TListElement::GetColumnIndex(column->GetName())) + QLatin1Char('\t');
        text += kCrLf;
    }
    return text;
}

bool TExportData::ExportToTextFile()
{
    const QString name = exportFileName(this);
    if (name.isEmpty())
        return false;
    // The file written last is asked about before it is written again; any other is replaced as chosen.
    if (name == lastExportFile &&
        platform::messageBox(this, t(198) + QLatin1Char('\n') + t(199), t(200), platform::MsgButtons::YesNo,
                             platform::MsgIcon::Question) != platform::MsgAnswer::Yes)
        return false;
    if (!platform::writeLatin1Text(name, BuildExportText()))
        return false;
    lastExportFile = name;
    return true;
}

bool TExportData::ExportToClipboard()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(BuildExportText());
    return true;
}

QString TExportData::GetDatFilePath(const TProductionDevice& device)
{
    const QString path = device.productionDataFile();
    if (!path.isEmpty())
        return path;
    // The export adds a data set to the file chosen: choosing one that exists asks nothing.
    return exportFileName(this);
}

int TExportData::GetNextFreeDataNumber(const QString& path)
{
    if (!QFileInfo::exists(path))
        return 0;
    // The first number that no data set section of the file holds, whatever leading zeros or case
    // its name is written with (DATA05 holds 5, and a new DATA5 would be taken for the same set).
    platform::CIniFile ini;
    if (!ini.setFileName(path))
        return 0; // a file that cannot be read fails on writing, with its reason
    std::set<int> used;
    for (const QString& section : ini.readSections())
        if (section.startsWith(QLatin1String("DATA"), Qt::CaseInsensitive)) {
            const int n = DatFile::dataSectionNumber(QStringLiteral("DATA") + section.mid(4));
            if (n >= 0)
                used.insert(n);
        }
    int n = 0;
    while (used.count(n) && n < 0xFFFF)
        ++n;
    return n;
}

void TExportData::ExportAsDatFile(const std::function<void(bool)>& done)
{
    if (!document || !bus) {
        done(false);
        return;
    }
    auto device = std::make_shared<TProductionDevice>();
    bus->submit([device] { *device = TProductionDevice::readActive(); }, this,
                [this, device, done](const TBusOutcome& outcome) {
                    done(outcome.kind == TBusOutcome::Kind::Done && ExportAsDatFile(*device));
                });
}

bool TExportData::ExportAsDatFile(const TProductionDevice& device)
{
    // The record takes its range from the first line and its values from the instrument.
    if (!document || !device.active || document->GetElementList().isEmpty())
        return false;
    const QString path = GetDatFilePath(device);
    if (path.isEmpty())
        return false;
    int n = GetNextFreeDataNumber(path);
    DATA record;
    fillDataSet(record, document->GetElementList(), document->GetPropertyText(QStringLiteral("OperatorsName")),
                document->GetPropertyText(QStringLiteral("Unit")), device);
    if (path == lastExportFile && lastDataNumber + 1 == n &&
        platform::messageBox(this, t(201), t(202), platform::MsgButtons::YesNo, platform::MsgIcon::Question) ==
            platform::MsgAnswer::Yes)
        n -= 1;
    record.setIndex(n);
    // A record that cannot be written ends the export as failed; the caller says so.
    try {
        record.writeToIni(path);
    } catch (...) {
        return false;
    }
    lastDataNumber = n;
    lastExportFile = path;
    return true;
}

bool TExportData::ImportColumn(const QString& headerText, int, QWidget* grid)
{
    if (!document)
        return false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QStringList values = platform::splitTextLines(clipboard ? clipboard->text() : QString());
    const int k = int(values.size());
    if (k == 0) {
        platform::messageBox(this, t(758), t(91));
        return false;
    }
    const TListRowElement* target = nullptr;
    for (const auto& [key, column] : document->GetColumns()) {
        const QString caption = textOf(column.GetHeaderTextNumber());
        if (!caption.isEmpty() && headerText.contains(caption)) {
            target = &column;
            break;
        }
    }
    if (!target)
        return false;
    const int column = TListElement::GetColumnIndex(target->GetName());
    TListElements& lines = document->GetElementList();
    const int n = int(lines.size());
    // Every value is tried on a copy of its line first: a value the column does not take is named
    // to the user (a character the list cannot hold with the one message for it), and the list
    // stays as it was rather than taking the column in part.
    for (int i = 0; i < k; ++i) {
        TListElement trial = i < n ? lines.at(i) : TListElement(document, 0.0f);
        if (trial.SetValueAsString(column, values.at(i)))
            continue;
        if (acceptLatin1Entry(values.at(i), this))
            platform::messageBox(this, t(1338).arg(values.at(i)).arg(i + 1).arg(textOf(target->GetHeaderTextNumber())),
                                 t(91), platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        return false;
    }
    for (int i = 0; i < qMin(k, n); ++i)
        lines[i].SetValueAsString(column, values.at(i));
    document->SetModified(true);
    if (k < n) {
        // Lines the clipboard does not reach are the user's measurements: they go only when the user
        // says so.
        const QString question = t(1267).arg(k).arg(n).arg(k + 1);
        if (platform::messageBox(this, question, t(91), platform::MsgButtons::YesNo, platform::MsgIcon::Question) ==
            platform::MsgAnswer::Yes) {
            for (int line = n; line > k; --line) {
                document->DeleteElement(line, true);
                if (grid)
                    grid->update();
            }
        }
        return true;
    }
    for (int i = n; i < k; ++i) {
        TListElement line(document, 0.0f);
        line.SetValueAsString(column, values.at(i));
        document->InsertElement(i, line, true);
    }
    return true;
}

void TExportData::reportResult(bool ok)
{
    if (ok)
        platform::messageBox(this, t(203), t(204), platform::MsgButtons::Ok, platform::MsgIcon::Warning);
    else
        platform::messageBox(this, t(205), t(206), platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}

void TExportData::btnExportClick()
{
    btnExport->setEnabled(false);
    const int choice = ExportChoice();
    switch (choice) {
    case -1: platform::messageBox(this, t(210), t(211), platform::MsgButtons::Ok, platform::MsgIcon::Warning); break;
    case 0: reportResult(ExportToTextFile()); break;
    case 1: reportResult(ExportToClipboard()); break;
    case 2:
        ExportAsDatFile([this](bool ok) {
            reportResult(ok);
            btnExport->setEnabled(true);
        });
        return;
    default:
        platform::messageBox(this, t(207) + choiceButtons.at(choice)->text() + t(208), t(209), platform::MsgButtons::Ok,
                             platform::MsgIcon::Warning);
        break;
    }
    btnExport->setEnabled(true);
}
