#include "TInstMainForm.h"

#include "UiService.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// What the window shows where the instrument gives no value.
const QString kNoValue = QStringLiteral("-");
} // namespace

TInstMainForm::TInstMainForm(QWidget* owner, const QString& language, const QString& fileName)
    : QWidget(owner, Qt::Window), m_german(language == QLatin1String("DE"))
{
    setObjectName(QStringLiteral("InstMainForm"));
    setWindowTitle(m_german ? QStringLiteral("Referenzgerät") : QStringLiteral("Reference instrument"));
    auto* layout = new QVBoxLayout(this);
    lblValue = new QLabel(kNoValue, this);
    lblValue->setObjectName(QStringLiteral("lblValue"));
    QFont big = lblValue->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    lblValue->setFont(big);
    lblValue->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblValue);
    lblFile = new QLabel(this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    layout->addWidget(lblFile);
    btnOpen = new QPushButton(
        m_german ? QStringLiteral("Konfiguration öffnen …") : QStringLiteral("Open configuration …"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    layout->addWidget(btnOpen);
    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    m_blink = new QTimer(this);
    connect(m_blink, &QTimer::timeout, this, [this] { blinkStep(); });

    // A bare name lies in the program folder, the working folder of the program.
    const QString path = QFileInfo(fileName).isAbsolute() ? fileName : QDir::current().filePath(fileName);
    m_instrument.open(path);
    showFile();
}

TInstMainForm::~TInstMainForm() = default;

void TInstMainForm::showForm() { show(); }

QString TInstMainForm::measured(const QString& section)
{
    // A section without a value fails for as long as its file is open, and the file's opening
    // showed no value already.
    const QString value = m_instrument.measuredValue(section);
    lblValue->setText(value);
    return value;
}

QString TInstMainForm::getInstrumentMeasureValueStr() { return measured(QStringLiteral("Instrument")); }

QString TInstMainForm::getInstrumentMeasureValueStrForCorvo() { return measured(QStringLiteral("Corvo")); }

void TInstMainForm::blinkFrame(int intervalMs, int times)
{
    m_changesLeft = 2 * std::max(0, times);
    m_lit = false;
    if (m_changesLeft == 0)
        return;
    m_blink->start(std::max(1, intervalMs));
    blinkStep();
}

void TInstMainForm::blinkStep()
{
    if (m_changesLeft <= 0) {
        m_blink->stop();
        return;
    }
    --m_changesLeft;
    m_lit = !m_lit;
    setStyleSheet(m_lit ? QStringLiteral("TInstMainForm { border: 4px solid red; background: #ffe0e0; }") : QString());
    if (m_changesLeft == 0)
        m_blink->stop();
}

QString TInstMainForm::getOpenFileName() { return m_instrument.openFileName(); }

void TInstMainForm::btnOpenClick()
{
    const QString path = platform::openFileName(
        this, m_german ? QStringLiteral("Konfiguration öffnen") : QStringLiteral("Open configuration"),
        QFileInfo(m_instrument.openFileName()).absolutePath(), QStringLiteral("*.mcf"));
    if (path.isEmpty())
        return;
    if (!m_instrument.open(path))
        platform::messageBox(this,
                             (m_german ? QStringLiteral("Die Datei kann nicht gelesen werden: ")
                                       : QStringLiteral("The file cannot be read: ")) +
                                 QDir::toNativeSeparators(path),
                             windowTitle());
    showFile();
}

void TInstMainForm::showFile()
{
    const QString path = m_instrument.openFileName();
    lblFile->setText(path.isEmpty()
                         ? (m_german ? QStringLiteral("Keine Konfiguration") : QStringLiteral("No configuration"))
                         : QFileInfo(path).fileName());
    // The value shown belongs to the file open now: a reading of another file is no reading of it.
    try {
        lblValue->setText(m_instrument.currentValue(CReferenceInstrument::sectionOf(path)));
    } catch (int) {
        lblValue->setText(kNoValue);
    }
}
