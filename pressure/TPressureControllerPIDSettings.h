#pragma once
// The pressure loop's tuning view below the pressure recording: the pressure PID set and its P, I
// and D, and two pressure set-points and a list of shares of the pressure range handed to the
// recording, which writes them at its next sample.
//
// GUI thread only.

#include "TPidTuningView.h"

class QListWidget;
class QToolButton;
class TPressurePIDControllerView;

class TPressureControllerPIDSettings : public TPidTuningView
{
    Q_OBJECT
public:
    TPressureControllerPIDSettings(QWidget *owner, IBus &bus, TDocDataPresureLogger *project,
                                   TPressurePIDControllerView *frame, const QString &serialNumber);

    void InitFromDevice() override;
    void SetLanguageTexts() override;

    // Applies set-point edit 1 or 2 (its button, Enter).
    void ApplySetpoint(int which);
    void SpinClick(int which, bool up);
    void SetListClick(int row);
    // A key let go in set-point edit 1 or 2 and what it typed: a letter or sign is refused.
    void EditSollwertKeyUp(int which, const QString &typed);

    float PressureMax() const { return m_max; }
    float PressureMin() const { return m_min; }

    QListWidget *SetList = nullptr;
    struct TSetpointRow {
        QLabel *label = nullptr;
        QLineEdit *edit = nullptr;
        QToolButton *up = nullptr;
        QToolButton *down = nullptr;
        QLabel *unit = nullptr;
        QPushButton *button = nullptr;
    };
    TSetpointRow Setpoints[2];

protected:
    pidtuning::TTermRule TermRule(int term) const override;
    bool SwitchesSameSet() const override { return false; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillSetpointList();
    // The share (in percent) of list entry row.
    double ShareOfRow(int row) const;

    TPressurePIDControllerView *m_frame;
    float m_max = 0;
    float m_min = 0;
    QString m_unit;
    int m_controlMode = -1;
};
