/*
 * Edits one packed integer of the instrument that holds two display switches and the contents of
 * three display lines, and draws a small picture that lights the line whose choice box has the
 * focus. A job on the bus reads the integer with two function flags; the flags decide which
 * entries the boxes offer, so the Select functions turn stored bits into box indexes and the
 * Encode functions turn them back under the same flags. Apply gathers the choices in the GUI
 * thread, then merges them on the bus into a freshly read value, writes it, reads it back and
 * restarts the instrument. The page counts as filled only after a successful read, and until then
 * Apply yields no job.
 */
#include "TParamDisplay.h"

#include "CException.h"
#include "Clock.h"
#include "TParamPageJobs.h"
#include "deviceNew.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// Number of the parameter that ReadField reads and the Apply job writes.
constexpr int kDisplaySetup = 614;
constexpr int kRotation = 0x1;
constexpr int kFourDigits = 0x2;
// Tells the display that the instrument has no set-point to show.
constexpr int kMeter = 0x4;
constexpr int kLine1Shift = 8;
constexpr int kLine2Shift = 11;
constexpr int kLine3Shift = 14;
constexpr int kGroup = 0x7;

int groupOf(int value, int shift) { return (value >> shift) & kGroup; }
// Clears the group before setting it, so no old bit survives. With value 0x3800, shift 11 and bits
// 2 the result is 0x1000. bits is not masked here: a value above 7 would spill into the next
// group.
int withGroup(int value, int shift, int bits) { return (value & ~(kGroup << shift)) | (bits << shift); }

} // namespace

TParamDisplay::TParamDisplay(QWidget* owner, const TParamPageHost& host) : TParamBaseOption(owner, host)
{
    setObjectName(QStringLiteral("TParamDisplay"));
    auto* area = new QVBoxLayout(PageArea);
    GroupBoxMain = new QGroupBox(QStringLiteral("Display"), PageArea);
    GroupBoxMain->setObjectName(QStringLiteral("GroupBoxMain"));
    GroupBoxMain->setMinimumSize(350, 213);
    area->addWidget(GroupBoxMain);
    area->addStretch(1);
    auto* grid = new QGridLayout(GroupBoxMain);
    CheckBoxValue4Digits = new QCheckBox(QStringLiteral("Messwert 4-Digit"), GroupBoxMain);
    CheckBoxValue4Digits->setObjectName(QStringLiteral("CheckBoxValue4Digits"));
    CheckBoxRotation = new QCheckBox(QStringLiteral("Display um 180° drehen"), GroupBoxMain);
    CheckBoxRotation->setObjectName(QStringLiteral("CheckBoxRotation"));
    LabelDispaly = new QLabel(QStringLiteral("Display Inhalt"), GroupBoxMain);
    LabelDispaly->setObjectName(QStringLiteral("LabelDispaly"));
    ImageDisplay = new QLabel(GroupBoxMain);
    ImageDisplay->setObjectName(QStringLiteral("ImageDisplay"));
    ImageDisplay->setFixedSize(164, 81);
    ImageDisplay->setScaledContents(true);
    grid->addWidget(CheckBoxValue4Digits, 0, 0, 1, 2);
    grid->addWidget(CheckBoxRotation, 1, 0, 1, 2);
    grid->addWidget(LabelDispaly, 2, 0, 1, 2);
    // The picture spans grid rows 3 to 5 in column 0, which leaves column 1 of those rows for the
    // three line choices placed by the loop below.
    grid->addWidget(ImageDisplay, 3, 0, 3, 1);
    const char* labelNames[] = {"LabelColumn1", "LabelColumn2", "LabelColumn3"};
    const char* comboNames[] = {"ComboBoxColumn1", "ComboBoxColumn2", "ComboBoxColumn3"};
    // Addresses of the members, so that the loop can create the widgets and store them in the
    // page's fields.
    QLabel** labels[] = {&LabelColumn1, &LabelColumn2, &LabelColumn3};
    QComboBox** combos[] = {&ComboBoxColumn1, &ComboBoxColumn2, &ComboBoxColumn3};
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        *labels[i] = new QLabel(QStringLiteral("Zeile %1").arg(i + 1), GroupBoxMain);
        (*labels[i])->setObjectName(QLatin1String(labelNames[i]));
        *combos[i] = new QComboBox(GroupBoxMain);
        (*combos[i])->setObjectName(QLatin1String(comboNames[i]));
        (*combos[i])->setFixedWidth(113);
        (*combos[i])->installEventFilter(this);
        // activated fires only when the user picks an entry, not on setCurrentIndex, so filling
        // the page from a read does not run the click handler. The check boxes use clicked for the
        // same reason.
        connect(*combos[i], QOverload<int>::of(&QComboBox::activated), this, [this] { ComboBoxColumn1Click(); });
        row->addWidget(*labels[i]);
        row->addWidget(*combos[i]);
        grid->addLayout(row, 3 + i, 1);
    }
    BtnUndo->hide();
    connect(CheckBoxValue4Digits, &QCheckBox::clicked, this, [this] { CheckBoxValue4DigitsClick(); });
    connect(CheckBoxRotation, &QCheckBox::clicked, this, [this] { CheckBoxValue4DigitsClick(); });
    ShowPicture(0);
}

void TParamDisplay::SetLanguageTexts()
{
    TParamBaseOption::SetLanguageTexts();
    LabelHeaderLine->setText(t(1088));
    LabelDescription->setText(t(1087));
    CheckBoxValue4Digits->setText(t(1089));
    CheckBoxRotation->setText(t(1090));
    LabelColumn1->setText(t(1091) + QStringLiteral(" 1"));
    LabelColumn2->setText(t(1091) + QStringLiteral(" 2"));
    LabelColumn3->setText(t(1091) + QStringLiteral(" 3"));
    LabelDispaly->setText(t(1092));
    // The entries are language texts too, so the lists are rebuilt from the flags of the last
    // read, without asking the instrument again.
    FillLineChoices(m_controller, m_pressureController);
}

TParamDisplay::TLineChoices TParamDisplay::LineChoices(bool controller, bool pressureController)
{
    TLineChoices c;
    c.line1 = {1093};
    if (pressureController)
        c.line1 << 1097;
    if (controller) {
        c.line2 = {1094};
        if (pressureController)
            c.line2 << 942;
    }
    c.line2 << 906;
    c.line3 = {1095, 1096};
    if (controller) {
        c.line3 << 607;
        if (pressureController)
            c.line3 << 1093;
    }
    return c;
}

void TParamDisplay::FillLineChoices(bool controller, bool pressureController)
{
    const TLineChoices c = LineChoices(controller, pressureController);
    const QList<int>* lists[] = {&c.line1, &c.line2, &c.line3};
    QComboBox* combos[] = {ComboBoxColumn1, ComboBoxColumn2, ComboBoxColumn3};
    for (int i = 0; i < 3; ++i) {
        // Taken before clear, which loses the selection. An index beyond the new list falls back
        // to 0: entry 3 of four becomes entry 0 when only three remain. An empty selection (-1)
        // stays empty, although adding the first item to an empty box selects it.
        const int index = combos[i]->currentIndex();
        combos[i]->clear();
        for (int n : *lists[i])
            combos[i]->addItem(SLanguageManager::getText(n));
        combos[i]->setCurrentIndex(index < combos[i]->count() ? index : 0);
    }
}

int TParamDisplay::DecodeLine(int group, int value)
{
    switch (group) {
    case 1: {
        const int g = groupOf(value, kLine1Shift);
        return g == 0 ? 0 : g == 1 ? 1 : -1;
    }
    case 2: {
        const int g = groupOf(value, kLine2Shift);
        return g == 0 ? 0 : g == 1 ? 1 : g == 2 ? 2 : -1;
    }
    case 3: {
        const int g = groupOf(value, kLine3Shift);
        return g <= 3 ? g : -1;
    }
    default: return -1;
    }
}

int TParamDisplay::SelectLine1(int value) { return DecodeLine(1, value) == 1 ? 1 : 0; }

// With both flags the code is the index. With a controller alone the middle entry is missing, so
// code 2 moves up to index 1. Without a controller the box has a single entry and the answer is 0
// whatever is stored.
int TParamDisplay::SelectLine2(int value, bool controller, bool pressureController)
{
    const int g = DecodeLine(2, value);
    if (controller && pressureController)
        return g < 0 ? 0 : g;
    if (controller)
        return g == 2 ? 1 : 0;
    return 0;
}

// Without a controller only the first two entries exist, so codes 2 and 3 fall back to 0. Code 3
// needs the fourth entry, which is offered only with pressure control.
int TParamDisplay::SelectLine3(int value, bool controller, bool pressureController)
{
    const int g = DecodeLine(3, value);
    if (!controller)
        return g == 1 ? 1 : 0;
    if (g == 3)
        return pressureController ? 3 : 0;
    return g < 0 ? 0 : g;
}

int TParamDisplay::EncodeLine1(int value, int index) { return withGroup(value, kLine1Shift, index == 1 ? 0x1 : 0); }

// The reverse of SelectLine2. The last entry, 906, is stored as 2 in every configuration, whether
// it stands at index 2, 1 or 0. An empty selection (-1) is stored as 0.
int TParamDisplay::EncodeLine2(int value, int index, bool controller, bool pressureController)
{
    int bits = 0;
    if (controller && pressureController)
        bits = index == 1 ? 0x1 : index == 2 ? 0x2 : 0;
    else if (controller)
        bits = index == 1 ? 0x2 : 0;
    else
        bits = index == 0 ? 0x2 : 0;
    return withGroup(value, kLine2Shift, bits);
}

int TParamDisplay::EncodeLine3(int value, int index, bool controller)
{
    int bits = 0;
    if (index == 1)
        bits = 0x1;
    else if (index == 2)
        bits = 0x2;
    else if (index == 3 && controller)
        bits = 0x3;
    return withGroup(value, kLine3Shift, bits);
}

// Replaces the three low bits and the three line groups and keeps all others, here bits 3 to 7 and
// those above 16. From value 0, with rotation on, four digits off, a controller without pressure
// control and indexes 0, 1 and 2, the result is 0x1 + 0x1000 + 0x8000 = 0x9001.
int TParamDisplay::EncodeField(int value, const TChoices& choices, bool controller, bool pressureController)
{
    value = choices.rotation ? value | kRotation : value & ~kRotation;
    value = choices.fourDigits ? value | kFourDigits : value & ~kFourDigits;
    value = controller ? value & ~kMeter : value | kMeter;
    value = EncodeLine1(value, choices.line1);
    value = EncodeLine2(value, choices.line2, controller, pressureController);
    return EncodeLine3(value, choices.line3, controller);
}

// Talks to the instrument, so it is called only inside bus jobs: for the page's read, and before
// and after the write of an Apply.
TParamDisplay::TRead TParamDisplay::ReadField(CDeviceNew* device)
{
    TRead read;
    read.controller = parampage::functionSelected(device, 2);
    read.pressureController = parampage::functionSelected(device, 4);
    read.value = parampage::readInt(device, kDisplaySetup);
    return read;
}

void TParamDisplay::ShowField(const TRead& read)
{
    m_controller = read.controller;
    m_pressureController = read.pressureController;
    // The lists must be rebuilt before the indexes are set, because an index is valid only for the
    // entries that these flags produce.
    FillLineChoices(read.controller, read.pressureController);
    CheckBoxValue4Digits->setChecked(read.value & kFourDigits);
    CheckBoxRotation->setChecked(read.value & kRotation);
    ComboBoxColumn1->setCurrentIndex(SelectLine1(read.value));
    ComboBoxColumn2->setCurrentIndex(SelectLine2(read.value, read.controller, read.pressureController));
    ComboBoxColumn3->setCurrentIndex(SelectLine3(read.value, read.controller, read.pressureController));
    GroupBoxMain->setEnabled(true);
    m_fieldShown = true;
}

void TParamDisplay::ShowNoField()
{
    m_fieldShown = false;
    // The flag is cleared together with the button, since the timer mirrors it into Apply and
    // would otherwise enable the button again.
    SetDirtyValue(false);
    BtnApply->setEnabled(false);
    for (QCheckBox* box : {CheckBoxValue4Digits, CheckBoxRotation})
        box->setChecked(false);
    for (QComboBox* combo : {ComboBoxColumn1, ComboBoxColumn2, ComboBoxColumn3})
        combo->setCurrentIndex(-1);
    GroupBoxMain->setEnabled(false);
}

void TParamDisplay::ReadFromDevice()
{
    BindActiveDevice();
    // what the page showed belongs to the instrument it read last, which may be another one
    ShowNoField();
    // Shared by both lambdas: the job fills it on the bus and the GUI thread shows it afterwards.
    // If the read fails, ShowField does not run and the page stays empty and disabled.
    auto read = std::make_shared<TRead>();
    ReadOnBusAndShow([read](CDeviceNew* d) { *read = ReadField(d); }, [this, read] { ShowField(*read); });
}

void TParamDisplay::HidePage()
{
    // the frame may have hidden itself first: the page's own visibility is what counts
    if (!isHidden())
        HideView();
}

TParamBaseOption::TDeviceJob TParamDisplay::ApplyJob()
{
    if (!m_fieldShown)
        return {};
    // The controls are read here, in the GUI thread, and the job gets a copy, because it runs on
    // the bus where widgets must not be touched.
    TChoices choices;
    choices.rotation = CheckBoxRotation->isChecked();
    choices.fourDigits = CheckBoxValue4Digits->isChecked();
    choices.line1 = ComboBoxColumn1->currentIndex();
    choices.line2 = ComboBoxColumn2->currentIndex();
    choices.line3 = ComboBoxColumn3->currentIndex();
    auto readBack = std::make_shared<TRead>();
    // Kept in the page so that AfterApply finds what the job read. It is read back before the
    // restart, as a restarting instrument does not answer for a while.
    m_readBack = readBack;
    return [choices, readBack](CDeviceNew* d) {
        // the bits this page does not own are taken as the instrument holds them now
        const TRead now = ReadField(d);
        parampage::writeNumber(d, kDisplaySetup,
                               EncodeField(now.value, choices, now.controller, now.pressureController));
        *readBack = ReadField(d);
        // the display takes its new layout only after a restart
        platform::sleepMs(500);
        // A refused restart is raised as a refusal, so the Apply does not end as done and
        // AfterApply is not reached.
        if (!d->softReset())
            throw CRefusal(SLanguageManager::getText(105) + QStringLiteral(" (%1)").arg(int(OID_Softreset)));
        platform::sleepMs(200);
    };
}

// Shows what the instrument held after the write rather than what the user chose, so a value it
// stored differently becomes visible.
void TParamDisplay::AfterApply()
{
    if (m_readBack)
        ShowField(*m_readBack);
    ShowPage();
}

// Draws one wide line above two half-width ones, each with its number. highlightedLine counts from
// 1; 0 lights none.
QPixmap TParamDisplay::DisplayPicture(int highlightedLine)
{
    QPixmap picture(164, 81);
    picture.fill(QColor(0x30, 0x30, 0x30));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x40, 0x30));
    p.drawRoundedRect(QRectF(6, 6, 152, 69), 4, 4);
    const QRectF lines[] = {QRectF(12, 11, 140, 24), QRectF(12, 40, 66, 28), QRectF(86, 40, 66, 28)};
    for (int i = 0; i < 3; ++i) {
        const bool lit = highlightedLine == i + 1;
        p.setBrush(lit ? QColor(0xff, 0xd0, 0x40) : QColor(0x40, 0xa0, 0x80));
        p.drawRect(lines[i]);
        p.setPen(lit ? Qt::black : QColor(0x10, 0x40, 0x30));
        p.drawText(lines[i], Qt::AlignCenter, QString::number(i + 1));
        // The outline is switched off again, as the number needed a pen and the next rectangle is
        // drawn without one.
        p.setPen(Qt::NoPen);
    }
    return picture;
}

void TParamDisplay::ShowPicture(int line)
{
    // Skips the drawing when the wanted picture is already shown.
    if (m_shownPicture == line)
        return;
    m_shownPicture = line;
    ImageDisplay->setPixmap(DisplayPicture(line));
}

void TParamDisplay::ComboBoxColumnEnter(int line) { ShowPicture(line); }

void TParamDisplay::ComboBoxColumn1Exit() { ShowPicture(0); }

// Follows the focus of the three boxes: gaining it lights the matching line and losing it puts the
// unlit picture back.
bool TParamDisplay::eventFilter(QObject* watched, QEvent* event)
{
    QComboBox* combos[] = {ComboBoxColumn1, ComboBoxColumn2, ComboBoxColumn3};
    for (int i = 0; i < 3; ++i) {
        if (watched != combos[i])
            continue;
        if (event->type() == QEvent::FocusIn)
            ComboBoxColumnEnter(i + 1);
        else if (event->type() == QEvent::FocusOut)
            ComboBoxColumn1Exit();
    }
    // The event is passed on even when it was used here, so the base still sees it and decides
    // whether it goes no further.
    return TParamBaseOption::eventFilter(watched, event);
}
