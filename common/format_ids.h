// The format identifiers that select a driver's form, named once for the drivers, the host and
// its tools. Each driver's own lists of what it reports stay beside its entry points.
#pragma once

#include <cstdint>

constexpr uint16_t kTextFormat = 160;             // plain text; laid out with spaces on export
constexpr uint16_t kDelimitedFormat = 163;        // fields and records by the settings' strings
constexpr uint16_t kScrivaDocumentFormat = 164;   // export only: the prefixed document body
constexpr uint16_t kUnformattedTextFormat = 165;  // export only: tab bytes, no layout
constexpr uint16_t kSoftReturnTextFormat = 166;   // import only: late line ends turn soft
constexpr uint16_t kScrivaTextFormat = 681;       // 16-bit words of character values

// The further identifiers of the plain-text driver, each read or laid out as 160.
constexpr uint16_t kTextLikeImportFormats[] = {161, 656, 660, 706, 707};
constexpr uint16_t kTextLikeExportFormats[] = {161, 656, 657};

// True for 160 and the identifiers that behave as it in the direction.
constexpr bool IsTextLikeImportFormat(uint16_t id) {
    if (id == kTextFormat) return true;
    for (uint16_t other : kTextLikeImportFormats)
        if (id == other) return true;
    return false;
}
constexpr bool IsTextLikeExportFormat(uint16_t id) {
    if (id == kTextFormat) return true;
    for (uint16_t other : kTextLikeExportFormats)
        if (id == other) return true;
    return false;
}

// The plain-text driver's formats, which read and write bytes of a code page.
constexpr bool IsPlainTextImportFormat(uint16_t id) {
    return IsTextLikeImportFormat(id) || id == kDelimitedFormat || id == kSoftReturnTextFormat;
}
constexpr bool IsPlainTextExportFormat(uint16_t id) {
    return IsTextLikeExportFormat(id) || id == kDelimitedFormat || id == kUnformattedTextFormat;
}
