// The measuring range page's part that depends on the flow unit: the reference conditions that
// belong to a unit, and the instrument's scaling and range converted into another unit.

#include "TParamAdjustRange.h"

#include "CException.h"
#include "GlobalFunctions.h"
#include "TUnitConverter.h"
#include "UiService.h"
#include "deviceNew.h"
#include "enumOrderID.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString t(int n) { return SLanguageManager::getText(n); }

// The limit is inclusive: a density of 0.08989 passes both here and in IsDensityValid, while 0 or
// anything smaller rules out a mass unit.
constexpr double kMinDensity = 0.08989;
constexpr double kNormalPressure = 1013.25;

} // namespace

void TParamAdjustRange::SetTemperatureGroup(bool visible)
{
    for (QWidget* w :
         {static_cast<QWidget*>(LabelTemp), static_cast<QWidget*>(EditTemp), static_cast<QWidget*>(Label3)})
        w->setVisible(visible);
}

void TParamAdjustRange::SetPressureGroup(bool visible)
{
    for (QWidget* w :
         {static_cast<QWidget*>(LabelDruck), static_cast<QWidget*>(EditDruck), static_cast<QWidget*>(Label4)})
        w->setVisible(visible);
}

void TParamAdjustRange::SetDensityGroup(bool visible)
{
    for (QWidget* w : {static_cast<QWidget*>(LabelDichte), static_cast<QWidget*>(EditDichte),
                       static_cast<QWidget*>(LabelDichteUnit)})
        w->setVisible(visible);
}

// Only the controls change here, not the stored conditions. Apply is shown first so that a hide
// left by an earlier refused unit does not stick; the branch for a mass unit without a usable
// density hides it again.
void TParamAdjustRange::ShowReferenceConditions(const QString& unit)
{
    BtnApply->show();
    switch (TUnitConverter::UnitTypeOf(unit)) {
    case TUnitConverter::UNIT_STANDARD:
        GroupBoxStandardConditions->setTitle(t(1051));
        EditTemp->setText(formatUpToDecimals(m_refTemperature, 2));
        EditDruck->setText(formatUpToDecimals(m_refPressure, 2));
        SetTemperatureGroup(true);
        SetPressureGroup(true);
        SetDensityGroup(false);
        EditTemp->setEnabled(true);
        EditDruck->setEnabled(true);
        EditDichte->setText(LEditDensity->text());
        break;
    case TUnitConverter::UNIT_MASS:
        // This test uses the stored density, whereas RecalculateFrom takes the text of
        // LEditDensity, so a change to how either is filled has to keep the two in step.
        if (m_density < kMinDensity) {
            platform::messageBox(this, t(1055), t(103), platform::MsgButtons::Ok, platform::MsgIcon::Warning);
            SetTemperatureGroup(false);
            SetPressureGroup(false);
            SetDensityGroup(true);
            BtnApply->hide();
            break;
        }
        GroupBoxStandardConditions->setTitle(t(1053));
        SetTemperatureGroup(false);
        SetPressureGroup(false);
        SetDensityGroup(true);
        EditTemp->setEnabled(false);
        EditDruck->setEnabled(false);
        EditDichte->setText(LEditDensity->text());
        break;
    case TUnitConverter::UNIT_NORMAL: {
        const int index = TUnitConverter::IndexOfUnit(unit);
        GroupBoxStandardConditions->setTitle(t(1052));
        // Pressure and temperature belong to the unit itself and come from the converter's table,
        // which is why both fields are locked below.
        EditDruck->setText(pointToDecimalSeparator(TUnitConverter::GetRefPressure(index)));
        EditTemp->setText(TUnitConverter::GetRefTemperature(index));
        SetTemperatureGroup(true);
        SetPressureGroup(true);
        SetDensityGroup(false);
        EditTemp->setEnabled(false);
        EditDruck->setEnabled(false);
        break;
    }
    default: SetPressureGroup(false); break;
    }
}

// Works in two bus jobs: the first reads the reference temperature where a standard unit needs it,
// and its completion shows the unit's conditions and starts the second one, RecalculateForUnit.
void TParamAdjustRange::OnUnitChange()
{
    const QString unit = cbEinheit->currentText();
    LabelEnter->hide();
    BindActiveDevice();
    const int type = TUnitConverter::UnitTypeOf(unit);
    // Shared between the bus job, which may fill it, and the completion, which reads it after this
    // method has returned. It starts with the present value, so a unit that needs no read carries
    // that value on.
    auto temperature = std::make_shared<double>(m_refTemperature);
    RunOnBus(
        [type, temperature](CDeviceNew* d) {
            if (type == TUnitConverter::UNIT_STANDARD)
                *temperature = paramio::readFloat(d, OID_RefTemp);
        },
        [this, unit, type, temperature](const TBusOutcome& outcome) {
            if (outcome.kind != TBusOutcome::Kind::Done) {
                m_valuesRead = false;
                ShowBusFailure(outcome);
                return;
            }
            if (type == TUnitConverter::UNIT_STANDARD)
                m_refTemperature = *temperature;
            else if (type == TUnitConverter::UNIT_NORMAL)
                m_refTemperature = 0;
            // Each unit change starts again from 1013.25, also for a standard unit; a pressure
            // entered before is not carried over.
            m_refPressure = kNormalPressure;
            // Has to come before the recalculation: it shows Apply again, and the recalculation
            // hides Apply if the setting cannot be converted.
            ShowReferenceConditions(unit);
            RecalculateForUnit(unit, m_refTemperature, m_refPressure);
            SetDirtyValue(true);
        });
}

void TParamAdjustRange::RecalculateForUnit(const QString& unit, double temperature, double pressure)
{
    auto present = std::make_shared<TUnitReading>();
    RunOnBus(
        [present](CDeviceNew* d) {
            using namespace paramio;
            present->unit = readText(d, OID_FlowEinheit);
            present->knUnit = readFloat(d, OID_kn_Unit);
            present->knScale = readFloat(d, OID_kn_Scale);
            present->pressure = readFloat(d, OID_RefPressure);
            present->temperature = readFloat(d, OID_RefTemp);
            present->density = readFloat(d, OID_Density);
            present->range = readFloat(d, OID_FlowRange);
            // The cast keeps the low 16 bits as an unsigned number, so a version read as -1 counts
            // as 65535 and not as older than the minimum.
            present->hardware = unsigned(quint16(readInt(d, OID_HardwareVersion)));
            present->variant = d->getVariant();
            present->minHardware = d->getMinHwNewUnitAdj();
        },
        [this, present, unit, temperature, pressure](const TBusOutcome& outcome) {
            if (outcome.kind != TBusOutcome::Kind::Done) {
                // nothing converted from values that were not read
                m_valuesRead = false;
                ShowBusFailure(outcome);
                return;
            }
            RecalculateFrom(*present, unit, temperature, pressure);
        });
}

// Divides the present unit's own ratio and factor out of the instrument's scaling, which leaves
// the unit-independent parts a and b, and multiplies these by the ratio and factor of the new
// unit.
bool TParamAdjustRange::RecalculateFrom(const TUnitReading& present, const QString& unit, double temperature,
                                        double pressure)
{
    // For a normal unit on variant 1 the temperature read is replaced by 0, the same value
    // OnUnitChange passes for a normal unit.
    double t0 = present.temperature;
    if (TUnitConverter::UnitTypeOf(present.unit) == TUnitConverter::UNIT_NORMAL && present.variant == 1)
        t0 = 0;
    const TUnitConverter k0(present.unit, t0, present.pressure, present.density);
    // The new unit uses the density in the page's field, while the present unit above uses the one
    // read from the instrument. Text that is no valid density counts as 0.
    const double density = IsDensityValid(LEditDensity->text()) ? floatTextToDouble(LEditDensity->text()) : 0;
    // Both labels take the new unit even if the conversion is refused below; only the value fields
    // keep their content then.
    LblUnit->setText(unit);
    LblUnit1->setText(unit);
    if (k0.GetRatio() == 0.0 || k0.GetFactor() == 0.0 || present.knUnit == 0.0 || present.knScale == 0.0) {
        // the present setting (a mass unit of density 0, a scaling of 0) has no inverse: what it
        // would give is no scaling at all, so nothing may be applied until the page is read again
        platform::messageBox(this, t(1181), t(103), platform::MsgButtons::Ok, platform::MsgIcon::Error);
        BtnApply->hide();
        return false;
    }
    const double a = present.knUnit / k0.GetRatio();
    const double b = present.knScale / k0.GetFactor();
    ReplaceConverter(unit, temperature, pressure, density);
    TUnitConverter& k = *m_converter;
    k.SetFactor(k.GetFactor() * b);
    k.SetRatio(k.GetRatio() * a);
    if (k.GetRatio() == 0.0 || k.GetFactor() == 0.0) {
        // a mass unit without a usable density: its warning was shown and Apply is hidden
        BtnApply->hide();
        return false;
    }
    // Hardware from the minimum version on keeps ratio and factor apart. Older hardware gets their
    // product as the one ratio with a scale of 1, so the overall scaling is the same either way.
    if (int(present.hardware) >= present.minHardware) {
        m_knUnit = k.GetRatio();
        m_knScale = k.GetFactor();
    } else {
        m_knUnit = k.GetRatio() * k.GetFactor();
        m_knScale = 1;
        k.SetRatio(m_knUnit);
        k.SetFactor(1);
    }
    // The range follows the change of the overall scaling. With ratio and factor 1 and 1 before,
    // 0.5 and 4 now, and kn values 2 and 3, the new kn values are 1 and 12 (12 and 1 on older
    // hardware), and a range of 100 becomes 100 * 12 / 6 = 200.
    m_range = present.range * m_knUnit * m_knScale / present.knUnit / present.knScale;
    LEditBereich->setText(formatSignificant(m_range));
    const double dynamics = floatTextToDouble(LEditDynamic->text());
    if (dynamics > 0)
        ShowMinimum(dynamics);
    LEditkn_scale->setText(paramio::floatText(k.GetFactor()));
    LEditkn_unit->setText(paramio::floatText(k.GetRatio()));
    // Replaces what ShowReferenceConditions put into these fields with the conditions the
    // converter really calculated with.
    EditTemp->setText(paramio::floatText(k.GetTemperature()));
    EditDruck->setText(paramio::floatText(k.GetPressure()));
    return true;
}

bool TParamAdjustRange::IsDensityValid(const QString& text)
{
    return isFloat(text) && floatTextToDouble(text) >= kMinDensity;
}
