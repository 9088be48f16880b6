/*
 * Shows and saves an instrument's Profibus settings: station address, address lock, the
 * compartments of the acyclic access and the behaviour on communication loss. ReadFromDevice fills
 * a shared TRead on the bus and ShowRead then puts it into the widgets; ticking the indexed access
 * or the expert box fetches its values by a job of its own. Saving copies the widgets into locals,
 * writes them in one job and reads the page again. The firmware found by the last read decides
 * which registers are touched, and the compartment values last read stand in for slot or index
 * entries left empty.
 */
#include "TParamProfibusView.h"

#include "CException.h"
#include "TFirmwareVersion.h"
#include "TParamPageJobs.h"
#include "UiService.h"
#include "deviceNew.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

constexpr int kStationAddress = 43;
constexpr int kAddressLock = 44;
constexpr int kDataCompartment = 602;
constexpr int kAddressCompartment = 603;
constexpr int kIndexedAccess = 604;
constexpr int kKeepLastValue = 605;
constexpr int kDefaultFlow = 606;
// Upper end of the range ValidateInput accepts; the lower end is 0.
constexpr int kHighestStation = 127;
// The acyclic access and the set-point on communication loss came with this firmware.
const TFirmwareVersion kAcyclicFirmware(QStringLiteral("4.3.10"));

QLineEdit* edit(QWidget* parent, const char* name, const QString& pattern, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // The validator is a child of the edit and is deleted with it.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    e->setMaxLength(maxLength);
    return e;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

// What one read job brings back. The job fills it on the bus and ShowRead uses it afterwards, so
// that the job itself touches no widget. Whatever the job did not read keeps the default given
// here.
struct TParamProfibusView::TRead {
    bool profibus = false;
    QString station;
    bool locked = false;
    bool newer = false;
    bool indexed = false;
    int data = 0;
    int address = 0;
    // Tells expert values that were read from mere defaults: set only if the expert box was ticked
    // and the firmware is newer.
    bool expertRead = false;
    bool keepLastValue = false;
    QString defaultFlow;
};

// The captions given here stand until SetLanguageTexts replaces them; "0x" and "%" are not
// replaced.
TParamProfibusView::TParamProfibusView(QWidget* owner, const TParamPageHost& host) : TParamBaseOption(owner, host)
{
    setObjectName(QStringLiteral("TParamProfibusView"));
    auto* area = new QVBoxLayout(PageArea);
    // every field takes digits from the keyboard; the compartment fields read them as hexadecimal
    const QString digits = QStringLiteral("[0-9]*");

    gpbProfibus = new QGroupBox(QStringLiteral("Profibus"), PageArea);
    gpbProfibus->setObjectName(QStringLiteral("gpbProfibus"));
    auto* station = new QHBoxLayout(gpbProfibus);
    lblProfibusAdr = label(gpbProfibus, "lblProfibusAdr", QStringLiteral("Adresse"));
    txtProfibusAdr = edit(gpbProfibus, "txtProfibusAdr", digits, 3);
    chkChangeDisable = new QCheckBox(QStringLiteral("Adressänderung sperren"), gpbProfibus);
    chkChangeDisable->setObjectName(QStringLiteral("chkChangeDisable"));
    station->addWidget(lblProfibusAdr);
    station->addWidget(txtProfibusAdr);
    station->addWidget(chkChangeDisable);
    station->addStretch(1);

    gpbAzCom = new QGroupBox(QStringLiteral("Azyklische Kommunikation"), PageArea);
    gpbAzCom->setObjectName(QStringLiteral("gpbAzCom"));
    auto* acyclic = new QGridLayout(gpbAzCom);
    chkIndexedAccess = new QCheckBox(QStringLiteral("Indizierter Zugriff"), gpbAzCom);
    chkIndexedAccess->setObjectName(QStringLiteral("chkIndexedAccess"));
    lblAddress = label(gpbAzCom, "lblAddress", QStringLiteral("Adressfach"));
    lblData = label(gpbAzCom, "lblData", QStringLiteral("Datenfach"));
    lblAddressSlot = label(gpbAzCom, "lblAddressSlot", QStringLiteral("Slot"));
    lblDataSlot = label(gpbAzCom, "lblDataSlot", QStringLiteral("Slot"));
    lblAddressIndex = label(gpbAzCom, "lblAddressIndex", QStringLiteral("Index"));
    lblDataIndex = label(gpbAzCom, "lblDataIndex", QStringLiteral("Index"));
    lbl0x0 = label(gpbAzCom, "lbl0x0", QStringLiteral("0x"));
    lbl0x1 = label(gpbAzCom, "lbl0x1", QStringLiteral("0x"));
    lbl0x2 = label(gpbAzCom, "lbl0x2", QStringLiteral("0x"));
    lbl0x3 = label(gpbAzCom, "lbl0x3", QStringLiteral("0x"));
    // Two characters keep each part within one byte, so that slot and index together fit the 16
    // bits CompartmentValue builds.
    txtAddressSlot = edit(gpbAzCom, "txtAddressSlot", digits, 2);
    txtAddressIndex = edit(gpbAzCom, "txtAddressIndex", digits, 2);
    txtDataSlot = edit(gpbAzCom, "txtDataSlot", digits, 2);
    txtDataIndex = edit(gpbAzCom, "txtDataIndex", digits, 2);
    acyclic->addWidget(chkIndexedAccess, 0, 0, 1, 7);
    // One compartment takes one grid row, columns 0 to 6; the check box above spans the same seven
    // columns.
    auto compartmentRow = [acyclic](int row, QLabel* name, QLabel* slotLabel, QLabel* x0, QLineEdit* slot,
                                    QLabel* indexLabel, QLabel* x1, QLineEdit* index) {
        acyclic->addWidget(name, row, 0);
        acyclic->addWidget(slotLabel, row, 1);
        acyclic->addWidget(x0, row, 2);
        acyclic->addWidget(slot, row, 3);
        acyclic->addWidget(indexLabel, row, 4);
        acyclic->addWidget(x1, row, 5);
        acyclic->addWidget(index, row, 6);
    };
    compartmentRow(1, lblAddress, lblAddressSlot, lbl0x0, txtAddressSlot, lblAddressIndex, lbl0x1, txtAddressIndex);
    compartmentRow(2, lblData, lblDataSlot, lbl0x2, txtDataSlot, lblDataIndex, lbl0x3, txtDataIndex);

    GroupBox1 = new QGroupBox(PageArea);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* expert = new QGridLayout(GroupBox1);
    CheckBoxProfiKeepLastValue = new QCheckBox(QStringLiteral("Sollwert bei Kommunikationsverlust beibehalten"),
                                               GroupBox1);
    CheckBoxProfiKeepLastValue->setObjectName(QStringLiteral("CheckBoxProfiKeepLastValue"));
    Label1 = label(GroupBox1, "Label1", QStringLiteral("Durchfluss bei Kommunikationsverlust"));
    EditProfiSetDefault = edit(GroupBox1, "EditProfiSetDefault", digits, 3);
    Label2 = label(GroupBox1, "Label2", QStringLiteral("%"));
    expert->addWidget(CheckBoxProfiKeepLastValue, 0, 0, 1, 3);
    expert->addWidget(Label1, 1, 0);
    expert->addWidget(EditProfiSetDefault, 1, 1);
    expert->addWidget(Label2, 1, 2);
    // Starts hidden; ShowRead and CheckExpertClick open it while the expert box is ticked.
    GroupBox1->hide();

    lblProfibusNotActive = label(PageArea, "lblProfibusNotActive", QStringLiteral("Profibus nicht aktiv!"));
    QFont large = lblProfibusNotActive->font();
    large.setPointSize(large.pointSize() * 2);
    large.setBold(true);
    lblProfibusNotActive->setFont(large);
    lblProfibusNotActive->setStyleSheet(QStringLiteral("color: red;"));
    lblProfibusNotActive->hide();

    area->addWidget(lblProfibusNotActive);
    area->addWidget(gpbProfibus);
    area->addWidget(gpbAzCom);
    area->addWidget(GroupBox1);
    area->addStretch(1);

    btnProfibusSave = new QPushButton(QStringLiteral("Übernehmen"), GroupBox3);
    btnProfibusSave->setObjectName(QStringLiteral("btnProfibusSave"));
    GroupBox3->layout()->addWidget(btnProfibusSave);
    // This page writes through its own save button, so the inherited apply and undo buttons are
    // hidden.
    BtnApply->hide();
    BtnUndo->hide();

    connect(btnProfibusSave, &QPushButton::clicked, this, [this] { btnProfibusSaveClick(); });
    // The clicked signal comes from the user and not from setChecked, so ShowRead can set the
    // boxes without starting another bus job.
    connect(chkIndexedAccess, &QCheckBox::clicked, this, [this] { chkIndexedAccessClick(); });
    connect(CheckExpert, &QCheckBox::clicked, this, [this] { CheckExpertClick(); });
    connect(CheckBoxProfiKeepLastValue, &QCheckBox::clicked, this, [this] { CheckBoxProfiKeepLastValueClick(); });
}

void TParamProfibusView::SetLanguageTexts()
{
    LabelDescription->setText(t(839));
    LabelHeaderLine->setText(t(838));
    lblProfibusAdr->setText(t(840));
    gpbAzCom->setTitle(t(841));
    chkChangeDisable->setText(t(842));
    chkIndexedAccess->setText(t(843));
    lblAddress->setText(t(844));
    lblData->setText(t(845));
    gpbProfibus->setTitle(t(846));
    lblProfibusNotActive->setText(t(847));
    lblAddressSlot->setText(t(848));
    lblDataSlot->setText(t(848));
    lblAddressIndex->setText(t(849));
    lblDataIndex->setText(t(849));
    btnProfibusSave->setText(t(29));
    Label1->setText(t(855));
    CheckBoxProfiKeepLastValue->setText(t(856));
    BtnApply->setText(t(320));
    CheckExpert->setText(t(323));
}

// The high byte in hexadecimal, without leading zeros: 288 is 0x120 and gives "1".
QString TParamProfibusView::SlotText(int value) { return QString::number(value >> 8, 16).toUpper(); }

// The low byte in the same form: 288 gives "20", and 261 (0x105) gives "5".
QString TParamProfibusView::IndexText(int value) { return QString::number(value & 0xFF, 16).toUpper(); }

// Reverses SlotText and IndexText: slot "1" and index "20" are read as hexadecimal and give 0x01
// << 8 | 0x20 = 288. A part that is empty or no hexadecimal number keeps its byte of lastRead:
// slot "2" with an empty index and lastRead 261 (0x105) gives 0x205 = 517.
int TParamProfibusView::CompartmentValue(const QString& slot, const QString& index, int lastRead)
{
    bool slotOk = false;
    bool indexOk = false;
    const int s = slot.trimmed().toInt(&slotOk, 16);
    const int i = index.trimmed().toInt(&indexOk, 16);
    return ((slotOk ? s : lastRead >> 8) << 8) | (indexOk ? i : lastRead & 0xFF);
}

// The edits and labels that appear and vanish together. The check box is not among them, since it
// must stay reachable to turn the access on again.
QList<QWidget*> TParamProfibusView::CompartmentControls() const
{
    return {txtAddressSlot, txtAddressIndex, txtDataSlot,  txtDataIndex, lblAddress, lblData, lblAddressSlot,
            lblDataSlot,    lblAddressIndex, lblDataIndex, lbl0x0,       lbl0x1,     lbl0x2,  lbl0x3};
}

// Set m_dataValue and m_addressValue before calling this with shown true, because the edits are
// filled from them. Hiding leaves both values and the texts as they are.
void TParamProfibusView::ShowCompartments(bool shown)
{
    for (QWidget* w : CompartmentControls())
        w->setVisible(shown);
    if (shown) {
        txtDataSlot->setText(SlotText(m_dataValue));
        txtDataIndex->setText(IndexText(m_dataValue));
        txtAddressSlot->setText(SlotText(m_addressValue));
        txtAddressIndex->setText(IndexText(m_addressValue));
    }
}

void TParamProfibusView::ShowExpertValues(bool keepLastValue, const QString& defaultFlow)
{
    CheckBoxProfiKeepLastValue->setChecked(keepLastValue);
    EditProfiSetDefault->setText(defaultFlow);
    // setChecked sends no clicked signal, so the handler is called directly to enable or disable
    // the flow entry to match.
    CheckBoxProfiKeepLastValueClick();
}

// Only tells the user; what is then hidden or left unwritten is up to the caller.
void TParamProfibusView::RefuseOldFirmware()
{
    platform::messageBox(nullptr, t(854), t(91), platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}

void TParamProfibusView::ReadFromDevice()
{
    // Comes before the job is submitted, so that the reading belongs to the instrument now active.
    BindActiveDevice();
    CheckExpert->show();
    auto read = std::make_shared<TRead>();
    // Asked here on the GUI thread, because the job must not touch a widget from the bus.
    const bool expert = CheckExpert->isChecked();
    ReadOnBusAndShow(
        [read, expert](CDeviceNew* d) {
            // Without this function the job ends early but successfully, and ShowRead puts the
            // notice in place of the settings.
            read->profibus = parampage::functionSelected(d, 3);
            if (!read->profibus)
                return;
            read->station = parampage::readText(d, kStationAddress);
            read->locked = parampage::readInt(d, kAddressLock) != 0;
            read->newer = TFirmwareVersion(parampage::firmwareText(d)) > kAcyclicFirmware;
            // These registers are asked only of newer firmware: a read that fails throws and would
            // end the whole job, losing the station address as well.
            if (read->newer) {
                read->indexed = parampage::readInt(d, kIndexedAccess) != 0;
                // The compartments are read only while the indexed access is on, since their
                // fields are hidden otherwise.
                if (read->indexed) {
                    read->data = parampage::readInt(d, kDataCompartment);
                    read->address = parampage::readInt(d, kAddressCompartment);
                }
                if (expert) {
                    read->expertRead = true;
                    read->keepLastValue = parampage::readInt(d, kKeepLastValue) > 0;
                    read->defaultFlow = parampage::readText(d, kDefaultFlow);
                }
            }
        },
        [this, read] { ShowRead(*read); });
}

void TParamProfibusView::ShowRead(const TRead& read)
{
    if (!read.profibus) {
        gpbAzCom->hide();
        gpbProfibus->hide();
        btnProfibusSave->hide();
        lblProfibusNotActive->show();
        lblProfibusNotActive->raise();
        return;
    }
    // Takes back the hiding above, because the instrument shown before may have had no Profibus.
    gpbProfibus->show();
    btnProfibusSave->show();
    lblProfibusNotActive->hide();
    txtProfibusAdr->setText(read.station);
    chkChangeDisable->setChecked(read.locked);
    m_newerFirmware = read.newer;
    gpbAzCom->setVisible(read.newer);
    if (read.newer) {
        chkIndexedAccess->setChecked(read.indexed);
        // With the access off the job did not read the compartments; the earlier values stay and
        // are not overwritten with the default 0.
        if (read.indexed) {
            m_dataValue = read.data;
            m_addressValue = read.address;
        }
        ShowCompartments(read.indexed);
    }
    // isHidden() tells whether the box itself was hidden, not whether it is on screen, so the test
    // also holds while the page is not displayed.
    if (!CheckExpert->isHidden() && CheckExpert->isChecked()) {
        if (read.expertRead)
            ShowExpertValues(read.keepLastValue, read.defaultFlow);
        else
            RefuseOldFirmware();
        GroupBox1->show();
    }
}

// Unticking only hides the fields and needs no bus; ticking reads the compartments anew before
// showing them. The register for the access itself is not written until the page is saved.
void TParamProfibusView::chkIndexedAccessClick()
{
    if (!chkIndexedAccess->isChecked()) {
        ShowCompartments(false);
        return;
    }
    // Shared by both lambdas: the job fills the pair on the bus, and the report uses it after this
    // method has long returned.
    auto values = std::make_shared<std::pair<int, int>>();
    RunOnBus(
        [values](CDeviceNew* d) {
            values->first = parampage::readInt(d, kDataCompartment);
            values->second = parampage::readInt(d, kAddressCompartment);
        },
        [this, values](const TBusOutcome& outcome) {
            if (outcome.kind != TBusOutcome::Kind::Done) {
                ShowBusFailure(outcome);
                return;
            }
            m_dataValue = values->first;
            m_addressValue = values->second;
            // The box is asked again, because the user may have unticked it while the job was
            // running.
            ShowCompartments(chkIndexedAccess->isChecked());
        });
}

// Ticking opens the group only after its values have arrived, so the fields do not appear with
// contents that were never read. The firmware is checked first, as older instruments are not asked
// for these registers.
void TParamProfibusView::CheckExpertClick()
{
    if (!CheckExpert->isChecked()) {
        GroupBox1->hide();
        return;
    }
    if (!m_newerFirmware) {
        RefuseOldFirmware();
        GroupBox1->hide();
        return;
    }
    auto values = std::make_shared<std::pair<bool, QString>>();
    RunOnBus(
        [values](CDeviceNew* d) {
            values->first = parampage::readInt(d, kKeepLastValue) >= 1;
            values->second = parampage::readText(d, kDefaultFlow);
        },
        [this, values](const TBusOutcome& outcome) {
            if (outcome.kind != TBusOutcome::Kind::Done) {
                ShowBusFailure(outcome);
                return;
            }
            ShowExpertValues(values->first, values->second);
            // The box may have been unticked during the read; the group then stays hidden although
            // its fields were filled.
            GroupBox1->setVisible(CheckExpert->isChecked());
        });
}

// A replacement flow has no use while the last set-point is kept, so its entry is disabled then.
// The text in it remains and is still written when the expert values are saved.
void TParamProfibusView::CheckBoxProfiKeepLastValueClick()
{
    const bool keep = CheckBoxProfiKeepLastValue->isChecked();
    EditProfiSetDefault->setEnabled(!keep);
    Label1->setEnabled(!keep);
    Label2->setEnabled(!keep);
}

// Checks the station address only. Slot and index need no check here, because CompartmentValue
// replaces an unusable part with the one last read.
bool TParamProfibusView::ValidateInput()
{
    // An empty entry has a message of its own, so it is caught before the range check.
    if (txtProfibusAdr->text().isEmpty()) {
        ShowEntryError(txtProfibusAdr, textNo(23), textNo(706));
        return false;
    }
    bool ok = false;
    const int station = parampage::entryNumber(txtProfibusAdr->text(), &ok);
    // The edit takes three digits, thus up to 999: 127 passes, 128 is refused.
    if (!ok || station < 0 || station > kHighestStation) {
        ShowEntryError(txtProfibusAdr, textNo(23), textNo(707));
        return false;
    }
    return true;
}

void TParamProfibusView::btnProfibusSaveClick()
{
    // Nothing is submitted while an earlier job of the page is still out or the station address is
    // refused.
    if (JobInFlight() || !ValidateInput())
        return;
    // The widgets are copied into locals here on the GUI thread. The job captures these copies by
    // value, so that typing during the save does not change what is written.
    const QString station = txtProfibusAdr->text();
    const QString lock = chkChangeDisable->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // older firmware has no acyclic registers: nothing of them is written there
    const bool acyclic = m_newerFirmware;
    const bool indexed = chkIndexedAccess->isChecked();
    // Worked out in any case, but written only if the indexed access is ticked and the firmware is
    // newer.
    const int data = CompartmentValue(txtDataSlot->text(), txtDataIndex->text(), m_dataValue);
    const int address = CompartmentValue(txtAddressSlot->text(), txtAddressIndex->text(), m_addressValue);
    const bool expert = !CheckExpert->isHidden() && CheckExpert->isChecked();
    const bool writeExpert = expert && m_newerFirmware;
    // The user is told, yet the save goes on with the other settings and leaves out the expert
    // values.
    if (expert && !m_newerFirmware)
        RefuseOldFirmware();
    const QString keep = CheckBoxProfiKeepLastValue->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    const QString defaultFlow = EditProfiSetDefault->text();
    // Off until the report, so that a second click cannot submit the same writes again.
    btnProfibusSave->setEnabled(false);
    const bool running = RunOnBus(
        [=](CDeviceNew* d) {
            // Compared before the write, because afterwards the instrument would already answer
            // with the new address. Numbers are compared, not texts: with 7 in the instrument,
            // "007" needs no restart and "12" does.
            const bool reset = station.toInt() != parampage::readInt(d, kStationAddress);
            parampage::writeText(d, kStationAddress, station);
            // The direct write sends the lock even if the parameter store already holds the same
            // value.
            parampage::writeDirect(d, kAddressLock, lock);
            // With the access on, the switch is written first and then both compartments. With it
            // off, only the switch is written and the instrument's compartments are left alone.
            if (acyclic && indexed) {
                parampage::writeText(d, kIndexedAccess, QStringLiteral("1"));
                parampage::writeNumber(d, kDataCompartment, data);
                parampage::writeNumber(d, kAddressCompartment, address);
            } else if (acyclic) {
                parampage::writeText(d, kIndexedAccess, QStringLiteral("0"));
            }
            if (writeExpert) {
                parampage::writeText(d, kKeepLastValue, keep);
                parampage::writeText(d, kDefaultFlow, defaultFlow);
            }
            // a new station address takes effect after a restart
            if (reset && !d->softReset())
                throw CRefusal(SLanguageManager::getText(105) + QStringLiteral(" (%1)").arg(int(OID_Softreset)));
        },
        [this](const TBusOutcome& outcome) {
            // Done before the outcome is looked at, so that a failed save can be tried again.
            btnProfibusSave->setEnabled(true);
            if (outcome.kind != TBusOutcome::Kind::Done) {
                ShowBusFailure(outcome);
                return;
            }
            // Reads the page anew to show what the instrument now holds, not what was typed.
            ReadFromDevice();
        });
    // No job was started, so no report will come to turn the button on again.
    if (!running)
        btnProfibusSave->setEnabled(true);
}
