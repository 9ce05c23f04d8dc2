// Operations of the plain-text import reader, shared by the read loop (reader.cpp) and the
// delimited filter (delimited_filter.cpp). All of them work on gImportContext and gImportState.
#pragma once

#include <cstdint>

#include "plaincnv/globals.h"

// The next input byte, and the step back over the last one read, through the service copies.
inline uint16_t ReadInput(uint8_t* byte) {
    return gImportServices.ReadByte(gImportContext->input, byte);
}
inline uint16_t UnreadInput(uint8_t* byte) {
    return gImportServices.UnreadByte(gImportContext->input, byte);
}

// The normal handling of one input byte, after the delimited filter: control bytes, printable
// bytes and bytes of 0x7F and above.
void HandleByte(uint8_t b);
// Tab, line ends, page break, CR look-ahead, end mark, NUL and the other bytes below 0x20.
void HandleControl(uint8_t b);
// Adds a hard or soft return value and sets column to 0.
void EndLine();
// Appends one value to the pending text run, sending the run first when it is full.
void AddValue(uint16_t value);
// Sends the pending text run when it holds a value; returns that send's status (0 when none).
uint16_t FlushText();
// Hands the context packet to the host, clears its used data and resets count; returns the
// PutPacket status, which is also kept in status unless a stop is already kept there.
uint16_t SendPacket(uint8_t code, uint8_t subcode);
// Maps a single byte, or a lead byte with its trail byte, through MapCharIn and adds the value.
void MapHighChar(uint8_t b);

// The first non-zero status of a look-ahead read or step back of the delimited filter in the
// current Process call, 0 when none failed. Process returns it in place of the status that
// ended its loop. It lives for one Process call only: nothing of it is kept in the state.
extern uint16_t gLookAheadStatus;

// The delimited filter: 0xFF when it consumed the byte, 0 when the byte goes on to HandleByte.
uint8_t CheckDelimiters(uint8_t b);
// Clears the mark of every byte that the delimited filter could consume: the first byte of the
// quote string, of the field delimiter and of the record delimiter, and the bytes of the strip
// set. The filter passes any other byte on at once, reading nothing.
void ExcludeDelimiterBytes(uint8_t marks[256]);
// MatchString from the pattern's first byte on, once b has been found equal to it.
uint8_t MatchStringFrom(uint8_t b, const char* pattern);
// 0xFF when the input, starting with b, holds the whole pattern (the input then stands right
// after it); 0 otherwise, the input standing right after b as before. Most bytes differ from
// the pattern's first byte (or the pattern is empty): that test is made here, in line, and reads
// nothing; the look-ahead is made out of line.
inline uint8_t MatchString(uint8_t b, const char* pattern) {
    if (pattern[0] == 0 || static_cast<uint8_t>(pattern[0]) != b) return 0x00;
    return MatchStringFrom(b, pattern);
}
