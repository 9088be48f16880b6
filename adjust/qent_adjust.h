#pragma once
// The adjust library: computes corrected flow curves of a lookup table from an adjustment job file
// and writes them into an answer file beside it. A library of its own, without GUI and without state
// between calls, so that any caller (the program, a test) can load it.
//
// Job: the XML file the program writes (root Adjustment_Input), read tolerant of '.' and ',' as the
// decimal mark. Answer: the job's path with its extension (from the file name's last '.') replaced
// by "fromDLL.xml", root Adjustment_Output with one QENT_PART holding General (DeviceType),
// FlowTicks_0x4000, FlowTicks_0xC000 and LookupTicks, each list's values closed by ';'. Before
// QENT_PART (where a reader that takes the first QENT_PART passes over it) stands one empty element
// LeftOut for each line left out off the zero proper (see Plausibility), in the job's order: Line
// (its place among the job's Line elements, from 1) and the line's Nominal, DUT and Reference as the
// job gave them.
//
// Method: each measurement line whose DUT reaches 1 % of the range (Range: the operator part's
// full-scale flow) is placed at the instrument's reading DUT / Range and gives the gain Reference /
// DUT. Lines below 1 % of the range (the zero line and lines near it) give no gain: there a reading
// is mostly the zero's offset, and its ratio would scale the whole low end of the curve. The lines of
// one set-point (the same Nominal, compared as numbers) are one point of the curve, however far apart
// their readings lie: it stands at their mean reading, and its gain is the sum of their references
// over the sum of their readings; a line without a Nominal that is a number is a point of its own.
// Between two points the gain is interpolated linearly; below the lowest and above the highest point
// it stays that point's gain. Every point of both flow curves (points 0 to 255; a point's flow is its
// magnitude over 32512 of the range) is multiplied by the gain at its flow, rounded to a whole tick
// and kept within -32512 ... 32512. A value after point 255 (the table's format marker) and the LookupTicks list come back unchanged.
// The job carries each flow curve under the other one's element name; the answer gives each back
// under its own name.
//
// Plausibility: a line is passed over only when it lies at the zero (its DUT below 1 % of the range,
// its Reference within 1 % of the range of its DUT) or when its DUT or Reference is empty (not
// measured); every other line gives a gain or refuses the correction. A line at the zero whose DUT
// or Reference reaches 0.5 % of the range in magnitude (0.8 for 1.0 at a range of 100) lies off the
// zero proper: it is left out all the same, and the answer names it (LeftOut), so that the caller
// can tell the user; the zero line and a zero's smaller offset are left out without a word. A
// correction is refused rather
// than computed when a line is not plausible, for the first of these reasons (Reason):
//  - NoNumber: a DUT or Reference is given but is no number;
//  - NotAboveZero: a line whose DUT reaches 1 % of the range has a Reference not above 0, or a line
//    below 1 % has a Reference that lies more than 1 % of the range from its DUT while one of the two
//    is not above 0;
//  - Deviation: a line whose DUT reaches 1 % of the range has a Reference that differs from its DUT
//    by more than 25 %, or a line below 1 % has a Reference more than 1 % of the range from its DUT
//    (more than a zero's offset);
//  - GainStep: two gains differ by more than the meters' errors and a gain that changes smoothly with
//    the flow explain: two readings of one set-point, or two points of the curve next to each other
//    by reading. A line's meter error is 1 % of the larger of its reading and its reference and
//    0.2 % of the range, over its reading (a share of the range weighs more the lower the reading,
//    as a meter's error at the low end of its range does); a point's is the sum of its lines' over
//    the sum of their readings. Two gains may differ by both errors and 0.5 % more per 1 % of the
//    range between their (mean) readings. Of the first pair that does not fit (by reading) the
//    refusal names the side that is off: the one without which fewer pairs fail, or else the one
//    whose gain lies farther beyond its meter error from 1 (no correction), or else the later one;
//    of a point its line farthest from the other side's gain. The other side is the paired line (of
//    a point its line nearest to the point's gain).
// It is refused as well when the corrected curve would fall between two points where the job's curve
// rose (or rise where it fell); that is looked at after the gain steps. A job in which no line has
// both values above 0 gets code 2 before any line is looked at, as does one whose lines all lie at
// the zero.
//
// A refusal writes, in place of the answer, a document Adjustment_Output with one element Refusal:
// Code (the return code), Reason (for a refused line), Line (the refused line's place among the job's
// Line elements, from 1; for a curve that would lose its order, the line nearest to the point), the
// line's Nominal, DUT and Reference as the job gave them; for a gain step the paired line as
// PairedLine, PairedNominal, PairedDUT and PairedReference, the gains' difference as Change, the most
// they may differ as Allowed (both in percent with as many decimals, one at least, as it takes to
// tell them apart) and the readings' distance as Span (percent, one decimal; '.' as the decimal mark
// in all three); for a curve its
// element name (Curve) and the point (Point).

#ifdef __cplusplus
extern "C" {
#endif

enum {
    QENT_ADJUST_OK = 0,
    // The job cannot be read: no file, not well-formed, a document type declaration, a missing
    // element, a tick list that is no list of numbers, holds fewer than 256 points or a value
    // beyond a 32-bit signed word.
    QENT_ADJUST_JOB_UNREADABLE = 1,
    // No measurement line has a DUT and a Reference above 0, every line lies at the zero, or the
    // range is not above 0.
    QENT_ADJUST_NO_USABLE_LINE = 2,
    // The answer file could not be written (an older answer stays whole).
    QENT_ADJUST_ANSWER_NOT_WRITTEN = 3,
    // A measurement line is not plausible (see Plausibility); the refusal names it and the reason.
    QENT_ADJUST_LINE_IMPLAUSIBLE = 4,
    // The correction would leave a flow curve out of order (see Method); the refusal names the point.
    QENT_ADJUST_CURVE_OUT_OF_ORDER = 5,
};

// jobPath: the job file's path in the local 8-bit encoding, zero-terminated. 0 for success.
__attribute__((visibility("default"))) int qent_adjust(const char *jobPath);

#ifdef __cplusplus
}
#endif
