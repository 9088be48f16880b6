#pragma once
// Edits one logged signal of a channel: which value it records, its label, colour and visibility,
// and for the two set-point signals the channel's set-point script, which Button1 translates into the
// channel's set-point program (one value per sample) shown as a list and a step chart. The project
// tree shows it while a signal is added or edited and disables itself meanwhile; the view enables
// the tree again when it hides.

#include "TCommandInterpreter.h"
#include "TView.h"

#include <QString>
#include <QStringList>

class CDeviceNew;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QWidget;
class TColourCombo;
class TDocDataLogger;
class TDocDataLoggerProject;
class TSignalSetup;

class TViewSetupSignal : public TView
{
    Q_OBJECT
public:
    explicit TViewSetupSignal(QWidget *owner = nullptr);
    ~TViewSetupSignal() override;

    // Stores the three (none owned) and fills the view.
    void SetSignal(TDocDataLoggerProject *project, TDocDataLogger *channel, TSignalSetup *signal);
    // The tree control HideAndReleaseTree enables again (not owned).
    void SetTreeControl(QTreeWidget *tree);
    void SetLanguageTexts() override;
    void UpdateView() override;
    void Apply() override;
    void OnDocumentChanged(TMessage &message) override;
    // The cancel button only for a signal the tree has just added ("Neues Signal").
    void ShowForSignal();
    void HideAndReleaseTree();
    // The signal keys the channel's instrument can log, in catalogue order.
    QStringList GetOfferedSignals() const;
    // One script line translated for the chosen signal: the values a line feed apart.
    QString TranslateScriptLine(const QString &line);

    // ---- handlers ----
    void cboSignalsChange();
    void btnSaveClick();
    void btnCancelClick();
    void Button1Click();

    // ---- the form ----
    QGroupBox *GroupBox1 = nullptr;
    QComboBox *cboSignals = nullptr;
    QLineEdit *txtDescription = nullptr;
    TColourCombo *clbColor = nullptr;
    QCheckBox *chkVisibleInView = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *lblChannelName = nullptr;
    QLabel *LabelWarning = nullptr;
    QWidget *SkriptWalkerPanel = nullptr;
    QLabel *Label3 = nullptr;
    QPlainTextEdit *MemoScriptWalker = nullptr;
    QPushButton *Button1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QChartView *Chart1 = nullptr;
    QLineSeries *Series1 = nullptr;
    QLabel *Label5 = nullptr;

private:
    TDocDataLoggerProject *Project() const;
    void ShowScriptPanel(bool show);

    TDocDataLogger *Channel = nullptr;
    TSignalSetup *Signal = nullptr;
    CDeviceNew *Instrument = nullptr;
    TCommandInterpreter Interpreter;
    QTreeWidget *TreeControl = nullptr;
};
