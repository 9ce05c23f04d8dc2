// A conversion plan: the formats, pages, options, delimiters, inputs and outputs of one
// conversion, as data. A command line or a program fills one in; ResolvePlan (host/resolve.h)
// completes it from the input's first block, and RunPlan (host/conversion.h) runs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/records.h"
#include "host/character_model.h"

namespace cvt {

class DriverModule;
enum class Service : uint8_t;  // host/host.h

// A failure injected on one side's Host alone, a testing aid: the nth call (from 1) of a
// service there returns status, once or from then on. The other side keeps the fast services.
struct SideFault {
    bool exportSide = false;  // the export's Host, else the import's
    Service service{};
    uint32_t nth = 0;
    uint16_t status = 0;
    bool fromThenOn = false;
};

// A date and time as the settings record carries it; weekday 1 is Sunday.
struct DateTime {
    uint16_t year = 2000;
    uint8_t month = 1;
    uint8_t day = 1;
    uint8_t weekday = 7;
    uint8_t hour = 0;
    uint8_t minute = 0;
};

// One side of a conversion: the stream text form, or a driver format with its module.
struct FormatChoice {
    bool stream = false;
    uint16_t id = 0;
    const DriverModule* module = nullptr;  // a driver format's module, loaded by the caller
    std::string label;                     // for messages: "text (160)", "stream"
};

// The delimiter strings of the settings record, as bytes.
struct DelimiterStrings {
    std::string field = ",";
    std::string record = "\r\n";
    std::string quote = "\"";
    std::string strip;
};

// The text choices of a conversion plan. By default a plan reads and writes the pages
// fromCodePage and toCodePage as they are, with nothing found from the input. A resolved plan
// has input, output and documentPage set and nothing left to find.
struct TextOptions {
    bool detect = false;                 // UTF-8 by its mark or its content, else as set below
    std::optional<TextEncoding> input;   // unset: the page fromCodePage
    std::optional<TextEncoding> output;  // unset: as the input was read when it was transcoded,
                                         // else the page toCodePage
    uint16_t documentPage = 0;           // the page the drivers see; 0: the input's page, or
                                         // chosen from the input when it is transcoded
    bool bom = false;                    // a byte-order mark in front of transcoded output
    bool strict = false;                 // any character not carried fails the conversion
    bool detectRecordDelimiter = false;  // the delimited import's record delimiter found
    bool exportDelimiterFollows = false; // and the delimited export writes the same
    bool detectFieldDelimiter = false;   // the delimited import's field delimiter found
    // A plain-text import chosen by the file's extension, into a delimited export: lines that a
    // tab splits alike (a spreadsheet's tab-delimited or "Unicode text" file saved as .txt)
    // are told of, since the text import reads each line as one field.
    bool lookForTabbedLines = false;
    bool exportFieldDelimiterFollows = false;  // and the delimited export writes the one found
    // The plain-text exports write the typographic quotes as ASCII quotes, as asked; otherwise
    // they come out as themselves where the output's encoding holds them.
    bool straightQuotes = false;
    bool keepStrayBytes = false;         // UTF-8 found: a stray byte is carried as itself
};

// A conversion with every choice made: what a command line or a program resolves once, and
// all that the runner needs. Nothing in it is looked up again while converting. New settings
// join here with their defaults, and RunPlan applies them to the Host.
struct ConversionPlan {
    FormatChoice from;
    FormatChoice to;
    uint16_t fromCodePage = kDefaultCodePage;  // the import's code page and the document's
    uint16_t toCodePage = kDefaultCodePage;    // the export's code page
    uint16_t lineWidth = 80 * kUnitsPerColumn;  // the import's line width, in 1/1200 inch
    uint8_t importOptions = 0;      // the import's option bits
    DelimiterStrings importDelimiters;
    DelimiterStrings exportDelimiters;  // the drivers copy them at init, so each side has its own
    DateTime date;
    std::vector<std::u16string> monthNames;    // 12, or empty for the host's English names
    std::vector<std::u16string> weekdayNames;  // 7 from Sunday, or empty
    uint8_t mergeFlags = 0;
    TextOptions text;  // encodings, document page, detection, strictness
    // The delimited field and record ends (0xDE/0x31, 0xDE/0x34, each with the hard return or
    // hard page behind it) reach the export as the field and record ends (0xDC/0x00, 0xDC/0x01)
    // that a non-delimited export lays out by mergeFlags.
    bool mergeDelimitedEnds = false;
    std::string input = "-";   // path, "-" for standard input
    std::string output = "-";  // path, "-" for standard output
    std::string inputName = "standard input";    // as messages name them
    std::string outputName = "standard output";
    // Threads of a chained conversion: 0 (the default) for two where the machine has a second
    // core, 1 for one, 2 or more for two (the import on one, the export on the other).
    unsigned threads = 0;
    // A failure on one side's Host (a fault the caller arms on the run's Host counts both
    // sides' calls and runs the chain on one thread). A chain of two drivers then runs on two
    // threads unless threads is 1, whatever the machine's load, so that its stops are reached;
    // where both drivers run on one Host (one thread, delimited ends merged) the failure is
    // armed on that Host. ConversionResult::sideFaultCalls tells how many calls its Host saw.
    std::optional<SideFault> sideFault;
};

}  // namespace cvt
