#pragma once
// What the two PID tuning views decide and do on the bus, kept apart from their widgets: the slider
// ranges each firmware gets, how a term's text from the instrument becomes the whole number on its
// slider and back, the control modes of the flow view's list, and the bus jobs that read, switch and
// write one PID set of an instrument.
//
// A PID set's values are reached through access registers (LutAccess 52 and the set's access
// register: PidAccess 78 for the flow loop, Press_PIDAccess 195 for the pressure loop). Reading,
// switching or writing a set changes the access registers for the time of the job (only where they
// name another set) and puts back what they held, also when the job fails.
//
// The rules: any thread. The jobs: the bus thread only (they throw as TDeviceJobs' functions do).

#include <QString>

#include <functional>

class CDeviceNew;

namespace pidtuning {

enum { kTermP = 0, kTermI = 1, kTermD = 2, kTermN = 3, kTerms = 4 };
constexpr int kSets = 5;

// One slider of a term: its range, tick frequency, caption and range texts, and whether it shows.
struct TSliderRange {
    int min = 0;
    int max = 100;
    int tick = 10;
    QString caption;
    QString minText;
    QString maxText;
    bool visible = true;
};
struct TSliderRanges {
    TSliderRange term[kTerms];
};

// The flow loop's sliders: design ranges up to "2.2.0", P as a gain of 1 to 256 ("K") below
// "4.3.06", Kp, Ki, Kd 0 to 10000 and N 0 to 8000 from "4.3.06". Versions compare as versions.
TSliderRanges flowSliderRanges(const QString &firmware);
// The pressure loop's sliders: Kp, Ki, Kd 0 to 10000 above "4.3.05", else the design ranges; N
// hidden.
TSliderRanges pressureSliderRanges(const QString &firmware);

// How a term's value on the instrument and the whole number on its slider and edit relate: the
// shown number is the instrument's value times scale, rounded as the rule says; a shown number goes
// back as shown / scale.
struct TTermRule {
    enum Rounding { Up, Nearest, Down };
    int scale = 1;
    Rounding rounding = Up;
};
// The flow loop's terms: whole numbers rounded up; below "4.3.06" the instrument keeps I in units
// and the view shows it in thousandths (read x 1000, written / 1000), so that a value read and
// written again is the value read.
TTermRule flowTermRule(const QString &firmware, int term);
// The pressure loop's terms: the whole part of the value.
TTermRule pressureTermRule(int term);

// A term's text from the instrument as the number shown ("-NaN" and texts that are no number: 0).
int shownOf(const QString &text, const TTermRule &rule);
// The text written for a shown number.
QString textOf(int shown, const TTermRule &rule);

// The flow view's control-mode list: entry index <-> ControlMode (0, 1, 2, 10, 20, 21, 22, 23); a
// mode without an entry (5, 6: pressure control) gives -1.
int controlModeOfIndex(int index);
int indexOfControlMode(int mode);

// ---- the bus side ----

// The registers of one kind of PID set.
struct TPidRegisters {
    int select;      // the active set: PidSelect 88, Press_PIDSelect 192
    int access;      // the set read and written next: PidAccess 78, Press_PIDAccess 195
    int ids[kTerms]; // P, I, D, N
    int writeOrder[kTerms];
    bool retryOnZero; // pressure: a "0" is read again (up to three reads); flow: read until two agree
};
extern const TPidRegisters kFlowPid;
extern const TPidRegisters kPressurePid;

// A set as read from the instrument: its number and the texts of P, I, D, N as they came.
struct TPidSetValues {
    int set = -1;       // -1: unknown
    bool known = false; // the texts are the set's
    QString texts[kTerms];
};

// Reads the active set: its number and its values. Where the access registers name another set they
// are set to the active one for the read and put back afterwards.
TPidSetValues readActiveSet(CDeviceNew *device, const TPidRegisters &registers);
// Makes set the active one and reads its values. The number is read back after the write; a
// differing read-back is written once more, and a second difference leaves the instrument's own set
// (0 when it lies outside the five) which is then read.
TPidSetValues switchSet(CDeviceNew *device, const TPidRegisters &registers, int set);
// Runs job while the access registers name the active set, and puts them back afterwards (also when
// job throws; its failure travels on).
void inActiveSet(CDeviceNew *device, const TPidRegisters &registers, const std::function<void()> &job);
// Writes the texts into the active set, in the registers' write order.
void writeSet(CDeviceNew *device, const TPidRegisters &registers, const QString (&texts)[kTerms]);
// Writes the control mode (always sent, the answer checked).
void writeControlMode(CDeviceNew *device, int mode);

} // namespace pidtuning
