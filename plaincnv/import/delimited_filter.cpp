// The delimited-text filter that runs ahead of the reader's byte handling (format 163): quote
// strings open and close quoted stretches, field and record delimiters outside them become
// packet pairs, and the bytes of the strip set are dropped everywhere. It keeps no buffer: it
// looks ahead through ReadByte and steps back through UnreadByte, one host call per byte.
#include <cstdint>

#include "common/stream_codes.h"
#include "plaincnv/globals.h"
#include "plaincnv/import/reader.h"

namespace {

constexpr uint8_t kConsumed = 0xFF;
constexpr uint8_t kPassed = 0x00;

// Sends the pending run and the pair of packets of a field or record end. A stop is never
// lost: when a send returns a non-zero status, the sends after it are not made, and that status
// is the one SendPacket keeps for the read loop.
void SendDelimiterPair(uint8_t subcode, uint8_t control) {
    if (FlushText() != 0) return;
    if (SendPacket(stream::kDelimitedCode, subcode) != 0) return;
    SendPacket(control, 0x00);
}

// Keeps the first failed status of a look-ahead read or step back in the current Process call.
// The read loop is not stopped here: bytes a failed match stepped back over must still be read
// again, and at the end of the input the loop's own next read reports the end as before. When
// the loop ends, Process returns the kept status, so a failure is never reported as an end.
uint16_t KeepStop(uint16_t status) {
    if (status != 0 && gLookAheadStatus == 0) gLookAheadStatus = status;
    return status;
}

// Inside a quoted stretch, a quote string has just matched and the input stands right after
// it. True when another quote string follows at once, which has then been consumed too; false
// when not, the input standing right after the first quote string again. The byte read for the
// test is stepped back over only when it was really read: when the read reports the end of the
// input (or fails) nothing follows the quote, and there is nothing to step back over. Like the
// look-ahead of MatchString, these reads and steps back keep their status (KeepStop).
bool QuoteFollows() {
    uint8_t next = 0;
    if (KeepStop(ReadInput(&next)) != 0) return false;
    if (MatchString(next, gImportState->quoteString) == kConsumed) return true;
    KeepStop(UnreadInput(&next));
    return false;
}

// One literal occurrence of the quote string, in the text of a field: its bytes take the normal
// byte handling, as if read from the input, until a byte's handling keeps a stop.
void AddLiteralQuote() {
    for (const char* p = gImportState->quoteString; *p != 0 && gImportState->status == 0; ++p) {
        HandleByte(static_cast<uint8_t>(*p));
    }
}

bool InStripSet(uint8_t b) {
    for (const char* p = gImportState->stripChars; *p != 0; ++p) {
        if (static_cast<uint8_t>(*p) == b) return true;
    }
    return false;
}

}  // namespace

void ExcludeDelimiterBytes(uint8_t marks[256]) {
    const ImportState* state = gImportState;
    marks[static_cast<uint8_t>(state->quoteString[0])] = 0;
    marks[static_cast<uint8_t>(state->fieldDelimiter[0])] = 0;
    marks[static_cast<uint8_t>(state->recordDelimiter[0])] = 0;
    for (const char* p = state->stripChars; *p != 0; ++p) marks[static_cast<uint8_t>(*p)] = 0;
}

// Matches the pattern against the input from b on. As each byte equals its pattern byte, the
// next byte is read; once the pattern's terminator is reached the read byte is stepped back
// over, and the input stands right after the match. At the first byte that differs the input
// steps back over every byte read, so it stands right after b again. The status of a read or
// step back that fails is kept (KeepStop), and every step back owed is still made.
//
// At the end of the input: a read that reports a non-zero status delivered no byte. When it was
// the read past a complete pattern, the match stands (every pattern byte was really there) and
// there is nothing to step back over. When pattern bytes were still to come, the match fails
// there and the input steps back only over the bytes that were really read. So no match is
// invented and no byte is delivered twice.
//
// A pattern of one byte, the usual delimiter or quote, has matched with b: only the read past
// it and the step back over that byte are owed, and they are made at once.
uint8_t MatchStringFrom(uint8_t b, const char* pattern) {
    if (pattern[1] == 0) {
        uint8_t next = 0;
        if (KeepStop(ReadInput(&next)) == 0) KeepStop(UnreadInput(&next));
        return kConsumed;
    }
    uint8_t current = b;
    uint8_t read = 0;  // look-ahead bytes really read, and not yet stepped back over
    size_t i = 0;
    while (current == static_cast<uint8_t>(pattern[i])) {
        ++i;
        const bool delivered = KeepStop(ReadInput(&current)) == 0;
        if (pattern[i] == 0) {
            if (delivered) KeepStop(UnreadInput(&current));
            return kConsumed;
        }
        if (!delivered) break;
        ++read;
    }
    for (; read > 0; --read) KeepStop(UnreadInput(&current));
    return kPassed;
}

// The quote string is tried first, then (outside quotes only) the field delimiter, and the
// record delimiter only when the field delimiter did not match; the strip set applies inside
// and outside quotes. A quote string outside a stretch opens one wherever it stands. Inside a
// stretch, a quote string immediately followed by another quote string is one literal
// occurrence of the quote string in the field's text and the stretch stays open; a quote
// string not followed by another closes the stretch. So an empty quoted field stays empty, and
// an empty quote string never matches, which turns quoting off.
uint8_t CheckDelimiters(uint8_t b) {
    ImportState* state = gImportState;
    if (MatchString(b, state->quoteString) == kConsumed) {
        if ((state->importFlags & kImportInsideQuotes) != 0 && QuoteFollows()) {
            AddLiteralQuote();
        } else {
            state->importFlags ^= kImportInsideQuotes;
        }
        return kConsumed;
    }
    if ((state->importFlags & kImportInsideQuotes) == 0) {
        if (MatchString(b, state->fieldDelimiter) == kConsumed) {
            SendDelimiterPair(stream::kDelimitedFieldEndSub, stream::kHardReturn);
            return kConsumed;
        }
        if (MatchString(b, state->recordDelimiter) == kConsumed) {
            SendDelimiterPair(stream::kDelimitedRecordEndSub, stream::kHardPage);
            return kConsumed;
        }
    }
    if (InStripSet(b)) return kConsumed;
    return kPassed;
}
