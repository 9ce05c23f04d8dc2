// Parsing of the conversion options.
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>

#include "common/records.h"
#include "host/platform.h"

namespace cvt::cli {
namespace {

// Turns a command's argument list into a ConvertOptions, driven by one table, kOptions, whose
// entries hold an option's names, the commands that accept it, its help texts and the function
// that stores its value. ParseArgs walks the arguments, finds the entry with FindLong or
// FindShort, settles the value and calls the entry's apply function. Those setters lean on small
// parsers for numbers, escapes, dates and merge flags, and a refused value comes back as false
// with a message for the user. ParseConvertArgs then checks the rules that span several options,
// which has to wait until the whole line is read.
constexpr size_t kDelimiterRoom = 20;  // fields of the settings record
// Limit for --quote and --to-quote, counted after the escapes are decoded: \x22 is four characters
// as typed but one byte here.
constexpr size_t kQuoteRoom = 6;
// The division rounds down, so the widest width times kUnitsPerColumn still fits in 65535. The
// help of --line-width states its maximum as plain text, so it has to follow when this changes.
constexpr unsigned kMaxLineWidth = 65535 / kUnitsPerColumn;  // the widest line width a 16-bit field holds

// Each row holds the name typed after --merge, its flag byte, then how a field ends and how a
// record ends, in words. ParseMergeFlags matches the name exactly. The names also stand in its
// error message and in the --merge help, which need the same change when a row is added or
// renamed.
const std::vector<MergeRow> kMergeRows = {
    {"tab-line", 0x10, "a tab", "one hard return"},
    {"tab-page", 0x0C, "a tab", "a hard page"},
    {"tab-blank", 0x04, "a tab", "two hard returns"},
    {"line-page", 0x08, "a hard return", "a hard page"},
    {"line-blank", 0x00, "a hard return", "two hard returns"},
};

// Gives 0 to 15, or -1 for any other character, so that a caller can test the sign. For 'c' the
// result is 'c' - 'a' + 10 = 12.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Century years are leap years only when divisible by 400: 2000 and 2024 are, 1900 and 2023 are
// not.
bool IsLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table without a check here; month 0 would wrap
// round to a huge index. ParseDate tests the month before it calls this.
unsigned DaysInMonth(unsigned year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The condition of ?: is the whole of "month == 2 && IsLeap(year)", so 29 is given for a leap
    // February only and the table serves every other case.
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// 1 for Sunday through 7 for Saturday (Sakamoto's method).
uint8_t Weekday(unsigned year, unsigned month, unsigned day) {
    // One offset a month, January first. Those of January and February fit only together with the
    // year lowered by one below.
    static constexpr unsigned kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as part of the year before, which puts the leap day at the end of
    // a counted year. Year 1 becomes 0 here; year 0 would wrap round, and ParseDate refuses it.
    const unsigned y = month < 3 ? year - 1 : year;
    // For 2024-02-29, y is 2023 and the sum is 2023 + 505 - 20 + 5 + 3 + 29 = 2545; that leaves 4
    // when divided by 7, and adding 1 gives 5, a Thursday.
    return static_cast<uint8_t>((y + y / 4 - y / 100 + y / 400 + kOffsets[month - 1] + day) % 7 + 1);
}

// Reads a text made of decimal digits alone: std::from_chars takes neither a leading space nor,
// for an unsigned value, a sign. The number of digits is fixed by the substring the caller cuts,
// and the range is left to the caller. *value may already be written when the result is false, as
// for "1x".
bool ParseFixed(std::string_view text, unsigned* value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    // Comparing the end pointer makes the whole text count; without it "1x" would pass as 1.
    return ec == std::errc() && end == text.data() + text.size();
}

// Every comma separates, so n commas give n + 1 names. Empty names are kept ("a,,b" gives three,
// an empty text gives one) and spaces are not trimmed, which lets SetNames judge the list by its
// count alone.
std::vector<std::string> SplitNames(std::string_view text) {
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // For the last name there is no comma, and a length of npos takes everything up to the end
        // of the text.
        names.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return names;
        start = comma + 1;
    }
}

// Decodes the escapes of a string option, then checks the decoded bytes, and puts the option's
// name in front of any message. On failure *bytes may already hold the refused or half-decoded
// text, so a caller that wants its old value kept has to pass a local string.
bool DecodeSetting(const std::string& option, std::string_view text, size_t room, std::string* bytes,
                   std::string* error) {
    std::string why;
    if (!DecodeEscapes(text, bytes, &why)) {
        *error = option + ": " + why;
        return false;
    }
    // Checked after decoding because \x00 yields a NUL although the text as typed contains none.
    if (bytes->find('\0') != std::string::npos) {
        *error = option + ": a NUL byte cannot be part of the string";
        return false;
    }
    // The room is counted in bytes, not characters: a character outside ASCII takes two to four
    // bytes of it in UTF-8.
    if (bytes->size() > room) {
        *error = option + ": at most " + std::to_string(room) + " bytes";
        return false;
    }
    return true;
}

}  // namespace

// Hands out the table itself, not a copy. The table is built during static initialization, so this
// must not be called from the initializer of a static object in another source file.
const std::vector<MergeRow>& MergeRows() { return kMergeRows; }

// Accepts decimal, or hexadecimal behind 0x or 0X, up to and including max; the whole text must be
// the number. A leading zero does not mean octal: "010" is ten. *value may be written even when
// the result is false, as for 300 with a max of 255, so it is to be read only after true.
bool ParseNumber(std::string_view text, unsigned long max, unsigned long* value) {
    int base = 10;
    // A bare "0x" is too short for this branch; it is then read as decimal, where the parse stops
    // at the x and fails.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // std::from_chars does not skip a 0x prefix, even with base 16, so it has to be cut off
        // first.
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
    // The error code is tested before the range, because on overflow std::from_chars leaves *value
    // as it was and comparing that with max would say nothing about the text.
    return ec == std::errc() && end == text.data() + text.size() && *value <= max;
}

// Copies the text and replaces each backslash escape by its byte, so that a\tb (four characters)
// becomes three bytes. *bytes is emptied first, and on failure it holds what was decoded up to the
// bad escape.
bool DecodeEscapes(std::string_view text, std::string* bytes, std::string* error) {
    bytes->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes->push_back(text[i]);
            continue;
        }
        // Steps from the backslash to the character that names the escape. The test for the end
        // has to come with the step, as text[i] is read right after it.
        if (++i == text.size()) {
            *error = "a backslash ends the string (write \\\\ for a backslash)";
            return false;
        }
        switch (text[i]) {
        case 't': bytes->push_back('\t'); break;
        case 'r': bytes->push_back('\r'); break;
        case 'n': bytes->push_back('\n'); break;
        case 'f': bytes->push_back('\f'); break;
        case 'v': bytes->push_back('\v'); break;
        case '\\': bytes->push_back('\\'); break;
        case 'x': {
            // Both digits are looked up only where they lie inside the text; a missing one counts
            // as -1 like a wrong one, so "\x4" at the end of the string fails with the same
            // message as "\x4g".
            const int hi = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                *error = "\\x needs two hexadecimal digits";
                return false;
            }
            // For \x2C the digits are 2 and 12, and 2 * 16 + 12 = 44 is the comma. Values from
            // 0x80 up are cast too and keep their bit pattern.
            bytes->push_back(static_cast<char>(hi * 16 + lo));
            // i stands on the x; two more bring it to the second digit, and the loop's own step
            // goes past that. Exactly two digits are taken, so \x414 is an A followed by the
            // character 4.
            i += 2;
            break;
        }
        // An unknown escape is refused rather than copied, so a mistyped one cannot end up in a
        // delimiter unnoticed.
        default:
            *error = std::string("unknown escape \\") + text[i] + " (known: \\t \\r \\n \\f \\v \\\\ \\xHH)";
            return false;
        }
    }
    return true;
}

// Takes "now" or a date in a fixed layout, with an optional time to the minute. *date is written
// only on success, and its weekday is computed, as the text has no place for one.
bool ParseDate(std::string_view text, DateTime* date, std::string* error) {
    if (text == "now") {
        *date = CurrentDate();
        return true;
    }
    // Hour and minute keep their zeros when the text has a date alone, so 2024-02-29 means
    // midnight.
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
    // The length is tested first, which keeps the indexing of text[4] and text[7] in bounds. Only
    // lengths 10 and 16 pass, so a time with seconds is refused. In 2024-02-29T08:30 the month
    // starts at 5, the day at 8, the hour at 11 and the minute at 14; the T may also be a space.
    const bool shapeOk = text.size() >= 10 && text[4] == '-' && text[7] == '-' &&
                         ParseFixed(text.substr(0, 4), &year) && ParseFixed(text.substr(5, 2), &month) &&
                         ParseFixed(text.substr(8, 2), &day) &&
                         (text.size() == 10 ||
                          (text.size() == 16 && (text[10] == 'T' || text[10] == ' ') && text[13] == ':' &&
                           ParseFixed(text.substr(11, 2), &hour) && ParseFixed(text.substr(14, 2), &minute)));
    if (!shapeOk) {
        *error = "--date: expected now, YYYY-MM-DD or YYYY-MM-DDTHH:MM, not '" + std::string(text) + "'";
        return false;
    }
    // The order matters: the month is known to be 1 to 12 by the time DaysInMonth uses it as an
    // index. 2023-02-29 has the right shape and is refused here, with 28 days in that month.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59) {
        *error = "--date: no such date or time: " + std::string(text);
        return false;
    }
    // The narrowing casts lose nothing: four digits keep the year at 9999 or below, and the other
    // parts were range-checked above.
    date->year = static_cast<uint16_t>(year);
    date->month = static_cast<uint8_t>(month);
    date->day = static_cast<uint8_t>(day);
    date->weekday = Weekday(year, month, day);
    date->hour = static_cast<uint8_t>(hour);
    date->minute = static_cast<uint8_t>(minute);
    return true;
}

// The date used for "now". A number in SOURCE_DATE_EPOCH replaces the clock, which keeps output
// that prints dates reproducible; because ParseDate comes here for "now", the variable holds for
// an explicit --date now as well.
DateTime CurrentDate() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    unsigned long fixed = 0;
    // A variable that is unset, malformed or above 0xFFFFFFFF is passed over without a message,
    // and the clock is used. ParseNumber does the reading, so a hexadecimal value with 0x works
    // too.
    if (epoch != nullptr && ParseNumber(epoch, 0xFFFFFFFFul, &fixed)) {
        now = static_cast<std::time_t>(fixed);
        platform::BreakDownTime(now, true, &parts);
    } else {
        platform::BreakDownTime(now, false, &parts);
    }
    DateTime date;
    // std::tm counts years from 1900 and months from 0, while DateTime takes the year itself and
    // months from 1, as ParseDate stores them.
    date.year = static_cast<uint16_t>(parts.tm_year + 1900);
    date.month = static_cast<uint8_t>(parts.tm_mon + 1);
    date.day = static_cast<uint8_t>(parts.tm_mday);
    // tm_wday is 0 for Sunday; adding 1 gives the same 1 to 7 scale as Weekday, so a date from the
    // clock and a typed one agree.
    date.weekday = static_cast<uint8_t>(parts.tm_wday + 1);
    date.hour = static_cast<uint8_t>(parts.tm_hour);
    date.minute = static_cast<uint8_t>(parts.tm_min);
    return date;
}

// A row's name is tried first, in exactly the table's spelling, then a number. The number need not
// belong to a row; 0x10 or 16 gives the same flags as tab-line. *flags is untouched when the text
// is refused.
bool ParseMergeFlags(std::string_view text, uint8_t* flags, std::string* error) {
    for (const MergeRow& row : kMergeRows) {
        if (text == row.name) {
            *flags = row.flags;
            return true;
        }
    }
    unsigned long value = 0;
    // The limit of 0xFF makes the cast to one byte below lossless.
    if (ParseNumber(text, 0xFF, &value)) {
        *flags = static_cast<uint8_t>(value);
        return true;
    }
    *error = "--merge: expected tab-line, tab-page, tab-blank, line-page, line-blank or a number 0-255, not '" +
             std::string(text) + "'";
    return false;
}

namespace {

// ---- What each option does ----

bool SetOutput(ConvertOptions* o, const std::string& v, std::string*) { o->output = v; return true; }
// An empty name has to be refused here, because ParseConvertArgs takes an empty outDir to mean
// that the option was not given; --out-dir= would otherwise be ignored silently.
bool SetOutDir(ConvertOptions* o, const std::string& v, std::string* error) {
    if (v.empty()) {
        *error = "--out-dir: the folder name is empty";
        return false;
    }
    o->outDir = v;
    return true;
}
// ParseNumber checks only the upper limit, so zero needs a test of its own. The field is set only
// after both tests, and a refused value leaves it alone.
bool SetJobs(ConvertOptions* o, const std::string& v, std::string* error) {
    unsigned long jobs = 0;
    if (!ParseNumber(v, 1024, &jobs) || jobs == 0) {
        *error = "-j: expected a number of conversions at a time from 1 to 1024, not '" + v + "'";
        return false;
    }
    o->jobs = static_cast<unsigned>(jobs);
    return true;
}
// An empty report name stands for no report, as RunIdentify tests it, so an empty value is an
// error here instead of a report that never appears.
bool SetReport(ConvertOptions* o, const std::string& v, std::string* error) {
    if (v.empty()) {
        *error = "--report: the file name is empty";
        return false;
    }
    o->report = v;
    return true;
}
// Stores the text unchecked: a format name that does not exist is no error at this stage. An empty
// value is the same as leaving the option out. The other one-line setters with a value work alike.
bool SetFrom(ConvertOptions* o, const std::string& v, std::string*) { o->from = v; return true; }
bool SetTo(ConvertOptions* o, const std::string& v, std::string*) { o->to = v; return true; }
bool SetModules(ConvertOptions* o, const std::string& v, std::string*) { o->modules = v; return true; }
bool SetCodePage(ConvertOptions* o, const std::string& v, std::string*) { o->codePage = v; return true; }
bool SetToCodePage(ConvertOptions* o, const std::string& v, std::string*) { o->toCodePage = v; return true; }
// The value is ignored, since ParseArgs passes an empty one for an option that takes none. Such
// flags can only be switched on; nothing on the command line switches one off again.
bool SetEndMark(ConvertOptions* o, const std::string&, std::string*) { o->endMarkIsCharacter = true; return true; }
bool SetDocumentPage(ConvertOptions* o, const std::string& v, std::string*) { o->documentPage = v; return true; }
bool SetBom(ConvertOptions* o, const std::string&, std::string*) { o->bom = true; return true; }
bool SetStrict(ConvertOptions* o, const std::string&, std::string*) { o->strict = true; return true; }

// An unset fieldDelimiter stands for auto, so a later "auto" undoes an earlier explicit string.
// The word is compared before the escapes are decoded; a delimiter that really is those four
// letters can be written \x61uto. Decoding goes through a local string, so a refused value does
// not touch the field.
bool SetFieldDelimiter(ConvertOptions* o, const std::string& v, std::string* error) {
    if (v == "auto") {
        o->fieldDelimiter.reset();
        return true;
    }
    std::string bytes;
    if (!DecodeSetting("--field-delimiter", v, kDelimiterRoom, &bytes, error)) return false;
    o->fieldDelimiter = bytes;
    return true;
}
bool SetStraightQuotes(ConvertOptions* o, const std::string&, std::string*) { o->straightQuotes = true; return true; }
// Here auto is a separate flag next to the string. An explicit value clears the flag again, so the
// last one given wins, and recordDelimiter counts only while the flag is false.
bool SetRecordDelimiter(ConvertOptions* o, const std::string& v, std::string* error) {
    o->recordDelimiterAuto = v == "auto";
    // For auto the || ends the evaluation before anything is decoded, which leaves recordDelimiter
    // as it was. Otherwise the decoder writes straight into the field.
    return o->recordDelimiterAuto || DecodeSetting("--record-delimiter", v, kDelimiterRoom, &o->recordDelimiter, error);
}
// Decodes straight into the option's field, so after a failure the field may hold the refused
// text. ParseArgs stops with an error in that case, and the options are not to be used then.
bool SetQuote(ConvertOptions* o, const std::string& v, std::string* error) {
    return DecodeSetting("--quote", v, kQuoteRoom, &o->quote, error);
}
bool SetStrip(ConvertOptions* o, const std::string& v, std::string* error) {
    return DecodeSetting("--strip", v, kDelimiterRoom, &o->strip, error);
}
// Shared by the export's own delimiters and quote, whose fields are optional so that "not given"
// stays apart from a given string, even an empty one. The field is set only once the value has
// passed the checks.
bool SetOptional(const char* option, size_t room, std::optional<std::string>* field, const std::string& v,
                 std::string* error) {
    std::string bytes;
    if (!DecodeSetting(option, v, room, &bytes, error)) return false;
    *field = bytes;
    return true;
}
bool SetToFieldDelimiter(ConvertOptions* o, const std::string& v, std::string* error) {
    return SetOptional("--to-field-delimiter", kDelimiterRoom, &o->toFieldDelimiter, v, error);
}
// "follow" is the default put into words, and it also cancels a delimiter given earlier on the
// line. It is compared before decoding, like "auto" in SetFieldDelimiter.
bool SetToRecordDelimiter(ConvertOptions* o, const std::string& v, std::string* error) {
    if (v == "follow") {
        o->toRecordDelimiter.reset();  // the import's, found or given
        return true;
    }
    return SetOptional("--to-record-delimiter", kDelimiterRoom, &o->toRecordDelimiter, v, error);
}
bool SetToQuote(ConvertOptions* o, const std::string& v, std::string* error) {
    return SetOptional("--to-quote", kQuoteRoom, &o->toQuote, v, error);
}
// Goes through a local byte, so that mergeFlags changes only when the row name or number was
// understood.
bool SetMerge(ConvertOptions* o, const std::string& v, std::string* error) {
    uint8_t flags = 0;
    if (!ParseMergeFlags(v, &flags, error)) return false;
    o->mergeFlags = flags;
    return true;
}
// Zero is accepted, unlike for --jobs and --threads. The upper limit is inclusive, and the message
// prints it from the constant, so the two cannot drift apart.
bool SetLineWidth(ConvertOptions* o, const std::string& v, std::string* error) {
    unsigned long width = 0;
    if (!ParseNumber(v, kMaxLineWidth, &width)) {
        *error = "--line-width: expected a number of columns from 0 to " + std::to_string(kMaxLineWidth) +
                 ", not '" + v + "'";
        return false;
    }
    o->lineWidth = static_cast<unsigned>(width);
    return true;
}
// Only these three lower-case spellings pass, so code that reads toLineEnds after this setter
// meets no other word.
bool SetToLineEnds(ConvertOptions* o, const std::string& v, std::string* error) {
    if (v != "lf" && v != "cr" && v != "crlf") {
        *error = "--to-line-ends: expected lf, cr or crlf, not '" + v + "'";
        return false;
    }
    o->toLineEnds = v;
    return true;
}
// "now" becomes a fixed moment here, while the options are parsed, not when a file is converted.
bool SetDate(ConvertOptions* o, const std::string& v, std::string* error) {
    DateTime date;
    if (!ParseDate(v, &date, error)) return false;
    o->date = date;
    return true;
}
// Replaces the whole list, and only when the number of names is exactly the one wanted: twelve
// month names need eleven commas. The names themselves are not checked, so an empty one between
// two commas counts.
bool SetNames(const char* option, size_t want, std::vector<std::string>* field, const std::string& v,
              std::string* error) {
    std::vector<std::string> names = SplitNames(v);
    if (names.size() != want) {
        *error = std::string(option) + ": expected " + std::to_string(want) + " names separated by commas, got " +
                 std::to_string(names.size());
        return false;
    }
    *field = std::move(names);
    return true;
}
bool SetMonthNames(ConvertOptions* o, const std::string& v, std::string* error) {
    return SetNames("--month-names", 12, &o->monthNames, v, error);
}
bool SetWeekdayNames(ConvertOptions* o, const std::string& v, std::string* error) {
    return SetNames("--weekday-names", 7, &o->weekdayNames, v, error);
}
// Zero is refused apart from the range, as ParseNumber knows no lower limit. The range is also
// spelled out in the message and has to be changed in both places.
bool SetThreads(ConvertOptions* o, const std::string& v, std::string* error) {
    unsigned long threads = 0;
    if (!ParseNumber(v, 64, &threads) || threads == 0) {
        *error = "--threads: expected a number of threads from 1 to 64, not '" + v + "'";
        return false;
    }
    o->threads = static_cast<unsigned>(threads);
    return true;
}
bool SetQuiet(ConvertOptions* o, const std::string&, std::string*) { o->quiet = true; return true; }
bool SetProgress(ConvertOptions* o, const std::string&, std::string*) { o->progress = true; return true; }
bool SetHelp(ConvertOptions* o, const std::string&, std::string*) { o->help = true; return true; }
bool SetVersion(ConvertOptions* o, const std::string&, std::string*) { o->version = true; return true; }
bool SetList(ConvertOptions* o, const std::string&, std::string*) { o->list = true; return true; }

// Marks an option that both convert and dump accept. An entry that only convert takes, such as
// --to, names kConvert alone and is then unknown to dump.
constexpr uint8_t kConversion = kConvert | kDump;

// The entries of kOptions and the list kSections point at these same arrays, so the wording of a
// section title stands in one place.
const char kFilesSection[] = "Formats and files";
const char kCharactersSection[] = "Characters";
const char kDelimitedSection[] = "Delimited text";
const char kLayoutSection[] = "Layout and dates";
const char kOtherSection[] = "Other";

// OptionSections hands this list out. A new section has to be added here as well as named in its
// options, since nothing ties the two together.
const std::vector<const char*> kSections = {kFilesSection, kCharactersSection, kDelimitedSection, kLayoutSection,
                                            kOtherSection};

// An entry holds, in order: the short letter ('\0' for none), the long name, the placeholder of
// the value (nullptr for a flag), the commands that accept it, the section, the short help, the
// manual page's text in troff markup, the kind of completion and the setter. ParseArgs calls the
// setter without testing it, so every entry needs one. The two help texts repeat limits and
// defaults that the setters enforce, and the three must be changed together. The searches take the
// first match, so a name must be unique within a command.
const std::vector<OptionEntry> kOptions = {
    {'f', "from", "FORMAT", kConversion | kIdentify, kFilesSection,
     "input format: a name, a number, or stream; by default\nfrom the input's extension",
     "The input format, by name (in any case) or number.\n"
     "Without it, the extension of\n.I INPUT\nnames it (see\n.BR \"FILE NAMES\" ).",
     Completion::ImportFormat, SetFrom},
    {'t', "to", "FORMAT", kConvert | kIdentify, kFilesSection,
     "output format: a name, a number, or stream; by default\nfrom the output's extension",
     "The output format, by name (in any case) or number.\n"
     "Without it, the extension of\n.I OUTPUT\nnames it.",
     Completion::ExportFormat, SetTo},
    {'o', "output", "FILE", kConversion, kFilesSection, "output file ('-' for standard output)",
     "The output file;\n.B \\-\nis standard output.", Completion::File, SetOutput},
    {'\0', "out-dir", "DIR", kConversion | kBatchOnly, kFilesSection,
     "convert each INPUT to DIR/NAME.EXT, the extension by the\noutput format (many inputs may be given)",
     "Converts every\n.I INPUT\n(any number of them) to\n.IR DIR / NAME . EXT ,\n"
     "where\n.I NAME\nis the input's file name (without an extension that names a format) and\n.I EXT\n"
     "is the output format's (see\n.BR \"FILE NAMES\" ).\n"
     "Worker processes convert the files one after another, with the driver modules loaded once\n"
     "for each worker; one line per file on standard error says how it went, a failure does not\n"
     "stop the others, and the exit status is 1 when any failed.",
     Completion::Directory, SetOutDir},
    {'j', "jobs", "N", kConversion | kBatchOnly, kFilesSection, "with --out-dir: up to N conversions at a time (default 1)",
     "With\n.BR \\-\\-out\\-dir :\nruns up to\n.I N\nworker processes, each converting one file at a time.",
     Completion::Number, SetJobs},
    {'\0', "report", "FILE", kConversion | kBatchOnly | kIdentify, kFilesSection,
     "append one JSON line per converted file to FILE",
     "Appends one JSON line per file to\n.IR FILE :\n"
     ".BR input \", \" output \", \" status \" (\" ok \" or \" failed \"), \" bytes_in \", \" bytes_out ,\n"
     ".BR replacements \", \" encoding\n(what the input was read as),\n.B document_page\n"
     "(the page a stored output must be read back with), and\n.B error\n(the first error, or null).",
     Completion::File, SetReport},
    {'\0', "modules", "DIR", kConversion | kFormats | kTopLevel | kIdentify, kFilesSection,
     "folder of plaincnv.so and scrivatext.so (also CVTHOST_MODULES)",
     "The folder of\n.I plaincnv.so\nand\n.IR scrivatext.so .\n"
     "Without it,\n.B CVTHOST_MODULES\nnames the folder; without that,\n.I ../lib/cvthost\n"
     "beside the folder of the\n.B cvthost\nbinary (where an installation puts them), then\n.I ../lib\n"
     "(the build tree), then the binary's own folder.",
     Completion::Directory, SetModules},
    {'\0', "code-page", "CP", kConversion | kIdentify, kCharactersSection,
     "how the input is read: a code page (a number or a name;\n"
     "932, 934, 936, 938, 949, 950 are double-byte) or any other\n"
     "encoding the platform's tables know (UTF-8, utf8, 65001,\n"
     "UTF-16LE...: iconv's on Linux, Windows' own on Windows)\n"
     "(default: found from the input and told: a byte-order mark,\n"
     "UTF-16's zero bytes, UTF-8 content, the charset detector, else 1252)",
     "How the input is read: a code page (a number or a name), or any other encoding that the\n"
     "platform's tables know, such as\n"
     ".BR UTF\\-8 \" (also \" utf8 \", \" 65001 ), \" UTF\\-16LE \", \" EUC\\-JP \" or \" GB18030 :\n"
     "on Linux every encoding that\n.B iconv \\-l\nlists, on Windows every code page that Windows has\n"
     "(as CP\\fInnn\\fP, WINDOWS\\-\\fInnnn\\fP or IBM\\fInnn\\fP), converted with Windows' own tables.\n"
     "932, 934, 936, 938, 949 and 950 are the double\\-byte code pages of the plain\\-text import;\n"
     "934 reads through the EUC\\-KR table and 938 through the BIG5 table, their nearest\n"
     "equivalents; the aliases SJIS and Shift_JIS name 932, GBK, GB2312 and EUC\\-CN 936, UHC and\n"
     "EUC\\-KR 949, Big5 950.\n"
     "An encoding that is no code page is decoded by cvthost and handed to the drivers as the\n"
     "bytes of the document page.\n"
     "Without\n.BR \\-\\-code\\-page ,\n"
     "a plain\\-text input is read as what its first MiB shows, and cvthost tells what it read it\n"
     "as and why (unless\n.BR \\-\\-quiet ):\n"
     "a UTF\\-8, UTF\\-16LE, UTF\\-16BE, UTF\\-32LE or UTF\\-32BE byte\\-order mark gives that\n"
     "encoding (the mark is not read as a character, and output in that encoding keeps it); UTF\\-16\n"
     "without a mark is found where at least half of its first units are ASCII characters with\n"
     "their zero byte on one side; valid UTF\\-8 with a multi\\-byte character gives UTF\\-8, and so\n"
     "does UTF\\-8 with a few stray bytes (at least four valid characters for each), whose stray\n"
     "bytes a conversion to UTF\\-8 text writes back as they were and any other output counts with\n"
     "the place of the first; anything else goes to the platform's charset detector (uchardet on\n"
     "Linux, MLang on Windows), whose answer is taken for the East Asian multi\\-byte encodings\n"
     "and the pages of non\\-Latin scripts (Shift_JIS as 932, GB18030 as 936, Big5 as 950, UHC and\n"
     "EUC\\-KR as 949, ISO\\-8859\\-8 as 1255, TIS\\-620 as 874) and for Windows' own Latin pages, but\n"
     "not for other Latin pages, which it often takes wrongly, unless the text's letters show\n"
     "them: at least one in 20 of the bytes from 0x80 up are letters in the answer that 1252 reads\n"
     "as rare symbols (Czech or Polish in ISO\\-8859\\-2, Turkish in ISO\\-8859\\-9, Baltic text in\n"
     "ISO\\-8859\\-13), or, for ISO\\-8859\\-2, \\-4, \\-9, \\-13 and \\-16, of the bytes it and 1252 read\n"
     "differently at least as many are its letters that 1252 reads as rare symbols or out of place\n"
     "as are Western letters in 1252 (two at least, or one against none: Hungarian, Romanian,\n"
     "short text); the Windows page of the same script is\n"
     "read where the file holds bytes 0x80\\-0x9F, and ISO\\-8859\\-2 or 1250 for Romanian in\n"
     "ISO\\-8859\\-16 (its s and t with a comma below read with a cedilla).\n"
     "On fewer than 8 bytes from 0x80 up only such a comparison takes a Latin answer, also of 1250,\n"
     "1254 and 1257.\n"
     "Otherwise the input is read as 1252.\n"
     "A file whose first MiB is ASCII is looked at further, up to its first other byte; standard\n"
     "input, which cannot be read twice, is then read as UTF\\-8, and a later byte that is no UTF\\-8\n"
     "is kept as itself and warned of with its offset.\n"
     "Naming an encoding turns this detection off.\n"
     "An encoding that the platform's tables do not know is refused with the names known\n"
     ".RB ( \"cvthost code\\-pages\" ).\n"
     "The character values behind the code pages are described in\n.IR docs/character\\-values.md .",
     Completion::CodePage, SetCodePage},
    {'\0', "to-code-page", "CP", kConversion | kIdentify, kCharactersSection,
     "how the output is written (default: as the input was read)",
     "How the output text is written (default: as the input was read, so UTF\\-8 in gives UTF\\-8\n"
     "out).\nCharacters go from one page to the other by meaning.",
     Completion::CodePage, SetToCodePage},
    {'\0', "document-page", "CP", kConversion | kIdentify, kCharactersSection,
     "the code page the drivers see for UTF-8 and other encodings\n"
     "(default: a legacy encoding's page, EUC-JP's 932 and so on;\n"
     "else the page of 1252, 1250, 1251, 1253-1258, 874, 932,\n"
     "936, 949, 950 that the input's first MiB needs)",
     "The code page that the drivers see when the input or the output is in an encoding that is\n"
     "no code page.\n"
     "By default a legacy encoding takes the page of its script by a fixed table (EUC\\-JP,\n"
     "ISO\\-2022\\-JP 932; GB18030 936; ...), on a text import as on a Scriva or stream import given\n"
     ".BR \\-\\-code\\-page ;\n"
     "other text takes the page of 1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932,\n"
     "936, 949 and 950 that leaves the fewest of the first MiB's characters without a portable\n"
     "value, then the fewest outside its own codes, then the one with the fewest double\\-byte\n"
     "characters, then the first of the list.\n"
     "The choice is told on standard error (unless\n.BR \\-\\-quiet )\nand in\n.B dump\n"
     "output as a comment line.",
     Completion::CodePage, SetDocumentPage},
    {'\0', "bom", nullptr, kConversion, kCharactersSection,
     "write a byte-order mark in front of UTF-8 (or UTF-16) output\n(one is written anyway where the output takes the input's mark)",
     "Writes a byte\\-order mark in front of output in UTF\\-8 or another Unicode encoding. Without\n"
     "it, one is written only where the input began with one and the output is written in the\n"
     "input's encoding because\n.B \\-\\-to\\-code\\-page\nnames none.",
     Completion::None, SetBom},
    {'\0', "strict", nullptr, kConversion, kCharactersSection,
     "fail (exit 1, no output) when any character is replaced",
     "Any character that is replaced makes the conversion fail: exit status 1, no output written,\n"
     "the first place named.",
     Completion::None, SetStrict},
    {'\0', "straight-quotes", nullptr, kConversion, kCharactersSection,
     "write typographic quotes as ASCII quotes in plain-text and\ndelimited output",
     "Writes the typographic quotes (U+2018, U+2019, U+201C, U+201D) as ASCII quotes in the\n"
     "plain\\-text and delimited exports, as the exports write them of their own.\n"
     "Without it they come out as themselves where the output's encoding holds them (UTF\\-8,\n"
     "1252, ...), and as ASCII quotes, told as a change, where it does not.\n"
     "The Scriva formats keep them either way.",
     Completion::None, SetStraightQuotes},
    {'\0', "end-mark-is-character", nullptr, kConversion | kIdentify, kCharactersSection,
     "read the byte 0x1A as a character, not as the end of the text",
     "Reads the byte 0x1A as a character instead of taking it as the end of the text (and sends\n"
     "no initial justification).\n"
     "When an end mark stops the import before the end of the input, a warning gives its offset and\n"
     "the number of bytes not read.",
     Completion::None, SetEndMark},
    {'\0', "field-delimiter", "S", kConversion | kIdentify, kDelimitedSection,
     "between fields, at most 20 bytes, or auto (the default, a tab\nfor tsv: the one of , ; tab | that splits the first lines alike,\nelse the one on every line, else the one that splits half alike)",
     "Between fields (at most 20 bytes), or\n.B auto\n"
     "(the default; a tab for\n.BR tsv ):\n"
     "the first of comma, semicolon, tab and\n.B |\n"
     "that splits each of the first 20 lines of the input's first MiB, outside quoted stretches,\n"
     "into the same number of fields, more than one; where none does (ragged rows), the one on\n"
     "every one of those lines (of several, the one whose most common number of fields holds for\n"
     "the most lines); where none is on every line (lines of title above a table), the one whose\n"
     "most common number of fields holds for half of those lines at least, two at least; else a\n"
     "comma. The choice is told\n"
     "on standard error unless\n.BR \\-\\-quiet ,\n"
     "and the delimited export follows it unless\n.B \\-\\-to\\-field\\-delimiter\nor\n.B \"\\-t tsv\"\n"
     "names its own.", Completion::None,
     SetFieldDelimiter},
    {'\0', "record-delimiter", "S", kConversion | kIdentify, kDelimitedSection,
     "between records, at most 20 bytes, or auto (the default:\n"
     "the first line end outside quotes, CR LF, LF or CR)",
     "Between records (at most 20 bytes), or\n.B auto\n"
     "(the default): the first line end outside quoted stretches in the input's first MiB, CR LF,\n"
     "LF or CR, told on standard error unless\n.BR \\-\\-quiet ;\nCR LF when the input has none.\n"
     "When an input of more than one line holds no record delimiter, cvthost warns, and so it does\n"
     "for a line end outside quotes that is another one, which joins two records.",
     Completion::None, SetRecordDelimiter},
    {'\0', "quote", "S", kConversion | kIdentify, kDelimitedSection, "around fields (default '\"', at most 6 bytes)",
     "Around fields (default\n.BR \\(dq ;\nat most 6 bytes).", Completion::None, SetQuote},
    {'\0', "strip", "S", kConversion | kIdentify, kDelimitedSection, "bytes dropped from delimited input (default none, at most 20)",
     "Bytes dropped from delimited input (default none; at most 20 bytes).", Completion::None, SetStrip},
    {'\0', "to-field-delimiter", "S", kConversion | kIdentify, kDelimitedSection,
     "the export's field delimiter (default: the import's, found\nor given; a tab for -t tsv)",
     "The export's own field delimiter, so that one pass can change it (default: the\n"
     "import's, found or given; a tab for\n.BR \"\\-t tsv\" ;\na comma for\n.B \"\\-t csv\"\n"
     "when the import's was neither found nor given).",
     Completion::None, SetToFieldDelimiter},
    {'\0', "to-record-delimiter", "S", kConversion | kIdentify, kDelimitedSection,
     "the export's record delimiter (default: the import's, found\nor given; follow says so explicitly)",
     "The export's own record delimiter (default: the one the import found or was given;\n"
     ".B follow\nsays so explicitly).", Completion::None, SetToRecordDelimiter},
    {'\0', "to-quote", "S", kConversion | kIdentify, kDelimitedSection, "the export's quote (default: the import's)",
     "The export's own quote string (default: the import's).", Completion::None, SetToQuote},
    {'\0', "merge", "ROW", kConversion | kIdentify, kDelimitedSection,
     "field and record ends in the non-delimited forms:\n"
     "  line-blank  hard return, two hard returns\n"
     "  line-page   hard return, hard page\n"
     "  tab-blank   tab, two hard returns\n"
     "  tab-page    tab, hard page\n"
     "  tab-line    tab, one hard return (one record a line)\n"
     "or the flag byte as a number; the fields and records of\n"
     "a delimited input then end this way too",
     "How field ends and record ends are written in the non\\-delimited export forms:\n"
     ".RS\n.TP 12\n.B line\\-blank\na hard return; two hard returns (flags 0x00, the default)\n"
     ".TP\n.B line\\-page\na hard return; a hard page (0x08)\n"
     ".TP\n.B tab\\-blank\na tab; two hard returns (0x04)\n"
     ".TP\n.B tab\\-page\na tab; a hard page (0x0C)\n"
     ".TP\n.B tab\\-line\na tab; one hard return (0x10): one record a line\n.RE\n.IP\n"
     "A number 0\\-255 (decimal, or hexadecimal with 0x) gives the flag byte itself.\n"
     "With this option, the field ends and record ends of a delimited input (and the hard\n"
     "return or hard page behind each) reach a non\\-delimited export as the field ends and\n"
     "record ends it lays out this way, so that\n"
     ".B \"\\-f csv \\-t text \\-\\-merge tab\\-line\"\n"
     "writes one record a line with its fields separated by tabs.\n"
     "Without it, a delimited input becomes one field a line with a page break after each\n"
     "record.",
     Completion::MergeRow, SetMerge},
    {'\0', "line-width", "N", kConversion, kLayoutSection,
     "line width in columns for text-soft-returns (default 80);\na line end in its last 10 columns becomes a soft return",
     "The line width in columns for\n.B text\\-soft\\-returns\n"
     "(default 80, at most 546): a line end in its last 10 columns becomes a soft return.",
     Completion::Number, SetLineWidth},
    {'\0', "to-line-ends", "lf|cr|crlf", kConversion, kLayoutSection,
     "line ends of the plain-text exports (text, text-unformatted):\nlf, cr (a Mac file's own), or crlf (the default)",
     "The line ends of the plain\\-text exports\n.BR text \" (160, and 161, 656, 657) and \" text\\-unformatted\n"
     "(165):\n.B crlf\n(the default, as the export writes them),\n.BR lf ,\n"
     "when every CR LF the export writes becomes an LF, or\n.BR cr ,\n"
     "when it becomes a CR (the line ends of a classic Mac file).\n"
     "The delimited export ends its records with\n.B \\-\\-to\\-record\\-delimiter\ninstead.",
     Completion::LineEnds, SetToLineEnds},
    {'\0', "date", "D", kConversion, kLayoutSection,
     "the date that date codes print: now (default),\nYYYY-MM-DD or YYYY-MM-DDTHH:MM; SOURCE_DATE_EPOCH is used\n"
     "when set and --date is not given",
     "The date and time that date codes print:\n.BR now \" (the default),\"\n.IR YYYY\\-MM\\-DD ,\n"
     ".I YYYY\\-MM\\-DDTHH:MM\nor\n.IR \"YYYY\\-MM\\-DD HH:MM\" .\nThe weekday is computed.\n"
     "A fixed date makes the output reproducible; so does\n.B SOURCE_DATE_EPOCH\nwhen\n.B \\-\\-date\n"
     "is not given.",
     Completion::None, SetDate},
    {'\0', "month-names", "LIST", kConversion, kLayoutSection, "12 names separated by commas (default English)",
     "Twelve names separated by commas (default English).", Completion::None, SetMonthNames},
    {'\0', "weekday-names", "LIST", kConversion, kLayoutSection,
     "7 names from Sunday, separated by commas (default English)",
     "Seven names from Sunday, separated by commas (default English).\n"
     "The names are UTF\\-8 and are written in the output code page.",
     Completion::None, SetWeekdayNames},
    {'\0', "threads", "N", kConversion, kOtherSection,
     "1: the whole conversion on one thread; 2 or more: the import and\nthe export on two (default: two for an input of 2 MiB or more, or\nof unknown size, where the machine has a core free, but one from\ndelimited text to delimited text; never for a dump, a stream\ninput or --merge to any export but delimited text; with two, a\nthird decodes a file of text in UTF-8, UTF-16 or another\nencoding that is no code page, where a third core is free)",
     "With 2 or more, a conversion from one driver format to another runs its import and its\n"
     "export on two threads, with a second instance of the driver module when one module serves\n"
     "both; with\n.B 1\nthe whole conversion runs on one thread. By default it takes two for an\n"
     "input of 2 MiB or more (or of a size not known beforehand, as a pipe's) where the machine\n"
     "has a second core free (two cores or more, and by the load average of the last minute two\n"
     "of them idle, where the system tells it), else one: for a smaller input the second thread's\n"
     "start and hand-over cost more than it saves, and so does each hand-over on a machine whose\n"
     "cores are taken. From delimited text to delimited text it takes one by default, as its\n"
     "many small packets cost the hand-over more than the second thread saves. Only a conversion\n"
     "from a driver format to a driver format takes two: a dump, a conversion from the stream\n"
     "form, and one with\n.B \\-\\-merge\n"
     "to any export but delimited text (the host merges the delimited ends on the way) always\n"
     "run on one thread, whatever this option says. With\n.BR \\-\\-out\\-dir ,\n"
     "the conversions that run at once take two each only where the machine has two cores for each\n"
     "of them. A conversion on two threads whose input is text in an encoding that is no code\n"
     "page (UTF\\-8, UTF\\-16, EUC\\-JP, ...), read from a file rather than a pipe, takes a third\n"
     "thread where the machine has a third core free: it decodes the input into the document\n"
     "page a few blocks ahead of the import. The output is the same either way.",
     Completion::Number, SetThreads},
    {'q', "quiet", nullptr, kConversion, kOtherSection,
     "no progress line, nothing told of what was found; with\n--out-dir, only the failures said",
     "No progress line and nothing told of what cvthost found or chose (warnings and errors are\n"
     "still said); with\n.BR \\-\\-out\\-dir ,\nonly the files that failed are said.",
     Completion::None, SetQuiet},
    {'\0', "progress", nullptr, kConversion, kOtherSection,
     "progress even when standard error is not a terminal\n(then a plain line at most once a second)",
     "Progress even when standard error is not a terminal: then a plain line at most once a\n"
     "second, without control sequences.\n"
     "Without it, a conversion that takes more than half a second shows bytes done of the total\n"
     "and the rate on standard error when that is a terminal.\n"
     "Where the progress line is shown, a conversion planned on two threads that runs on one,\n"
     "because its driver library cannot be loaded a second time, says so after it.",
     Completion::None, SetProgress},
    {'l', "list", nullptr, kTopLevel, kOtherSection, "list the formats, as 'cvthost formats'",
     "Lists the formats, as\n.BR \"cvthost formats\" .", Completion::None, SetList},
    {'\0', "version", nullptr, kTopLevel, kOtherSection, "the version and the loaded driver modules",
     "Shows the version of\n.B cvthost\nand the driver modules it loads.", Completion::None, SetVersion},
    {'h', "help", nullptr, kTopLevel | kConversion | kFormats | kIdentify, kOtherSection, "this text",
     "The options of the command.", Completion::None, SetHelp},
};

// The name comes without its dashes and must match in full; abbreviations are not accepted. An
// option that exists only for another command counts as unknown. The pointer leads into kOptions,
// which never changes, so it stays valid.
const OptionEntry* FindLong(std::string_view name, CommandMask command) {
    for (const OptionEntry& option : kOptions)
        if ((option.commands & command) != 0 && name == option.longName) return &option;
    return nullptr;
}

// Entries without a letter store '\0', so the name must be a real character; a '\0' would match
// the first of them. ParseArgs calls this only with the second character of an argument that has
// at least two.
const OptionEntry* FindShort(char name, CommandMask command) {
    for (const OptionEntry& option : kOptions)
        if ((option.commands & command) != 0 && option.shortName == name) return &option;
    return nullptr;
}

// Edits (insertions, deletions, changes of one character) that turn a into b.
size_t EditDistance(std::string_view a, std::string_view b) {
    // One row of the usual table is enough: after step i, row[j] is the number of edits from the
    // first i characters of a to the first j of b. The extra place is for the empty start of b.
    std::vector<size_t> row(b.size() + 1);
    // From an empty a, reaching j characters of b takes j insertions.
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous row's value to the upper left, which the next assignment overwrites.
        size_t diagonal = row[0];
        // Turning i characters into nothing takes i deletions.
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // At this point row[j] still belongs to the previous row (delete a character of a),
            // row[j - 1] already to this one (insert one of b), and diagonal stands for keeping or
            // changing a character. Two swapped letters count as two edits: "form" is 2 away from
            // "from".
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // The value saved before the overwrite is the upper-left neighbour of the next column.
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The long option of the command nearest to an unknown name, when it is near enough to be
// what was meant (at most a third of its letters differ, and at least one is kept), else null.
const OptionEntry* NearestLong(std::string_view name, CommandMask command) {
    const OptionEntry* nearest = nullptr;
    // Starts one above the largest distance allowed, so that the strict comparison below admits
    // that distance. A name of 7 letters may differ by 2, and "out-dri" finds "out-dir"; one of 4
    // letters may differ by 1 only, so "form" gets no suggestion.
    size_t best = std::max<size_t>(1, name.size() / 3) + 1;
    for (const OptionEntry& option : kOptions) {
        // Options of other commands are passed over, because suggesting one would send the user
        // into the same error again.
        if ((option.commands & command) == 0) continue;
        const size_t distance = EditDistance(name, option.longName);
        // On equal distance the option that stands earlier in the table is kept.
        if (distance < best) {
            best = distance;
            nearest = &option;
        }
    }
    return nearest;
}

}  // namespace

// Gives the table that ParseArgs itself searches, so a text made from it lists the same options
// that are accepted. Like MergeRows, it must not be called while other static objects are being
// initialized.
const std::vector<OptionEntry>& OptionTable() { return kOptions; }
const std::vector<const char*>& OptionSections() { return kSections; }

// Goes from left to right, with options and inputs mixed freely; a repeated option overrides the
// earlier one. *o is filled on the way, so after Error it holds only part of the line. How many
// inputs are acceptable, and which options go together, is left to the caller.
ParseResult ParseArgs(const std::vector<std::string>& args, CommandMask command, ConvertOptions* o,
                      std::string* error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are inputs. The test for empty has to come before
        // arg[0]; past this point the argument has a dash and at least one more character, which
        // the code for short options relies on.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            o->inputs.push_back(arg);
            continue;
        }
        // Only the first "--" ends the options; after it, everything, a second "--" included, is
        // an input.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // --name=value, --name value, -x value, -xvalue.
        const OptionEntry* option = nullptr;
        std::string shown;  // the option as the user wrote it, for messages
        // Optional, so that --quote= (an empty value) stays apart from --quote, which takes the
        // next argument.
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            // The first equals sign separates, and later ones belong to the value:
            // --field-delimiter== sets the delimiter to "=".
            const size_t eq = arg.find('=');
            shown = arg.substr(0, eq);
            if (eq != std::string::npos) inlineValue = arg.substr(eq + 1);
            option = FindLong(std::string_view(shown).substr(2), command);
        } else {
            shown = arg.substr(0, 2);
            // The rest of a short option is its value as it stands: -j4 gives "4", while -j=4
            // gives "=4", which SetJobs refuses.
            if (arg.size() > 2) inlineValue = arg.substr(2);
            option = FindShort(arg[1], command);
            // For a flag, trailing characters cannot be a value, so -qh is reported as an unknown
            // option instead of being read as -q and -h.
            if (option != nullptr && option->value == nullptr && inlineValue) option = nullptr;  // no bundled flags
        }
        // The table does not offer --to for dump, so it arrives here as unknown. Looking it up
        // again as convert would allows a message that says why it is refused; any other unknown
        // option goes on to the general message.
        if (option == nullptr && command == kDump) {
            const OptionEntry* convertOnly = arg.rfind("--", 0) == 0 ? FindLong(std::string_view(shown).substr(2), kConvert)
                                                                    : FindShort(arg[1], kConvert);
            // The string_view makes this a comparison of the text; two plain pointers would be
            // compared by address.
            if (convertOnly != nullptr && std::string_view(convertOnly->longName) == "to") {
                *error = "dump always writes the stream text form; it takes no -t";
                return ParseResult::Error;
            }
        }
        if (option == nullptr) {
            *error = "unknown option '" + (arg.rfind("--", 0) == 0 ? shown : arg) + "'";
            // Suggestions are for long names only; a single wrong letter gives nothing to measure
            // a distance by.
            if (arg.rfind("--", 0) == 0)
                if (const OptionEntry* nearest = NearestLong(std::string_view(shown).substr(2), command))
                    *error += " (did you mean --" + std::string(nearest->longName) + "?)";
            return ParseResult::Error;
        }
        // Remembers where the option stands, since i moves on when the value is a separate
        // argument; the copy into passThrough needs both ends.
        const size_t first = i;
        std::string value;
        if (option->value == nullptr) {
            // Reached by --quiet=yes. A short flag with a value does not get this far, as it was
            // already turned into an unknown option above.
            if (inlineValue) {
                *error = shown + " takes no value";
                return ParseResult::Error;
            }
        } else if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, so "-o -" works, and "--quote
            // --strip" sets the quote to "--strip". Advancing i keeps the loop from reading the
            // value again as an input or option.
            value = args[++i];
        } else {
            *error = shown + " needs a value";
            return ParseResult::Error;
        }
        // The setter has already written its message to *error when it returns false.
        if (!option->apply(o, value, error)) return ParseResult::Error;
        // Keeps the option as typed, not its parsed value: for "--quote x" at index 3, first is 3
        // and i is 4, so arguments 3 and 4 are copied; for --quote=x it is one. Options marked
        // kBatchOnly, such as --out-dir, --jobs and --report, stay out, and so do the inputs and
        // "--".
        if ((option->commands & kBatchOnly) == 0) o->passThrough.insert(o->passThrough.end(), args.begin() + first, args.begin() + i + 1);
        // Tested after each option, so mistakes behind --help no longer matter, while one in front
        // of it has already ended the parse with an error.
        if (o->help) return ParseResult::Help;
    }
    return ParseResult::Run;
}

// Parses the line for convert or dump, then applies the checks that involve more than one option
// or input. They come last because the order on the command line is free: --out-dir may stand
// behind the inputs that it makes acceptable. Help and Error are passed on unchanged.
ParseResult ParseConvertArgs(const std::vector<std::string>& args, bool dump, ConvertOptions* o,
                             std::string* error) {
    const ParseResult result = ParseArgs(args, dump ? kDump : kConvert, o, error);
    if (result != ParseResult::Run) return result;
    // dump has a fixed output format. Nothing the user gave is overwritten, because ParseArgs
    // refuses -t and --to for this command.
    if (dump) o->to = "stream";
    // Several inputs need --out-dir; without it there is one output for one input. No input at all
    // passes here, as only the batch form insists on one.
    if (o->outDir.empty() && o->inputs.size() > 1) {
        *error = "only one input file can be given ('" + o->inputs[0] + "' and '" + o->inputs[1] +
                 "'); convert many with --out-dir DIR";
        return ParseResult::Error;
    }
    // An output of "-" counts as none named, so "-o -" next to --out-dir is let through.
    if (!o->outDir.empty() && o->output != "-") {
        *error = "--out-dir and -o cannot be given together";
        return ParseResult::Error;
    }
    // With --out-dir each output's name is made from its input's, so a line without inputs leaves
    // nothing to convert and is refused.
    if (!o->outDir.empty() && o->inputs.empty()) {
        *error = "--out-dir needs the input files";
        return ParseResult::Error;
    }
    return ParseResult::Run;
}

}  // namespace cvt::cli
