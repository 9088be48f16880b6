#pragma once
// Edits one gas of a gas channel: the data logger's signal setup view made for the mixer. The user
// chooses measured flow or flow set-point, enters the gas's share of the mixture (shown for a gas
// that is dosed), its colour, label and visibility, and may write a set-point script. Storing makes a
// gas with a share the flow set-point that is dosed, one without the measured flow.

#include "SLanguageManager.h"
#include "TViewSetupSignal.h"

class QLabel;
class QLineEdit;
class TBalloonMark;
class TDocGasLogger;
class TGasMixSetup;
class TMixDocProject;

class TViewSetupGasSignal : public TViewSetupSignal
{
    Q_OBJECT
public:
    explicit TViewSetupGasSignal(QWidget *owner = nullptr);

    void SetLanguageTexts() override;
    void UpdateView() override;
    void Apply() override;
    QStringList GetOfferedSignals() const override;
    // The share the user may store: none (valid) or the text that says why not.
    static TTextNo CheckShare(const QString &text, int mixMode);
    // Whether the entries may be stored (the user is told why not).
    bool InputValid();
    bool ShareControlsShown() const;

    // ---- handlers ----
    void btnSaveClick() override;
    void cboSignalsChange() override;
    void EditProzentEnter();
    void ImgHintClick();
    // The refusal's balloon closed: the share takes its own colour again.
    void BalloonHintErrrorClose();

    // ---- the form ----
    QLabel *LabelProz = nullptr;
    QLineEdit *EditProzent = nullptr;
    QLabel *LabelProzent = nullptr;
    QLabel *ImgHint = nullptr;
    QLabel *LabelMissing = nullptr;
    QLineEdit *EditSumTo100 = nullptr;
    QLabel *Label6 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A new gas that is dosed starts as the flow set-point, the reference meter's as its flow.
    int FirstChoice() const override;
    // A gas whose label is the flow set-point's display text is the flow set-point of the script
    // panel and its preview, whatever signal is chosen.
    QString ScriptSetpointText() const override;

private:
    TMixDocProject *MixProject() const;
    TDocGasLogger *GasChannel() const;
    TGasMixSetup *Gas() const;
    void ShowShareControls(bool shown);
    // The entries of the signal list in the current language.
    void NameSignals();
    // The share controls (and for a new gas the choice) as the gas, the mode and the offer say.
    void ApplyShareRules(bool reread);
    void Refuse(TTextNo text);
    // The entry of a signal key in the choice; -1 when it is not offered.
    int IndexOf(const QString &key) const;
    bool SetpointChosen() const;
    // The first channel of a meter-reference mix, whose meter gives the reference.
    bool IsReferenceChannel() const;

    QWidget *m_shareRow = nullptr;
    TBalloonMark *m_mark = nullptr;
    bool m_rereading = false;
    // A re-read waits for the instrument's functions to set the share controls.
    bool m_sharesPending = false;
};
