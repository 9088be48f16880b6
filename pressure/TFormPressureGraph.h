#pragma once
// The window in which the user watches a recording of the active instrument while tuning it: the
// pressure recording for an instrument set to control pressure (pressure control function and
// control mode 5 or 6), the flow recording for every other one, filling the window. The window owns
// the recording (its pressure logger project and frame); the recording starts when the window has
// read the instrument and stops when the window closes, before the user is asked to save it; a
// cancelled or failed save keeps the window open with its recording. While it is open the window
// holds the bus (the polling rests). Its opener shows it modally and deletes it afterwards.
//
// GUI thread; what the window needs of the instrument is read on the bus.

#include "TPressureView.h"

#include <QDialog>

#include <memory>

class IBus;
class IRecorder;
class TDocDataPresureLogger;
class TPidTuningView;

class TFormPressureGraph : public QDialog
{
    Q_OBJECT
public:
    explicit TFormPressureGraph(IBus &bus, QWidget *owner = nullptr);
    ~TFormPressureGraph() override;

    // The window's choice of view: the pressure recording for an instrument with the pressure
    // control function in control mode 5 or 6.
    static bool ChoosesPressureView(bool pressureFunction, int controlMode);

    void FormShow();
    // Stops the recording and offers to save it; true (the recording let go, the window may close)
    // unless the user cancelled or the save failed.
    bool MayClose();
    // Lets the recording and its views go (after MayClose, or when the window is deleted).
    void FormClose();
    void SetLanguageTexts();

    // The recording while the window shows it (the main window hands it set-points meanwhile).
    TDocDataPresureLogger *Project() const { return m_project.get(); }
    IRecorder *Recorder() const;
    // The frame of this showing: TPressurePIDControllerView or TPressureView; nullptr before the
    // instrument was read and after closing.
    TRecordingFrame *Frame() const { return m_frame; }
    bool PressureChoice() const { return m_pressureChoice; }
    // The tuning view below the recording (TPressureControllerPIDSettings or TPidSettingsView);
    // nullptr before the instrument was read and after closing.
    TPidTuningView *TuningView() const { return m_tuning; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    // The instrument was read: the recording is set up and started.
    void StartRecording(const TRecordingDevice &device);
    void StopRecording();

    IBus &m_bus;
    std::unique_ptr<TDocDataPresureLogger> m_project;
    TRecordingFrame *m_frame = nullptr;
    TPidTuningView *m_tuning = nullptr;
    bool m_pressureChoice = false;
    bool m_shown = false;
    bool m_closed = false;
    bool m_holding = false;
};
