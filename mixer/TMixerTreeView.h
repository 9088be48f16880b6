#pragma once
// The left half of the mixer tab: the data logger's project tree made for gas mixtures. Its second
// node is the operation mode (the run settings and the mixer type), each channel is named by its
// instrument's gas and serial number, each gas shows its share, and a label under the tree sums the
// shares of the mixture. Two buttons save the project and open another one through the frame.
//
// The gas short names in the channel names are read on the bus; the tree names a channel by its
// serial number until they have come.

#include "TProjectTreeView.h"

#include <QHash>
#include <QSet>

class QLabel;
class TMixDocProject;
class TViewSetupGas;
class TViewSetupGasSignal;
class TXViewOperationModeSetup;

class TMixerTreeView : public TProjectTreeView
{
    Q_OBJECT
public:
    explicit TMixerTreeView(QWidget *owner = nullptr);

    void SetDocument(TDocument *document) override;
    void SetLanguageTexts() override;
    void RebuildTree() override;
    void OnDocumentChanged(TMessage &message) override;
    // While a mix runs the project is neither saved nor replaced: the buttons wait with the tree.
    void Dispatch(TMessage &message) override;

    // The project's mix mode (MIX_MODE_TOTAL_SETPOINT without a mixer project).
    static int GetMixMode(const TDocument *project);
    // The sum label in the total set-point mode, none in the meter reference mode.
    void ShowSumPanelForMode();
    // Whether an instrument (a controller or not) may be the channel being set up in this mode; the
    // user is told why not.
    bool CheckDeviceForMixMode(bool controller);
    void DeleteAllChannels();
    // The sum of the gases' shares of the mixture, as the label shows it.
    double SumOfShares() const;
    // A share as the tree and the setup views show it: at least one decimal, at most three.
    static QString ShareText(double share);
    // Gas short names asked of the bus that have not come yet.
    int ReadsInFlight() const { return m_readsInFlight; }

    // ---- handlers ----
    void ButtonOpenClick();
    void pumSetupChannelPopup();
    void pumTreeViewPopup();

    // ---- the form ----
    QWidget *PanelSum = nullptr;
    QLabel *LabelSumOfGases = nullptr;
    QPushButton *ButtonOpen = nullptr;

    TViewSetupGas *SetupGas() const;
    TViewSetupGasSignal *SetupGasSignal() const;
    TXViewOperationModeSetup *ModeSetup() const;

protected:
    TViewSetupChannel *NewSetupChannel(QWidget *area) override;
    TViewSetupSignal *NewSetupSignal(QWidget *area) override;
    TViewXSetup *NewXSetup(QWidget *area) override;

private:
    TMixDocProject *MixProject() const;
    // The channels' and gases' texts after the rebuild. A channel whose name changed is told to the
    // project's views (the channel views show the name) once the present message is handled.
    void NameNodes();
    void ShowSum();
    void ReadGasNames();

    // The mode node's text in a mode the tree does not name keeps the last one.
    QString m_modeText;
    QHash<QString, QString> m_gasNames; // serial number -> gas short name read
    QSet<QString> m_gasNamesAsked;
    int m_readsInFlight = 0;
    bool m_renamePosted = false;
};
