#pragma once
// Edits one logged signal of a channel: which value it records, its label, colour and visibility,
// and for the two set-point signals the channel's set-point script, which Button1 translates into the
// channel's set-point program (one value per sample) shown as a list and a step chart. The project
// tree shows it while a signal is added or edited and disables itself meanwhile; the view enables
// the tree again when it hides.

#include "TCommandInterpreter.h"
#include "TView.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAreaSeries;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QWidget;
class TColourCombo;
class TDocDataLogger;
class TDocDataLoggerProject;
class TProgramValueList;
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
    void Dispatch(TMessage &message) override;
    // The signal keys the channel's instrument can log, in catalogue order. A Vireo instrument's
    // functions are read on the bus when the view is filled; until they are known, the keys that
    // depend on them are not offered.
    virtual QStringList GetOfferedSignals() const;
    // One script line translated for the chosen signal at the project's sample period (as the
    // interpreter's TranslateValues: a command's values appended to values, a line without command
    // its text). The full scale of a set-point signal is the instrument's range as Button1 read it
    // last. Throws the interpreter's CExceptions (a RAMP over no time, a sample period of 0).
    TCommandInterpreter::TLineKind TranslateScriptLine(const QString &line, QList<float> &values, QString &text);
    // Whether the instrument's functions are known (read, or not needed for its kind).
    bool FunctionsKnown() const { return m_functionsKnown; }
    // Reads handed to the bus that have not reported back yet.
    int ReadsInFlight() const { return m_readsInFlight; }
    // The heights of the program's steps as the chart shows them.
    QList<double> ChartSteps() const;
    // The program's values as the list shows them.
    QStringList ListedValues() const;
    // A program of more values than this is drawn by the lowest and highest value of each of this
    // many equal stretches: the chart keeps every excursion and draws in a time that does not grow
    // with the program.
    static constexpr int kMostChartSteps = 2000;

    // ---- handlers ----
    virtual void cboSignalsChange();
    virtual void btnSaveClick();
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
    QListView *ListBox1 = nullptr; // the program's values, shown from ListBox1Values
    TProgramValueList *ListBox1Values = nullptr;
    QChartView *Chart1 = nullptr;
    QLineSeries *Series1 = nullptr; // the stairs: each value a step one sample wide
    QAreaSeries *Area1 = nullptr;
    QLabel *Label5 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    TDocDataLoggerProject *Project() const;
    TDocDataLogger *EditedChannel() const { return Channel; }
    TSignalSetup *EditedSignal() const { return Signal; }
    QStringList MemoLines() const;
    QTreeWidget *Tree() const { return TreeControl; }
    // The entry a new signal takes once the offer is complete (a kind of view may choose another).
    virtual int FirstChoice() const { return 0; }
    bool IsSetpointText(const QString &text) const;
    void ShowScriptPanel(bool show);
    // The set-point display text the script panel and the preview's full scale go by: the chosen
    // signal's (a kind of view may go by another control); empty when none applies.
    virtual QString ScriptSetpointText() const;

private:
    // Apply's work; false when the label was refused (nothing taken).
    bool ApplyEdit();
    QString ChannelSerial() const;
    // The offered signals into cboSignals, choosing key (or keeping none chosen).
    void FillSignals(const QString &key);
    void ReadFunctions();
    void ComputeProgram(double fullScale);

    TDocDataLogger *Channel = nullptr;
    TSignalSetup *Signal = nullptr;
    // The channel's instrument as the device list knows it (looked up by serial number when filled).
    int InstrumentKind = 0;
    bool InstrumentListed = false;
    TCommandInterpreter Interpreter;
    QTreeWidget *TreeControl = nullptr;
    bool m_functionsKnown = false;
    bool m_controller = false;
    bool m_pressure = false;
    QString m_functionsOf; // the serial number whose functions were read
    double m_fullScale = 0;
    int m_readsInFlight = 0;
};
