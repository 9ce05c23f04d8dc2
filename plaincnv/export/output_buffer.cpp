// The export's line buffer: appending, writing, and fill inserted or taken back in place.
//
// outBuffer holds the current output line (in format 163 the pending field text, which may span
// lines). column counts the bytes put on the line since its last reset and is not touched by a
// flush, so a line that began before a flush can have column > outCount: the bytes at the end
// of the buffer stand one per column, the last of them at column - 1.
//
// Format 164 starts with its document prefix in the buffer. While it is there (until the first
// write) the first kDocumentPrefixSize bytes are the prefix: no fill is inserted in front of or among
// them and no trim takes them back, so the prefix is written whole and the first line's fill
// lands right behind it.
#include "plaincnv/export/export_ops.h"
#include "plaincnv/globals.h"

namespace {

// Bytes at the front of the buffer that belong to no line: the held document prefix, or none.
int16_t HeldBytes() {
    return DocumentPrefixBuffered() ? kDocumentPrefixSize : 0;
}

}  // namespace

// Appends b to the buffer, writing a full buffer first. The byte is stored even when that write
// fails; it is then the first byte of the emptied buffer, and the write's status is returned.
uint16_t PutOutByte(uint8_t b) {
    ExportState* state = gExportState;
    if (state->modeFlags & kModeSuppressed) return 0;
    uint16_t status = 0;
    if (state->outCount >= kOutBufferSize) status = FlushFullBuffer();
    state->outBuffer[state->outCount] = b;
    state->outCount = static_cast<int16_t>(state->outCount + 1);
    state->column = static_cast<int16_t>(state->column + 1);
    return status;
}

// Lays the buffered line out (FinishLine may insert fill) and writes it byte by byte. The first
// failed write ends the flush: the bytes behind it are dropped and its status is returned.
// column and position are left as they are. The write service, the output handle and the count
// are taken once: the writes change none of them.
uint16_t FlushOutput() {
    ExportState* state = gExportState;
    if (state->outCount <= 0) return 0;
    FinishLine();
    const WriteByteFn write = gExportServices.WriteByte;
    const uint32_t output = gExportContext->output;
    const uint8_t* const end = state->outBuffer + state->outCount;
    uint16_t status = 0;
    for (const uint8_t* p = state->outBuffer; p < end && status == 0; ++p) status = write(output, *p);
    state->outCount = 0;
    return status;
}

// Inserts count copies of fill in front of the bytes that stand at column at or beyond, moving
// them up; at >= column appends. Column and count are 16-bit, so a fill on a line longer than 255
// columns lands at its real column, never inside earlier text; a count of 0 or less fills
// nothing. A fill that would make the buffer reach 4096 bytes is dropped without a report, so
// the buffer never grows past 4095 bytes here.
void InsertFill(uint8_t fill, int16_t at, int16_t count) {
    ExportState* state = gExportState;
    if (state->modeFlags & kModeSuppressed) return;
    if (count <= 0) return;
    const int16_t outCount = state->outCount;
    int32_t moved = int32_t{state->column} - at;
    if (moved < 0) moved = 0;
    if (moved > outCount) moved = outCount;
    const int16_t movable = static_cast<int16_t>(outCount - HeldBytes());
    if (moved > movable) moved = movable;
    if (outCount + count >= kOutBufferSize) return;
    const int start = outCount - static_cast<int>(moved);
    for (int i = outCount - 1; i >= start; --i) state->outBuffer[i + count] = state->outBuffer[i];
    for (int i = 0; i < count; ++i) state->outBuffer[start + i] = fill;
    state->outCount = static_cast<int16_t>(outCount + count);
    state->column = static_cast<int16_t>(state->column + count);
}

// Takes back up to count bytes from the end of the line: the first whatever it is, each
// further one only while the byte left last is fill. Works also while output is suppressed.
void TrimFill(uint8_t fill, uint8_t count) {
    ExportState* state = gExportState;
    const int16_t held = HeldBytes();
    for (int j = 0; j < count; ++j) {
        if (state->column == 0 || state->outCount <= held) return;
        state->column = static_cast<int16_t>(state->column - 1);
        state->outCount = static_cast<int16_t>(state->outCount - 1);
        if (state->outCount == held || state->outBuffer[state->outCount - 1] != fill) return;
    }
}
