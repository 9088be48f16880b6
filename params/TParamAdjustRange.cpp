/*
 * Reads an instrument's flow range settings, lets the user change unit, range, dynamics, reference
 * conditions and gas table, and writes them back. Device access runs in bus jobs that leave the
 * widgets alone; a done callback then passes the shared reading to ShowReading, which fills the
 * controls, the members and the converter used by the checks. Entries in the watched fields are
 * confirmed with Enter, and a visible LabelEnter marks an open one. ApplyJob yields a write job
 * only after a successful reading and passed checks, and AfterApply reads the values back.
 * Choosing a gas writes to the instrument at once.
 */
#include "TParamAdjustRange.h"

#include "LUTid.h"

#include "CDeviceContainer.h"
#include "CException.h"
#include "GlobalFunctions.h"
#include "TParamUndo.h"
#include "TUnitConverter.h"
#include "UiService.h"
#include "deviceNew.h"
#include "enumOrderID.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// This bounds the table number, not the number of entries: the scan runs from table 2 to at most
// 11, so the list never holds more than ten gases.
constexpr int kMaxListedTables = 11;

// Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter; both confirm
// an entry.
bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

QLineEdit* makeEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// The entry checks call this first, so that a field starts each check with a white background
// whatever an earlier one left behind.
void setWhite(QWidget* control)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, Qt::white);
    control->setPalette(palette);
}

// The entry of a lookup table in the gas list: its number counted from the first user table.
QString tableEntry(int table, const QString& gas) { return QString::number(table - 1) + QStringLiteral(": ") + gas; }

} // namespace

namespace paramio {

// True means that the caller may fill the page. After a bus failure the message comes up and the
// page is still shown, with whatever its fields held before the read.
bool readShown(TParamBaseOption* page, bool wanted, const TBusOutcome& outcome)
{
    // the frame showed another page meanwhile: this one stays hidden
    if (!wanted)
        return false;
    if (outcome.kind != TBusOutcome::Kind::Done) {
        TParamBaseOption::ShowBusFailure(outcome);
        page->ShowPage();
        return false;
    }
    return true;
}

// The value is rounded to single precision before it is written: 0.1 goes out as about
// 0.1000000015. Table numbers pass through here too and are small enough to stay exact.
void writeFloat(CDeviceNew* device, int id, double value) { parampage::writeNumber(device, id, double(float(value))); }

QString floatText(double value) { return formatFloat(QStringLiteral("%f"), value); }

} // namespace paramio

using namespace paramio;

namespace {

// The values the page shows, read in the bus job.
TRangeReading readView(CDeviceNew* d)
{
    // Most values stay as the text the instrument gave, so the page can show them unchanged;
    // ShowReading turns them into numbers where it has to calculate. This runs inside a bus job,
    // so it must not touch a control.
    TRangeReading r;
    r.unit = readText(d, OID_FlowEinheit);
    r.density = readText(d, OID_Density);
    r.knSccm = readText(d, OID_kn_sccm);
    r.knUnit = readText(d, OID_kn_Unit);
    r.knScale = readText(d, OID_kn_Scale);
    r.temperature = readText(d, OID_RefTemp);
    r.pressure = readText(d, OID_RefPressure);
    r.offsetK0 = readFloat(d, OID_Offset_k0);
    r.range = readText(d, OID_FlowRange);
    r.dynamics = readText(d, OID_Messdynamik_Limitierung);
    r.accessedTable = readInt(d, OID_LutAccess);
    r.gas = readText(d, OID_Gas_Medium_Short);
    return r;
}

} // namespace

TParamAdjustRange::TParamAdjustRange(QWidget* owner, const TParamPageHost& host) : TParamBaseOption(owner, host)
{
    setObjectName(QStringLiteral("TParamAdjustRange"));
    Panel2->setEnabled(true);
    BtnUndo->hide();

    auto* grid = new QGridLayout(PageArea);
    Label2 = makeLabel(PageArea, "Label2", QStringLiteral("Gasart"));
    ComboGasart = new QComboBox(PageArea);
    ComboGasart->setObjectName(QStringLiteral("ComboGasart"));
    Label1 = makeLabel(PageArea, "Label1", QStringLiteral("Einheit"));
    cbEinheit = new QComboBox(PageArea);
    cbEinheit->setObjectName(QStringLiteral("cbEinheit"));
    LabelBereich = makeLabel(PageArea, "LabelBereich", QStringLiteral("Bereich"));
    LEditBereich = makeEdit(PageArea, "LEditBereich");
    LblUnit = makeLabel(PageArea, "LblUnit", QString());
    LabelDynamic = makeLabel(PageArea, "LabelDynamic", QStringLiteral("Dynamik"));
    LEditDynamic = makeEdit(PageArea, "LEditDynamic");
    LEditDynamic->setMaxLength(4);
    LEditDynamic->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), LEditDynamic));
    LabelMin = makeLabel(PageArea, "LabelMin", QStringLiteral("Min"));
    LEditMin = makeEdit(PageArea, "LEditMin");
    // The minimum is calculated from range and dynamics by ShowMinimum and is not an entry, hence
    // read-only and disabled.
    LEditMin->setReadOnly(true);
    LEditMin->setEnabled(false);
    LblUnit1 = makeLabel(PageArea, "LblUnit1", QString());
    LabelEnter = makeLabel(PageArea, "LabelEnter", QStringLiteral("Enter"));
    LabelEnter->hide();
    LEditkn_sccm = makeEdit(PageArea, "LEditkn_sccm");
    LEditkn_sccm->setReadOnly(true);
    LEditkn_unit = makeEdit(PageArea, "LEditkn_unit");
    LEditkn_scale = makeEdit(PageArea, "LEditkn_scale");
    LEditDensity = makeEdit(PageArea, "LEditDensity");
    LEditDensity->setEnabled(false);
    LabeledEditCaliMaxRange = makeEdit(PageArea, "LabeledEditCaliMaxRange");
    LabeledEditCaliMaxRange->setEnabled(false);

    GroupBoxStandardConditions = new QGroupBox(PageArea);
    GroupBoxStandardConditions->setObjectName(QStringLiteral("GroupBoxStandardConditions"));
    auto* conditions = new QGridLayout(GroupBoxStandardConditions);
    LabelTemp = makeLabel(GroupBoxStandardConditions, "LabelTemp", QString());
    EditTemp = makeEdit(GroupBoxStandardConditions, "EditTemp");
    Label3 = makeLabel(GroupBoxStandardConditions, "Label3", QStringLiteral("°C"));
    LabelDruck = makeLabel(GroupBoxStandardConditions, "LabelDruck", QString());
    EditDruck = makeEdit(GroupBoxStandardConditions, "EditDruck");
    Label4 = makeLabel(GroupBoxStandardConditions, "Label4", QStringLiteral("mbar a"));
    LabelDichte = makeLabel(GroupBoxStandardConditions, "LabelDichte", QString());
    EditDichte = makeEdit(GroupBoxStandardConditions, "EditDichte");
    LabelDichteUnit = makeLabel(GroupBoxStandardConditions, "LabelDichteUnit", QStringLiteral("g/l"));
    EditTemp->setEnabled(false);
    EditDruck->setEnabled(false);
    EditDichte->setEnabled(false);
    const QList<QList<QWidget*>> rows = {
        {LabelTemp, EditTemp, Label3}, {LabelDruck, EditDruck, Label4}, {LabelDichte, EditDichte, LabelDichteUnit}};
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 3; ++c)
            conditions->addWidget(rows[r][c], r, c);

    // One counter places all rows; the increment sits on the last widget of a row. A new row has
    // to keep to that, or its widgets land on top of the next ones.
    int row = 0;
    grid->addWidget(Label2, row, 0);
    grid->addWidget(ComboGasart, row++, 1, 1, 2);
    grid->addWidget(Label1, row, 0);
    grid->addWidget(cbEinheit, row++, 1, 1, 2);
    grid->addWidget(LabelBereich, row, 0);
    grid->addWidget(LEditBereich, row, 1);
    grid->addWidget(LblUnit, row++, 2);
    grid->addWidget(LabelDynamic, row, 0);
    grid->addWidget(LEditDynamic, row++, 1);
    grid->addWidget(LabelMin, row, 0);
    grid->addWidget(LEditMin, row, 1);
    grid->addWidget(LblUnit1, row++, 2);
    grid->addWidget(LabelEnter, row++, 0, 1, 3);
    grid->addWidget(GroupBoxStandardConditions, row++, 0, 1, 3);
    const QList<QPair<QLineEdit*, const char*>> expert = {{LEditkn_sccm, "kn_sccm"},
                                                          {LEditkn_unit, "kn_unit"},
                                                          {LEditkn_scale, "kn_scale"},
                                                          {LEditDensity, "Density"},
                                                          {LabeledEditCaliMaxRange, "calibibration Range"}};
    // These labels have no member of their own. They are collected in m_expertLabels so that
    // CheckExpertClick can hide them together with their fields.
    for (const auto& e : expert) {
        auto* label = new QLabel(QLatin1String(e.second), PageArea);
        label->setBuddy(e.first);
        grid->addWidget(label, row, 3);
        grid->addWidget(e.first, row++, 4);
        m_expertLabels.append(label);
    }
    grid->setRowStretch(row, 1);

    // The activated signal comes only from a choice by the user. Filling the boxes or setting
    // their index from code therefore does not start a table change or a unit change.
    connect(cbEinheit, QOverload<int>::of(&QComboBox::activated), this, [this] { OnUnitChange(); });
    connect(ComboGasart, QOverload<int>::of(&QComboBox::activated), this, [this] { OnLutChange(); });
    connect(CheckExpert, &QCheckBox::clicked, this, [this] { CheckExpertClick(); });
    // The filter supplies the focus and key events that eventFilter hands to the handlers. A field
    // missing from this list would get neither the Enter hint nor a confirmation.
    for (QWidget* w :
         {static_cast<QWidget*>(LEditBereich), static_cast<QWidget*>(LEditDynamic), static_cast<QWidget*>(EditTemp),
          static_cast<QWidget*>(EditDruck), static_cast<QWidget*>(LEditkn_scale)})
        w->installEventFilter(this);
    // Brings the expert fields and labels in line with the check box from the start;
    // ReadFromDevice does the same again.
    CheckExpertClick();
}

TParamAdjustRange::~TParamAdjustRange() = default;

// Routes focus and key release events of the watched fields to their handlers, which sort out the
// Enter key themselves. Nothing is swallowed here: every event goes on to the base class, so the
// fields keep their normal editing behaviour.
bool TParamAdjustRange::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == LEditkn_scale)
            LEditkn_scaleEnter();
        else if (watched == LEditBereich || watched == LEditDynamic || watched == EditTemp || watched == EditDruck)
            LEditBereichEnter();
    } else if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == LEditBereich)
            OnBereichEnter(key);
        else if (watched == LEditDynamic)
            OnDynamicEnter(key);
        else if (watched == LEditkn_scale)
            OnKnScaleEnter(key);
        else if (watched == EditTemp)
            EditTempKeyUp(key);
        else if (watched == EditDruck)
            EditDruckKeyUp(key);
    }
    return TParamBaseOption::eventFilter(watched, event);
}

// A converter is built for one unit and one set of reference conditions, so a change to any of
// them calls for a new one. CheckRange relies on the converter matching what the page shows.
void TParamAdjustRange::ReplaceConverter(const QString& unit, double temperature, double pressure, double density)
{
    m_converter = std::make_unique<TUnitConverter>(unit, temperature, pressure, density);
}

// Starts a complete reading: the list of gas tables first, then the values of the table in use.
// Until the done callback has run, m_valuesRead stays false and ApplyJob refuses to write, so the
// placeholder texts cannot reach the instrument.
void TParamAdjustRange::ReadFromDevice()
{
    BindActiveDevice();
    m_wanted = true;
    m_valuesRead = false;
    ComboGasart->setEnabled(true);
    cbEinheit->setEnabled(true);
    LEditBereich->setEnabled(true);
    LEditDynamic->setEnabled(true);
    CheckExpert->show();
    CheckExpertClick();
    for (QLineEdit* e : {LEditkn_sccm, LEditkn_unit, LEditkn_scale, LEditBereich, LEditDynamic, LEditMin})
        e->setText(QStringLiteral("not set"));
    cbEinheit->clear();
    for (int i = 0; i < TUnitConverter::UnitCount; ++i)
        cbEinheit->addItem(TUnitConverter::GetUnitName(i));

    struct TShow {
        TRangeReading view;
        double temperature = 0, pressure = 0, density = 0;
        int selected = 0;
        QStringList tables;
    };
    // The job fills this and the done callback reads it. Both hold a share, so the data outlive
    // this method, which returns without waiting for the bus.
    auto shown = std::make_shared<TShow>();
    const bool running = RunPageRead(
        [shown](CDeviceNew* d) {
            const QString unit = readText(d, OID_FlowEinheit);
            shown->temperature = strToFloatTolerant(readText(d, OID_RefTemp));
            shown->pressure = strToFloatTolerant(readText(d, OID_RefPressure));
            shown->density = strToFloatTolerant(readText(d, OID_Density));
            // A selected table of 0 falls back to the table now accessed. If that is 0 as well,
            // table 2 is accessed further down, and the callback tells the user about it.
            int s = readInt(d, OID_LutSelect);
            if (s == 0)
                s = readInt(d, OID_LutAccess);
            shown->selected = s;
            // The limit is applied before the scan because each table costs several exchanges on
            // the bus. With a count of 0 or 1 the loop does not run and the list stays empty.
            const int n = std::min(readInt(d, OID_LutCount), kMaxListedTables);
            // Table 1 is left out, and entries are numbered from the first table listed: table 2
            // with gas N2 becomes "1: N2". Tables whose identifier names none are skipped, so list
            // positions and table numbers can drift apart.
            for (int i = 2; i <= n; ++i) {
                writeFloat(d, OID_LutAccess, i);
                if (LUTid::namesTable(readText(d, OID_LookupIdent)))
                    shown->tables << tableEntry(i, readText(d, OID_Gas_Medium_Short));
            }
            // The scan leaves the instrument on the last table it visited. The table in use has to
            // be accessed again, and cached values dropped, before readView, or the page could
            // show another gas's data.
            writeFloat(d, OID_LutAccess, s == 0 ? 2 : s);
            d->invalidateCachedValues();
            shown->view = readView(d);
        },
        [this, shown](const TBusOutcome& outcome) {
            if (!readShown(this, m_wanted, outcome))
                return;
            NoteReadShown();
            // Table 0 and table 1 each get a hint of their own. Table 1 has no entry in the list,
            // so the lookup below finds nothing and the gas box stays without a selection.
            int s = shown->selected;
            if (s == 0) {
                s = 2;
                platform::balloonHint(ComboGasart, t(23), t(710) + QLatin1Char(' ') + t(712), 5000);
            } else if (s == 1) {
                platform::balloonHint(ComboGasart, t(23), t(711), 5000);
            }
            m_filling = true;
            ComboGasart->clear();
            ComboGasart->addItems(shown->tables);
            m_filling = false;
            ShowReading(shown->view);
            ComboGasart->setCurrentIndex(ComboGasart->findText(tableEntry(s, shown->view.gas)));
            // Set only after the controls hold the reading, since this flag is what lets ApplyJob
            // send their contents back.
            m_valuesRead = true;
            ShowPage();
        });
    // When the read could not be started, the page is shown here with its "not set" texts, and
    // m_valuesRead stays false.
    if (!running)
        ShowPage();
}

// Reads the values again without scanning the tables or refilling the gas list. A failure leaves
// the old values on the page but clears m_valuesRead, which blocks Apply until a later reading
// succeeds. The follow-up runs only after success.
void TParamAdjustRange::ReadView(std::function<void()> then)
{
    auto reading = std::make_shared<TRangeReading>();
    RunOnBus([reading](CDeviceNew* d) { *reading = readView(d); },
             [this, reading, then](const TBusOutcome& outcome) {
                 if (outcome.kind != TBusOutcome::Kind::Done) {
                     m_valuesRead = false;
                     ShowBusFailure(outcome);
                     return;
                 }
                 ShowReading(*reading);
                 m_valuesRead = true;
                 if (then)
                     then();
             });
}

void TParamAdjustRange::UpdateView() { ReadView(); }

// Takes a reading over into controls and members. The order matters: m_knSccm goes into m_caliMax,
// m_range has to be set before ShowMinimum divides it, and the converter needs unit, temperature,
// pressure and density. The dirty mark is cleared last, because the page now equals the
// instrument; a caller that wants it set must do so afterwards.
void TParamAdjustRange::ShowReading(const TRangeReading& r)
{
    m_unit = r.unit;
    cbEinheit->setCurrentIndex(cbEinheit->findText(r.unit));
    LEditDensity->setText(r.density);
    EditDichte->setText(r.density);
    BtnApply->show();
    LEditkn_sccm->setText(r.knSccm);
    LEditkn_unit->setText(r.knUnit);
    LEditkn_scale->setText(r.knScale);
    m_knSccm = floatTextToDouble(r.knSccm);
    m_knUnit = floatTextToDouble(r.knUnit);
    m_knScale = floatTextToDouble(r.knScale);
    m_refTemperature = floatTextToDouble(r.temperature);
    EditTemp->setText(r.temperature);
    m_refPressure = floatTextToDouble(r.pressure);
    EditDruck->setText(r.pressure);
    m_density = floatTextToDouble(r.density);
    // The calibrated maximum is kept in the converter's base unit, since CheckRange compares it
    // with the result of ToBaseUnit. An offset of 0.5 and a kn_sccm of 1000 give 500.
    m_caliMax = r.offsetK0 * m_knSccm;
    LabeledEditCaliMaxRange->setText(formatFloat(QStringLiteral("%.3f"), m_caliMax * 1000 * m_knUnit * m_knScale) +
                                     QStringLiteral(" [") + m_unit + QLatin1Char(']'));
    m_range = floatTextToDouble(r.range);
    LEditBereich->setText(formatSignificant(m_range));
    m_dynamics = floatTextToDouble(r.dynamics);
    LEditDynamic->setText(r.dynamics);
    ShowMinimum(m_dynamics);
    ShowReferenceConditions(m_unit);
    LblUnit->setText(m_unit);
    LblUnit1->setText(m_unit);
    ReplaceConverter(m_unit, m_refTemperature, m_refPressure, m_density);
    SetDirtyValue(false);
}

// Divides the stored m_range, not the text of the range field, so m_range has to be current. A
// range of 500 and dynamics of 50 give a minimum of 10; dynamics of 0 or less show "0" instead of
// dividing.
void TParamAdjustRange::ShowMinimum(double dynamics)
{
    if (dynamics > 0)
        LEditMin->setText(removeTrailingZeros(formatFloat(QStringLiteral("%.10f"), m_range / dynamics)));
    else
        LEditMin->setText(QStringLiteral("0"));
}

// Switches the instrument to the chosen gas at once, without waiting for Apply, and then shows the
// values of that table.
void TParamAdjustRange::OnLutChange()
{
    if (m_filling || ComboGasart->currentIndex() < 0)
        return;
    const QString entry = ComboGasart->currentText();
    // The table number comes from the entry's text, not its position, because skipped tables leave
    // gaps. "3: N2" gives 3 + 1 = 4, the reverse of tableEntry.
    const int n = floatTextToInt(entry.section(QLatin1Char(':'), 0, 0)) + 1;
    LabelEnter->hide();
    auto reading = std::make_shared<TRangeReading>();
    RunOnBus(
        [n, reading](CDeviceNew* d) {
            // If the instrument already accesses this table, nothing is written and no reset takes
            // place. The -1 tells the done callback to leave the page and its dirty mark alone.
            if (readInt(d, OID_LutAccess) == n) {
                reading->accessedTable = -1; // nothing to change
                return;
            }
            // Both numbers are written before the reset, and the values are read only after it. A
            // failed reset ends the job with a refusal, so the page does not take up values from
            // before the restart.
            writeFloat(d, OID_LutSelect, n);
            writeFloat(d, OID_LutAccess, n);
            d->invalidateCachedValues();
            if (!d->softReset())
                throw CRefusal(t(1179).arg(int(OID_Softreset)));
            *reading = readView(d);
        },
        [this, reading](const TBusOutcome& outcome) {
            if (outcome.kind != TBusOutcome::Kind::Done) {
                m_valuesRead = false;
                ShowBusFailure(outcome);
                return;
            }
            if (reading->accessedTable == -1)
                return;
            ShowReading(*reading);
            m_valuesRead = true;
            if (Host().refreshDeviceGrid)
                Host().refreshDeviceGrid();
            // Has to follow ShowReading, which clears the mark.
            SetDirtyValue(true);
            // An invalid density goes in as 0. A mass unit then has no usable ratio, and
            // CheckRange refuses the range instead of converting it wrongly.
            ReplaceConverter(cbEinheit->currentText(), floatTextToDouble(EditTemp->text()),
                             floatTextToDouble(EditDruck->text()),
                             IsDensityValid(LEditDensity->text()) ? floatTextToDouble(LEditDensity->text()) : 0);
        });
}

void TParamAdjustRange::LEditBereichEnter() { LabelEnter->show(); }

void TParamAdjustRange::OnBereichEnter(int key)
{
    if (!isEnter(key))
        return;
    LabelEnter->hide();
    if (LEditBereich->text().isEmpty())
        return;
    // m_range takes the new value only when the whole page passes, dynamics included. After a
    // refused entry the minimum shown still belongs to the last accepted range.
    if (Validate()) {
        m_range = floatTextToDouble(LEditBereich->text());
        ShowMinimum(floatTextToDouble(LEditDynamic->text()));
    }
    SetDirtyValue(true);
}

void TParamAdjustRange::OnDynamicEnter(int key)
{
    if (!isEnter(key))
        return;
    LabelEnter->hide();
    if (Validate() && !LEditDynamic->text().isEmpty()) {
        // Uses the range last read or confirmed; a range typed but not yet confirmed has no
        // influence on this minimum.
        ShowMinimum(floatTextToDouble(LEditDynamic->text()));
        SetDirtyValue(true);
    }
}

void TParamAdjustRange::EditTempKeyUp(int key)
{
    if (!isEnter(key))
        return;
    LabelEnter->hide();
    if (Validate() && !EditTemp->text().isEmpty()) {
        // The new temperature is combined with the pressure as it stands in its field, not with
        // the one last read. EditDruckKeyUp does the same the other way round.
        RecalculateForUnit(cbEinheit->currentText(), floatTextToDouble(EditTemp->text()),
                           floatTextToDouble(EditDruck->text()));
        SetDirtyValue(true);
    }
}

void TParamAdjustRange::EditDruckKeyUp(int key)
{
    if (!isEnter(key))
        return;
    LabelEnter->hide();
    if (Validate() && !EditDruck->text().isEmpty()) {
        RecalculateForUnit(cbEinheit->currentText(), floatTextToDouble(EditTemp->text()),
                           floatTextToDouble(EditDruck->text()));
        SetDirtyValue(true);
    }
}

// The scale is not checked at this point. ApplyJob does that, refusing a text that is no number
// and a value of 0.
void TParamAdjustRange::OnKnScaleEnter(int key)
{
    if (isEnter(key) && !LEditkn_scale->text().isEmpty())
        SetDirtyValue(true);
}

void TParamAdjustRange::LEditkn_scaleEnter() { platform::balloonHint(LEditkn_scale, t(91), t(1103), 5000); }

void TParamAdjustRange::CheckExpertClick()
{
    const bool expert = CheckExpert->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(LEditkn_sccm), static_cast<QWidget*>(LEditkn_scale),
                       static_cast<QWidget*>(LEditkn_unit), static_cast<QWidget*>(LEditDensity),
                       static_cast<QWidget*>(LabeledEditCaliMaxRange)})
        w->setVisible(expert);
    for (QLabel* l : m_expertLabels)
        l->setVisible(expert);
    SetDensityGroup(expert);
}

// Stops at the first failing check, so the user deals with one faulty field at a time. Temperature
// and pressure count only while their fields are enabled; the constructor starts with both
// disabled.
bool TParamAdjustRange::Validate()
{
    if (!CheckRange() || !CheckDynamic())
        return false;
    if (EditTemp->isEnabled() && !CheckTemperature())
        return false;
    if (EditDruck->isEnabled() && !CheckPressure())
        return false;
    return true;
}

bool TParamAdjustRange::CheckRange()
{
    setWhite(LEditBereich);
    const QString text = LEditBereich->text();
    if (text.isEmpty()) {
        ShowEntryError(LEditBereich, textNo(103), textNo(728));
        return false;
    }
    if (!isFloat(text)) {
        ShowEntryError(LEditBereich, textNo(103), textNo(96));
        return false;
    }
    // There is no converter before the first reading or after HidePage. This test has to come
    // before the conversion below.
    if (!m_converter || m_converter->GetRatio() == 0.0 || m_converter->GetFactor() == 0.0) {
        // a unit without a usable ratio (a mass unit of density 0) converts nothing
        ShowEntryError(LEditBereich, textNo(103), textNo(1181));
        return false;
    }
    const double v = m_converter->ToBaseUnit(floatTextToDouble(text));
    // Both sides are in the base unit. A range equal to the calibrated maximum passes without a
    // question.
    if (v <= m_caliMax)
        return true;
    const QString m = t(783).arg(floatText(m_converter->FromBaseUnit(m_caliMax)) + QLatin1Char(' ') +
                                 m_converter->GetUnit());
    ShowEntryError(LEditBereich, textNo(103), m);
    // Exceeding the calibrated maximum is left to the user: yes accepts the range as typed, while
    // no replaces the text and fails the check, so Apply writes nothing.
    if (platform::question(this, m + QLatin1Char(' ') + t(193), t(91)))
        return true;
    LEditBereich->setText(floatText(m_caliMax * m_knUnit * m_knScale));
    return false;
}

bool TParamAdjustRange::CheckDynamic()
{
    setWhite(LEditDynamic);
    const QString text = LEditDynamic->text();
    if (text.isEmpty()) {
        ShowEntryError(LEditDynamic, textNo(103), textNo(728));
        return false;
    }
    if (!isFloat(text)) {
        ShowEntryError(LEditDynamic, textNo(103), textNo(96));
        return false;
    }
    bool ok = false;
    // isFloat also lets a text such as "1.5" through. The validator restricts only typing, not
    // text set from code, so whole numbers are enforced here.
    const int value = text.trimmed().toInt(&ok);
    if (!ok) {
        ShowEntryError(LEditDynamic, textNo(103), textNo(96));
        return false;
    }
    if (value < 0) {
        ShowEntryError(LEditDynamic, textNo(103), textNo(728));
        return false;
    }
    // These two cases are only reported. The check still passes, so 0 and values above 1000 can be
    // applied; for 0 the minimum is shown as "0".
    if (value > 1000)
        ShowEntryError(LEditDynamic, textNo(103), t(782).arg(1000.0, 0, 'f', 1));
    else if (value == 0)
        ShowEntryError(LEditDynamic, textNo(103), t(944).arg(1));
    return true;
}

namespace {

bool checkLimits(TParamBaseOption* page, QLineEdit* edit, double min, double max, int outside,
                 const std::function<void(QLineEdit*, int)>& error)
{
    (void)page;
    setWhite(edit);
    const QString text = edit->text();
    if (text.isEmpty()) {
        error(edit, 728);
        return false;
    }
    if (!isFloat(text)) {
        error(edit, 96);
        return false;
    }
    // Both limits are themselves allowed: with 0 to 50, a temperature of 50 passes and 50.1 is
    // reported with the text number given in outside.
    const double v = floatTextToDouble(text);
    if (v < min || v > max) {
        error(edit, outside);
        return false;
    }
    return true;
}

} // namespace

bool TParamAdjustRange::CheckTemperature()
{
    return checkLimits(this, EditTemp, 0, 50, 1056,
                       [this](QLineEdit* e, int n) { ShowEntryError(e, textNo(103), t(n)); });
}

bool TParamAdjustRange::CheckPressure()
{
    return checkLimits(this, EditDruck, 700, 1500, 1057,
                       [this](QLineEdit* e, int n) { ShowEntryError(e, textNo(103), t(n)); });
}

// Returns the job that writes the page, or an empty one when nothing may be written. The tests go
// from the state of the page to the user's consent and then to the entries, so a question about
// reference conditions comes before any field error.
TParamBaseOption::TDeviceJob TParamAdjustRange::ApplyJob()
{
    // LabelEnter doubles as the flag for an open entry: focus in a watched field other than
    // kn_scale shows it, Enter hides it. Focus alone is enough, so Apply after merely clicking
    // into the range field reads again and writes nothing. isHidden reports the label's own state,
    // even while the page around it is hidden.
    if (!LabelEnter->isHidden()) {
        // an entry not confirmed with Enter is dropped: the instrument's values are shown again
        LabelEnter->hide();
        UpdateView();
        return {};
    }
    if (!m_valuesRead) {
        // what was not read would go back as "0"
        platform::messageBox(this, t(1180), t(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);
        return {};
    }
    // A flow in a standard unit holds only for its reference pressure and temperature, so the user
    // has to confirm both before they are written.
    if (TUnitConverter::UnitTypeOf(cbEinheit->currentText()) == TUnitConverter::UNIT_STANDARD) {
        const QString text = t(1084) + QStringLiteral("\r\n\r\n") + t(1160) + QStringLiteral("\r\n   p =") +
                             EditDruck->text() + QStringLiteral("\r\n   T =") + EditTemp->text();
        if (!platform::question(this, text, t(1082)))
            return {};
    }
    if (!Validate())
        return {};
    // All values are taken from the controls here and captured by copy, so the job needs no widget
    // when it runs. The kn fields are written even while the expert view is off and they are
    // hidden.
    const QString unit = cbEinheit->currentText();
    const double knScale = floatTextToDouble(LEditkn_scale->text());
    const double knUnit = floatTextToDouble(LEditkn_unit->text());
    const double dynamics = floatTextToDouble(LEditDynamic->text());
    const double temperature = floatTextToDouble(EditTemp->text());
    const double pressure = floatTextToDouble(EditDruck->text());
    const double range = floatTextToDouble(LEditBereich->text());
    for (QLineEdit* e : {LEditkn_scale, LEditkn_unit})
        if (!isFloat(e->text()) || floatTextToDouble(e->text()) == 0.0) {
            // a scaling of 0 would make every flow of the instrument 0
            ShowEntryError(e, textNo(103), textNo(96));
            return {};
        }
    return [=](CDeviceNew* d) {
        // Unlocking comes first, and a refusal ends the job before anything is written.
        // OID_FlowSoll is set to 0 before unit, scaling and range change.
        if (!d->unlock())
            throw CRefusal(t(1179).arg(int(OID_Password)));
        writeFloat(d, OID_FlowSoll, 0);
        writeText(d, OID_FlowEinheit, unit);
        writeFloat(d, OID_kn_Unit, knUnit);
        writeFloat(d, OID_kn_Scale, knScale);
        writeFloat(d, OID_RefTemp, temperature);
        writeFloat(d, OID_RefPressure, pressure);
        writeFloat(d, OID_FlowRange, range);
        writeFloat(d, OID_Messdynamik_Limitierung, dynamics);
    };
}

// The page then shows what the instrument holds after the write, not what was typed, and
// ShowReading clears the dirty mark.
void TParamAdjustRange::AfterApply() { UpdateView(); }

void TParamAdjustRange::HidePage()
{
    // A page read still under way finds this false in readShown and does not bring the page back
    // over the one now shown.
    m_wanted = false;
    if (!isHidden())
        HideView();
    m_converter.reset();
}

void TParamAdjustRange::SetLanguageTexts()
{
    BtnApply->setText(t(320));
    BtnUndo->setText(t(322));
    CheckExpert->setText(t(323));
    Label1->setText(t(40));
    LabelDescription->setText(t(324));
    LabelHeaderLine->setText(t(325));
    LabelBereich->setText(t(339));
    LabelDynamic->setText(t(340));
    LabelMin->setText(t(341));
    GroupBox3->setTitle(QString());
    Label2->setText(t(775));
    LabelTemp->setText(t(544));
    LabelDruck->setText(t(939));
    LabelDichte->setText(t(940));
    LabelEnter->setText(t(974));
    // Uses the unit chosen in the box, which can differ from m_unit while a change has not been
    // applied.
    ShowReferenceConditions(cbEinheit->currentText());
}
