// The command line of cvthost: the commands, the options of a conversion, and the small
// parsers behind them (escaped strings, dates, merge-flag names, numbers).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/conversion.h"

namespace cvt::cli {

// A date and time as the settings record carries it.
using DateTime = cvt::DateTime;

struct ConvertOptions {
    std::string input = "-";   // "-" is standard input
    std::string output = "-";  // "-" is standard output
    std::string from;          // format name or number, or "stream"
    std::string to;
    std::string codePage;      // how the input is read; empty: found (UTF-8, else 1252)
    std::string toCodePage;    // how the output is written; empty: as the input was read
    std::string documentPage;  // the page the drivers see; empty: chosen from the input
    bool bom = false;          // a byte-order mark in front of UTF-8 (or other) output
    bool strict = false;       // any character not carried fails the conversion
    std::string fieldDelimiter = ",";
    std::string recordDelimiter = "\r\n";
    bool recordDelimiterAuto = true;  // --record-delimiter auto: found in the input
    std::string quote = "\"";
    std::string strip;
    // The export's own strings; unset: the same as the import's. The drivers copy the settings
    // at init, so each direction can be given its own.
    std::optional<std::string> toFieldDelimiter;
    std::optional<std::string> toRecordDelimiter;
    std::optional<std::string> toQuote;
    unsigned lineWidth = 80;  // columns of 120 units
    std::optional<DateTime> date;  // empty: now (or SOURCE_DATE_EPOCH)
    std::vector<std::string> monthNames;    // 12, or empty for English
    std::vector<std::string> weekdayNames;  // 7 from Sunday, or empty for English
    uint8_t mergeFlags = 0;
    bool endMarkIsCharacter = false;  // the import's options bit 0x04
    bool quiet = false;
    bool progress = false;  // show progress even when standard error is not a terminal
    std::string modules;    // --modules DIR
};

// Result of parsing: run, show help, or a usage error (message set).
enum class ParseResult { Run, Help, Error };

// Parses the arguments after "convert" (or "dump", which sets to = "stream" and refuses -t).
ParseResult ParseConvertArgs(const std::vector<std::string>& args, bool dump, ConvertOptions* options,
                             std::string* error);

// "\t", "\r\n", "\x1f", "\\": the bytes an escaped option string stands for. False with *error on
// an unknown or incomplete escape.
bool DecodeEscapes(std::string_view text, std::string* bytes, std::string* error);

// "now", "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" or "YYYY-MM-DD HH:MM"; the weekday is computed.
bool ParseDate(std::string_view text, DateTime* date, std::string* error);
// The local date and time now, or the UTC time of SOURCE_DATE_EPOCH when it is set.
DateTime CurrentDate();

// tab-line, tab-page, tab-blank, line-page, line-blank, or a number 0-255.
bool ParseMergeFlags(std::string_view text, uint8_t* flags, std::string* error);

struct MergeRow {
    const char* name;
    uint8_t flags;
    const char* fieldEnd;
    const char* recordEnd;
};
const std::vector<MergeRow>& MergeRows();

// A decimal number, or hexadecimal with 0x.
bool ParseNumber(std::string_view text, unsigned long max, unsigned long* value);

}  // namespace cvt::cli
