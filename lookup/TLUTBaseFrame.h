#pragma once
// The frame of the main window's adjustment tab: five correction modes as a column of mode buttons, a
// scheme picture of the chosen set-up, and the correction frames, of which one at a time is shown (the
// hand frame for the correction list and hand valve modes, the reference frame for the gas controller
// and gas meter modes). The chosen mode is kept in the settings file. Which modes are offered follows
// the active instrument, read on the bus each time the tab is shown.
//
// The production data mode (its own frame and document) is offered only with a production data folder
// in the settings; without one a stored production data mode falls back to the hand valve mode.

#include "TBaseFrame.h"
#include "TLookupDeviceInfo.h"

#include <QSize>

#include <array>

class IBus;
class QToolButton;
class QButtonGroup;
class TLutKorrektur;
class TLutKorrekturDat;
class TLutKorrekturHand;
class TLutKorrekturReference;

class TLUTBaseFrame : public TBaseFrame
{
    Q_OBJECT
public:
    enum { MODE_CORRECTION_LIST, MODE_HAND_VALVE, MODE_GAS_CONTROLLER, MODE_GAS_METER, MODE_QENT_ONLY, MODE_COUNT };

    TLUTBaseFrame(QWidget* owner, IBus* bus);
    ~TLUTBaseFrame() override;

    QString GetTitle() override;
    bool CanClose() override;
    void HideFrame() override;
    void ShowFrame() override;
    void SetLanguageTexts() override;

    // The mode buttons' click handler.
    void RadioGroup1Click(int mode);
    void SetModeButtonDown(int mode);
    void EnableModeButtons();
    void UpdateModeImages();

    // Which mode buttons an instrument enables (correction list, hand valve, gas controller, gas
    // meter, production data), from those enabled now: an instrument of another kind changes none.
    static std::array<bool, MODE_COUNT> ModeButtonsEnabled(int deviceType, bool controller,
                                                           const std::array<bool, MODE_COUNT>& now);

    int ModeIndex = MODE_CORRECTION_LIST;
    TDocLookup* CurrentDocument = nullptr;
    TLutKorrekturHand* HandFrame = nullptr;
    TLutKorrekturReference* ReferenceFrame = nullptr;
    TLutKorrekturDat* DatFrame = nullptr;
    std::array<QToolButton*, MODE_COUNT> ModeButtons{};
    QToolButton* BtnKorrekturliste = nullptr;
    QToolButton* BntHandventil = nullptr;
    QToolButton* BtnGasRegler = nullptr;
    QToolButton* BtnGasMeter = nullptr;
    QToolButton* BtnQentOnly = nullptr;
    std::array<QLabel*, 4> ModeImages{};
    QLabel* LabelNoDevice = nullptr;
    // The scheme picture file shown now (below the program folder), "" none.
    QString SchemePicture() const { return m_scheme; }
    // A device read on the bus is on its way (the tab was shown, the frames follow when it ends).
    bool DeviceReadPending() const { return m_readPending; }

    // The size of a mode button's glyph, and of the mark that lies over it while the mode is off.
    static constexpr QSize kGlyphSize{36, 35};

signals:
    // The mode frames have been shown after the device read.
    void shown();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void placeModeImage(int mode);
    void setScheme(const QString& file);
    void applyDevice(const TLookupDeviceInfo& info);
    void measuringChanged(bool on);
    bool anyMeasuring() const;

    IBus* m_bus = nullptr;
    QButtonGroup* m_group = nullptr;
    QString m_scheme;
    bool m_readPending = false;
    int m_reads = 0;
};
