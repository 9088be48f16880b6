#pragma once
// What the two PID tuning views decide and do on the bus, kept apart from their widgets: the slider
// ranges each firmware gets, how a term's text from the instrument becomes the whole number on its
// slider and back, the control modes of the flow view's list, and the bus jobs that read, switch and
// write one PID set of an instrument.
//
// A PID set's values are reached through access registers (LutAccess 52 naming the table in use, and
// the loop's access register naming the set: PidAccess 78 for the flow loop, Press_PIDAccess 195 for
// the pressure loop). The flow loop names the active set in them for every read and write and puts
// them to "0" afterwards; the pressure loop names the set it switches to and leaves them so, reads the
// set its access register names, and puts them to "0" after a write. Where a step fails, the
// registers are put to "0" as far as the instrument takes it.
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

// Which access register a write's reset puts to "0".
enum { kResetLut = 0, kResetAccess = 1 };

// The registers of one kind of PID set, and how its steps use them.
struct TPidRegisters {
    int select;      // the active set: PidSelect 88, Press_PIDSelect 192
    int access;      // the set read and written next: PidAccess 78, Press_PIDAccess 195
    int ids[kTerms]; // P, I, D, N
    int writeOrder[kTerms];
    bool retryOnZero;     // pressure: a "0" is read again (up to three reads); flow: read until two agree
    bool readNamesSet;    // flow: a read names the active set in the access registers and puts them to 0
    bool switchReadsBack; // flow: the set written is read back (and written once more when it differs)
    int writeResets[2];   // the access registers put to "0" after a write, in this order
};
extern const TPidRegisters kFlowPid;
extern const TPidRegisters kPressurePid;

// A set as read from the instrument: its number and the texts of P, I, D, N as they came.
struct TPidSetValues {
    int set = -1;       // -1: unknown
    bool known = false; // the texts are the set's
    QString texts[kTerms];
};

// The opening read: the active set's number and its values (the flow loop names the set for the read
// and puts the access registers to "0"; the pressure loop names the table in use in LutAccess and,
// where its access register names another set, the active one in it, and leaves them so).
TPidSetValues openSet(CDeviceNew *device, const TPidRegisters &registers);
// Makes set the active one and reads its values. Flow: the number is read back after the write; a
// differing read-back is written once more, and a second difference leaves the instrument's own set
// (0 when it lies outside the five), which is then read. Pressure: the set is also named in the access
// register, nothing is read back and the access registers stay.
TPidSetValues switchSet(CDeviceNew *device, const TPidRegisters &registers, int set);
// Runs job (a write of the active set's values) with the access registers naming the active set, and
// puts them to "0" afterwards in the loop's order, also when job throws (its failure travels on).
void inWriteAccess(CDeviceNew *device, const TPidRegisters &registers, const std::function<void()> &job);
// Writes the control mode (always sent, the answer checked).
void writeControlMode(CDeviceNew *device, int mode);

} // namespace pidtuning
