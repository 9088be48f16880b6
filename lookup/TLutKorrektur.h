#pragma once
// The common base of the correction frames: one lookup document shown with its operator's name and
// date, its file name, the embedded list editor and the four actions Preview, Adjust, Undo and
// Default, whose enabling is one bit mask. While the frame is shown its file menu joins the main
// window's menu. Selecting a line's error cell shows the line's deviation in percent of the
// instrument's flow range.
//
// The actions run in the correction process window, each one job on the bus; the frame waits for
// the window, which stays responsive, and sets the mask afterwards. The window's job does not need
// the polling paused, so no action pauses it.

#include "TLookupDeviceInfo.h"

#include <QFrame>
#include <QList>
#include <QPoint>

class IBus;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;
class TDocLookup;
class TMessage;
class TViewLookupEditor;

class TLutKorrektur : public QFrame
{
    Q_OBJECT
public:
    enum { BTN_PREVIEW = 1, BTN_PROCESS = 2, BTN_UNDO = 4, BTN_RETURN_TO_BACKUP = 8 };

    explicit TLutKorrektur(QWidget* owner, IBus* bus);
    ~TLutKorrektur() override;

    virtual void SetCaption(TMessage& message);
    virtual void OnDocumentChanged(TMessage& message);
    virtual void ShowFrame();
    virtual void HideFrame();
    virtual void SetLanguageTexts() = 0;
    virtual void Dispatch(TMessage& message);

    // true without a document; else whether its changes may be let go (it asks when modified).
    bool CanClose();
    TDocLookup* GetDocument() const { return Document; }
    bool IsFrameVisible() const { return FrameVisible; }
    // The active instrument as the chooser read it before showing the frame.
    void SetDeviceInfo(const TLookupDeviceInfo& info) { Device = info; }
    const TLookupDeviceInfo& DeviceInfo() const { return Device; }

    // A measurement of the frame is running: nothing else may start, the tab may not change.
    virtual bool IsMeasuring() const { return false; }
    // Stops a running measurement; it resumes the polling before it ends.
    virtual void StopMeasurement() {}

    int GetButtonMask() const { return ButtonMask; }
    void SetButtonsEnabled(int mask);
    // The operator's name and the date into the document; false (the fields show the document's
    // again, after a message) for a text the files cannot keep.
    bool StoreOperatorData();
    // The operator's name and the date as the list keeps them, shown in the language in use.
    void ShowOperatorData();
    // After a change of language: the fields not typed into show the list's texts in the new one.
    void SetOperatorLanguageTexts();

    // The first row i (from 2, grid rows with 1 the first line) whose value is not smaller than the
    // one above; 0 when every value is smaller than the one above it.
    static int FirstOrderFault(const QList<double>& values);
    // Whether the active instrument suits the chosen mode ("CalibrationMode").
    static bool DeviceTypeFits(int calibrationMode, bool controller, int deviceType);
    // The column check of grid column 1 or 2, with its message; both run, true when both hold.
    bool CheckColumnOrder(int column);
    bool CheckListOrder();
    bool CheckDeviceType() const;
    // The deviation hint's text for a line of DUT b and Reference a, or "" for a flow range of 0.
    static QString DeviationHint(double dut, double reference, double flowRange);
    // The grid's cell selection: the Error cell of a line shows the deviation hint.
    void StringGrid1SelectCell(int column, int row);
    QString LastHint() const { return m_lastHint; }
    // The mouse over the grid at (x, y), in the grid's coordinates: the hint's anchor follows it,
    // and an open hint closes once the anchor is more than 30 pixels across or 20 down or up from
    // where the hint opened.
    void StringGrid1MouseMove(int x, int y);
    // Where the deviation hint opens.
    QWidget* PanelHintPos = nullptr;

    // The four actions: their questions, then the action in the correction process window.
    void BtnPreviewClick();
    void BtnProcessClick();
    void BtnUndoClick();
    void btnReturnToBackupClick();

    void new1Click();
    void open1Click();
    void save1Click();
    void OpNameExit();

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* OpName = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* OpDate = nullptr;
    QLabel* LabelFilename = nullptr;
    QLabel* FileName = nullptr;
    QPushButton* BtnPreview = nullptr;
    QPushButton* BtnProcess = nullptr;
    QPushButton* BtnUndo = nullptr;
    QPushButton* btnReturnToBackup = nullptr;
    QLabel* Label3 = nullptr;
    TViewLookupEditor* TViewLookupEditor1 = nullptr;
    QMenu* MnuLUT = nullptr;
    QAction* Neu1 = nullptr;
    QAction* Oeffnen1 = nullptr;
    QAction* Speichernunter1 = nullptr;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Takes the document: the derived frame's constructor makes it.
    void SetLookupDocument(TDocLookup* document);
    void MergeMenu(bool merged);
    // Controls the derived frames add go here, between the editor and the action buttons.
    QVBoxLayout* ExtraLayout = nullptr;

    IBus* Bus = nullptr;
    TDocLookup* Document = nullptr;
    int ButtonMask = BTN_PREVIEW;
    bool FrameVisible = false;
    TLookupDeviceInfo Device;

private:
    // Runs one action in the process window, shown modally; false when it did not start.
    bool RunProcess(TLookupAction action, TTextNo caption, bool small);
    // Whether the list names the active instrument (or none is active); a list of another
    // instrument is refused with a box naming both.
    bool ListIsOfActiveDevice();
    // The device-type question: true when the user stops there.
    bool StopForDeviceType();

    QString m_lastHint;
    // The hint's anchor when the hint opened, and whether it may still be open.
    QPoint m_hintOrigin;
    bool m_hintOpen = false;
    // What the name and date fields were given to show of the list's texts.
    QString m_shownName;
    QString m_shownDate;
};
