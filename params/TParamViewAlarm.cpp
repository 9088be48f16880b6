/*
 * Builds the alarm page of an instrument and moves its values between the widgets and the bus. A
 * read collects everything into a TRead on the bus, then ShowRead fills the widgets, hides the
 * groups the instrument does not offer and keeps the threshold and detector state as baselines. An
 * Apply checks the entries, copies them into a job that touches no widget, and compares with those
 * baselines to decide what to write and whether a restart is needed. Poll results take a separate
 * path through ShowPolled to the lamps and counters.
 */
#include "TParamViewAlarm.h"

#include "CException.h"
#include "TBusReports.h"
#include "TFirmwareVersion.h"
#include "TParamPageJobs.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// Parameter numbers as the parampage calls take them. The hardware error reset is only ever
// written, from BtnUndoClick; the others are read into a TRead and written back by ApplyJob.
constexpr int kDetectorMode = 33;
constexpr int kHardwareErrorReset = 38;
constexpr int kAlarmDelay = 42;
constexpr int kReverseFlowDetection = 211;
constexpr int kAlarmLedOff = 617;
// Both values are also positions in ImageList1, so the two must change together. 0 is kept free:
// it is what LedState answers for a label that was never set.
constexpr int kLedOn = 1;
constexpr int kLedOff = 2;
constexpr char kLedState[] = "ledState";

// Draws a round lamp with its highlight at the upper left, fading into the plain colour at a
// radius of 9. The circle spans 1.5 to 14.5 and the outline adds half a pixel on each side, so it
// reaches from 1 to 15 and is not cut off by the 16 pixel picture.
QPixmap lampPicture(const QColor& colour)
{
    QPixmap picture(16, 16);
    // A new pixmap has undefined contents; without this fill the corners around the circle could
    // show anything.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient shine(QPointF(6, 6), 9);
    shine.setColorAt(0, colour.lighter(180));
    shine.setColorAt(1, colour);
    p.setBrush(shine);
    p.setPen(QPen(colour.darker(200), 1));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return picture;
}

QPixmap helpPicture()
{
    QPixmap picture(18, 18);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x20, 0x60, 0xc0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(1, 1, 16, 16));
    // Text is drawn with the pen, which was switched off so that the disc has no outline.
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(12);
    p.setFont(f);
    p.drawText(QRectF(1, 1, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    return picture;
}

// An entry that takes digits only, so neither a sign nor a decimal point can be typed. The pattern
// also accepts an empty text and any number of digits, and setText bypasses it, so ValidateInput
// still has to check for emptiness and range. The validator is a child of the entry and is deleted
// with it.
QLineEdit* digitsEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

} // namespace

// What one read brings from the bus to the widgets. The defaults stand for functions the
// instrument does not have: threshold counts only with reverseFlow, ledOff only with ledGroup.
struct TParamViewAlarm::TRead {
    bool controller = false;
    bool detector = false;
    QString delay;
    bool meter = false;
    bool reverseFlow = false;
    QString threshold;
    bool ledGroup = false;
    bool ledOff = false;
    int negativeFlowCount = 0;
    int thresholdCount = 0;
};

// Creates every widget once; later code only fills, shows or hides them. The German captions serve
// until SetLanguageTexts replaces them.
TParamViewAlarm::TParamViewAlarm(QWidget* owner, const TParamPageHost& host) : TParamBaseOption(owner, host)
{
    setObjectName(QStringLiteral("TParamViewAlarm"));
    // Red at 1 for an alarm, green at 2 for none, and an empty picture at 0 to match kLedOn and
    // kLedOff. It has to be filled before the first lamp is built, because SetLed takes its
    // picture from here.
    ImageList1 = {QPixmap(), lampPicture(QColor(0xe0, 0x20, 0x20)), lampPicture(QColor(0x20, 0xa0, 0x30))};
    Shape2->hide();
    LabelDescription->hide();
    LabelHeaderLine->hide();
    CheckExpert->hide();

    auto* area = new QGridLayout(PageArea);
    auto group = [this](const char* name, const QString& title) {
        auto* box = new QGroupBox(title, PageArea);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    // Adds one lamp with its caption as a new row and stores both labels in the members passed by
    // reference. An empty grid already counts one row, so the first lamp lands in row 1 and row 0
    // stays free; the controller group puts its help picture there.
    auto lamp = [this](QWidget* box, QGridLayout* grid, QLabel*& led, const char* ledName, QLabel*& label,
                       const char* labelName, const QString& caption) {
        led = new QLabel(box);
        led->setObjectName(QLatin1String(ledName));
        led->setFixedSize(16, 16);
        label = new QLabel(caption, box);
        label->setObjectName(QLatin1String(labelName));
        // A lamp's caption keeps its line whole however little room the page gets.
        label->setMinimumHeight(label->fontMetrics().height());
        const int row = grid->rowCount();
        grid->addWidget(led, row, 0);
        grid->addWidget(label, row, 1);
        // The label has no state yet, so this call does paint it and the lamp starts green.
        SetLed(led, false);
    };

    GroupBoxSensorAlarm = group("GroupBoxSensorAlarm", QStringLiteral("Sensor Alarme"));
    auto* sensor = new QGridLayout(GroupBoxSensorAlarm);
    lamp(GroupBoxSensorAlarm, sensor, JvLEDCommunicationError, "JvLEDCommunicationError", LabelCommunicationError,
         "LabelCommunicationError", QStringLiteral("Kommunikationsfehler"));
    lamp(GroupBoxSensorAlarm, sensor, JvLEDRAMWriteError, "JvLEDRAMWriteError", LabelRAMWriteError,
         "LabelRAMWriteError", QStringLiteral("RAM-Schreibfehler"));
    lamp(GroupBoxSensorAlarm, sensor, JvLEDEEPROMAccessError, "JvLEDEEPROMAccessError", LabelEEPROMAccessError,
         "LabelEEPROMAccessError", QStringLiteral("EEPROM Zugriffsfehler"));
    lamp(GroupBoxSensorAlarm, sensor, JvLEDTotalisatorLost, "JvLEDTotalisatorLost", LabelTotalisatorLost,
         "LabelTotalisatorLost", QStringLiteral("Totalisatorwert verloren"));

    GroupBoxControllerAlarms = group("GroupBoxControllerAlarms", QStringLiteral("Regler Alarme"));
    auto* controller = new QGridLayout(GroupBoxControllerAlarms);
    lamp(GroupBoxControllerAlarms, controller, JvLEDPowerUpAlarm, "JvLEDPowerUpAlarm", LabelPowerUpAlarm,
         "LabelPowerUpAlarm", QStringLiteral("Power-Up Alarm"));
    lamp(GroupBoxControllerAlarms, controller, JvLEDNoParameters, "JvLEDNoParameters", LabelNoParameters,
         "LabelNoParameters", QStringLiteral("Keine Parameterwerte"));
    lamp(GroupBoxControllerAlarms, controller, JvLEDPWM, "JvLEDPWM", LabelPWM, "LabelPWM",
         QStringLiteral("Fluss bei Stellwert 0%"));
    lamp(GroupBoxControllerAlarms, controller, JvLEDSW, "JvLEDSW", LabelSW, "LabelSW",
         QStringLiteral("Kein Fluss bei SW 100%"));
    lamp(GroupBoxControllerAlarms, controller, JvLEDNoFlowChange, "JvLEDNoFlowChange", LabelNoFlowChange,
         "LabelNoFlowChange", QStringLiteral("Keine Flussänderung"));
    lamp(GroupBoxControllerAlarms, controller, JvLEDAnalogCoilAlarm, "JvLEDAnalogCoilAlarm", LabelAnalogCoilAlarm,
         "LabelAnalogCoilAlarm", QStringLiteral("Analogeingang Alarm"));
    lamp(GroupBoxControllerAlarms, controller, JvLEDCurrentAlarm, "JvLEDCurrentAlarm", LabelCurrentAlarm,
         "LabelCurrentAlarm", QStringLiteral("Stromeingang Alarm"));
    ImageDiagramm = new QLabel(GroupBoxControllerAlarms);
    ImageDiagramm->setObjectName(QStringLiteral("ImageDiagramm"));
    ImageDiagramm->setPixmap(helpPicture());
    // A QLabel has no clicked signal; eventFilter turns the mouse release into the call that opens
    // the hint.
    ImageDiagramm->installEventFilter(this);
    controller->addWidget(ImageDiagramm, 0, 2);

    // The entry is disabled because it only displays a count. The count itself is held by the
    // device object, and the button resets it there.
    auto counter = [this](QGroupBox* box, QLineEdit*& edit, const char* editName, QPushButton*& button,
                          const char* buttonName) {
        auto* row = new QHBoxLayout(box);
        edit = new QLineEdit(QStringLiteral("0"), box);
        edit->setObjectName(QLatin1String(editName));
        edit->setEnabled(false);
        edit->setAlignment(Qt::AlignRight);
        button = new QPushButton(QStringLiteral("Nullen"), box);
        button->setObjectName(QLatin1String(buttonName));
        row->addWidget(edit);
        row->addWidget(button);
    };
    GroupBoxMeterAlarm = group("GroupBoxMeterAlarm", QStringLiteral("Rückwärtsfluss Detektor"));
    auto* meter = new QGridLayout(GroupBoxMeterAlarm);
    lamp(GroupBoxMeterAlarm, meter, JvLEDNegativeFlow, "JvLEDNegativeFlow", LabelNegativeFlow, "LabelNegativeFlow",
         QStringLiteral("Fluss < 0"));
    GroupBox1 = group("GroupBox1", QStringLiteral("Zähler"));
    counter(GroupBox1, EditNegFlowCounter, "EditNegFlowCounter", Button1, "Button1");
    meter->addWidget(GroupBox1, meter->rowCount(), 0, 1, 2);

    GroupBoxReverseFlow = group("GroupBoxReverseFlow", QStringLiteral("Rückwärtsflussdetektor-Grenzwert"));
    auto* reverse = new QGridLayout(GroupBoxReverseFlow);
    lamp(GroupBoxReverseFlow, reverse, JvLEDThresholdExceedsFlow, "JvLEDThresholdExceedsFlow",
         LabelThresholdExceedsFlow, "LabelThresholdExceedsFlow", QStringLiteral("Fluss < Grenzwert"));
    ReverseFlowEdit = digitsEdit(GroupBoxReverseFlow, "ReverseFlowEdit");
    ReverseFlowLabel = new QLabel(QStringLiteral("[0..20%]"), GroupBoxReverseFlow);
    // Taken once for both widgets: adding the entry raises rowCount, so asking again would put the
    // label one row lower.
    const int thresholdRow = reverse->rowCount();
    reverse->addWidget(ReverseFlowEdit, thresholdRow, 0);
    reverse->addWidget(ReverseFlowLabel, thresholdRow, 1);
    GroupBox2 = group("GroupBox2", QStringLiteral("Zähler"));
    counter(GroupBox2, EditNegThresholdCounter, "EditNegThresholdCounter", Button2, "Button2");
    reverse->addWidget(GroupBox2, reverse->rowCount(), 0, 1, 2);

    GroupBoxDetektorVerhalten = group("GroupBoxDetektorVerhalten", QStringLiteral("Detektor-Verhalten"));
    auto* detector = new QVBoxLayout(GroupBoxDetektorVerhalten);
    CheckboxDectorSet = new QCheckBox(QStringLiteral("aktiv"), GroupBoxDetektorVerhalten);
    CheckboxDectorSet->setObjectName(QStringLiteral("CheckboxDectorSet"));
    LabelDetektorVerhalten = new QLabel(GroupBoxDetektorVerhalten);
    LabelDetektorVerhalten->setObjectName(QStringLiteral("LabelDetektorVerhalten"));
    LabelDetektorVerhalten->setWordWrap(true);
    detector->addWidget(CheckboxDectorSet);
    detector->addWidget(LabelDetektorVerhalten);

    GroupBoxAlarmLEDOff = group("GroupBoxAlarmLEDOff", QStringLiteral("Alarm-LED"));
    auto* ledOff = new QHBoxLayout(GroupBoxAlarmLEDOff);
    CheckBoxAlarmLed = new QCheckBox(QStringLiteral("deaktivieren"), GroupBoxAlarmLEDOff);
    CheckBoxAlarmLed->setObjectName(QStringLiteral("CheckBoxAlarmLed"));
    ImageHelpAlarmLED = new QLabel(GroupBoxAlarmLEDOff);
    ImageHelpAlarmLED->setObjectName(QStringLiteral("ImageHelpAlarmLED"));
    ImageHelpAlarmLED->setPixmap(helpPicture());
    ImageHelpAlarmLED->installEventFilter(this);
    ledOff->addWidget(CheckBoxAlarmLed);
    ledOff->addWidget(ImageHelpAlarmLED);
    // Stays hidden until a read finds that the instrument has this setting. ApplyJob goes by the
    // same hidden state, so nothing is written to an instrument without it.
    GroupBoxAlarmLEDOff->hide();

    // Three columns, so that the page fits the tab at the size the window opens with: the sensor
    // alarms with the detector's settings, the controller alarms, the two reverse-flow groups.
    area->addWidget(GroupBoxSensorAlarm, 0, 0);
    area->addWidget(GroupBoxDetektorVerhalten, 1, 0);
    area->addWidget(GroupBoxAlarmLEDOff, 2, 0);
    area->addWidget(GroupBoxControllerAlarms, 0, 1, 3, 1);
    area->addWidget(GroupBoxMeterAlarm, 0, 2);
    area->addWidget(GroupBoxReverseFlow, 1, 2, 2, 1);
    // The empty row below the groups takes the spare height, which keeps the groups at the top
    // instead of stretching them.
    area->setRowStretch(3, 1);

    // the alarm delay sits with the buttons
    auto* buttons = static_cast<QHBoxLayout*>(GroupBox3->layout());
    VerzugLabel = new QLabel(QStringLiteral("Alarm Verzögerung"), GroupBox3);
    Verzug = digitsEdit(GroupBox3, "Verzug");
    Label4 = new QLabel(QStringLiteral("[s]"), GroupBox3);
    // Ascending positions keep caption, entry and unit side by side in this order, and push what
    // stood at position 2 behind them. The cast above is unchecked and needs GroupBox3 to keep a
    // horizontal box layout.
    buttons->insertWidget(2, VerzugLabel);
    buttons->insertWidget(3, Verzug);
    buttons->insertWidget(4, Label4);

    // Undo is the reset of the hardware errors on this page
    disconnect(BtnUndo, &QPushButton::clicked, this, nullptr);
    // Must follow the disconnect, which removes every clicked connection from this button to the
    // page and would take this one with it.
    connect(BtnUndo, &QPushButton::clicked, this, [this] { BtnUndoClick(); });
    BtnUndo->setEnabled(true);
    connect(Button1, &QPushButton::clicked, this, [this] { JvgExtSpeedButton1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { JvgExtSpeedButton2Click(); });
    // clicked is used rather than toggled because setChecked does not emit it: filling the boxes
    // in ShowRead does not mark the page as changed.
    connect(CheckboxDectorSet, &QCheckBox::clicked, this, [this] { SetDirty(); });
    connect(CheckBoxAlarmLed, &QCheckBox::clicked, this, [this] { SetDirty(); });
    for (QLineEdit* edit : {ReverseFlowEdit, Verzug})
        connect(edit, &QLineEdit::returnPressed, this, [this] { SetDirty(); });
}

// Both counter groups share one title and both reset buttons one caption. The range label and the
// seconds unit are not set here and keep their text from the constructor.
void TParamViewAlarm::SetLanguageTexts()
{
    LabelCommunicationError->setText(t(679));
    LabelRAMWriteError->setText(t(680));
    LabelEEPROMAccessError->setText(t(681));
    LabelTotalisatorLost->setText(t(682));
    LabelNegativeFlow->setText(t(683));
    LabelThresholdExceedsFlow->setText(t(684));
    LabelNoParameters->setText(t(685));
    LabelPWM->setText(t(686));
    LabelSW->setText(t(687));
    LabelNoFlowChange->setText(t(688));
    LabelAnalogCoilAlarm->setText(t(689));
    LabelCurrentAlarm->setText(t(690));
    LabelPowerUpAlarm->setText(t(691));
    VerzugLabel->setText(t(692));
    GroupBoxSensorAlarm->setTitle(t(693));
    GroupBoxReverseFlow->setTitle(t(694));
    GroupBoxControllerAlarms->setTitle(t(695));
    GroupBoxMeterAlarm->setTitle(t(696));
    GroupBox3->setTitle(t(697));
    GroupBox1->setTitle(t(698));
    GroupBox2->setTitle(t(698));
    BtnUndo->setText(t(699));
    Button1->setText(t(700));
    Button2->setText(t(700));
    ReverseFlowEdit->setToolTip(t(702));
    Verzug->setToolTip(t(703));
    BtnApply->setText(t(320));
    LabelDetektorVerhalten->setText(t(970));
    GroupBoxDetektorVerhalten->setTitle(t(971));
    for (QWidget* w :
         std::initializer_list<QWidget*>{GroupBoxDetektorVerhalten, LabelDetektorVerhalten, CheckboxDectorSet})
        w->setToolTip(t(972));
    CheckboxDectorSet->setText(t(973));
    GroupBoxAlarmLEDOff->setTitle(t(1152));
    CheckBoxAlarmLed->setText(t(1153));
}

// The state lives on the label itself as a dynamic property. A label without it gives 0, which
// equals neither kLedOn nor kLedOff, so the first SetLed on a lamp is never skipped.
int TParamViewAlarm::LedState(const QLabel* led) { return led->property(kLedState).toInt(); }

void TParamViewAlarm::SetLed(QLabel* led, bool on)
{
    const int state = on ? kLedOn : kLedOff;
    // repainted only when its picture changes
    if (LedState(led) == state)
        return;
    led->setProperty(kLedState, state);
    led->setPixmap(ImageList1.value(state));
}

// Sets all eleven lamps from one status word, so a cleared bit also turns its lamp back to green.
// With 0x005 the power-up and PWM lamps turn red and the other nine green; bits above 0x400 have
// no lamp here and are ignored.
void TParamViewAlarm::ShowStatusLeds(int statusWord)
{
    const std::pair<int, QLabel*> lamps[] = {
        {0x001, JvLEDPowerUpAlarm},
        {0x002, JvLEDAnalogCoilAlarm},
        {0x004, JvLEDPWM},
        {0x008, JvLEDSW},
        {0x010, JvLEDNoFlowChange},
        {0x020, JvLEDCommunicationError},
        {0x040, JvLEDRAMWriteError},
        {0x080, JvLEDEEPROMAccessError},
        {0x100, JvLEDTotalisatorLost},
        {0x200, JvLEDNoParameters},
        {0x400, JvLEDCurrentAlarm},
    };
    for (const auto& [bit, led] : lamps)
        SetLed(led, statusWord & bit);
}

// Counts nothing itself, it shows counts made elsewhere. Each lamp follows its bit both ways, but
// a counter is refreshed only while its bit is set, so the last number stays readable after the
// alarm ends. With a word of 0x2 the threshold lamp turns red and its counter is updated, while
// the negative flow lamp turns green and its counter keeps its text.
void TParamViewAlarm::CountAlarmEvents(int alarmWord, int negativeFlowCount, int thresholdCount)
{
    SetLed(JvLEDNegativeFlow, alarmWord & 0x1);
    if (alarmWord & 0x1)
        EditNegFlowCounter->setText(QString::number(negativeFlowCount));
    SetLed(JvLEDThresholdExceedsFlow, alarmWord & 0x2);
    if (alarmWord & 0x2)
        EditNegThresholdCounter->setText(QString::number(thresholdCount));
}

// Takes status results only. When the alarm word was not read, the two reverse-flow lamps and
// their counters keep what they show, as a missing word must not look like a cleared alarm.
void TParamViewAlarm::ShowPolled(const TPollResult& result)
{
    if (result.kind != TPollResult::Kind::Status)
        return;
    ShowStatusLeds(result.statusWord);
    if (result.alarmWordRead)
        CountAlarmEvents(result.alarmWord, result.negativeFlowCount, result.thresholdCount);
}

void TParamViewAlarm::ReadFromDevice()
{
    BindActiveDevice();
    // Shared by the bus part, which fills it, and the show part, which reads it, so it outlives
    // this method however late they run.
    auto read = std::make_shared<TRead>();
    // Taken before the job starts because the bus part must not touch widgets. It is the fallback
    // for an instrument without the controller function: box and baseline then get the same value,
    // and Apply sees no change to write.
    const bool detectorShown = CheckboxDectorSet->isChecked();
    ReadOnBusAndShow(
        [read, detectorShown](CDeviceNew* d) {
            read->controller = parampage::functionSelected(d, 2);
            read->detector = detectorShown;
            if (read->controller) {
                parampage::unlockDevice(d);
                read->detector = parampage::readInt(d, kDetectorMode) != 0;
            }
            read->delay = parampage::readText(d, kAlarmDelay);
            read->meter = parampage::functionSelected(d, 7);
            read->reverseFlow = parampage::functionSelected(d, 6);
            if (read->reverseFlow)
                read->threshold = parampage::readText(d, kReverseFlowDetection);
            // The firmware is asked for only when the device type fits. It must be newer than
            // 6.0.10, so 6.0.10 itself does not get the group. Comparing as versions matters: as
            // plain text, 6.0.9 would sort after 6.0.10.
            read->ledGroup = d->getDeviceType() == enumDeviceType::Vireo6 &&
                             TFirmwareVersion(parampage::firmwareText(d)) > TFirmwareVersion(QStringLiteral("6.0.10"));
            if (read->ledGroup)
                read->ledOff = parampage::readInt(d, kAlarmLedOff, false) != 0;
            // Fetched inside the bus job because the bus thread is the one that changes these
            // counts.
            read->negativeFlowCount = d->getNegativeFlowCount();
            read->thresholdCount = d->getThresholdCount();
        },
        [this, read] { ShowRead(*read); });
}

// Puts a finished reading on the page. The visibility set here is more than looks: ValidateInput
// and ApplyJob skip the threshold and the LED setting when their groups are hidden. Entries of a
// hidden group keep their old text.
void TParamViewAlarm::ShowRead(const TRead& read)
{
    CheckboxDectorSet->setChecked(read.detector);
    // The baseline for ApplyJob, set together with the box so that an untouched box is not
    // written.
    m_detectorState = read.detector;
    GroupBoxDetektorVerhalten->setVisible(read.controller);
    CheckboxDectorSet->setVisible(read.controller);
    GroupBoxSensorAlarm->show();
    GroupBox3->show();
    GroupBoxControllerAlarms->show();
    Verzug->setText(read.delay);
    GroupBoxMeterAlarm->setVisible(read.meter);
    GroupBoxReverseFlow->setVisible(read.reverseFlow);
    if (read.reverseFlow)
        ReverseFlowEdit->setText(read.threshold);
    GroupBoxAlarmLEDOff->setVisible(read.ledGroup);
    if (read.ledGroup)
        CheckBoxAlarmLed->setChecked(read.ledOff);
    if (read.meter)
        EditNegFlowCounter->setText(QString::number(read.negativeFlowCount));
    if (read.reverseFlow)
        EditNegThresholdCounter->setText(QString::number(read.thresholdCount));
    // The threshold the instrument holds: Apply writes it (and restarts the instrument) only when
    // the user changed it.
    m_lastReverseFlowText = read.reverseFlow ? read.threshold : QString();
}

// Stops at the first entry that fails and reports it at that entry; an empty entry gets a
// different message from one out of range. It must run before any value is taken for a job.
bool TParamViewAlarm::ValidateInput()
{
    bool ok = false;
    // isHidden asks about the group's own state. isVisible would also be false when only the
    // surrounding page is not showing, and the check would be skipped.
    if (!GroupBoxReverseFlow->isHidden()) {
        if (ReverseFlowEdit->text().isEmpty()) {
            ShowEntryError(ReverseFlowEdit, textNo(103), textNo(719));
            return false;
        }
        // Both limits are allowed: 0 and 20 pass, 21 is refused. The digit filter of the entry
        // cannot enforce this.
        const int threshold = parampage::entryNumber(ReverseFlowEdit->text(), &ok);
        if (!ok || threshold < 0 || threshold > 20) {
            ShowEntryError(ReverseFlowEdit, textNo(103), textNo(718));
            return false;
        }
    }
    if (!Verzug->isHidden()) {
        if (Verzug->text().isEmpty()) {
            ShowEntryError(Verzug, textNo(103), textNo(719));
            return false;
        }
        // Only a failed conversion or a negative number is refused here; no upper limit is set for
        // the delay.
        const int delay = parampage::entryNumber(Verzug->text(), &ok);
        if (!ok || delay < 0) {
            ShowEntryError(Verzug, textNo(103), textNo(720));
            return false;
        }
    }
    return true;
}

// Returns an empty job when the entries do not pass. Otherwise everything is read from the widgets
// now and captured by value, so the job runs on the bus without the page, and edits made meanwhile
// do not reach it.
TParamBaseOption::TDeviceJob TParamViewAlarm::ApplyJob()
{
    if (!ValidateInput())
        return {};
    const QString threshold = ReverseFlowEdit->text();
    // Compared as text, not as a number: with 5 read from the instrument, an entry of 05 counts as
    // a change and brings the restart with it.
    const bool writeThreshold = !threshold.isEmpty() && !GroupBoxReverseFlow->isHidden() &&
                                threshold != m_lastReverseFlowText;
    const QString delay = !GroupBox3->isHidden() ? Verzug->text() : QString();
    const int detector = CheckboxDectorSet->isChecked() ? 1 : 0;
    const bool writeDetector = detector != (m_detectorState ? 1 : 0);
    // Unlike threshold and detector, the LED setting and the delay have no baseline: they are
    // written at every Apply, the LED setting if its group is shown, the delay if it is not empty.
    const bool writeLed = !GroupBoxAlarmLEDOff->isHidden();
    const QString led = CheckBoxAlarmLed->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return [=](CDeviceNew* d) {
        // Collects the need for a restart, so that a changed threshold and a detector switched off
        // in the same Apply cost one restart, not two.
        bool reset = false;
        if (writeThreshold) {
            parampage::unlockDevice(d);
            parampage::writeText(d, kReverseFlowDetection, threshold);
            reset = true;
        }
        if (!delay.isEmpty())
            parampage::writeText(d, kAlarmDelay, delay);
        if (writeDetector) {
            // Unlocks for itself, since the threshold branch above may have been skipped.
            parampage::unlockDevice(d);
            parampage::writeNumber(d, kDetectorMode, detector);
            // switching the detector off takes effect only after a restart
            reset = reset || detector == 0;
        }
        // Comes after the writes that ask for it. A refused restart throws and ends the job: the
        // LED setting is then not written, while the values written before it are not taken back
        // here.
        if (reset) {
            if (!d->softReset())
                throw CRefusal(SLanguageManager::getText(105) + QStringLiteral(" (%1)").arg(int(OID_Softreset)));
            // Unlocks anew after the restart instead of counting on the unlock made before it.
            parampage::unlockDevice(d);
        }
        if (writeLed)
            parampage::writeDirect(d, kAlarmLedOff, led);
    };
}

// Restores no earlier value, unlike an undo of an Apply. It does not touch the lamps either; they
// change when a later status result shows the bits cleared. Only a failure is reported to the
// user.
void TParamViewAlarm::BtnUndoClick()
{
    RunOnBus([](CDeviceNew* d) { parampage::writeNumber(d, kHardwareErrorReset, 65535); },
             [](const TBusOutcome& outcome) { ShowBusFailure(outcome); });
}

void TParamViewAlarm::JvgExtSpeedButton1Click()
{
    // the count belongs to the device object, which the bus thread counts on
    RunOnBus([](CDeviceNew* d) { d->setNegativeFlowCount(0); }, nullptr);
    // Set here and not in a result handler, so the display does not depend on the outcome of the
    // job.
    EditNegFlowCounter->setText(QStringLiteral("0"));
}

// Works like the other reset button but on the threshold count; the two counts are separate, and
// resetting one leaves the other alone.
void TParamViewAlarm::JvgExtSpeedButton2Click()
{
    RunOnBus([](CDeviceNew* d) { d->setThresholdCount(0); }, nullptr);
    EditNegThresholdCounter->setText(QStringLiteral("0"));
}

void TParamViewAlarm::ImageDiagrammClick() { platform::balloonHint(ImageDiagramm, t(164), t(1102), 5000); }

void TParamViewAlarm::ImageHelpAlarmLEDClick() { platform::balloonHint(ImageHelpAlarmLED, t(164), t(1157), 5000); }

// Serves the two help pictures. Another one needs both installEventFilter in the constructor and a
// branch here. The event is passed on to the base class in every case, so opening a hint swallows
// nothing.
bool TParamViewAlarm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ImageDiagramm)
            ImageDiagrammClick();
        else if (watched == ImageHelpAlarmLED)
            ImageHelpAlarmLEDClick();
    }
    return TParamBaseOption::eventFilter(watched, event);
}
