#pragma once
// The measuring range page: the flow unit of the measured values, the range in that unit and the
// measuring dynamics with the smallest measurable flow, the reference conditions of the unit, the
// lookup table (one per gas) the instrument uses, and as expert fields the kn scaling factors, the
// density and the calibration maximum. A change of unit converts the instrument's present scaling
// and range into the new unit; Apply writes unit, factors, conditions, range and dynamics.
//
// Every exchange runs on the bus: a read fills a TRangeReading there and the page shows it when the
// job reports back. A read the instrument did not answer is never shown as a value nor written
// back: the page then says so and Apply writes nothing until the page was read whole.

#include "TParamBaseOption.h"
#include "TParamPageJobs.h"

#include <QStringList>

#include <memory>

class QComboBox;
class QGroupBox;
class QLineEdit;
class TUnitConverter;

// What the page reads of the instrument in one job.
struct TRangeReading {
    QString unit;          // 21
    QString density;       // 62
    QString knSccm;        // 63
    QString knUnit;        // 64
    QString knScale;       // 65
    QString temperature;   // 61
    QString pressure;      // 60
    QString range;         // 29
    QString dynamics;      // 72
    double offsetK0 = 0;   // 66
    QString gas;           // 34 of the accessed table
    int accessedTable = 0; // 52
};

// What a unit change needs of the instrument's present setting.
struct TUnitReading {
    QString unit;
    double knUnit = 0, knScale = 0, pressure = 0, temperature = 0, density = 0, range = 0;
    unsigned hardware = 0; // 19 as unsigned 16-bit
    int variant = 0;
    int minHardware = 0;
};

class TParamAdjustRange : public TParamBaseOption
{
    Q_OBJECT
public:
    TParamAdjustRange(QWidget* owner, const TParamPageHost& host);
    ~TParamAdjustRange() override;

    void ReadFromDevice() override;
    void HidePage() override;
    void UpdateView() override;
    void SetLanguageTexts() override;

    // Handlers.
    void OnUnitChange();
    void OnLutChange();
    void OnBereichEnter(int key);
    void OnDynamicEnter(int key);
    void OnKnScaleEnter(int key);
    void EditTempKeyUp(int key);
    void EditDruckKeyUp(int key);
    void LEditBereichEnter();
    void LEditkn_scaleEnter();
    void CheckExpertClick();

    void ShowMinimum(double dynamics);
    bool Validate();
    bool CheckRange();
    bool CheckDynamic();
    bool CheckTemperature();
    bool CheckPressure();

    // Unit change and reference conditions.
    void ShowReferenceConditions(const QString& unit);
    // Reads the instrument's present setting on the bus, then puts range, kn factors and
    // conditions of the unit into the fields.
    void RecalculateForUnit(const QString& unit, double temperature, double pressure);
    // The same with the present setting at hand; false (fields unchanged) where the instrument's
    // setting cannot be converted (a ratio, factor or scaling of 0).
    bool RecalculateFrom(const TUnitReading& present, const QString& unit, double temperature, double pressure);
    static bool IsDensityValid(const QString& text);

    // Whether the shown values were all read from the instrument.
    bool ValuesRead() const { return m_valuesRead; }
    const TUnitConverter* Converter() const { return m_converter.get(); }

    QComboBox* ComboGasart = nullptr;
    QComboBox* cbEinheit = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* LEditBereich = nullptr;
    QLineEdit* LEditDynamic = nullptr;
    QLineEdit* LEditMin = nullptr;
    QLabel* LabelBereich = nullptr;
    QLabel* LabelDynamic = nullptr;
    QLabel* LabelMin = nullptr;
    QLabel* LblUnit = nullptr;
    QLabel* LblUnit1 = nullptr;
    QLabel* LabelEnter = nullptr;
    QLineEdit* LEditkn_sccm = nullptr;
    QLineEdit* LEditkn_unit = nullptr;
    QLineEdit* LEditkn_scale = nullptr;
    QLineEdit* LEditDensity = nullptr;
    QLineEdit* LabeledEditCaliMaxRange = nullptr;
    QGroupBox* GroupBoxStandardConditions = nullptr;
    QLabel* LabelTemp = nullptr;
    QLineEdit* EditTemp = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* LabelDruck = nullptr;
    QLineEdit* EditDruck = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* LabelDichte = nullptr;
    QLineEdit* EditDichte = nullptr;
    QLabel* LabelDichteUnit = nullptr;

protected:
    TDeviceJob ApplyJob() override;
    void AfterApply() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowReading(const TRangeReading& r);
    void ReadView(std::function<void()> then = {});
    void ReplaceConverter(const QString& unit, double temperature, double pressure, double density);
    void SetTemperatureGroup(bool visible);
    void SetPressureGroup(bool visible);
    void SetDensityGroup(bool visible);

    double m_knSccm = 0, m_knUnit = 0, m_knScale = 0;
    double m_caliMax = 0;
    double m_range = 0, m_dynamics = 0;
    double m_refTemperature = 0, m_refPressure = 0, m_density = 0;
    QString m_unit;
    std::unique_ptr<TUnitConverter> m_converter;
    QList<QLabel*> m_expertLabels;
    bool m_valuesRead = false;
    bool m_wanted = false; // shown by the frame and not hidden since
    bool m_filling = false;
};

// The page's jobs on the bus read and write through the checked family every page shares.
namespace paramio {
using parampage::readFloat;
using parampage::readInt;
using parampage::readText;
using parampage::writeText;
// Written as the single-precision value the instrument keeps.
void writeFloat(CDeviceNew* device, int id, double value);
// A number as the page shows a value it computed: the shortest general form, with the program's
// decimal mark, so that the page's own checks and Apply read it back.
QString floatText(double value);
// The end of a page's read: false (the page's controls stay as they are) when the page was hidden
// meanwhile or the read failed, which is then told and the page shown with what it holds.
bool readShown(TParamBaseOption* page, bool wanted, const TBusOutcome& outcome);
} // namespace paramio
