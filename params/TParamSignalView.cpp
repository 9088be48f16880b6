/*
 * Shows and writes an instrument's analog output and input ranges, control mode, power-up
 * set-point and cut-off. ReadFromDevice lets Read collect the values into a TReading on the bus,
 * and ShowReading then fills the widgets according to the instrument's type and functions. Types 4
 * to 6 describe a range by a kind and a voltage flag and can have user limits, which
 * UserRangeClick reads separately; type 3 takes its range texts from the letters of its type code.
 * ApplyJob copies the widgets' state into a job for the bus, and refuses as long as the values
 * have not been read completely.
 */
#include "TParamSignalView.h"

#include "CException.h"
#include "GlobalFunctions.h"
#include "TParamAdjustRange.h"
#include "TParamPageJobs.h"
#include "UiService.h"
#include "deviceNew.h"
#include "enumDeviceType.h"
#include "enumOrderID.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>

using namespace paramio;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// These two are positions in Ranges and also the ids of the radio buttons, so they must move
// together with that table and with the results of EntryOf.
constexpr int kUserVoltage = 6;
constexpr int kUserCurrent = 7;
constexpr int kFunctionController = 2;
constexpr int kFunctionPressure = 4;

// Control mode entries: language text and the value of the control mode parameter.
struct TMode {
    TTextNo text;
    int value;
};
// The order here is the order in the combo box, and the parameter takes the value, not the
// position: entry 4 stands for value 20, entry 8 for value 5.
constexpr TMode kModes[10] = {{textNo(650), 0},  {textNo(651), 1},  {textNo(652), 2},  {textNo(653), 10},
                              {textNo(654), 20}, {textNo(655), 21}, {textNo(656), 22}, {textNo(657), 23},
                              {textNo(797), 5},  {textNo(798), 6}};

// Types 4 to 6 keep a signal as kind plus voltage flag and offer all eight entries of Ranges. Type
// 3 goes its own way in Read, ShowReading and ApplyJob.
bool isModern(int type) { return type >= 4 && type <= 6; }

// Accepts digits without sign or decimal point. An empty text passes the validator too, which is
// why CheckUserGroup looks for it before writing.
QLineEdit* digitsEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

} // namespace

// Carries one reading from the bus to the widgets. Read fills only what the type and functions
// call for, and the rest keeps its defaults: without the controller function the mode stays 0, and
// the type code is filled for type 3 only.
struct TParamSignalView::TReading {
    QString unit;
    bool controller = false, pressure = false;
    int type = 0;
    int outKind = 0, outFlag = 0, inKind = 0, inFlag = 0;
    QString typeCode;
    int analogIn = 0;
    bool powerUp = false;
    double powerUpValue = 0;
    int mode = 0;
    QString cutOff;
    double range = 0;
    QString rangeText;
};

namespace {

// The range write of one signal (generations 4 to 6): kind, flag, the user range first where the
// entry has one, and the letter of the type code.
struct TRangeWrite {
    int entry = -1;
    bool userShown = false;
    QString min, max;
};

// Output and input share one type code, the output's letter at position 0 and the input's at 1.
// Each call reads the code, replaces its own letter and writes it back, so the calls must follow
// one another: from "CB", output entry 4 makes "FB", then input entry 0 makes "FC".
void writeRange(CDeviceNew* d, const TRangeWrite& w, bool output)
{
    const int kindId = output ? OID_AnalogSignalOut : OID_AnalogSignalIn;
    const int flagId = output ? OID_VoltageOutActive : OID_VoltageInActive;
    const int letterAt = output ? 0 : 1;
    QString code = readText(d, OID_TypeCode2);
    // A code too short for this signal's letter is padded, since the assignment by index below
    // needs the position to exist.
    if (code.length() <= letterAt)
        code += QStringLiteral("    ");
    if (w.entry >= 0 && w.entry < 8) {
        const TSignalRange& r = TParamSignalView::Ranges[w.entry];
        if (w.entry == kUserVoltage || w.entry == kUserCurrent) {
            // User limits are written only if their group was shown and enabled, that is after
            // they had been read. Otherwise kind, flag and letter stay as they are in the
            // instrument.
            if (w.userShown) {
                if (w.entry == kUserVoltage) {
                    writeText(d, output ? OID_VoltageOutUserMin : OID_VoltageInUserMin, w.min);
                    writeText(d, output ? OID_VoltageOutUserMax : OID_VoltageInUserMax, w.max);
                } else {
                    writeText(d, output ? OID_CurrentOutUserMax : OID_CurrentInUserMax, w.max);
                    writeText(d, output ? OID_CurrentOutUserMin : OID_CurrentInUserMin, w.min);
                }
                writeFloat(d, kindId, r.kind);
                writeFloat(d, flagId, r.flag);
                code[letterAt] = QLatin1Char(r.letter);
            }
        } else {
            writeFloat(d, kindId, r.kind);
            writeFloat(d, flagId, r.flag);
            code[letterAt] = QLatin1Char(r.letter);
        }
    }
    writeText(d, OID_TypeCode2, code);
}

} // namespace

// The position is the entry number used throughout: as button id, as result of EntryOf and as
// index in writeRange. The two user entries share kind 5 and letter 'K' and differ only in the
// flag, 1 for voltage and 0 for current. Their texts are empty because ShowReading takes them from
// the language texts.
const TSignalRange TParamSignalView::Ranges[8] = {
    {"0..20 mA", 0, 0, 'C'}, {"4..20 mA", 1, 0, 'B'}, {"0..5  V", 0, 1, 'D'}, {"1..5 V", 1, 1, 'E'},
    {"0..10  V", 3, 1, 'F'}, {"2..10 V", 4, 1, 'G'},  {"", 5, 1, 'K'},        {"", 5, 0, 'K'}};

// Turns the stored pair into an entry of Ranges. Kind 3 with flag 1 gives entry 4, "0..10  V";
// kind 3 with flag 0 gives entry 0, since no current range has that kind. Pairs without a range of
// their own thus still select a button.
int TParamSignalView::EntryOf(int kind, int flag)
{
    static const int current[6] = {0, 1, 1, 0, 1, 7};
    static const int voltage[6] = {2, 3, 3, 4, 5, 6};
    // A kind outside the tables falls back to the first range of its signal: 0 for current, 2 for
    // voltage.
    if (kind < 0 || kind > 5)
        return flag == 0 ? 0 : 2;
    return flag == 0 ? current[kind] : voltage[kind];
}

int TParamSignalView::ModeEntryOf(int mode)
{
    for (int i = 0; i < 10; ++i)
        if (kModes[i].value == mode)
            return i;
    // No entry has this mode; as an index, -1 leaves the combo box without a selection.
    return -1;
}

int TParamSignalView::ModeOfEntry(int entry) { return entry >= 0 && entry < 10 ? kModes[entry].value : 0; }

// Gives the upper end of a type 3 range: 'D' and 'E' mean 5 V, letters after 'E' such as 'F' or
// 'K' mean 10 V, and everything else, a padding blank included, means 20 mA.
QString TParamSignalView::UnitOfLetter(QChar letter)
{
    if (letter.unicode() > 'E')
        return QStringLiteral("10 V");
    if (letter == QLatin1Char('D') || letter == QLatin1Char('E'))
        return QStringLiteral("5 V");
    return QStringLiteral("20 mA");
}

TParamSignalView::TParamSignalView(QWidget* owner, const TParamPageHost& host) : TParamBaseOption(owner, host)
{
    setObjectName(QStringLiteral("TParamSignalView"));
    CheckExpert->hide();
    LabelDescription->hide();
    auto* grid = new QGridLayout(PageArea);
    // The rows of ranges take the page's height: the groups lie close to each other and to the
    // page's edges, so that the rows keep their height under the frame's picture.
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);

    Messwertausgabe = new QGroupBox(QStringLiteral("Messwertausgabe"), PageArea);
    Messwertausgabe->setObjectName(QStringLiteral("Messwertausgabe"));
    // Eight ranges a group: closely set, so that their rows keep their height at the window's size.
    constexpr int kRangeSpacing = 1;
    (new QVBoxLayout(Messwertausgabe))->setSpacing(kRangeSpacing);
    OutputButtons = new QButtonGroup(this);
    Sollwertvorgabe = new QGroupBox(QStringLiteral("Sollwertvorgabe"), PageArea);
    Sollwertvorgabe->setObjectName(QStringLiteral("Sollwertvorgabe"));
    (new QVBoxLayout(Sollwertvorgabe))->setSpacing(kRangeSpacing);
    InputButtons = new QButtonGroup(this);

    ModusGroup = new QGroupBox(QStringLiteral("Regelmodus"), PageArea);
    ModusGroup->setObjectName(QStringLiteral("ModusGroup"));
    ModusBox = new QComboBox(ModusGroup);
    ModusBox->setObjectName(QStringLiteral("ModusBox"));
    ModusBox->setMaxVisibleItems(10);
    (new QVBoxLayout(ModusGroup))->addWidget(ModusBox);

    Aufstartwert = new QGroupBox(QStringLiteral("Aufstart-Sollwert"), PageArea);
    Aufstartwert->setObjectName(QStringLiteral("Aufstartwert"));
    Aufstartwert->hide();
    auto* up = new QGridLayout(Aufstartwert);
    PowerUpSet = new QCheckBox(QStringLiteral("On-Off"), Aufstartwert);
    PowerUpSet->setObjectName(QStringLiteral("PowerUpSet"));
    PowerUpVal = new QLineEdit(Aufstartwert);
    PowerUpVal->setObjectName(QStringLiteral("PowerUpVal"));
    SUpLabel = new QLabel(QStringLiteral("m ln/min"), Aufstartwert);
    PowerUpLabel = new QLabel(QStringLiteral("(Nur Regelmodus digital)"), Aufstartwert);
    up->addWidget(PowerUpSet, 0, 0);
    up->addWidget(PowerUpVal, 0, 1);
    up->addWidget(SUpLabel, 0, 2);
    up->addWidget(PowerUpLabel, 1, 0, 1, 3);

    Schleichmenge = new QGroupBox(QStringLiteral("Schleichmenge"), PageArea);
    Schleichmenge->setObjectName(QStringLiteral("Schleichmenge"));
    auto* cut = new QHBoxLayout(Schleichmenge);
    CutOff = new QLineEdit(Schleichmenge);
    CutOff->setObjectName(QStringLiteral("CutOff"));
    CutLabel = new QLabel(Schleichmenge);
    cut->addWidget(CutOff);
    cut->addWidget(CutLabel);

    // Builds one hidden group for a pair of user limits. The widget pointers are taken by
    // reference, so the call fills the page's members; the group appears only when UserRangeClick
    // has read the limits.
    auto userGroup = [this](const char* name, const QString& caption, QLineEdit*& min, QLineEdit*& max, QLabel*& unit,
                            const char* minName, const char* maxName) {
        auto* box = new QGroupBox(caption, PageArea);
        box->setObjectName(QLatin1String(name));
        box->hide();
        auto* row = new QHBoxLayout(box);
        min = digitsEdit(box, minName);
        max = digitsEdit(box, maxName);
        unit = new QLabel(QStringLiteral("Einheit"), box);
        row->addWidget(min);
        row->addWidget(new QLabel(QStringLiteral("-"), box));
        row->addWidget(max);
        row->addWidget(unit);
        for (QLineEdit* e : {min, max})
            connect(e, &QLineEdit::textEdited, this, [this] { SetDirty(); });
        return box;
    };
    GroupBoxUserOutput = userGroup("GroupBoxUserOutput", QStringLiteral("Benutzerspezifische Messwertvorgabe"),
                                   EditOutputMin, EditOutputMax, LabelOutputUnit, "EditOutputMin", "EditOutputMax");
    GroupBoxUserInput = userGroup("GroupBoxUserInput", QStringLiteral("Benutzerspezifische Sollwertvorgabe"),
                                  EditInputMin, EditInputMax, LabelInputUnit, "EditInputMin", "EditInputMax");

    for (QGroupBox* box : {Messwertausgabe, Sollwertvorgabe, ModusGroup, Aufstartwert, Schleichmenge,
                           GroupBoxUserOutput, GroupBoxUserInput})
        box->layout()->setContentsMargins(6, 2, 6, 2);
    grid->addWidget(Messwertausgabe, 0, 0);
    grid->addWidget(Sollwertvorgabe, 0, 1);
    grid->addWidget(GroupBoxUserOutput, 1, 0);
    grid->addWidget(GroupBoxUserInput, 1, 1);
    grid->addWidget(ModusGroup, 2, 0);
    grid->addWidget(Aufstartwert, 2, 1);
    grid->addWidget(Schleichmenge, 3, 0);
    grid->setRowStretch(4, 1);

    // idClicked comes from the user's clicks, not from setChecked. Selecting a button in code
    // therefore does not run these handlers, and ShowReading calls them itself.
    connect(OutputButtons, &QButtonGroup::idClicked, this, [this] { MesswertausgabeClick(); });
    connect(InputButtons, &QButtonGroup::idClicked, this, [this] { SollwertvorgabeClick(); });
    connect(ModusBox, QOverload<int>::of(&QComboBox::activated), this, [this] { ModusBoxSelect(); });
    connect(PowerUpSet, &QCheckBox::clicked, this, [this] { PowerUpSetClick(); });
    // textChanged, unlike textEdited, also follows setText, so values put in by ShowReading pass
    // the limits of PowerUpValChange as well.
    connect(PowerUpVal, &QLineEdit::textChanged, this, [this] { PowerUpValChange(); });
    connect(CutOff, &QLineEdit::textEdited, this, [this] { SetDirty(); });
}

// Replaces all buttons of a group. The old ones are deleted at once, which also takes them out of
// the layout, and the new ones get their position in the list as id, so that checkedId is the
// entry number.
void TParamSignalView::FillRadio(QGroupBox* box, QButtonGroup* group, const QStringList& texts)
{
    for (QAbstractButton* b : group->buttons()) {
        group->removeButton(b);
        delete b;
    }
    for (int i = 0; i < texts.size(); ++i) {
        auto* button = new QRadioButton(texts[i], box);
        // The choice is read by its text: the layout never gives it less room than its text needs.
        button->setMinimumWidth(button->sizeHint().width());
        box->layout()->addWidget(button);
        group->addButton(button, i);
    }
}

// Both give -1 as long as no button is checked; the callers test for that before they use the
// entry.
int TParamSignalView::SelectedOutput() const { return OutputButtons->checkedId(); }
int TParamSignalView::SelectedInput() const { return InputButtons->checkedId(); }

// An entry without a button changes nothing, so a value beyond the offered ranges leaves the
// selection alone.
void TParamSignalView::SelectOutput(int entry)
{
    if (QAbstractButton* b = OutputButtons->button(entry))
        b->setChecked(true);
}

void TParamSignalView::SelectInput(int entry)
{
    if (QAbstractButton* b = InputButtons->button(entry))
        b->setChecked(true);
}

void TParamSignalView::ReadFromDevice()
{
    BindActiveDevice();
    // Set before the reading starts, since its completion checks this flag to decide whether the
    // page is still to be shown.
    m_wanted = true;
    SetLanguageTexts();
    // Blocks ApplyJob until ShowReading has put the new values in place; if the reading fails, the
    // block remains.
    m_valuesRead = false;
    // Refilled on each reading in the order of kModes, because ModeOfEntry and ModeEntryOf rely on
    // the combo box index being the table position.
    ModusBox->clear();
    for (const auto& m : kModes)
        ModusBox->addItem(textOf(m.text));
    // Both callbacks hold the reading, so it lives until the later of them is gone.
    auto r = std::make_shared<TReading>();
    const bool running = RunPageRead([r](CDeviceNew* d) { Read(d, r.get()); },
                                     [this, r](const TBusOutcome& outcome) {
                                         if (!readShown(this, m_wanted, outcome))
                                             return;
                                         NoteReadShown();
                                         ShowReading(*r);
                                     });
    if (!running)
        ShowPage();
}

// Runs on the bus and touches no widgets; what it finds goes into the reading alone. The type and
// the two functions decide which parameters are asked for, so they are fetched before the values
// that depend on them.
void TParamSignalView::Read(CDeviceNew* d, TReading* r)
{
    r->unit = readText(d, OID_FlowEinheit);
    r->controller = parampage::functionSelected(d, kFunctionController);
    r->pressure = parampage::functionSelected(d, kFunctionPressure);
    r->outKind = readInt(d, OID_AnalogSignalOut);
    if (r->controller || r->pressure)
        r->inKind = readInt(d, OID_AnalogSignalIn);
    r->type = int(d->getTypeNumber());
    if (isModern(r->type)) {
        // The reading also writes: the selected LUT number goes into the access parameter before
        // the flags are read. ApplyJob does the same before it writes the ranges.
        writeFloat(d, OID_LutAccess, readInt(d, OID_LutSelect));
        r->outFlag = readInt(d, OID_VoltageOutActive);
        if (r->controller || r->pressure)
            r->inFlag = readInt(d, OID_VoltageInActive);
    } else if (r->type == 3) {
        r->typeCode = readText(d, OID_TypeCode2);
        if (r->controller)
            r->analogIn = readInt(d, OID_AnalogIn);
    }
    if (r->controller) {
        r->powerUp = readInt(d, OID_PowerUp) > 0;
        r->powerUpValue = readFloat(d, OID_PowerUpSetpoint);
        r->mode = readInt(d, OID_ControlMode);
    }
    // The range is kept as text and as number: PowerUpValChange compares with the number and puts
    // in the text when an entry is too high.
    r->rangeText = readText(d, OID_FlowRange);
    r->range = devicejob::floatOfReading(OID_FlowRange, r->rangeText);
    r->cutOff = readText(d, OID_Cutoff);
}

// Puts a reading into the widgets, both after ReadFromDevice and after an undo. Type and functions
// decide which buttons and groups appear, and the visibility set here later tells ApplyJob what to
// write.
void TParamSignalView::ShowReading(const TReading& r)
{
    m_type = r.type;
    m_controller = r.controller;
    m_pressure = r.pressure;
    // Must be set before PowerUpVal gets its text below: that change runs PowerUpValChange at
    // once, which would otherwise limit the value by the range of the previous reading.
    m_range = r.range;
    m_rangeText = r.rangeText;
    SUpLabel->setText(r.unit);
    CutLabel->setText(r.unit);
    Sollwertvorgabe->setTitle(r.pressure && !r.controller ? t(1101) : t(672));
    const bool setpoint = r.controller || r.pressure;
    if (isModern(r.type)) {
        QStringList texts;
        // The fixed texts come from Ranges, those of the two user entries from the language texts,
        // at the same positions.
        for (int i = 0; i < 8; ++i)
            texts << (i == kUserVoltage ? t(658) : i == kUserCurrent ? t(659) : QLatin1String(Ranges[i].text));
        FillRadio(Messwertausgabe, OutputButtons, texts);
        SelectOutput(EntryOf(r.outKind, r.outFlag));
        if (setpoint) {
            FillRadio(Sollwertvorgabe, InputButtons, texts);
            SelectInput(EntryOf(r.inKind, r.inFlag));
        }
    } else if (r.type == 3) {
        // The first letter gives the output's unit, the second the input's. Short codes are padded
        // so that both positions can be read; a blank counts as 20 mA.
        QString code = r.typeCode;
        if (code.isEmpty())
            code += QStringLiteral("   ");
        const QString out = UnitOfLetter(code[0]);
        QStringList texts = {QStringLiteral("0..") + out, QStringLiteral("4..") + out};
        if (out == QLatin1String("20 mA"))
            texts << QStringLiteral("4..20mA Namur NE43");
        FillRadio(Messwertausgabe, OutputButtons, texts);
        // A kind beyond the offered texts selects the last one: with a 10 V output there are two
        // buttons, so kind 2 selects button 1, "4..10 V".
        SelectOutput(std::min(r.outKind, int(texts.size()) - 1));
        if (r.controller) {
            if (code.length() < 2)
                code += QStringLiteral("   ");
            const QString in = UnitOfLetter(code[1]);
            QStringList inTexts = {QStringLiteral("0..") + in, QStringLiteral("4..") + in};
            // For the input the third choice depends on the analog input parameter being 0, not on
            // the unit as for the output.
            if (r.analogIn == 0)
                inTexts << QStringLiteral("4..20mA Namur NE43");
            FillRadio(Sollwertvorgabe, InputButtons, inTexts);
            SelectInput(r.inKind);
        }
    }
    if (r.controller) {
        PowerUpSet->setChecked(r.powerUp);
        PowerUpVal->setText(formatSignificant(r.powerUpValue));
        PowerUpVal->setEnabled(PowerUpSet->isChecked());
        // The mode is kept as read even if the combo box has no entry for it. A mode 7 shows no
        // selection, and applying writes 7 back unless the user picks another one.
        m_mode = r.mode;
        const int entry = ModeEntryOf(m_mode);
        ModusBox->setCurrentIndex(entry);
        // Modes 5 and 6 are the last two entries of kModes; without the pressure function their
        // selection brings up a hint, but the mode stays as read.
        if ((m_mode == 5 || m_mode == 6) && !r.pressure)
            platform::balloonHint(ModusBox, t(91), t(992), 5000);
        ModusGroup->show();
        Aufstartwert->show();
        Sollwertvorgabe->show();
    } else if (r.pressure) {
        ModusGroup->hide();
        Aufstartwert->hide();
        Sollwertvorgabe->show();
    } else {
        ModusGroup->hide();
        Aufstartwert->hide();
        Sollwertvorgabe->hide();
    }
    CutOff->setText(r.cutOff);
    // Set before the click handlers run, because their reading of the user limits can fail and
    // must then be able to take it back.
    m_valuesRead = true;
    // Selecting the buttons above did not run the handlers, so they are called here to show or
    // hide the user limits that belong to the selected entries.
    MesswertausgabeClick();
    if (!Sollwertvorgabe->isHidden())
        SollwertvorgabeClick();
    ShowPage();
}

// Clearing the flag first keeps a reading that is still under way from bringing the page back when
// it completes.
void TParamSignalView::HidePage()
{
    m_wanted = false;
    TParamBaseOption::HidePage();
}

void TParamSignalView::MesswertausgabeClick() { UserRangeClick(true); }
void TParamSignalView::SollwertvorgabeClick() { UserRangeClick(false); }

// Common to both signals. A fixed range hides the group of user limits; a user range on types 4 to
// 6 first reads the stored limits and shows the group when they have arrived.
void TParamSignalView::UserRangeClick(bool output)
{
    SetDirty();
    QGroupBox* group = output ? GroupBoxUserOutput : GroupBoxUserInput;
    const int entry = output ? SelectedOutput() : SelectedInput();
    // Other types have no user limits to read, so a valid choice merely hides the group. Without a
    // checked button nothing changes.
    if (!isModern(m_type) || entry < 0 || entry > kUserCurrent) {
        if (entry >= 0 && entry < kUserVoltage)
            group->hide();
        return;
    }
    if (entry < kUserVoltage) {
        group->hide();
        return;
    }
    const bool voltage = entry == kUserVoltage;
    const int minId = output ? (voltage ? OID_VoltageOutUserMin : OID_CurrentOutUserMin)
                             : (voltage ? OID_VoltageInUserMin : OID_CurrentInUserMin);
    const int maxId = output ? (voltage ? OID_VoltageOutUserMax : OID_CurrentOutUserMax)
                             : (voltage ? OID_VoltageInUserMax : OID_CurrentInUserMax);
    auto values = std::make_shared<QStringList>();
    // part of the page's reading: it runs while the rest of it is put in place
    ReadLiveOnBus(
        [values, minId, maxId](CDeviceNew* d) {
            *values = {readText(d, minId), readText(d, maxId)};
        },
        [this, values, output, voltage, group](const TBusOutcome& outcome) {
            if (outcome.kind != TBusOutcome::Kind::Done) {
                // Without the limits the page's values are incomplete, so ApplyJob refuses until
                // the page has been read again.
                m_valuesRead = false;
                ShowBusFailure(outcome);
                return;
            }
            (output ? EditOutputMin : EditInputMin)->setText(values->at(0));
            (output ? EditOutputMax : EditInputMax)->setText(values->at(1));
            (output ? LabelOutputUnit : LabelInputUnit)->setText(voltage ? QStringLiteral("V") : QStringLiteral("mA"));
            group->show();
            group->setEnabled(true);
        });
}

// Takes the parameter value of the chosen entry, not its index: choosing entry 3 sets the mode to
// 10.
void TParamSignalView::ModusBoxSelect()
{
    m_mode = ModeOfEntry(ModusBox->currentIndex());
    SetDirty();
}

void TParamSignalView::PowerUpSetClick()
{
    PowerUpVal->setEnabled(PowerUpSet->isChecked());
    SetDirty();
}

// Keeps the value between 0 and the flow range while it is typed: with a range of 100, "250"
// becomes the range text and "-5" becomes "0". Each setText here runs this handler once more,
// which ends because setting an unchanged text emits no signal.
void TParamSignalView::PowerUpValChange()
{
    const float value = strToFloatOrZero(PowerUpVal->text());
    if (value > float(m_range))
        PowerUpVal->setText(m_rangeText);
    else if (value < 0)
        PowerUpVal->setText(QStringLiteral("0"));
    SetDirty();
}

// Checks the limits only where they would be written, that is with the group shown and enabled and
// a user entry selected. In all other cases the texts do not matter and the check passes.
bool TParamSignalView::CheckUserGroup(bool output)
{
    QGroupBox* group = output ? GroupBoxUserOutput : GroupBoxUserInput;
    const int entry = output ? SelectedOutput() : SelectedInput();
    if (group->isHidden() || !group->isEnabled() || (entry != kUserVoltage && entry != kUserCurrent))
        return true;
    // both empty limits turn red, the balloon stands at the last of them
    QList<QWidget*> empty;
    for (QLineEdit* e : {output ? EditOutputMin : EditInputMin, output ? EditOutputMax : EditInputMax})
        if (e->text().isEmpty())
            empty.append(e);
    ShowEntryErrors(empty, textNo(103), textNo(661));
    return empty.isEmpty();
}

// The input's limits are checked only after the output's have passed, so the user gets the errors
// of one group at a time.
bool TParamSignalView::Validate() { return CheckUserGroup(true) && CheckUserGroup(false); }

// Each refusal, be it an empty limit, an incomplete reading or the user's "no", returns an empty
// job. The entry check comes first, so that the user is not asked to confirm something that cannot
// be written.
TParamBaseOption::TDeviceJob TParamSignalView::ApplyJob()
{
    if (!Validate())
        return {};
    if (!m_valuesRead) {
        platform::messageBox(this, t(1180), t(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);
        return {};
    }
    if (!platform::question(this, t(921) + QLatin1Char('\n') + t(922) + QStringLiteral("\n\n") + t(193), t(91)))
        return {};
    const int type = m_type;
    // Hidden groups stand for functions the instrument does not have. isHidden looks at the
    // group's own state, so the result does not depend on whether the page around it is visible.
    const bool setpoint = !Sollwertvorgabe->isHidden();
    const bool control = !Aufstartwert->isHidden() && !ModusGroup->isHidden();
    const int output = SelectedOutput(), input = SelectedInput();
    TRangeWrite out{output, !GroupBoxUserOutput->isHidden() && GroupBoxUserOutput->isEnabled(), EditOutputMin->text(),
                    EditOutputMax->text()};
    TRangeWrite in{input, !GroupBoxUserInput->isHidden() && GroupBoxUserInput->isEnabled(), EditInputMin->text(),
                   EditInputMax->text()};
    const bool powerUp = PowerUpSet->isChecked();
    const QString powerUpValue = PowerUpVal->text();
    const int mode = m_mode;
    const QString cutOff = CutOff->text();
    // Captures copies of the values above, so the job needs neither the page nor its widgets when
    // it runs on the bus.
    return [=](CDeviceNew* d) {
        if (type == 3) {
            // Type 3 takes the button's position itself as the kind, and -1 for no selection is
            // not written.
            if (setpoint && input >= 0)
                writeFloat(d, OID_AnalogSignalIn, input);
            if (output >= 0)
                writeFloat(d, OID_AnalogSignalOut, output);
            if (control) {
                writeFloat(d, OID_PowerUp, powerUp ? 1 : 0);
                writeFloat(d, OID_ControlMode, mode);
                if (!powerUpValue.isEmpty())
                    writeText(d, OID_PowerUpSetpoint, powerUpValue);
            }
        } else if (isModern(type)) {
            writeFloat(d, OID_LutAccess, readInt(d, OID_LutSelect));
            // Output before input, one after the other: the second call reads the type code again
            // and so keeps the letter the first has written.
            writeRange(d, out, true);
            if (setpoint)
                writeRange(d, in, false);
            if (control) {
                if (!powerUpValue.isEmpty())
                    writeText(d, OID_PowerUpSetpoint, powerUpValue);
                writeFloat(d, OID_PowerUp, powerUp ? 1 : 0);
                writeFloat(d, OID_ControlMode, mode);
            }
        } else {
            // Other types get nothing written, the cut-off below included.
            return;
        }
        if (!cutOff.isEmpty())
            writeText(d, OID_Cutoff, cutOff);
    };
}

void TParamSignalView::AfterApply() { ReadFromDevice(); }

// The first part reads the instrument again with the same Read as the page itself, the second
// shows the result, so an undo refreshes every widget from the instrument's values.
TParamBaseOption::TReadBack TParamSignalView::UndoReadBack()
{
    auto r = std::make_shared<TReading>();
    return {[r](CDeviceNew* d) { Read(d, r.get()); },
            [this, r] {
                // the frame showed another page meanwhile: this one stays hidden
                if (m_wanted)
                    ShowReading(*r);
            }};
}

void TParamSignalView::SetLanguageTexts()
{
    LabelHeaderLine->setText(t(662));
    Schleichmenge->setTitle(t(667));
    ModusGroup->setTitle(t(668));
    Aufstartwert->setTitle(t(669));
    GroupBoxUserOutput->setTitle(t(670));
    GroupBoxUserInput->setTitle(t(1391));
    Messwertausgabe->setTitle(t(671));
    // a pressure controller without the flow controller takes its set-point under another name
    Sollwertvorgabe->setTitle(m_pressure && !m_controller ? t(1101) : t(672));
    PowerUpLabel->setText(t(677));
    PowerUpSet->setText(t(676));
    BtnUndo->setText(t(1398));
    LabelDescription->setText(t(777));
    BtnApply->setText(t(320));
}
