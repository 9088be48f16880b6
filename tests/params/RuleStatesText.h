#pragma once
// The enabling rules' states of the tags 0 to 11 as a string, so that a table row reads like the
// button column: '1' enabled, '0' disabled, '-' for tag 9, which has no button.

#include "TParamFrameRules.h"

#include <string>

namespace paramtest {

inline std::string statesText(const TParamButtonStates& s)
{
    std::string text;
    for (int tag = 0; tag < kParamPageTags; ++tag)
        text += tag == 9 ? '-' : (s[size_t(tag)] ? '1' : '0');
    return text;
}

} // namespace paramtest
