// The four strings of delimited text (format 163), copied from the host's settings into a
// plaincnv state block at init; the import and the export keep them alike.
#pragma once

#include <cstring>

#include "common/records.h"

// Exactly 6 and 20 bytes of each string, whatever they hold: each field of the state is one
// byte longer than the settings field, and that last byte stays 0 in the zero-filled block,
// so every copy is terminated.
template <typename State>
void CopyDelimiterStrings(State* state, const CvtSettings* settings) {
    static_assert(sizeof state->quoteString == sizeof settings->quoteString + 1);
    static_assert(sizeof state->stripChars == sizeof settings->stripChars + 1);
    static_assert(sizeof state->fieldDelimiter == sizeof settings->fieldDelimiter + 1);
    static_assert(sizeof state->recordDelimiter == sizeof settings->recordDelimiter + 1);
    std::memcpy(state->quoteString, settings->quoteString, sizeof settings->quoteString);
    std::memcpy(state->stripChars, settings->stripChars, sizeof settings->stripChars);
    std::memcpy(state->fieldDelimiter, settings->fieldDelimiter, sizeof settings->fieldDelimiter);
    std::memcpy(state->recordDelimiter, settings->recordDelimiter,
                sizeof settings->recordDelimiter);
}
