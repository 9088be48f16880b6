#pragma once
// The signals page: the range of the analog output of the measured value and of the analog
// set-point input, the control mode, the power-up set-point and the cut-off flow. Generations 4 to 6
// code a signal range as a range kind, a current-or-voltage flag and a letter of the type code;
// generation 3 keeps the index of the chosen entry. Reads and writes run on the bus; a read the
// instrument did not answer is said and never written back.

#include "TParamBaseOption.h"

#include <QStringList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

// One entry of the range list of generations 4 to 6.
struct TSignalRange {
    const char* text; // empty: a language text (user ranges)
    int kind;
    int flag;
    char letter;
};

class TParamSignalView : public TParamBaseOption
{
    Q_OBJECT
public:
    TParamSignalView(QWidget* owner, const TParamPageHost& host);

    static const TSignalRange Ranges[8];
    // The list entry of a range kind and flag as an instrument of generation 4 to 6 holds them.
    static int EntryOf(int kind, int flag);
    // The entry of a control mode value; -1 when the mode has none.
    static int ModeEntryOf(int mode);
    static int ModeOfEntry(int entry);
    // Generation 3: the unit a type code letter stands for.
    static QString UnitOfLetter(QChar letter);

    void ReadFromDevice() override;
    void HidePage() override;
    void SetLanguageTexts() override;

    // Handlers.
    void MesswertausgabeClick();
    void SollwertvorgabeClick();
    void ModusBoxSelect();
    void PowerUpSetClick();
    void PowerUpValChange();
    bool Validate();

    int ControlModeValue() const { return m_mode; }
    bool ValuesRead() const { return m_valuesRead; }
    int SelectedOutput() const;
    int SelectedInput() const;
    void SelectOutput(int entry);
    void SelectInput(int entry);

    QGroupBox* Sollwertvorgabe = nullptr;
    QGroupBox* Messwertausgabe = nullptr;
    QButtonGroup* InputButtons = nullptr;
    QButtonGroup* OutputButtons = nullptr;
    QGroupBox* ModusGroup = nullptr;
    QComboBox* ModusBox = nullptr;
    QGroupBox* Aufstartwert = nullptr;
    QCheckBox* PowerUpSet = nullptr;
    QLineEdit* PowerUpVal = nullptr;
    QLabel* SUpLabel = nullptr;
    QLabel* PowerUpLabel = nullptr;
    QGroupBox* Schleichmenge = nullptr;
    QLineEdit* CutOff = nullptr;
    QLabel* CutLabel = nullptr;
    QGroupBox* GroupBoxUserOutput = nullptr;
    QLineEdit* EditOutputMin = nullptr;
    QLineEdit* EditOutputMax = nullptr;
    QLabel* LabelOutputUnit = nullptr;
    QGroupBox* GroupBoxUserInput = nullptr;
    QLineEdit* EditInputMin = nullptr;
    QLineEdit* EditInputMax = nullptr;
    QLabel* LabelInputUnit = nullptr;

protected:
    TDeviceJob ApplyJob() override;
    void AfterApply() override;
    TReadBack UndoReadBack() override;

private:
    // What the page reads of the instrument, read on the bus and shown on the GUI thread.
    struct TReading;
    static void Read(CDeviceNew* d, TReading* r);
    void ShowReading(const TReading& r);
    void FillRadio(QGroupBox* box, QButtonGroup* group, const QStringList& texts);
    void UserRangeClick(bool output);
    bool CheckUserGroup(bool output);

    int m_mode = 0;
    int m_type = 0;
    bool m_controller = false;
    bool m_pressure = false;
    double m_range = 0;
    QString m_rangeText; // the range as the instrument gave it
    bool m_valuesRead = false;
    bool m_wanted = false; // shown by the frame and not hidden since
};
