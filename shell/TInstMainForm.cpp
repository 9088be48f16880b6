/*
 * Builds a window around a reference instrument and keeps its labels in step with it. A reading
 * request goes through measured, which asks the instrument for one section's value, shows it and
 * returns it. Opening a file or changing the language ends in showFile, which reads the file name
 * and current value back from the instrument instead of keeping copies. The blink runs beside this
 * on a timer, with m_changesLeft and m_lit as its whole state.
 */
#include "TInstMainForm.h"

#include "SLanguageManager.h"
#include "UiService.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// What the window shows where the instrument gives no value.
const QString kNoValue = QStringLiteral("-");
} // namespace

TInstMainForm::TInstMainForm(QWidget* owner, const QString& /*language*/, const QString& fileName)
    : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("InstMainForm"));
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
    btnOpen = new QPushButton(this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    layout->addWidget(btnOpen);
    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    m_blink = new QTimer(this);
    connect(m_blink, &QTimer::timeout, this, [this] { blinkStep(); });

    // A bare name lies in the program folder, the working folder of the program.
    const QString path = QFileInfo(fileName).isAbsolute() ? fileName : QDir::current().filePath(fileName);
    m_instrument.open(path);
    // Comes last, as it sets the text of btnOpen and, through showFile, reads the instrument
    // opened just above.
    setLanguageTexts();
}

void TInstMainForm::setLanguageTexts()
{
    setWindowTitle(SLanguageManager::getText(1194));
    btnOpen->setText(SLanguageManager::getText(1195));
    showFile();
}

void TInstMainForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        setLanguageTexts();
    QWidget::changeEvent(event);
}

TInstMainForm::~TInstMainForm() = default;

void TInstMainForm::showForm() { show(); }

// Passes on whatever measuredValue throws; the label is set only after the value has arrived, so
// it then keeps its former text.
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
    // Each blink is two changes, on and off, so times = 3 gives 6. Starting unlit, an even count
    // also ends unlit; a negative count becomes 0.
    m_changesLeft = 2 * std::max(0, times);
    m_lit = false;
    if (m_changesLeft == 0)
        return;
    // The interval is at least 1 ms, since a zero timer would fire whenever the event loop is
    // idle. The first change is made at once by the direct call below, so of 6 changes the timer
    // makes 5.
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
    // The class name as selector keeps the border and background off the labels and the button;
    // the empty sheet takes the frame away again.
    setStyleSheet(m_lit ? QStringLiteral("TInstMainForm { border: 4px solid red; background: #ffe0e0; }") : QString());
    if (m_changesLeft == 0)
        m_blink->stop();
}

QString TInstMainForm::getOpenFileName() { return m_instrument.openFileName(); }

void TInstMainForm::btnOpenClick()
{
    const QString path = platform::openFileName(this, SLanguageManager::getText(1196),
                                                QFileInfo(m_instrument.openFileName()).absolutePath(),
                                                QStringLiteral("*.mcf"));
    // An empty path means that no file was chosen, so the open file and the labels stay as they
    // are.
    if (path.isEmpty())
        return;
    if (!m_instrument.open(path))
        platform::messageBox(this, SLanguageManager::getText(1197) + QDir::toNativeSeparators(path), windowTitle());
    // Runs after a failed opening too, so the labels follow what the instrument reports as open,
    // not the path that was chosen.
    showFile();
}

void TInstMainForm::showFile()
{
    const QString path = m_instrument.openFileName();
    lblFile->setText(path.isEmpty() ? SLanguageManager::getText(1198) : QFileInfo(path).fileName());
    // The value shown belongs to the file open now: a reading of another file is no reading of it.
    try {
        // currentValue reports a missing value by throwing an int, which becomes the "-" text
        // here; exceptions of other types pass through.
        lblValue->setText(m_instrument.currentValue(CReferenceInstrument::sectionOf(path)));
    } catch (int) {
        lblValue->setText(kNoValue);
    }
}
