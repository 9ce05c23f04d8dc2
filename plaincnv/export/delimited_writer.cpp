// Field and record ends: delimited text, or tabs, returns and pages in the other forms.
//
// Delimited text (format 163) gathers one field at a time in outBuffer. The delimited field end
// and record end (0xDE/0x31, 0xDE/0x34) write the field straight to the output around the
// buffered text: the field delimiter in front of every field but the first of a record, the
// quote string before and after the text when the field needs quotes (an empty field always
// does), and every quote string inside a quoted field twice, so that the field reads back whole.
// A field is always written whole: a field longer than the buffer is opened (delimiter, opening
// quote) when its first part goes out, and the text pending at Close is the record's last field.
// Inside a suppressed region these ends write nothing at all.
//
// The field and record ends 0xDC/0xDD instead put the delimiters into the buffered line in the
// delimited form, and in the other forms become tabs, hard returns and page ends chosen by the
// host's merge flags.
#include <cstring>

#include "common/stream_codes.h"
#include "plaincnv/export/export_ops.h"
#include "plaincnv/export/text_bytes.h"
#include "plaincnv/globals.h"

using namespace stream;

namespace {

// mergeFlags bits that choose the separators of the non-delimited forms.
constexpr uint8_t kMergeTabFields = 0x04;    // field ends are tabs
constexpr uint8_t kMergePageRecords = 0x08;  // record ends are hard pages
constexpr uint8_t kMergeOneReturn = 0x10;    // tabs between fields, one return per record

// The host's merge flags: the pointer at byte 8 of the mergeInfo record leads to a second
// record, whose byte 0x1C holds them.
uint8_t MergeFlags() {
    const uint8_t* info = static_cast<const uint8_t*>(gExportContext->mergeInfo);
    const uint8_t* record;
    std::memcpy(&record, info + kMergeInfoLinkOffset, sizeof record);
    return record[kMergeFlagsOffset];
}

bool InDelimitedForm() { return (gExportState->formatFlags & kFormatDelimited) != 0; }
bool Suppressed() { return (gExportState->modeFlags & kModeSuppressed) != 0; }
// Delimited ends that write nothing: those of the delimited form inside a suppressed region.
// In the other forms the strings are empty and the ends only flush, as everywhere.
bool EndsHeldBack() { return InDelimitedForm() && Suppressed(); }

// Writes a string straight to the output; each write's status replaces the status passed in,
// which an empty string returns unchanged.
uint16_t WriteDirect(const char* string, uint16_t status) {
    for (const char* p = string; *p != 0; ++p)
        status = gExportServices.WriteByte(gExportContext->output, static_cast<uint8_t>(*p));
    return status;
}

// Puts a string into the buffered line; returns the status of the last PutOutByte, 0 when the
// string is empty.
uint16_t PutString(const char* string) {
    uint16_t status = 0;
    for (const char* p = string; *p != 0; ++p) status = PutOutByte(static_cast<uint8_t>(*p));
    return status;
}

// The length of the longest prefix of quote that ends the bytes quote[0, matched) + b: how much
// of a quote string the text stands in after b. Scanning the text left to right this way finds
// the quote strings that the delimited import finds, and in the same places.
size_t NextQuoteMatch(const char* quote, size_t matched, uint8_t b) {
    for (size_t k = matched + 1; k > 0; --k) {
        if (static_cast<uint8_t>(quote[k - 1]) == b &&
            std::memcmp(quote, quote + matched + 1 - k, k - 1) == 0)
            return k;
    }
    return 0;
}

// WriteQuotedText for a quote string of one byte, the usual case: each quote byte is written
// twice, and no byte is ever held back, since a one-byte quote string is never cut by the end
// of a part. The same writes in the same order; stops at the first failed write.
uint16_t WriteOneByteQuotedText() {
    ExportState* st = gExportState;
    const WriteByteFn write = gExportServices.WriteByte;
    const uint32_t output = gExportContext->output;
    const uint8_t quote = static_cast<uint8_t>(st->quoteString[0]);
    const uint8_t* const end = st->outBuffer + (st->outCount > 0 ? st->outCount : 0);
    uint16_t status = 0;
    // The byte is looked at again in the buffer after its write, rather than kept in a
    // register across the call: the loop then keeps its other values in registers.
    for (const uint8_t* p = st->outBuffer; p < end; ++p) {
        status = write(output, *p);
        if (status != 0) break;
        if (*p == quote) {
            status = write(output, quote);
            if (status != 0) break;
        }
    }
    st->outCount = 0;
    return status;
}

// Writes the field text of a quoted field: the buffered line, laid out by FinishLine as every
// flush lays it out, byte by byte through WriteByte, with every quote string in it written
// twice. Stops at the first failed write; the bytes after it are dropped. With holdBack, the
// last bytes that begin a quote string stay in the buffer, at its front, so that a quote string
// cut by the end of a part is doubled when the next part completes it. Returns the status of
// the last write (0 when nothing was written).
uint16_t WriteQuotedText(bool holdBack) {
    ExportState* st = gExportState;
    FinishLine();
    const char* quote = st->quoteString;
    if (quote[1] == 0) return WriteOneByteQuotedText();  // never empty here
    const size_t quoteLength = std::strlen(quote);
    const int16_t count = st->outCount;

    int16_t end = count;
    if (holdBack) {
        size_t matched = 0;
        for (int16_t i = 0; i < count; ++i) {
            matched = NextQuoteMatch(quote, matched, st->outBuffer[i]);
            if (matched == quoteLength) matched = 0;
        }
        end = static_cast<int16_t>(count - matched);
    }

    uint16_t status = 0;
    size_t matched = 0;
    for (int16_t i = 0; i < end && status == 0; ++i) {
        const uint8_t b = st->outBuffer[i];
        status = gExportServices.WriteByte(gExportContext->output, b);
        matched = NextQuoteMatch(quote, matched, b);
        if (matched != quoteLength) continue;
        matched = 0;
        for (size_t j = 0; j < quoteLength && status == 0; ++j)
            status = gExportServices.WriteByte(gExportContext->output,
                                               static_cast<uint8_t>(quote[j]));
    }

    if (status != 0 || end == count) {
        st->outCount = 0;
    } else {
        const int16_t kept = static_cast<int16_t>(count - end);
        std::memmove(st->outBuffer, st->outBuffer + end, static_cast<size_t>(kept));
        st->outCount = kept;
    }
    return status;
}

// Writes the buffered text of the pending field: with the quote strings in it doubled when the
// field is quoted, as FlushOutput writes it otherwise.
uint16_t WriteFieldText(bool holdBack) {
    const ExportState* st = gExportState;
    if (st->outCount <= 0) return 0;
    if ((st->modeFlags & kModeNeedsQuotes) == 0 || st->quoteString[0] == 0) return FlushOutput();
    return WriteQuotedText(holdBack);
}

// Opens the pending field: its field delimiter when a field of the record came before it, and
// its opening quote string when it needs quotes (an empty field always does).
void OpenField() {
    ExportState* st = gExportState;
    if (st->modeFlags & kModeFieldWritten) WriteDirect(st->fieldDelimiter, 0);
    if (st->outCount == 0) st->modeFlags |= kModeNeedsQuotes;
    if (st->modeFlags & kModeNeedsQuotes) WriteDirect(st->quoteString, 0);
}

// Writes the pending field whole: opened unless a first part already went out, its text, and
// its closing quote string. Returns the status of the last write of the closing quote, or that
// of the text when no quote is written.
uint16_t WriteField() {
    ExportState* st = gExportState;
    if ((st->lineFlags & kLineFieldOpen) == 0) OpenField();
    uint16_t status = WriteFieldText(false);
    if (st->modeFlags & kModeNeedsQuotes) status = WriteDirect(st->quoteString, status);
    st->lineFlags &= static_cast<uint8_t>(~(kLineFieldOpen | kLineDelimitersInLine));
    return status;
}

// A field is pending when text is buffered or a first part of it went out already.
bool FieldPending() {
    const ExportState* st = gExportState;
    return st->outCount != 0 || (st->lineFlags & kLineFieldOpen) != 0;
}

// A record ended: the next one starts with no field written and no quotes due. A field already
// opened keeps its quotes, so that its end still closes it.
void StartRecord() {
    ExportState* st = gExportState;
    st->modeFlags &= static_cast<uint8_t>(~kModeFieldWritten);
    if ((st->lineFlags & kLineFieldOpen) == 0)
        st->modeFlags &= static_cast<uint8_t>(~kModeNeedsQuotes);
}

// Delimited field end (0xDE/0x31). Inside a suppressed region it writes nothing and changes
// nothing: the field is dropped with the region's other output.
uint16_t EndDelimitedField() {
    ExportState* st = gExportState;
    if (EndsHeldBack()) return 0;
    const uint16_t status = WriteField();
    st->modeFlags |= kModeFieldWritten;
    st->modeFlags &= static_cast<uint8_t>(~kModeNeedsQuotes);
    return status;
}

// Delimited record end (0xDE/0x34): the last field, kept also when it is empty after a field
// of the record, then the record delimiter. A blank record is the record delimiter alone.
// Inside a suppressed region it writes nothing but still ends the record.
uint16_t EndDelimitedRecord() {
    const ExportState* st = gExportState;
    if (EndsHeldBack()) {
        StartRecord();
        return 0;
    }
    if (FieldPending() || (st->modeFlags & kModeFieldWritten)) {
        WriteField();
    } else {
        FlushOutput();
    }
    const uint16_t status = WriteDirect(st->recordDelimiter, 0);
    StartRecord();
    return status;
}

}  // namespace

uint16_t HandleDelimitedCode(uint8_t subcode) {
    ExportState* st = gExportState;
    if ((st->modeFlags & kModeSkipToRecordEnd) && subcode == kDelimitedRecordEndSub) {
        // The record end that closes a skip writes nothing; the next record starts clean.
        st->modeFlags &= static_cast<uint8_t>(~kModeSkipToRecordEnd);
        ToggleRegion(kDelimitedCode, kDelimitedRecordEndSub);
        StartRecord();
        return 0;
    }
    switch (subcode) {
        case kSkipToRecordEndSub:
            st->modeFlags |= kModeSkipToRecordEnd;
            ToggleRegion(kDelimitedCode, kDelimitedRecordEndSub);
            return 0;
        case kDelimitedFieldEndSub:
            return EndDelimitedField();
        case kDelimitedRecordEndSub:
            return EndDelimitedRecord();
        default:
            return 0;
    }
}

uint16_t WriteFieldEnd() {
    ExportState* st = gExportState;
    uint16_t status = 0;
    if (InDelimitedForm()) {
        if ((st->formatFlags & kFormatSkipFieldEnd) == 0) {
            if (!Suppressed() && st->fieldDelimiter[0] != 0)
                st->lineFlags |= kLineDelimitersInLine;
            status = PutString(st->fieldDelimiter);
        }
    } else if ((MergeFlags() & (kMergeTabFields | kMergeOneReturn)) == 0) {
        status = WriteHardReturn();
    } else if (st->modeFlags & kModeRecordStart) {
        st->modeFlags &= static_cast<uint8_t>(~kModeRecordStart);
    } else {
        status = PutOutByte(kTabByte);
    }
    st->formatFlags &= static_cast<uint8_t>(~kFormatSkipFieldEnd);
    return status;
}

uint16_t WriteRecordEnd() {
    ExportState* st = gExportState;
    uint16_t status = 0;
    if (InDelimitedForm()) {
        if ((st->formatFlags & kFormatSkipRecordEnd) == 0) {
            if (!Suppressed() && st->recordDelimiter[0] != 0)
                st->lineFlags |= kLineDelimitersInLine;
            PutString(st->recordDelimiter);
        }
    } else {
        const uint8_t merge = MergeFlags();
        if ((st->formatFlags & kFormatSkipRecordEnd) == 0) {
            if (merge & kMergeOneReturn) {
                status = WriteHardReturn();
            } else if (merge & kMergePageRecords) {
                status = WriteHardPage();
            } else {
                WriteHardReturn();
                status = WriteHardReturn();
            }
        }
        st->modeFlags |= kModeInRecords | kModeRecordStart;
    }
    st->formatFlags &= static_cast<uint8_t>(~kFormatSkipRecordEnd);
    st->formatFlags |= kFormatSkipFieldEnd;
    return status;
}

uint16_t EndRecords() {
    ExportState* st = gExportState;
    WriteHardReturn();
    const uint16_t status = WriteHardReturn();
    // In the delimited form the line ends stay in the buffered line, as the delimiters of the
    // field and record functions do; inside a suppressed region they were dropped, and the
    // buffered text is still a field.
    if (InDelimitedForm() && !Suppressed() && st->outCount != 0)
        st->lineFlags |= kLineDelimitersInLine;
    st->modeFlags &= static_cast<uint8_t>(~kModeInRecords);
    return status;
}

uint16_t FlushFullBuffer() {
    ExportState* st = gExportState;
    if (!InDelimitedForm() || (st->lineFlags & kLineDelimitersInLine)) return FlushOutput();
    if ((st->lineFlags & kLineFieldOpen) == 0) {
        // The field goes out in parts: it is quoted whatever its later text holds, since the
        // opening quote must be written before that text is known.
        if (st->modeFlags & kModeFieldWritten) WriteDirect(st->fieldDelimiter, 0);
        st->modeFlags |= kModeNeedsQuotes;
        WriteDirect(st->quoteString, 0);
        st->lineFlags |= kLineFieldOpen;
    }
    return WriteFieldText(true);
}

uint16_t FlushAtClose() {
    const ExportState* st = gExportState;
    if (!InDelimitedForm() || (st->lineFlags & kLineDelimitersInLine)) return FlushOutput();
    // The text still pending is the record's last field; an empty one after a field of the
    // record is kept. No record delimiter follows.
    if (FieldPending() || (st->modeFlags & kModeFieldWritten)) return WriteField();
    return FlushOutput();
}
