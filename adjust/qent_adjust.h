#pragma once
// The adjust library: computes corrected flow curves of a lookup table from an adjustment job file
// and writes them into an answer file beside it. A library of its own, without GUI and without state
// between calls, so that any caller (the program, a test) can load it.
//
// Job: the XML file the program writes (root Adjustment_Input), read tolerant of '.' and ',' as the
// decimal mark. Answer: the job's path with its extension (from the file name's last '.') replaced
// by "fromDLL.xml", root Adjustment_Output with one QENT_PART holding General (DeviceType),
// FlowTicks_0x4000, FlowTicks_0xC000 and LookupTicks, each list's values closed by ';'.
//
// Method: each usable measurement line (DUT and Reference above 0) gives a gain Reference / DUT at
// the instrument's reading DUT / Range (Range: the operator part's full-scale flow). Between two
// readings the gain is interpolated linearly; below the lowest and above the highest reading it
// stays that line's gain. Every point of both flow curves (points 0 to 255; a point's flow is its
// magnitude over 32512 of the range) is multiplied by the gain at its flow, rounded to a whole tick
// and kept within -32512 ... 32512. A value after point 255 (the table's format marker) and the
// LookupTicks list come back unchanged. The job carries each flow curve under the other one's
// element name; the answer gives each back under its own name.

#ifdef __cplusplus
extern "C" {
#endif

enum {
    QENT_ADJUST_OK = 0,
    // The job cannot be read: no file, not well-formed, a document type declaration, a missing
    // element, a tick list that is no list of numbers or holds fewer than 256 points.
    QENT_ADJUST_JOB_UNREADABLE = 1,
    // No measurement line has a DUT and a Reference above 0, or the range is not above 0.
    QENT_ADJUST_NO_USABLE_LINE = 2,
    // The answer file could not be written (an older answer stays whole).
    QENT_ADJUST_ANSWER_NOT_WRITTEN = 3,
};

// jobPath: the job file's path in the local 8-bit encoding, zero-terminated. 0 for success.
__attribute__((visibility("default"))) int qent_adjust(const char *jobPath);

#ifdef __cplusplus
}
#endif
