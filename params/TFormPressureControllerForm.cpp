/*
 * Shows and saves a pressure controller's settings: scaling, unit, control mode, filter, and five
 * parameter sets of which one is active. Showing the dialog starts one bus job that reads the
 * common values and the active set; ShowLoaded puts them in the fields and keeps them in m_loaded.
 * Another set is read when it is first chosen. Save compares the fields with m_loaded and runs the
 * differences as one job of ordered steps. Jobs work on copied values, and widgets are touched
 * only in the handlers that take a job's outcome, so a reload may delete a set whose read is still
 * under way.
 */
#include "TFormPressureControllerForm.h"

#include "CCommController.h"
#include "CDeviceContainer.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "SLanguageManager.h"
#include "TFormAnalogNullpunktVerschiebung.h"
#include "TParamPageJobs.h"
#include "TPressureRules.h"
#include "TPressureSteps.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace pressure;

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// A bit number, not a mask: the work mode is tested with 1 << 1, which is 2.
constexpr int kInvertBit = 1;
// The greatest width CheckInputs lets through, itself included: 25 passes, 26 is refused.
constexpr int kLongestFilter = 25;
// the tag of the control-mode choice, which the delayed hint names
constexpr int kControlModeTag = 1;
// the names of the five sets
const TTextNo kSetNames[] = {textNo(808), textNo(809), textNo(810), textNo(811), textNo(812)};

// The parent owns the field, so nobody deletes it by hand. The object name matches the member's
// name and lets the widget be found by it.
QLineEdit* edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Works on a copy of the widget's palette and changes the Base role alone, so the text and frame
// colours stay as they are.
void colour(QWidget* w, const QColor& c)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, c);
    w->setPalette(palette);
}

// The instrument's access sequence for one set: the table, then the set, then its values.
void selectSet(CDeviceNew* d, int set)
{
    // always sent: the instrument's selectors are not to be taken from the parameter store
    parampage::writeDirect(d, kLutAccess, parampage::readText(d, kLutSelect));
    // The selector stays on this set when the job ends, and kKp, kKi and kKd then mean this set's
    // values. Selecting a set and using its values therefore belong in one job; another job in
    // between could move the selector. The number counts from 0, like the index in m_sets and in
    // the choice box.
    parampage::writeDirect(d, kPidAccess, QString::number(set));
}

} // namespace

// Builds the rows from three parallel arrays; edits holds the addresses of the member pointers, so
// the loop itself assigns EditKp to EditN. The arrays must keep the same order and length.
TPressContSetup::TPressContSetup(QWidget* owner, int setIndex) : QWidget(owner), m_setIndex(setIndex)
{
    // The object name counts from 1 while the index counts from 0: index 0 becomes
    // PressContSetup1.
    setObjectName(QStringLiteral("PressContSetup%1").arg(setIndex + 1));
    auto* grid = new QGridLayout(this);
    const char* names[] = {"EditKp", "EditKi", "EditKd", "EditN"};
    const char* captions[] = {"Kp", "Ki", "Kd", "N"};
    QLineEdit** edits[] = {&EditKp, &EditKi, &EditKd, &EditN};
    for (int i = 0; i < 4; ++i) {
        *edits[i] = edit(this, names[i]);
        QLabel* l = label(this, captions[i], QLatin1String(captions[i]));
        grid->addWidget(l, i, 0);
        grid->addWidget(*edits[i], i, 1);
        // The fourth row exists but stays hidden. It is not connected either, so it can never mark
        // the set as changed.
        if (i == 3) {
            l->hide();
            EditN->hide();
        } else {
            // textEdited comes only from the user's typing, not from setText. With textChanged,
            // Fill would mark a set as changed while filling it.
            connect(*edits[i], &QLineEdit::textEdited, this, [this] { m_changed = true; });
        }
    }
}

// Takes values just read from the instrument: the set then counts as loaded, which keeps ShowSet
// from reading it again, and as unchanged, which keeps it out of a save.
void TPressContSetup::Fill(const QString& kp, const QString& ki, const QString& kd)
{
    EditKp->setText(kp);
    EditKi->setText(ki);
    EditKd->setText(kd);
    m_changed = false;
    m_loaded = true;
}

// A set is written whole or not at all, so a changed set with one of its three fields empty is
// passed over by the save.
bool TPressContSetup::ToBeSaved() const
{
    return m_changed && !EditKp->text().isEmpty() && !EditKi->text().isEmpty() && !EditKd->text().isEmpty();
}

// Builds the widgets and connections only; nothing is read from the instrument until the dialog is
// shown. The German captions stand until SetLanguageTexts replaces them. openGraph may be empty.
TFormPressureControllerForm::TFormPressureControllerForm(QWidget* owner, IBus* bus, const QString& deviceName,
                                                         std::function<void()> openGraph)
    : QDialog(owner), m_jobs(bus, deviceName, this), m_openGraph(std::move(openGraph))
{
    setObjectName(QStringLiteral("FormPressureControllerForm"));
    setWindowTitle(QStringLiteral("FormPressureControllerForm"));
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
    setModal(true);
    auto* outer = new QGridLayout(this);

    gbxPControlPMRange = new QGroupBox(QStringLiteral("Druckmessgerät"), this);
    gbxPControlPMRange->setObjectName(QStringLiteral("gbxPControlPMRange"));
    auto* range = new QGridLayout(gbxPControlPMRange);
    lblPControlMiScale = label(gbxPControlPMRange, "lblPControlMiScale", QStringLiteral("Skalierung Nullpunkt"));
    txtPControlScaleMin = edit(gbxPControlPMRange, "txtPControlScaleMin");
    LabelUnitNullpunkt = label(gbxPControlPMRange, "LabelUnitNullpunkt", QStringLiteral("bar a"));
    lblPControlMaScale = label(gbxPControlPMRange, "lblPControlMaScale", QStringLiteral("Skalierung Endwert"));
    txtPControlScaleMax = edit(gbxPControlPMRange, "txtPControlScaleMax");
    LabelUnitEndwert = label(gbxPControlPMRange, "LabelUnitEndwert", QStringLiteral("bar a"));
    lblPControlPUnit = label(gbxPControlPMRange, "lblPControlPUnit", QStringLiteral("Einheit"));
    txtPControlPUnit = edit(gbxPControlPMRange, "txtPControlPUnit");
    Label3 = label(gbxPControlPMRange, "Label3", QStringLiteral("Regelmodus"));
    cmbControlMode = new QComboBox(gbxPControlPMRange);
    cmbControlMode->setObjectName(QStringLiteral("cmbControlMode"));
    cmbControlMode->setProperty("tag", kControlModeTag);
    Label5 = label(gbxPControlPMRange, "Label5", QStringLiteral("Wirkrichtung-Druck"));
    chkPControlFInvert = new QCheckBox(QStringLiteral("invertieren"), gbxPControlPMRange);
    chkPControlFInvert->setObjectName(QStringLiteral("chkPControlFInvert"));
    Label6 = label(gbxPControlPMRange, "Label6", QStringLiteral("Gleitender Mittelwertfiler für Druckmesswert"));
    EditAnalogFilterIn = edit(gbxPControlPMRange, "EditAnalogFilterIn");
    // Lets the user type digits only, but neither limits the number nor forbids an empty field;
    // CheckInputs does both when saving. Text set by the program does not pass through the
    // validator.
    EditAnalogFilterIn->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditAnalogFilterIn));
    Label1 = label(gbxPControlPMRange, "Label1", QStringLiteral("Filterbreite"));
    range->addWidget(lblPControlMiScale, 0, 0);
    range->addWidget(txtPControlScaleMin, 0, 1);
    range->addWidget(LabelUnitNullpunkt, 0, 2);
    range->addWidget(lblPControlMaScale, 1, 0);
    range->addWidget(txtPControlScaleMax, 1, 1);
    range->addWidget(LabelUnitEndwert, 1, 2);
    range->addWidget(lblPControlPUnit, 2, 0);
    range->addWidget(txtPControlPUnit, 2, 1);
    range->addWidget(Label3, 3, 0);
    range->addWidget(cmbControlMode, 3, 1, 1, 2);
    range->addWidget(Label5, 4, 0);
    range->addWidget(chkPControlFInvert, 4, 1, 1, 2);
    range->addWidget(Label6, 5, 0, 1, 3);
    range->addWidget(Label1, 6, 0);
    range->addWidget(EditAnalogFilterIn, 6, 1);
    outer->addWidget(gbxPControlPMRange, 0, 0, 2, 1);

    GroupBox5 = new QGroupBox(QStringLiteral("Skalierung"), this);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    auto* scaling = new QGridLayout(GroupBox5);
    lblk0Pressure = label(GroupBox5, "lblk0Pressure", QStringLiteral("Regelparameter k0"));
    txtk0Pressure = edit(GroupBox5, "txtk0Pressure");
    lblk1Pressure = label(GroupBox5, "lblk1Pressure", QStringLiteral("Regelparameter k1"));
    txtk1Pressure = edit(GroupBox5, "txtk1Pressure");
    scaling->addWidget(lblk0Pressure, 0, 0);
    scaling->addWidget(txtk0Pressure, 0, 1);
    scaling->addWidget(lblk1Pressure, 1, 0);
    scaling->addWidget(txtk1Pressure, 1, 1);
    outer->addWidget(GroupBox5, 0, 1);

    GroupBox2 = new QGroupBox(QStringLiteral("Regeleinstellungen"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* control = new QGridLayout(GroupBox2);
    Label9 = label(GroupBox2, "Label9", QStringLiteral("Wählen Sie Regelparametersatz aus"));
    ComboBoxReglerPara = new QComboBox(GroupBox2);
    ComboBoxReglerPara->setObjectName(QStringLiteral("ComboBoxReglerPara"));
    // The sets' names come after the dialog is shown: the box follows them (LoadFromDevice).
    ComboBoxReglerPara->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    GroupBoxControllerSets = new QGroupBox(QStringLiteral("Regelparametersatz"), GroupBox2);
    GroupBoxControllerSets->setObjectName(QStringLiteral("GroupBoxControllerSets"));
    // The layout starts empty. LoadFromDevice reaches it through layout() and adds the five sets
    // to it, so it has to exist before the first load.
    new QVBoxLayout(GroupBoxControllerSets);
    LabelGraph = label(GroupBox2, "LabelGraph", QStringLiteral("Regelparametersatze 1 mittels  Graph bestimmen"));
    ButtonShowPressureGraph = new QPushButton(QStringLiteral("Graph >>"), GroupBox2);
    ButtonShowPressureGraph->setObjectName(QStringLiteral("ButtonShowPressureGraph"));
    // Without a function to open the graph the button is off; ButtonShowPressureGraphClick tests
    // for the same case again.
    ButtonShowPressureGraph->setEnabled(bool(m_openGraph));
    LabelAnalogEingangKalib = label(GroupBox2, "LabelAnalogEingangKalib", QStringLiteral("Analog Eingang kalibrieren"));
    ButtonNullpunktVerschiebung = new QPushButton(QStringLiteral("Kalibrieren >>"), GroupBox2);
    ButtonNullpunktVerschiebung->setObjectName(QStringLiteral("ButtonNullpunktVerschiebung"));
    control->addWidget(Label9, 0, 0);
    control->addWidget(ComboBoxReglerPara, 0, 1);
    control->addWidget(GroupBoxControllerSets, 1, 0, 1, 2);
    control->addWidget(LabelGraph, 2, 0);
    control->addWidget(ButtonShowPressureGraph, 2, 1);
    control->addWidget(LabelAnalogEingangKalib, 3, 0);
    control->addWidget(ButtonNullpunktVerschiebung, 3, 1);
    outer->addWidget(GroupBox2, 1, 1);

    auto* buttons = new QHBoxLayout;
    btnAbort = new QPushButton(QStringLiteral("<< Zurück"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->hide();
    btnSave = new QPushButton(QStringLiteral("Übernehmen"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Inside a dialog a push button is an auto-default button unless told otherwise, and Enter in
    // a field could then start a save.
    btnSave->setAutoDefault(false);
    buttons->addWidget(btnAbort);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    outer->addLayout(buttons, 2, 0, 1, 2);

    Timer1 = new QTimer(this);
    // Timer1 is used as a one-shot delay: ShowLoaded starts it and Timer1Timer stops it at its
    // first tick.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnAbort, &QPushButton::clicked, this, [this] { reject(); });
    // activated is sent only when the user picks an entry. The clear, addItem and setCurrentIndex
    // calls made while loading therefore start no reads of their own, and ShowLoaded has to call
    // the handler itself.
    connect(ComboBoxReglerPara, qOverload<int>(&QComboBox::activated), this, [this] { ComboBoxReglerParaChange(); });
    connect(ButtonNullpunktVerschiebung, &QPushButton::clicked, this, [this] { ButtonNullpunktVerschiebungClick(); });
    connect(ButtonShowPressureGraph, &QPushButton::clicked, this, [this] { ButtonShowPressureGraphClick(); });
}

void TFormPressureControllerForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Loading again then would throw away entries not saved yet.
    if (!event->spontaneous())
        FormShow();
}

void TFormPressureControllerForm::FormShow()
{
    SetLanguageTexts();
    LoadFromDevice();
}

// Runs at each showing, so a changed language takes effect the next time the dialog opens. The
// label texts set here are used again by btnSaveClick to name the steps of a save.
void TFormPressureControllerForm::SetLanguageTexts()
{
    setWindowTitle(t(918));
    lblPControlMiScale->setText(t(820));
    lblPControlMaScale->setText(t(821));
    lblPControlPUnit->setText(t(40));
    Label3->setText(t(668));
    Label5->setText(t(823));
    chkPControlFInvert->setText(t(824));
    Label6->setText(t(825));
    Label1->setText(t(826));
    btnAbort->setText(t(1303));
    btnSave->setText(t(29));
    GroupBox5->setTitle(t(1302));
    lblk0Pressure->setText(t(829) + QStringLiteral(" K0"));
    lblk1Pressure->setText(t(829) + QStringLiteral(" K1"));
    GroupBox2->setTitle(t(830));
    Label9->setText(t(831));
    GroupBoxControllerSets->setTitle(t(832));
    LabelGraph->setText(t(833));
    ButtonNullpunktVerschiebung->setText(t(999));
    LabelAnalogEingangKalib->setText(t(998));
}

// job gets the device and done gets the outcome. A result of false means the job was not taken;
// btnSaveClick relies on this to end its waiting state.
bool TFormPressureControllerForm::RunOnBus(TDeviceJob job, std::function<void(const TBusOutcome&)> done)
{
    return m_jobs.run(std::move(job), std::move(done));
}

void TFormPressureControllerForm::LoadFromDevice()
{
    // the five sets are made anew; only the chosen one is read now
    for (TPressContSetup* set : m_sets)
        delete set;
    // The list would otherwise still hold pointers to the deleted sets. A read under way for one
    // of them does no harm, since ShowSet's handler holds it through a QPointer.
    m_sets.clear();
    ComboBoxReglerPara->clear();
    for (int i = 0; i < kSets; ++i) {
        ComboBoxReglerPara->addItem(textOf(kSetNames[i]));
        auto* set = new TPressContSetup(GroupBoxControllerSets, i);
        GroupBoxControllerSets->layout()->addWidget(set);
        set->hide();
        m_sets.append(set);
    }
    // The chosen set's name reads whole in either language: the dialog, already shown, grows to it.
    ComboBoxReglerPara->setMinimumWidth(ComboBoxReglerPara->sizeHint().width());
    // Both the job and its handler run after this function may have returned, so they share the
    // results through shared pointers: the job fills them and the handler reads them.
    auto loaded = std::make_shared<TLoaded>();
    auto set = std::make_shared<QStringList>();
    // Save stays off until ShowLoaded has filled the fields. If the read fails, this path never
    // turns it on again.
    btnSave->setEnabled(false);
    RunOnBus(
        [loaded, set](CDeviceNew* d) {
            loaded->pidSelect = parampage::readInt(d, kPidSelect);
            // a set number the instrument should not hold is reported, never used to choose a set
            if (loaded->pidSelect >= 0 && loaded->pidSelect < kSets) {
                // The set must be selected before its three values are read, or they would come
                // from whichever set was selected last. With a number out of range the list stays
                // empty and the common values are still read.
                selectSet(d, loaded->pidSelect);
                *set << parampage::readText(d, kKp) << parampage::readText(d, kKi) << parampage::readText(d, kKd);
            }
            loaded->k0 = parampage::readText(d, kK0);
            loaded->k1 = parampage::readText(d, kK1);
            loaded->scaleMin = parampage::readText(d, kScaleMin);
            loaded->scaleMax = parampage::readText(d, kScaleMax);
            loaded->workMode = parampage::readInt(d, kWorkMode);
            loaded->unit = parampage::readText(d, kPressureUnit);
            loaded->filter = parampage::readText(d, kFilter);
            loaded->controlMode = parampage::readInt(d, kControlMode);
        },
        [this, loaded, set](const TBusOutcome& outcome) {
            if (outcome.kind != TBusOutcome::Kind::Done) {
                // nothing read: nothing may be written over values that were never shown
                CCommController::showFailure(outcome);
                return;
            }
            ShowLoaded(*loaded, *set);
        });
}

void TFormPressureControllerForm::ShowLoaded(const TLoaded& loaded, const QStringList& set)
{
    // Keeps what the instrument held as the yardstick: btnSaveClick and HasUserChanges compare the
    // fields with it to tell what has changed.
    m_loaded = loaded;
    const bool known = loaded.pidSelect >= 0 && loaded.pidSelect < kSets;
    // For an unknown number the first set is shown instead. If the instrument reports 7, the box
    // stands at 0, which differs from 7, so the next save writes 0 as the active set.
    const int chosen = known ? loaded.pidSelect : 0;
    if (known)
        m_sets[chosen]->Fill(set.value(0), set.value(1), set.value(2));
    else
        platform::messageBox(this, t(1311).arg(loaded.pidSelect), t(91), platform::MsgButtons::Ok,
                             platform::MsgIcon::Warning);
    ComboBoxReglerPara->setCurrentIndex(chosen);
    txtk0Pressure->setText(loaded.k0);
    txtk1Pressure->setText(loaded.k1);
    txtPControlScaleMin->setText(loaded.scaleMin);
    txtPControlScaleMax->setText(loaded.scaleMax);
    // Tests one bit of the work mode: 6 & 2 gives 2 and ticks the box, 5 & 2 gives 0 and clears
    // it.
    chkPControlFInvert->setChecked(loaded.workMode & (1 << kInvertBit));
    txtPControlPUnit->setText(loaded.unit);
    LabelUnitEndwert->setText(loaded.unit);
    LabelUnitNullpunkt->setText(loaded.unit);
    EditAnalogFilterIn->setText(loaded.filter);
    // Makes the chosen set visible. A set filled above counts as loaded and costs no further read;
    // after an unknown number the first set is not loaded yet, and this call starts its read.
    ComboBoxReglerParaChange();
    cmbControlMode->clear();
    cmbControlMode->addItems({t(797), t(798)});
    const int item = pressure::controlModeItem(loaded.controlMode);
    cmbControlMode->setCurrentIndex(item);
    // A negative item means the mode has no entry in the box. The box then stands empty, a hint
    // follows a second later, and a save leaves the mode alone until the user picks one.
    if (item < 0) {
        m_pendingHint = kControlModeTag;
        Timer1->start();
    }
    btnSave->setEnabled(true);
}

void TFormPressureControllerForm::ComboBoxReglerParaChange()
{
    LabelGraph->setText(t(833));
    int k = ComboBoxReglerPara->currentIndex();
    if (k < 0) {
        ComboBoxReglerPara->setCurrentIndex(0);
        k = 0;
        platform::balloonHint(cmbControlMode, t(93), t(951), 5000);
    }
    // Only queues a read where one is needed. The set becomes visible at once, and its values
    // appear when the job is done.
    ShowSet(k);
    for (TPressContSetup* set : m_sets)
        set->setVisible(set->SetIndex() == k);
}

void TFormPressureControllerForm::ShowSet(int index)
{
    // value() gives null for an index outside the list, so -1 from an empty choice box ends here
    // quietly.
    TPressContSetup* set = m_sets.value(index);
    if (!set || set->Loaded())
        return;
    auto values = std::make_shared<QStringList>();
    // A reload may delete the set before its values arrive. The QPointer is null by then and the
    // late values are dropped.
    QPointer<TPressContSetup> target(set);
    RunOnBus(
        [index, values](CDeviceNew* d) {
            selectSet(d, index);
            *values << parampage::readText(d, kKp) << parampage::readText(d, kKi) << parampage::readText(d, kKd);
        },
        [target, values](const TBusOutcome& outcome) {
            // After a failure the set stays unloaded, so choosing it again tries the read again.
            if (outcome.kind != TBusOutcome::Kind::Done) {
                CCommController::showFailure(outcome);
                return;
            }
            if (target)
                target->Fill(values->value(0), values->value(1), values->value(2));
        });
}

void TFormPressureControllerForm::Timer1Timer()
{
    if (m_pendingHint == kControlModeTag)
        platform::balloonHint(cmbControlMode, t(91), t(951), 5000);
    Timer1->stop();
}

// The red field and the hint both last 5000 ms. Because the dialog is the timer's context object,
// nothing is called if it has been deleted by then.
void TFormPressureControllerForm::ShowError(QLineEdit* field, TTextNo text)
{
    colour(field, Qt::red);
    platform::balloonHint(field, t(23), textOf(text), 5000);
    QTimer::singleShot(5000, this, [this] { BalloonHintErrrorClose(); });
}

// Whitens all six fields without asking which was red. The list must match the one in CheckInputs,
// or a field added only there would stay red.
void TFormPressureControllerForm::BalloonHintErrrorClose()
{
    for (QLineEdit* e :
         {EditAnalogFilterIn, txtPControlPUnit, txtPControlScaleMin, txtPControlScaleMax, txtk0Pressure, txtk1Pressure})
        colour(e, Qt::white);
}

// Stops at the first fault, so one field at a time is marked. The fields of the five sets are not
// looked at here; ToBeSaved decides about those.
bool TFormPressureControllerForm::CheckInputs()
{
    for (QLineEdit* e :
         {EditAnalogFilterIn, txtPControlPUnit, txtPControlScaleMin, txtPControlScaleMax, txtk0Pressure, txtk1Pressure})
        if (e->text().isEmpty()) {
            ShowError(e, textNo(719));
            return false;
        }
    bool ok = false;
    // ok is false for text that is not a number, which is refused just like a width outside 0 to
    // 25.
    const int width = parampage::entryNumber(EditAnalogFilterIn->text(), &ok);
    if (!ok || width < 0 || width > kLongestFilter) {
        ShowError(EditAnalogFilterIn, textNo(1003));
        return false;
    }
    return true;
}

void TFormPressureControllerForm::btnSaveClick()
{
    // A read on the bus (a set being shown) does not stand in the way: the writes queue behind it.
    // Only a save still on its way (its button is off meanwhile) refuses another.
    if (!btnSave->isEnabled() || !CheckInputs())
        return;
    // only what the user changed since the dialog read it is written, in the instrument's order
    pressure::TWriteSteps steps;
    // The yardstick is copied once, so every comparison below uses the same loaded state.
    const TLoaded was = m_loaded;
    // Compares text, not numbers: 1.0 typed over 1 counts as a change and is written. The step
    // captures the id and the text by value, because it runs later on the bus and must not touch
    // the field.
    auto writeIfChanged = [&](QLineEdit* field, const QString& loaded, QLabel* name, int id) {
        const QString value = field->text();
        if (value != loaded)
            steps.add(name->text(), [id, value](CDeviceNew* d) { parampage::writeText(d, id, value); });
    };
    writeIfChanged(txtk0Pressure, was.k0, lblk0Pressure, kK0);
    writeIfChanged(txtk1Pressure, was.k1, lblk1Pressure, kK1);
    writeIfChanged(txtPControlScaleMin, was.scaleMin, lblPControlMiScale, kScaleMin);
    writeIfChanged(txtPControlScaleMax, was.scaleMax, lblPControlMaScale, kScaleMax);
    bool setSaved = false;
    for (TPressContSetup* set : m_sets) {
        if (!set->ToBeSaved())
            continue;
        setSaved = true;
        const int index = set->SetIndex();
        const QString kp = set->EditKp->text(), ki = set->EditKi->text(), kd = set->EditKd->text();
        steps.add(ComboBoxReglerPara->itemText(index), [index, kp, ki, kd](CDeviceNew* d) {
            selectSet(d, index);
            parampage::writeText(d, kKp, kp);
            parampage::writeText(d, kKi, ki);
            parampage::writeText(d, kKd, kd);
        });
    }
    const int chosen = ComboBoxReglerPara->currentIndex();
    // Both numbers count from 0. An unknown number reported by the instrument never equals the
    // box's index, so the choice then counts as changed.
    const bool choiceChanged = chosen != was.pidSelect;
    // Writing a set leaves the selector on it, so this step has to come after all sets. Say set 2
    // is active and chosen, and set 4 was edited: the choice is unchanged, so only the selector
    // goes back to 2 and kPidSelect is not written.
    if (setSaved || choiceChanged)
        // the chosen set becomes the active one; the selector is left on it
        steps.add(Label9->text(), [chosen, choiceChanged](CDeviceNew* d) {
            parampage::writeDirect(d, kPidAccess, QString::number(chosen));
            if (choiceChanged)
                parampage::writeNumber(d, kPidSelect, chosen);
        });
    writeIfChanged(txtPControlPUnit, was.unit, lblPControlPUnit, kPressureUnit);
    const QString filter = EditAnalogFilterIn->text();
    if (filter != was.filter)
        steps.add(Label6->text(), [filter](CDeviceNew* d) { parampage::writeDirect(d, kFilter, filter); });
    const bool inverted = chkPControlFInvert->isChecked();
    if (inverted != bool(was.workMode & (1 << kInvertBit)))
        // the instrument's other work-mode bits are kept as it holds them now
        steps.add(Label5->text(), [inverted](CDeviceNew* d) {
            // Reads the mode again instead of using the one loaded earlier. If the instrument
            // holds 5 by now and the box was ticked, 7 is written, whatever the other bits were
            // when the dialog opened.
            const int now = parampage::readInt(d, kWorkMode);
            parampage::writeText(d, kWorkMode, QString::number(pressure::withBit(now, kInvertBit, inverted)));
        });
    const int item = cmbControlMode->currentIndex();
    // An empty box gives -1 and writes nothing, so a mode the dialog does not know survives a
    // save.
    if (item >= 0 && item != pressure::controlModeItem(was.controlMode)) {
        const int mode = pressure::controlModeOfItem(item);
        steps.add(Label3->text(), [mode](CDeviceNew* d) { parampage::writeNumber(d, kControlMode, mode); });
    }
    // With nothing to write, the dialog closes without any traffic on the bus.
    if (steps.isEmpty()) {
        accept();
        return;
    }
    // The disabled button is also the lock that the test at the top of this method checks, so it
    // must go off before the job is queued.
    btnSave->setEnabled(false);
    platform::setHourglass(true);
    const bool running = RunOnBus(
        [steps](CDeviceNew* d) mutable {
            // The unlock comes first and in the same job as the writes, so that no other job can
            // come between them.
            parampage::unlockDevice(d);
            steps.run(d);
        },
        [this, steps](const TBusOutcome& outcome) {
            platform::setHourglass(false);
            btnSave->setEnabled(true);
            if (outcome.kind != TBusOutcome::Kind::Done) {
                // the dialog stays open with the user's entries; nothing is shown as saved
                steps.showFailure(this, outcome);
                return;
            }
            // shown again, the dialog reads everything anew
            accept();
        });
    // The job was not taken, so the wait cursor and the button are put back here. The dialog stays
    // open with the user's entries.
    if (!running) {
        platform::setHourglass(false);
        btnSave->setEnabled(true);
    }
}

void TFormPressureControllerForm::ButtonNullpunktVerschiebungClick()
{
    // At most one zero shift dialog exists: an earlier one is removed first, and deleting a null
    // pointer does nothing.
    delete m_zeroShift;
    auto* zeroShift = new TFormAnalogNullpunktVerschiebung(this, m_jobs.bus(), m_jobs.deviceName());
    // The dialog deletes itself when closed, so m_zeroShift must be read as possibly null
    // afterwards.
    zeroShift->setAttribute(Qt::WA_DeleteOnClose);
    m_zeroShift = zeroShift;
    // open() returns at once and the dialog runs on its own, so nothing here may wait for its
    // result.
    zeroShift->open();
}

TFormAnalogNullpunktVerschiebung* TFormPressureControllerForm::ZeroShiftDialog() const
{
    return qobject_cast<TFormAnalogNullpunktVerschiebung*>(m_zeroShift.data());
}

// Compares the fields with m_loaded, as the save does. A choice of another set counts as a change
// even if no value was edited, and so does an active set number out of range, since the box can
// never stand on it.
bool TFormPressureControllerForm::HasUserChanges() const
{
    for (const TPressContSetup* set : m_sets)
        if (set->Loaded() && set->Changed())
            return true;
    const std::pair<const QLineEdit*, QString> fields[] = {{txtk0Pressure, m_loaded.k0},
                                                           {txtk1Pressure, m_loaded.k1},
                                                           {txtPControlScaleMin, m_loaded.scaleMin},
                                                           {txtPControlScaleMax, m_loaded.scaleMax},
                                                           {txtPControlPUnit, m_loaded.unit},
                                                           {EditAnalogFilterIn, m_loaded.filter}};
    for (const auto& f : fields)
        if (f.first->text() != f.second)
            return true;
    return ComboBoxReglerPara->currentIndex() != m_loaded.pidSelect ||
           chkPControlFInvert->isChecked() != bool(m_loaded.workMode & (1 << kInvertBit)) ||
           cmbControlMode->currentIndex() != pressure::controlModeItem(m_loaded.controlMode);
}

void TFormPressureControllerForm::ButtonShowPressureGraphClick()
{
    if (!m_openGraph)
        return;
    // The reading below starts as soon as this call returns, so it expects the tuning window's
    // writes to be made or queued on the bus by then.
    m_openGraph();
    // The tuning window writes PID sets and the active set: what the dialog shows is read anew,
    // unless the user has entries here not saved yet (then only the sets nobody touched are).
    if (!HasUserChanges()) {
        LoadFromDevice();
        return;
    }
    for (TPressContSetup* set : m_sets)
        set->Forget();
    // Reads the visible set again only if it is no longer loaded. The other forgotten sets are
    // read when the user next chooses them.
    ShowSet(ComboBoxReglerPara->currentIndex());
}
