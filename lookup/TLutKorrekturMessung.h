#pragma once
// What the two measuring correction frames share (hand valve, reference instrument): the measuring
// panel with its sample counter, the set-point instrument group (a controller that sets the flow when
// the instrument under test is a meter), the "* Spot" button (and the "Stop" button the reference
// frame shows) and one line measurement at a time on the bus (TLineMeasurement).
//
// While a measurement runs nothing else starts: the start buttons, the action buttons, the list and
// the file menu are disabled, the main window keeps its tab (the page is busy) and the mode chooser
// its mode. Stopping, a lost port or a refusing instrument resume the polling before the frame is
// idle again.

#include "TLineMeasurement.h"
#include "TLutKorrektur.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class TLutKorrekturMessung : public TLutKorrektur
{
    Q_OBJECT
public:
    TLutKorrekturMessung(QWidget* owner, IBus* bus);
    ~TLutKorrekturMessung() override;

    // The undo and default bits follow what the document's files hold; the grid keeps the frame's
    // fixed columns.
    void OnDocumentChanged(TMessage& message) override;
    bool IsMeasuring() const override;
    void StopMeasurement() override;
    // The "Stop" button: the running measurement ends at its next step.
    virtual void TViewLookupEditor1BDelClick();
    void CheckBoxSollwertvorgabeClick();
    virtual void SetMeasuring(bool on);

    QLabel* Panel1 = nullptr;
    QLabel* Label4 = nullptr;
    QGroupBox* GroupBoxSollwertVorgbeOstra = nullptr;
    QCheckBox* CheckBoxSollwertvorgabe = nullptr;
    QLabel* LabelSollwertVorgabe = nullptr;
    QLineEdit* EditSNSollwertvorgabe = nullptr;
    TLineMeasurement* Measurement = nullptr;

signals:
    // The frame asks the chooser for another scheme picture (a file below the program folder).
    void schemePictureWanted(const QString& file);
    void measuringChanged(bool on);

protected:
    // The line of a grid row, after the checks every measurement makes: a row that is no line (the
    // header), a line without samples and an instrument without a flow range are refused with a
    // message. -1 when refused.
    int MeasurableLine(int row);
    // The serial number entered for the set-point instrument, when the group is in use; else "".
    QString SetpointSerialEntered() const;
    // The line's nominal flow in the instrument's unit, whatever the list shows.
    QString NominalFlowText(const TListElement& line);
    // The scheme picture of the set-point option when it is cleared.
    virtual QString PlainSchemePicture() const = 0;
    // The measurement of the current line ended.
    virtual void MeasurementEnded(TLineMeasurement::End end, const QString& text) = 0;
    virtual void ShowSample(int number, double dutRead, double dutMean, double referenceShown) = 0;
    void ShowCountdown(int seconds);
    // The error of a line measured against a reference: 100 - DUT x (100 / Reference), 0 when the
    // reference is (about) 0.
    static float referenceError(float dut, float reference);
    // Writes the measurement's sums into the current line (a stopped measurement keeps them undivided).
    void StoreSums(TListElement& line, bool divide, bool withReference);
    void LineChanged();
    // The editor shows the nominal column again as its menu says (percent or absolute).
    void ApplyValueDisplay();
    // The captions both frames share; menuText is the caption of the frame's file menu.
    void SetSharedLanguageTexts(TTextNo menuText);

    int FixedColumns = 0;

    int CurrentIndex = -1;
    QString CounterFormat;
    // The current line as it was before its sampling began: a measurement that ends without a single
    // reference reading puts it back.
    TListElement LineBeforeSampling{nullptr, 0.0f};

private:
    bool m_measuring = false;
};
