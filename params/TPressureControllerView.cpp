/*
 * Builds and runs a parameter page that shows, edits and writes the settings of a pressure
 * controller over a shared bus. ReadFromDevice empties the controls and queues a read; Show then
 * fills them and keeps the values in m_shown, the snapshot that later edits are compared with.
 * Timer2 refreshes the live values and decides when the bus is held or let go; the set-point,
 * Apply, settings and graph handlers stop it first, and StartTimer or a new read resumes it. Bus
 * jobs put their results into shared objects, and the completion callbacks move these into the
 * widgets.
 */
#include "TPressureControllerView.h"

#include "GlobalFunctions.h"
#include "TFormPressureControllerForm.h"
#include "TParamPageJobs.h"
#include "TPressureRules.h"
#include "TPressureSteps.h"
#include "TSetpointCommand.h"
#include "TTypedKeys.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace pressure;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// A bit position, not a mask: it is shifted before use, so the flow limit is on when the lowest
// bit of the work mode is set.
constexpr int kFlowLimitBit = 0;
constexpr int kLiveTickMs = 500;

QLabel* label(QWidget* parent, const char* name, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// A value field wide enough for the longest value the instrument gives (sign, five digits, three
// decimals), whatever the grid beside it asks.
void fitValueWidth(QLineEdit* e)
{
    // Text width, both frame edges and 8 spare pixels add up: a text of 66 pixels in a style with
    // a frame of 2 gives 66 + 4 + 8 = 78.
    const int text = e->fontMetrics().horizontalAdvance(QStringLiteral("-00000.000"));
    e->setMinimumWidth(text + 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) + 8);
}

QLineEdit* liveEdit(QWidget* parent, const char* name)
{
    QLineEdit* e = edit(parent, name);
    // Read-only and disabled together keep the user from typing into the field or focusing it;
    // setText still works, which is how UpdateLiveValues fills it.
    e->setReadOnly(true);
    e->setEnabled(false);
    fitValueWidth(e);
    return e;
}

} // namespace

// The controls are built with fixed captions, which SetLanguageTexts replaces later. No value is
// read here: the page stays without instrument data until ReadFromDevice is called.
TPressureControllerView::TPressureControllerView(QWidget* owner, const TParamPageHost& host)
    : TParamBaseOption(owner, host)
{
    setObjectName(QStringLiteral("PressureControllerView"));
    auto* area = new QVBoxLayout(PageArea);
    auto* box = new QGroupBox(QStringLiteral("Druckregelung"), PageArea);
    GroupBox1 = box;
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    area->addWidget(GroupBox1);
    auto* grid = new QGridLayout(GroupBox1);

    lblMessstellenbezeichnung = label(GroupBox1, "lblMessstellenbezeichnung",
                                      QStringLiteral("Messstellenbezeichnung "));
    txtPControlPTagName = edit(GroupBox1, "txtPControlPTagName");
    txtPControlPTagName->setMaxLength(50);
    grid->addWidget(lblMessstellenbezeichnung, 0, 0);
    grid->addWidget(txtPControlPTagName, 0, 1, 1, 4);

    Label2 = label(GroupBox1, "Label2", QStringLiteral("Sollwert"));
    EditSollWert = edit(GroupBox1, "EditSollWert");
    fitValueWidth(EditSollWert);
    (new TTypedKeys(this, [this](QKeyEvent* key, const QString& typed) {
        EditSollWertKeyUp(key->key(), typed);
    }))->watch(EditSollWert);
    CSpinButtonSollwertUp = new QToolButton(GroupBox1);
    CSpinButtonSollwertUp->setObjectName(QStringLiteral("CSpinButtonSollwertUp"));
    CSpinButtonSollwertUp->setArrowType(Qt::UpArrow);
    CSpinButtonSollwertDown = new QToolButton(GroupBox1);
    CSpinButtonSollwertDown->setObjectName(QStringLiteral("CSpinButtonSollwertDown"));
    CSpinButtonSollwertDown->setArrowType(Qt::DownArrow);
    auto* spin = new QVBoxLayout;
    spin->setSpacing(0);
    spin->addWidget(CSpinButtonSollwertUp);
    spin->addWidget(CSpinButtonSollwertDown);
    lblPControlSUnit = label(GroupBox1, "lblPControlSUnit", QStringLiteral("bar a"));
    Button1 = new QPushButton(QStringLiteral("Sollwert übernehmen"), GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(EditSollWert, 1, 1);
    grid->addLayout(spin, 1, 2);
    grid->addWidget(lblPControlSUnit, 1, 3);
    grid->addWidget(Button1, 1, 4);

    lblPControlPLabel = label(GroupBox1, "lblPControlPLabel", QStringLiteral("Messwert"));
    EditPressure = liveEdit(GroupBox1, "EditPressure");
    lblPressureUnit = label(GroupBox1, "lblPressureUnit", QStringLiteral("bar a"));
    lblPControlFLabel = label(GroupBox1, "lblPControlFLabel", QStringLiteral("Durchfluss"));
    EditFlow = liveEdit(GroupBox1, "EditFlow");
    lblFlowUnit = label(GroupBox1, "lblFlowUnit", QStringLiteral("ln/min"));
    lblPControlVLabel = label(GroupBox1, "lblPControlVLabel", QStringLiteral("Ventilauslastung"));
    EditValveUtil = liveEdit(GroupBox1, "EditValveUtil");
    lblValveLoadUnit = label(GroupBox1, "lblValveLoadUnit", QStringLiteral("%"));
    grid->addWidget(lblPControlPLabel, 2, 0);
    grid->addWidget(EditPressure, 2, 1);
    grid->addWidget(lblPressureUnit, 2, 3);
    grid->addWidget(lblPControlFLabel, 3, 0);
    grid->addWidget(EditFlow, 3, 1);
    grid->addWidget(lblFlowUnit, 3, 3);
    grid->addWidget(lblPControlVLabel, 4, 0);
    grid->addWidget(EditValveUtil, 4, 1);
    grid->addWidget(lblValveLoadUnit, 4, 3);
    ButtonGraphTool = new QPushButton(QStringLiteral("Graph >>"), GroupBox1);
    ButtonGraphTool->setObjectName(QStringLiteral("ButtonGraphTool"));
    // The graph window belongs to the host, so the button is usable only when the host supplied
    // the function that opens it.
    ButtonGraphTool->setEnabled(bool(host.openPressureGraph));
    grid->addWidget(ButtonGraphTool, 4, 4);

    auto* behaviour = new QGroupBox(QStringLiteral("Regelungsverhalten"), GroupBox1);
    RadioGroupReglerVerhalten = behaviour;
    RadioGroupReglerVerhalten->setObjectName(QStringLiteral("RadioGroupReglerVerhalten"));
    RadioFlowControl = new QRadioButton(QStringLiteral("Flussregelung"), behaviour);
    RadioFlowControl->setObjectName(QStringLiteral("RadioFlowControl"));
    RadioPressureControl = new QRadioButton(QStringLiteral("Druckregelung"), behaviour);
    RadioPressureControl->setObjectName(QStringLiteral("RadioPressureControl"));
    m_behaviour = new QButtonGroup(this);
    // The ids 0 and 1 are the item numbers that BehaviourItem returns and SelectBehaviourItem
    // expects; changing them here alone would select or write the wrong behaviour.
    m_behaviour->addButton(RadioFlowControl, 0);
    m_behaviour->addButton(RadioPressureControl, 1);
    auto* radios = new QVBoxLayout(behaviour);
    radios->setContentsMargins(4, 0, 4, 0);
    radios->setSpacing(0);
    radios->addWidget(RadioFlowControl);
    radios->addWidget(RadioPressureControl);
    // beside the live values rather than in a row of its own: at the main window's default size the
    // page has no height to spare, and a squeezed group shows its frame without its buttons
    grid->addWidget(RadioGroupReglerVerhalten, 2, 4, 2, 1);

    chkPControlFLimit = new QCheckBox(QStringLiteral("Durchflussbegrenzung aktiv"), GroupBox1);
    chkPControlFLimit->setObjectName(QStringLiteral("chkPControlFLimit"));
    LabelWertDurchflussbegrenzung = label(GroupBox1, "LabelWertDurchflussbegrenzung",
                                          QStringLiteral("Wert der Durchflussbegrenzung"));
    txtPControlFLimit = edit(GroupBox1, "txtPControlFLimit");
    lblPControlFLimit = label(GroupBox1, "lblPControlFLimit", QStringLiteral("ln/min"));
    grid->addWidget(chkPControlFLimit, 6, 0, 1, 5);
    grid->addWidget(LabelWertDurchflussbegrenzung, 7, 0);
    grid->addWidget(txtPControlFLimit, 7, 1);
    grid->addWidget(lblPControlFLimit, 7, 3);

    CheckBoxDruckAufstartSollwertAktiv = new QCheckBox(QStringLiteral("Druck-Aufstartsollwert aktiv"), GroupBox1);
    CheckBoxDruckAufstartSollwertAktiv->setObjectName(QStringLiteral("CheckBoxDruckAufstartSollwertAktiv"));
    LabelDruckAufstartSollwert = label(GroupBox1, "LabelDruckAufstartSollwert",
                                       QStringLiteral("Druck-Aufstartsollwert (nur Regelmodus: digital)"));
    // the longest caption of the page: it takes a second line rather than widening the first column
    LabelDruckAufstartSollwert->setWordWrap(true);
    EditDruckaufstartSollwertWert = edit(GroupBox1, "EditDruckaufstartSollwertWert");
    LabelDruckAufstartSollwertEinheit = label(GroupBox1, "LabelDruckAufstartSollwertEinheit", QStringLiteral("bar a"));
    grid->addWidget(CheckBoxDruckAufstartSollwertAktiv, 8, 0, 1, 5);
    grid->addWidget(LabelDruckAufstartSollwert, 9, 0);
    grid->addWidget(EditDruckaufstartSollwertWert, 9, 1);
    grid->addWidget(LabelDruckAufstartSollwertEinheit, 9, 3);
    // Whether the flow limit and the start-up value are shown depends on what the instrument
    // reports, so these widgets start hidden and Show reveals them.
    for (QWidget* w : {static_cast<QWidget*>(LabelWertDurchflussbegrenzung), static_cast<QWidget*>(txtPControlFLimit),
                       static_cast<QWidget*>(lblPControlFLimit), static_cast<QWidget*>(EditDruckaufstartSollwertWert),
                       static_cast<QWidget*>(LabelDruckAufstartSollwertEinheit)})
        w->hide();

    btnPressSettings = new QPushButton(QStringLiteral("Einstellungen >>"), PageArea);
    btnPressSettings->setObjectName(QStringLiteral("btnPressSettings"));
    area->addWidget(btnPressSettings, 0, Qt::AlignLeft);
    area->addStretch(1);

    // the base's Apply, Undo and Expert box play no part on this page: it has its own Apply
    BtnApply->hide();
    BtnUndo->hide();
    CheckExpert->hide();
    btnSavePress = new QPushButton(QStringLiteral("Übernehmen"), GroupBox3);
    btnSavePress->setObjectName(QStringLiteral("btnSavePress"));
    GroupBox3->layout()->addWidget(btnSavePress);

    Timer2->stop();
    Timer2->setInterval(kLiveTickMs);
    // Removes every connection from the base's timer to this object, so a tick runs Timer2Timer
    // and nothing else here. It has to come before the connect below, which it would otherwise
    // undo as well.
    disconnect(Timer2, nullptr, this, nullptr);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(CSpinButtonSollwertUp, &QToolButton::clicked, this, [this] { CSpinButtonSollwertUpClick(); });
    connect(CSpinButtonSollwertDown, &QToolButton::clicked, this, [this] { CSpinButtonSollwertDownClick(); });
    // The clicked signals come from user action and not from setChecked, so Show and ShowNothing
    // can set the boxes and radio buttons without these handlers starting bus jobs.
    connect(chkPControlFLimit, &QCheckBox::clicked, this, [this] { chkPControlFLimitClick(); });
    connect(CheckBoxDruckAufstartSollwertAktiv, &QCheckBox::clicked, this,
            [this] { CheckBoxDruckAufstartSollwertAktivClick(); });
    connect(m_behaviour, &QButtonGroup::idClicked, this, [this] { RadioGroupReglerVerhaltenClick(); });
    connect(btnSavePress, &QPushButton::clicked, this, [this] { btnSavePressClick(); });
    connect(btnPressSettings, &QPushButton::clicked, this, [this] { btnPressSettingsClick(); });
    connect(ButtonGraphTool, &QPushButton::clicked, this, [this] { ButtonGraphToolClick(); });
}

// The bus was given this object's pointer as the holder, so the hold has to end while the object
// still exists.
TPressureControllerView::~TPressureControllerView() { HoldBus(false); }

// The unit labels beside the set-point, pressure and flow are left alone because their text comes
// from the instrument. The captions set here also name the steps that btnSavePressClick collects.
void TPressureControllerView::SetLanguageTexts()
{
    lblMessstellenbezeichnung->setText(t(813));
    // GroupBox1 is declared as a plain QWidget, but the constructor stores a QGroupBox in it,
    // which makes the cast valid. The same holds for RadioGroupReglerVerhalten below.
    static_cast<QGroupBox*>(GroupBox1)->setTitle(t(646));
    Label2->setText(t(39));
    Button1->setText(t(814));
    lblPControlPLabel->setText(t(948));
    lblPControlFLabel->setText(t(815));
    lblPControlVLabel->setText(t(607));
    chkPControlFLimit->setText(t(816));
    LabelWertDurchflussbegrenzung->setText(t(817));
    LabelHeaderLine->setText(t(818));
    btnSavePress->setText(t(29));
    btnPressSettings->setText(t(819));
    LabelDescription->clear();
    CheckBoxDruckAufstartSollwertAktiv->setText(t(1304));
    LabelDruckAufstartSollwert->setText(t(1151));
    static_cast<QGroupBox*>(RadioGroupReglerVerhalten)->setTitle(t(1306));
    RadioFlowControl->setText(t(1307));
    RadioPressureControl->setText(t(1308));
}

void TPressureControllerView::HoldBus(bool hold)
{
    // Repeated calls with the same state do nothing, so callers may ask for a hold without knowing
    // whether there is one, and holds and releases stay paired. Without a bus m_holding stays
    // false.
    if (!Host().bus || hold == m_holding)
        return;
    m_holding = hold;
    if (hold)
        Host().bus->holdBus(this, {});
    else
        Host().bus->releaseBus(this);
}

void TPressureControllerView::StartTimer()
{
    // the page is shown once its first read has come; the live cycle runs from the choice of the
    // page until another page is chosen
    if (m_chosen)
        Timer2->start();
}

// QButtonGroup gives -1 when no button is checked, which callers take as no choice.
int TPressureControllerView::BehaviourItem() const { return m_behaviour->checkedId(); }

void TPressureControllerView::SelectBehaviourItem(int item)
{
    const QSignalBlocker block(m_behaviour);
    // an exclusive group cannot be cleared while one of its buttons is checked
    m_behaviour->setExclusive(false);
    // Any item other than 0 and 1, such as -1, leaves both buttons unchecked.
    RadioFlowControl->setChecked(item == 0);
    RadioPressureControl->setChecked(item == 1);
    m_behaviour->setExclusive(true);
    // With no item selected the last mode stays in m_controlModeToWrite. It is not written in that
    // state, because btnSavePressClick also requires BehaviourItem() to be 0 or more.
    if (item >= 0)
        m_controlModeToWrite = pressure::controlModeOfBehaviour(item);
}

// Starts a fresh cycle for the active instrument: take the bus, empty the page, queue the read and
// start the live timer. It also runs after a successful Apply and after the settings dialog
// closes, so the snapshot follows what the instrument then holds.
void TPressureControllerView::ReadFromDevice()
{
    m_liveRead = true;
    m_chosen = true;
    BindActiveDevice();
    HoldBus(true);
    Panel2->setVisible(true);
    // what the page showed belongs to the instrument it read last, which may be another one
    ShowNothing();
    // The job and the completion callback share this object, which therefore outlives the return
    // of this method. The job touches no widget; Show alone moves the result to the page.
    auto shown = std::make_shared<TShown>();
    ReadOnBusAndShow(
        [shown](CDeviceNew* d) {
            shown->setpoint = parampage::readText(d, kSetpoint);
            shown->unit = parampage::readText(d, kPressureUnit);
            shown->tagName = parampage::readText(d, kTag);
            shown->workMode = parampage::readInt(d, kWorkMode);
            shown->flowUnit = parampage::readText(d, kFlowUnit);
            // The limit is read only while it is switched on. A work mode of 5 has bit 0 set and
            // the value is read; with 4 the text stays empty, and chkPControlFLimitClick fetches
            // it once the user ticks the box.
            if (shown->workMode & (1 << kFlowLimitBit))
                shown->flowLimit = parampage::readText(d, kFlowLimit);
            shown->controller = parampage::functionSelected(d, 2);
            shown->firmware = parampage::firmwareText(d);
            shown->extended = pressure::extendedControlsAvailable(shown->controller, d->getDeviceType(),
                                                                  shown->firmware);
            // On other controllers these three keep their defaults: control mode -1, no start-up
            // text and power-up 0. Show hides the matching controls.
            if (shown->extended) {
                shown->controlMode = parampage::readInt(d, kControlMode);
                shown->startUpSetpoint = parampage::readText(d, kStartUpSetpoint);
                shown->powerUp = parampage::readInt(d, kPowerUp);
            }
        },
        [this, shown] { Show(*shown); });
    StartTimer();
}

void TPressureControllerView::ShowNothing()
{
    // Cleared before anything else, since ApplyOffered returns this flag: set-point writes and
    // Apply are refused until Show sets it again.
    m_readShown = false;
    m_shown = TShown{};
    // The settings and graph buttons are not in the list EnableSettings handles, so they keep
    // their state while the page is empty.
    EnableSettings(false);
    for (QLineEdit* e : {EditSollWert, txtPControlPTagName, txtPControlFLimit, EditDruckaufstartSollwertWert,
                         EditPressure, EditFlow, EditValveUtil})
        e->clear();
    for (QLabel* l :
         {lblPControlSUnit, lblPressureUnit, LabelDruckAufstartSollwertEinheit, lblFlowUnit, lblPControlFLimit})
        l->clear();
    for (QCheckBox* box : {chkPControlFLimit, CheckBoxDruckAufstartSollwertAktiv}) {
        const QSignalBlocker block(box);
        box->setChecked(false);
    }
    for (QWidget* w : {static_cast<QWidget*>(lblPControlFLimit), static_cast<QWidget*>(txtPControlFLimit),
                       static_cast<QWidget*>(LabelWertDurchflussbegrenzung), RadioGroupReglerVerhalten,
                       static_cast<QWidget*>(CheckBoxDruckAufstartSollwertAktiv)})
        w->hide();
    ShowStartUpValue(false);
    // Clears the radio choice too, so the behaviour of the instrument read before cannot be taken
    // for that of the next one.
    SelectBehaviourItem(-1);
}

void TPressureControllerView::EnableSettings(bool on)
{
    for (QWidget* w :
         {static_cast<QWidget*>(txtPControlPTagName), static_cast<QWidget*>(EditSollWert),
          static_cast<QWidget*>(CSpinButtonSollwertUp), static_cast<QWidget*>(CSpinButtonSollwertDown),
          static_cast<QWidget*>(Button1), RadioGroupReglerVerhalten, static_cast<QWidget*>(chkPControlFLimit),
          static_cast<QWidget*>(txtPControlFLimit), static_cast<QWidget*>(CheckBoxDruckAufstartSollwertAktiv),
          static_cast<QWidget*>(EditDruckaufstartSollwertWert), static_cast<QWidget*>(btnSavePress)})
        w->setEnabled(on);
}

void TPressureControllerView::ShowStartUpValue(bool on)
{
    for (QWidget* w :
         {static_cast<QWidget*>(LabelDruckAufstartSollwert), static_cast<QWidget*>(EditDruckaufstartSollwertWert),
          static_cast<QWidget*>(LabelDruckAufstartSollwertEinheit)})
        w->setVisible(on);
}

void TPressureControllerView::Show(const TShown& shown)
{
    // The snapshot is replaced as a whole together with the controls, so right after a read no
    // control counts as changed.
    m_shown = shown;
    m_readShown = true;
    EnableSettings(true);
    EditSollWert->setText(shown.setpoint);
    lblPControlSUnit->setText(shown.unit);
    lblPressureUnit->setText(shown.unit);
    LabelDruckAufstartSollwertEinheit->setText(shown.unit);
    txtPControlPTagName->setText(shown.tagName);
    lblFlowUnit->setText(shown.flowUnit);
    lblPControlFLimit->setText(shown.flowUnit);
    {
        const QSignalBlocker block(chkPControlFLimit);
        chkPControlFLimit->setChecked(shown.workMode & (1 << kFlowLimitBit));
    }
    const bool limit = chkPControlFLimit->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblPControlFLimit), static_cast<QWidget*>(txtPControlFLimit),
                       static_cast<QWidget*>(LabelWertDurchflussbegrenzung)})
        w->setVisible(limit);
    // Empty when the limit is off, because the read skipped it. The field is hidden in that case.
    txtPControlFLimit->setText(shown.flowLimit);

    RadioGroupReglerVerhalten->setVisible(shown.extended);
    // Passing -1 clears the choice on controllers without the extended controls, so
    // btnSavePressClick finds no behaviour to write.
    SelectBehaviourItem(shown.extended ? pressure::controlBehaviourItem(shown.controlMode) : -1);
    EditDruckaufstartSollwertWert->setText(shown.extended ? shown.startUpSetpoint : QString());
    for (QWidget* w :
         {static_cast<QWidget*>(CheckBoxDruckAufstartSollwertAktiv),
          static_cast<QWidget*>(EditDruckaufstartSollwertWert),
          static_cast<QWidget*>(LabelDruckAufstartSollwertEinheit), static_cast<QWidget*>(LabelDruckAufstartSollwert)})
        w->setVisible(shown.extended);
    {
        const QSignalBlocker block(CheckBoxDruckAufstartSollwertAktiv);
        // Any power-up value from 1 upwards counts as on. The same test appears in
        // btnSavePressClick, so an instrument holding 2 shows a ticked box and is not rewritten
        // unless the user clears it.
        CheckBoxDruckAufstartSollwertAktiv->setChecked(shown.extended && shown.powerUp >= 1);
    }
    // the value shown is the one just read
    if (shown.extended)
        ShowStartUpValue(CheckBoxDruckAufstartSollwertAktiv->isChecked());
}

void TPressureControllerView::HidePage()
{
    // Has to be false before any outstanding job completes: the callbacks call StartTimer, which
    // would otherwise restart the live cycle on a hidden page.
    m_chosen = false;
    Timer2->stop();
    HoldBus(false);
    HideView();
}

void TPressureControllerView::Timer2Timer()
{
    ++m_tickCount;
    // The flag is the phase of the cycle: true means hold the bus and read, false means let the
    // bus go for one tick.
    if (m_liveRead) {
        HoldBus(true);
        UpdateLiveValues();
        // Counting from 0, ticks 1 to 3 read and the third clears the flag; tick 4 releases the
        // bus and sets it again; ticks 5 and 6 read and tick 7 releases. The counter is not reset
        // by ReadFromDevice, so the first run of reading ticks after it may last one, two or three
        // ticks.
        if (m_tickCount % 3 == 0)
            m_liveRead = false;
    } else {
        // one tick in three belongs to the main window's polling
        HoldBus(false);
        m_liveRead = true;
    }
}

void TPressureControllerView::UpdateLiveValues()
{
    // One live read at a time: if an exchange takes longer than the 500 ms tick, the following
    // ticks are skipped instead of piling up more reads on the bus.
    if (m_liveInFlight)
        return;
    struct TLive {
        QString pressure, flow, valve;
    };
    auto live = std::make_shared<TLive>();
    // The return value says whether a read is under way; when it is false the next reading tick
    // tries again.
    m_liveInFlight = ReadLiveOnBus(
        [live](CDeviceNew* d) {
            live->pressure = parampage::readText(d, kPressure);
            live->flow = parampage::readText(d, kFlowIst);
            live->valve = parampage::readText(d, kValveLoad);
        },
        [this, live](const TBusOutcome& outcome) {
            m_liveInFlight = false;
            // a value that did not come is shown as none, never as a number
            const bool done = outcome.kind == TBusOutcome::Kind::Done;
            EditPressure->setText(done ? live->pressure : QString());
            EditFlow->setText(done ? live->flow : QString());
            EditValveUtil->setText(done ? live->valve : QString());
        });
}

// Checks the value against the instrument's scale and writes it in the same job. Callers stop
// Timer2 first; both the completion and the case where no job started resume it.
void TPressureControllerView::WriteSetpoint(const QString& text)
{
    // The entry and both limits are narrowed to float before they are compared. A typed 0.1 as a
    // double differs from a single-precision 0.1 widened to double, while as floats the two are
    // equal.
    const float value = float(strToDouble(text));
    auto check = std::make_shared<pressure::TSetpointCheck>();
    const bool running = RunOnBus(
        [check, text, value](CDeviceNew* d) {
            // The limits are read afresh for each write, so a scale changed since the page was
            // read is respected.
            const float max = float(parampage::readFloat(d, kScaleMax));
            const float min = float(parampage::readFloat(d, kScaleMin));
            *check = pressure::checkSetpoint(text, value, min, max);
            // A value outside the scale leaves the instrument untouched; the callback then uses
            // check to explain the refusal.
            if (check->kind == pressure::TSetpointCheck::Inside)
                parampage::writeNumber(d, kSetpoint, double(value));
        },
        [this, check, text](const TBusOutcome& outcome) {
            // A job that was not run ends without a message, other failures show one. In both
            // cases m_shown.setpoint keeps its old value, so Apply still sees the entry as a
            // change.
            if (outcome.kind != TBusOutcome::Kind::Done) {
                if (outcome.kind != TBusOutcome::Kind::NotRun)
                    platform::messageBox(this, t(105) + QLatin1Char('\n') + t(106), t(23), platform::MsgButtons::Ok,
                                         platform::MsgIcon::Error);
            } else if (check->kind == pressure::TSetpointCheck::Inside) {
                // The snapshot follows the successful write, so a later Apply does not take the
                // same text for an unsaved change.
                m_shown.setpoint = text;
            } else {
                const TTextNo limitText = check->kind == pressure::TSetpointCheck::Below ? textNo(1104) : textNo(616);
                // the header names the entry refused
                ShowEntryError(EditSollWert, t(23) + text, textOf(limitText) + check->limitText);
                // The correction replaces the entry but is not written; the user has to confirm
                // it. The message above uses the text captured at the start, so it still names the
                // refused entry.
                EditSollWert->setText(check->correction);
            }
            // Focus and selection let the next typed value replace the whole text, whether the
            // write succeeded or not.
            EditSollWert->setFocus();
            EditSollWert->selectAll();
            StartTimer();
        });
    if (!running)
        StartTimer();
}

void TPressureControllerView::Button1Click()
{
    // without a read of the bound instrument there is no set-point to write
    if (!ApplyOffered())
        return;
    // Stopped so that no tick releases the bus while the set-point is being checked and written.
    // WriteSetpoint starts the timer again.
    Timer2->stop();
    WriteSetpoint(EditSollWert->text());
}

void TPressureControllerView::CSpinButtonSollwertUpClick()
{
    const QString text = EditSollWert->text();
    // The step is calculated from the text in the field, not from the last value written, so a
    // typed but unconfirmed entry is stepped and then written at once.
    EditSollWert->setText(pressure::stepSetpoint(text, strToDouble(text), true));
    Button1Click();
}

void TPressureControllerView::CSpinButtonSollwertDownClick()
{
    const QString text = EditSollWert->text();
    EditSollWert->setText(pressure::stepSetpoint(text, strToDouble(text), false));
    Button1Click();
}

void TPressureControllerView::EditSollWertKeyUp(int key, const QString& typed)
{
    // Up, Down and Enter act like the step buttons and the set-point button. The handler is called
    // when the key is let go, so the field already contains what was typed.
    if (key == Qt::Key_Up)
        CSpinButtonSollwertUpClick();
    else if (key == Qt::Key_Down)
        CSpinButtonSollwertDownClick();
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        Button1Click();
    // Only what the key typed is judged: editing keys and shortcuts (Ctrl+A) type nothing.
    const QString refusal = typedSetpointRefusal(typed, EditSollWert->text());
    if (!refusal.isEmpty())
        ShowEntryError(EditSollWert, textNo(620), refusal);
}

void TPressureControllerView::chkPControlFLimitClick()
{
    const bool on = chkPControlFLimit->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblPControlFLimit), static_cast<QWidget*>(txtPControlFLimit),
                       static_cast<QWidget*>(LabelWertDurchflussbegrenzung)})
        w->setVisible(on);
    // Nothing is read when the limit is switched off or its value is already known, so ticking the
    // box repeatedly causes no further bus traffic once a value has come.
    if (!on || !m_shown.flowLimit.isEmpty())
        return;
    // the limit was not read while it was off: it is read now
    auto limit = std::make_shared<QString>();
    RunOnBus([limit](CDeviceNew* d) { *limit = parampage::readText(d, kFlowLimit); },
             [this, limit](const TBusOutcome& outcome) {
                 if (outcome.kind != TBusOutcome::Kind::Done) {
                     ShowBusFailure(outcome);
                     return;
                 }
                 m_shown.flowLimit = *limit;
                 // The user may have typed a limit while the read was on its way; that text is
                 // kept. The snapshot above still takes the instrument's value, so the typed one
                 // counts as a change for Apply.
                 if (txtPControlFLimit->text().isEmpty())
                     txtPControlFLimit->setText(*limit);
             });
}

void TPressureControllerView::CheckBoxDruckAufstartSollwertAktivClick()
{
    // the value's label, field and unit show while the start-up set-point is on
    const bool on = CheckBoxDruckAufstartSollwertAktiv->isChecked();
    ShowStartUpValue(on);
    if (!on)
        return;
    // switched on: the field shows the value the instrument holds now; a read that failed shows none
    EditDruckaufstartSollwertWert->clear();
    auto value = std::make_shared<QString>();
    RunOnBus([value](CDeviceNew* d) { *value = parampage::readText(d, kStartUpSetpoint); },
             [this, value](const TBusOutcome& outcome) {
                 const bool done = outcome.kind == TBusOutcome::Kind::Done;
                 // The snapshot takes the same text as the field, so the value just fetched is not
                 // written back by Apply as if the user had entered it.
                 m_shown.startUpSetpoint = done ? *value : QString();
                 EditDruckaufstartSollwertWert->setText(m_shown.startUpSetpoint);
                 if (!done)
                     ShowBusFailure(outcome);
             });
}

void TPressureControllerView::RadioGroupReglerVerhaltenClick()
{
    // Records the mode for the button the user chose; the instrument is not touched until
    // btnSavePressClick queues the write.
    m_controlModeToWrite = pressure::controlModeOfBehaviour(BehaviourItem());
}

// Compares each control with the snapshot, collects one step per difference and runs them all in a
// single job. The set-point is not among the steps: it goes through Button1Click and its range
// check, after the other writes have succeeded.
void TPressureControllerView::btnSavePressClick()
{
    // A live read on the bus does not stand in the way: the writes queue behind it. Only an Apply
    // still on its way (its button is off meanwhile) refuses another.
    if (!Device() || !btnSavePress->isEnabled() || !ApplyOffered())
        return;
    // With the timer running, its free tick would release the bus between here and the end of the
    // writes. Each way out below therefore has to resume the cycle, directly or through another
    // method.
    Timer2->stop();
    HoldBus(true);
    const bool limitOn = chkPControlFLimit->isChecked();
    // A limit that is switched on with the entry "0" stops the whole Apply before any step is
    // collected, so no other change is written either.
    if (limitOn && txtPControlFLimit->text() == QLatin1String("0")) {
        ShowEntryError(txtPControlFLimit, textNo(103), t(956) + QLatin1Char('\n') + t(957));
        StartTimer();
        return;
    }
    // only what the user changed since the page was read is written
    pressure::TWriteSteps steps;
    // Steps capture their values by copy, since they run later, when the controls and m_shown may
    // already hold something else.
    const TShown was = m_shown;
    const QString tag = txtPControlPTagName->text();
    if (tag != was.tagName)
        steps.add(lblMessstellenbezeichnung->text(), [tag](CDeviceNew* d) { parampage::writeText(d, kTag, tag); });
    if (limitOn != bool(was.workMode & (1 << kFlowLimitBit)))
        // the instrument's other work-mode bits are kept as it holds them now
        steps.add(chkPControlFLimit->text(), [limitOn](CDeviceNew* d) {
            // The work mode is read inside the job rather than taken from the snapshot: if the
            // instrument now holds 6, switching the limit on writes 7 and leaves the upper bits as
            // they are.
            const int now = parampage::readInt(d, kWorkMode);
            parampage::writeText(d, kWorkMode, QString::number(pressure::withBit(now, kFlowLimitBit, limitOn)));
        });
    const QString limit = txtPControlFLimit->text();
    // isVisibleTo asks whether the field itself has been hidden, regardless of whether the page is
    // on screen. A limit that is switched off has a hidden field, so its value is not written.
    if (txtPControlFLimit->isVisibleTo(this) && limit != was.flowLimit)
        steps.add(LabelWertDurchflussbegrenzung->text(),
                  [limit](CDeviceNew* d) { parampage::writeText(d, kFlowLimit, limit); });
    if (CheckBoxDruckAufstartSollwertAktiv->isVisibleTo(this)) {
        const bool startUp = CheckBoxDruckAufstartSollwertAktiv->isChecked();
        if (startUp != (was.powerUp >= 1))
            steps.add(CheckBoxDruckAufstartSollwertAktiv->text(),
                      [startUp](CDeviceNew* d) { parampage::writeNumber(d, kPowerUp, startUp ? 1.0 : 0.0); });
        const QString value = EditDruckaufstartSollwertWert->text();
        if (value != was.startUpSetpoint)
            steps.add(LabelDruckAufstartSollwert->text(),
                      [value](CDeviceNew* d) { parampage::writeText(d, kStartUpSetpoint, value); });
    }
    // The comparison is between items, not raw modes, so an instrument mode that already maps to
    // the selected button is left as it is.
    if (RadioGroupReglerVerhalten->isVisibleTo(this) && BehaviourItem() >= 0 &&
        BehaviourItem() != pressure::controlBehaviourItem(was.controlMode)) {
        const int mode = m_controlModeToWrite;
        steps.add(static_cast<QGroupBox*>(RadioGroupReglerVerhalten)->title(),
                  [mode](CDeviceNew* d) { parampage::writeText(d, kControlMode, QString::number(mode)); });
    }
    const bool setpointChanged = EditSollWert->text() != was.setpoint;
    // With no other change, a new set-point alone goes straight to its own write, without a
    // complete re-read of the page.
    if (steps.isEmpty()) {
        if (setpointChanged)
            Button1Click();
        else
            StartTimer();
        return;
    }
    platform::setHourglass(true);
    // This also serves as the lock against a second Apply, which tests the button's state on
    // entry.
    btnSavePress->setEnabled(false);
    RunOnBus([steps](CDeviceNew* d) mutable { steps.run(d); },
             [this, steps, setpointChanged](const TBusOutcome& outcome) {
                 platform::setHourglass(false);
                 // If a new read has emptied the page in the meantime, ApplyOffered is false and
                 // the button stays off until Show enables it.
                 btnSavePress->setEnabled(ApplyOffered());
                 if (outcome.kind != TBusOutcome::Kind::Done) {
                     steps.showFailure(this, outcome);
                     StartTimer();
                     return;
                 }
                 // The set-point has to be sent before the re-read: ReadFromDevice clears both the
                 // field and m_readShown, after which Button1Click would return without writing.
                 if (setpointChanged)
                     Button1Click();
                 ReadFromDevice();
             });
}

TFormPressureControllerForm* TPressureControllerView::SettingsDialog() const
{
    // Gives null when no dialog exists: QPointer resets itself when the dialog is destroyed, and
    // qobject_cast passes null through.
    return qobject_cast<TFormPressureControllerForm*>(m_settings.data());
}

void TPressureControllerView::btnPressSettingsClick()
{
    if (!Device())
        return;
    // The live cycle rests from the question until the dialog closes, so no tick gives up the bus
    // in between. Declining resumes it at once.
    Timer2->stop();
    HoldBus(true);
    btnPressSettings->setEnabled(false);
    const platform::MsgAnswer answer = platform::messageBox(
        this, t(795) + QLatin1Char('\n') + t(796) + QStringLiteral("\n\n") + t(193), t(194),
        platform::MsgButtons::YesNo, platform::MsgIcon::Question);
    if (answer != platform::MsgAnswer::Yes) {
        btnPressSettings->setEnabled(true);
        StartTimer();
        return;
    }
    // the page keeps the bus while the dialog is open; the dialog goes once it is closed
    delete m_settings;
    auto* dialog = new TFormPressureControllerForm(this, Host().bus, DeviceName(), Host().openPressureGraph);
    m_settings = dialog;
    // open() returns immediately, so the work after closing hangs on finished. The page is read
    // again because the dialog may have changed what the instrument holds, and that read also
    // restarts the timer.
    connect(dialog, &QDialog::finished, this, [this] {
        btnPressSettings->setEnabled(true);
        ReadFromDevice();
    });
    dialog->open();
}

void TPressureControllerView::ButtonGraphToolClick()
{
    // The button is disabled without this function, but the handler is public and can be called
    // directly.
    if (!Host().openPressureGraph)
        return;
    // The live cycle rests while the window records the instrument; the bus stays held.
    Timer2->stop();
    HoldBus(true);
    Host().openPressureGraph();
    StartTimer();
}
