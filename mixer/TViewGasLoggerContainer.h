#pragma once
// The right half of the mixer tab: the data logger's run panel made for gas mixtures. Start checks
// the mix first (the project's start checks, with what the first channel's instrument is read on the
// bus), the total set-point of the mixture is entered here and checked against the instruments'
// ranges, and Stop offers to set every controller back to 0. There are no alarm switches.

#include "TMixDocProject.h"
#include "TViewLoggerContainer.h"

#include <QHash>
#include <QList>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TViewGasLoggerContainer : public TViewLoggerContainer
{
    Q_OBJECT
public:
    explicit TViewGasLoggerContainer(QWidget *owner = nullptr);

    void SetLanguageTexts() override;
    void UpdateView() override;

    // Whether the mix may start, asked with what the first channel's instrument is; the user is told
    // why not.
    bool CheckMixSetup(TMixDocProject::TRole firstRole);
    // The set-point entry beside the run controls.
    void ShowSetpointEntry(bool shown);
    // The sum of the channels' full-scale flows as read last (mix mode 0; 0 otherwise).
    double ComputeSumOfAllFlows() const;

    // Why a total set-point is refused: 0 (taken, value set) or the text shown as the balloon's;
    // header is the balloon's header. ranges: each channel's full-scale flow (negative: not known)
    // with its gases' shares.
    struct TChannelRange {
        double range = -1;
        QList<double> shares;
    };
    static int CheckTotalSetpoint(const QString &text, double sumOfAllFlows, const QString &unit,
                                  const QList<TChannelRange> &channels, float &value, QString &header,
                                  QString &message);

    // ---- handlers ----
    void BtnStartClick() override;
    // Resuming a paused mix shows the channels again as they stand.
    void BtnPauseClick() override;
    void BtnStopClick() override;
    // Checks the typed total set-point and hands it to the mix; false (a balloon says why) when refused.
    bool ButtonSollOkClick();

    // ---- the form ----
    QLabel *LabelSollwert = nullptr;
    QLineEdit *EditSollwert = nullptr;
    QPushButton *ButtonSollOk = nullptr;
    QLabel *LabelUnit = nullptr;

    // Reads handed to the bus that have not reported back yet.
    int ReadsInFlight() const { return m_readsInFlight; }

protected:
    TViewChannel *NewChannelView(QWidget *host) override;
    TViewLoggerContainer *NewZoomContainer(QWidget *window) override;

private:
    TMixDocProject *MixProject() const;
    // Reads the channels' full-scale flows (and the first one's flow unit) on the bus when the
    // channels changed.
    void ReadRanges();
    void Start();
    // PrepareRun on the bus; then hears the start found there (not after a failed bus job).
    void StartOnBus(const QList<TMixDocProject::TChannelStart> &channels, bool zeroSwitchedOff,
                    const QHash<QString, TMixDocProject::TRole> &roles,
                    std::function<void(const TMixDocProject::TRunStart &)> then);
    // Sets every controller (or those serial numbers) to 0 and names those that did not take it,
    // offering to try them again.
    void ZeroSetpoints(const QStringList &only);

    QHash<QString, double> m_ranges; // serial number -> full-scale flow read
    QString m_rangesOf;              // the channels whose ranges were asked
    int m_readsInFlight = 0;
    bool m_starting = false;
};
