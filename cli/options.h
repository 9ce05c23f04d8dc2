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

// What the command line says, as given: names and numbers are resolved by the plan.
struct ConvertOptions {
    std::vector<std::string> inputs;  // none: standard input; "-" is standard input too
    std::string output = "-";  // "-" is standard output
    std::string outDir;        // --out-dir: one output per input, named by the export format
    unsigned threads = 0;      // --threads: of a chained conversion; 0 when not given
    unsigned jobs = 1;         // -j: conversions at a time in --out-dir mode
    std::string report;        // --report FILE: one JSON line per file
    std::string from;          // format name or number, or "stream"; empty: from the extension
    std::string to;
    std::string codePage;      // how the input is read; empty: found (UTF-8, else 1252)
    std::string toCodePage;    // how the output is written; empty: as the input was read
    std::string documentPage;  // the page the drivers see; empty: chosen from the input
    bool bom = false;          // a byte-order mark in front of UTF-8 (or other) output
    bool strict = false;       // any character not carried fails the conversion
    bool straightQuotes = false;  // the plain-text exports straighten the typographic quotes
    // The import's strings; unset: the format's own (tab for tsv) or the defaults, the field
    // delimiter found from the input unless the format names a tab.
    std::optional<std::string> fieldDelimiter;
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
    std::optional<uint8_t> mergeFlags;      // --merge; also turns delimited ends into merge ends
    std::string toLineEnds;                 // "", "lf" or "crlf"
    bool endMarkIsCharacter = false;  // the import's options bit 0x04
    bool quiet = false;
    bool progress = false;  // show progress even when standard error is not a terminal
    std::string modules;    // --modules DIR
    bool help = false;      // -h: show the command's help
    bool version = false;   // --version
    bool list = false;      // -l: list the formats
    // The options as they were given, each with its value, but the batch mode's own: what each
    // conversion of the batch mode is given again.
    std::vector<std::string> passThrough;
};

// The commands an option belongs to (a mask).
enum CommandMask : uint8_t {
    kTopLevel = 0x01,  // cvthost OPTION
    kConvert = 0x02,
    kDump = 0x04,
    kFormats = 0x08,
    kBatchOnly = 0x10,  // the batch mode's own: not handed on to each conversion
    kIdentify = 0x20,   // cvthost identify: the options that choose how files are read and converted
};

// What the shell completes for an option's value.
enum class Completion : uint8_t { None, File, Directory, ImportFormat, ExportFormat, CodePage, MergeRow, LineEnds, Number };

// One option: its names, its help, its manual text, its completion, and what it does.
struct OptionEntry {
    char shortName;       // '\0' when it has none
    const char* longName;  // without the dashes
    const char* value;     // the value's name in the help ("FORMAT"), nullptr for a flag
    unsigned commands;     // CommandMask bits
    const char* section;   // the help and manual section it is listed under
    const char* help;      // the help text; "\n" continues it on the next line
    const char* manual;    // the manual page's text, in roff
    Completion completion;
    // Applies the value (empty for a flag); false with *error when it is wrong.
    bool (*apply)(ConvertOptions* options, const std::string& value, std::string* error);
};

// Every option of every command, in the order of the help.
const std::vector<OptionEntry>& OptionTable();
// The sections of the conversion options, in their order.
const std::vector<const char*>& OptionSections();

// Result of parsing: run, show help, or a usage error (message set).
enum class ParseResult { Run, Help, Error };

// Parses the arguments of a command (kTopLevel, kConvert, kDump or kFormats) by the option
// table into *options; positional arguments become inputs. Never exits the process.
ParseResult ParseArgs(const std::vector<std::string>& args, CommandMask command, ConvertOptions* options,
                      std::string* error);

// The arguments after "convert" (or "dump", which sets to = "stream" and refuses -t).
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
