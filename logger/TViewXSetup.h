#pragma once
// The time settings of a data-logger project: an endless or a timed run with its start and stop, the
// sample period and the width of the time window the channel charts show. The project keeps periods
// and points in time as days; the view shows a number and a unit.

#include "TView.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QKeyEvent;
class QPoint;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimeEdit;
class TDocDataLoggerProject;

class TViewXSetup : public TView
{
    Q_OBJECT
public:
    explicit TViewXSetup(QWidget *owner = nullptr);
    ~TViewXSetup() override;

    void SetDocument(TDocument *document) override;
    void SetLanguageTexts() override;
    void Apply() override;
    void UpdateView() override;
    void UpdateEnabling();
    void ValidateEntries();
    static bool IsNumber(const QString &text);

    // The run type: 0 endless, 1 timed (-1 when none is chosen).
    int LogTimeType() const;
    void SetLogTimeType(int index);

    // ---- handlers ----
    void rgpLogTimeTypeClick();
    void chkStartDateTimeClick();
    void chkEndDateTimeClick();
    void SetDirty();
    virtual void btnSaveXClick();
    void JetztStartClick();
    void JetztStopClick();

    // ---- the form ----
    QGroupBox *gbxDataLogXSettings = nullptr;
    QGroupBox *rgpLogTimeType = nullptr;
    QButtonGroup *rgpLogTimeTypeGroup = nullptr;
    QList<QRadioButton *> rgpLogTimeTypeItems; // from the comma list of the language text
    QGroupBox *gbxLogTimed = nullptr;
    QCheckBox *chkStartDateTime = nullptr;
    QDateEdit *dtpStartDate = nullptr;
    QTimeEdit *dtpStartTime = nullptr;
    QCheckBox *chkEndDateTime = nullptr;
    QDateEdit *dtpEndDate = nullptr;
    QTimeEdit *dtpEndTime = nullptr;
    QGroupBox *gbxSampleRate = nullptr;
    QLineEdit *txtSampleRate = nullptr;
    QComboBox *cboSampleRateUnit = nullptr;
    QSlider *trbSampleRate = nullptr;
    QGroupBox *gbxVisual = nullptr;
    QGroupBox *gbxGraphXSettings = nullptr;
    QLabel *lblMaxX = nullptr;
    QLineEdit *txtMaxX = nullptr;
    QComboBox *cboMaxXUnit = nullptr;
    QPushButton *btnSaveX = nullptr;
    QMenu *Jetzt1 = nullptr;
    QAction *JetztStart = nullptr;
    QMenu *Jetzt2 = nullptr;
    QAction *JetztStop = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDocDataLoggerProject *Project() const;
    void MarkModified();
    void SetLogTimeTypeItems(const QStringList &items);
    void KeyPressed(QLineEdit *edit, QKeyEvent *event);
    void ShowNowMenu(QMenu *menu, QWidget *at, const QPoint &pos);

    bool m_validating = false;
    bool m_movingNow = false;
};
