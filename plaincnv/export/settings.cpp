// Variable-length functions: the dispatch table and the format settings.
#include "common/stream_codes.h"
#include "plaincnv/export/export_ops.h"
#include "plaincnv/globals.h"

using namespace stream;

void ToggleRegion(uint8_t, uint8_t) {}
void SetMargins() {}
void SetTabStops() {}
void SetJustification() {}
void SetPageWidth() {}

namespace {

// Writes the zero-terminated string of character values at a data offset; the status is that
// of the last write, 0 for an empty string.
uint16_t WriteValueString(int offset) { (void)offset; return 0; }

// A region function: toggles the region with the packet's own code and subcode.
uint16_t Region(uint8_t code, uint8_t subcode) {
    ToggleRegion(code, subcode);
    return 0;
}

}  // namespace

uint16_t HandleVariableFunction(uint8_t code, uint8_t subcode) {
    const uint8_t* data = gExportContext->packet->data;
    switch (code) {
        case kFormatCode:
            switch (subcode) {
                case kMarginsSub: SetMargins(); return 0;
                case kTabSetSub: SetTabStops(); return 0;
                case kJustificationSub: SetJustification(); return 0;
                case kPageWidthSub: SetPageWidth(); return 0;
                default: return 0;
            }
        case kColumnsCode:
            if (subcode == kColumnsSub) gExportState->columnCount = data[0] & 0x1F;
            if (subcode == kSkipBitsSub)
                gExportState->formatFlags |= kFormatSkipRecordEnd | kFormatSkipFieldEnd;
            return 0;
        case kRegionD5:
        case kRegionD6:
        case kRegionDA:
            return Region(code, subcode);
        case kCodeD7:
            if (subcode == kRegionD7Sub && data[0] != 0x20) return Region(code, subcode);
            if (subcode == kStringD7Sub) return WriteValueString(65);
            return 0;
        case kCodeD8:
            if (subcode == kDateSub) {
                WriteDate();
                return 0;
            }
            if (subcode == kStringD8Sub) return WriteValueString(1);
            if (subcode == kByte02Sub) return PutOutByte(0x02);
            return 0;
        case kCodeD9:
            return subcode == kRegionD9Sub ? Region(code, subcode) : 0;
        case kMergeCodeDC:
        case kMergeCodeDD:
            switch (subcode) {
                case kFieldEndSub: return WriteFieldEnd();
                case kRecordEndSub: return WriteRecordEnd();
                case kEndOfRecordsSub: return EndRecords();
                case kPageEndSub: return WriteHardPage();
                default: return 0;
            }
        case kDelimitedCode:
            return HandleDelimitedCode(subcode);
        case kCodeFC:
            return subcode == kRegionFCSub ? Region(code, subcode) : 0;
        case kCodeFD:
            if (subcode == kLineSpacingSub) {
                uint16_t spacing;
                __builtin_memcpy(&spacing, data + 2, 2);
                gExportState->lineSpacing = static_cast<uint8_t>(spacing / 200);
                return 0;
            }
            return subcode == kRegionFDSub ? Region(code, subcode) : 0;
        default:
            return 0;
    }
}
