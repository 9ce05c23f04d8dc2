// Parsing of the conversion options.
#include "cli/options.h"

#include <charconv>
#include <cstdlib>
#include <ctime>

namespace cvt::cli {
namespace {

constexpr size_t kDelimiterRoom = 20;  // fields of the settings record
constexpr size_t kQuoteRoom = 6;
constexpr unsigned kMaxLineWidth = 65535 / 120;

const std::vector<MergeRow> kMergeRows = {
    {"tab-line", 0x10, "a tab", "one hard return"},
    {"tab-page", 0x0C, "a tab", "a hard page"},
    {"tab-blank", 0x04, "a tab", "two hard returns"},
    {"line-page", 0x08, "a hard return", "a hard page"},
    {"line-blank", 0x00, "a hard return", "two hard returns"},
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(unsigned year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// 1 for Sunday through 7 for Saturday (Sakamoto's method).
uint8_t Weekday(unsigned year, unsigned month, unsigned day) {
    static constexpr unsigned kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const unsigned y = month < 3 ? year - 1 : year;
    return static_cast<uint8_t>((y + y / 4 - y / 100 + y / 400 + kOffsets[month - 1] + day) % 7 + 1);
}

bool ParseFixed(std::string_view text, unsigned* value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

std::vector<std::string> SplitNames(std::string_view text) {
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        names.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return names;
        start = comma + 1;
    }
}

bool DecodeSetting(const std::string& option, std::string_view text, size_t room, std::string* bytes,
                   std::string* error) {
    std::string why;
    if (!DecodeEscapes(text, bytes, &why)) {
        *error = option + ": " + why;
        return false;
    }
    if (bytes->find('\0') != std::string::npos) {
        *error = option + ": a NUL byte cannot be part of the string";
        return false;
    }
    if (bytes->size() > room) {
        *error = option + ": at most " + std::to_string(room) + " bytes";
        return false;
    }
    return true;
}

}  // namespace

const std::vector<MergeRow>& MergeRows() { return kMergeRows; }

bool ParseNumber(std::string_view text, unsigned long max, unsigned long* value) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
    return ec == std::errc() && end == text.data() + text.size() && *value <= max;
}

bool DecodeEscapes(std::string_view text, std::string* bytes, std::string* error) {
    bytes->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes->push_back(text[i]);
            continue;
        }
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
            const int hi = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                *error = "\\x needs two hexadecimal digits";
                return false;
            }
            bytes->push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
            break;
        }
        default:
            *error = std::string("unknown escape \\") + text[i] + " (known: \\t \\r \\n \\f \\v \\\\ \\xHH)";
            return false;
        }
    }
    return true;
}

bool ParseDate(std::string_view text, DateTime* date, std::string* error) {
    if (text == "now") {
        *date = CurrentDate();
        return true;
    }
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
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
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59) {
        *error = "--date: no such date or time: " + std::string(text);
        return false;
    }
    date->year = static_cast<uint16_t>(year);
    date->month = static_cast<uint8_t>(month);
    date->day = static_cast<uint8_t>(day);
    date->weekday = Weekday(year, month, day);
    date->hour = static_cast<uint8_t>(hour);
    date->minute = static_cast<uint8_t>(minute);
    return true;
}

DateTime CurrentDate() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    unsigned long fixed = 0;
    if (epoch != nullptr && ParseNumber(epoch, 0xFFFFFFFFul, &fixed)) {
        now = static_cast<std::time_t>(fixed);
        gmtime_r(&now, &parts);
    } else {
        localtime_r(&now, &parts);
    }
    DateTime date;
    date.year = static_cast<uint16_t>(parts.tm_year + 1900);
    date.month = static_cast<uint8_t>(parts.tm_mon + 1);
    date.day = static_cast<uint8_t>(parts.tm_mday);
    date.weekday = static_cast<uint8_t>(parts.tm_wday + 1);
    date.hour = static_cast<uint8_t>(parts.tm_hour);
    date.minute = static_cast<uint8_t>(parts.tm_min);
    return date;
}

bool ParseMergeFlags(std::string_view text, uint8_t* flags, std::string* error) {
    for (const MergeRow& row : kMergeRows) {
        if (text == row.name) {
            *flags = row.flags;
            return true;
        }
    }
    unsigned long value = 0;
    if (ParseNumber(text, 0xFF, &value)) {
        *flags = static_cast<uint8_t>(value);
        return true;
    }
    *error = "--merge: expected tab-line, tab-page, tab-blank, line-page, line-blank or a number 0-255, not '" +
             std::string(text) + "'";
    return false;
}

ParseResult ParseConvertArgs(const std::vector<std::string>& args, bool dump, ConvertOptions* o,
                             std::string* error) {
    bool inputSeen = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            if (inputSeen) {
                *error = "only one input file can be given ('" + o->input + "' and '" + arg + "')";
                return ParseResult::Error;
            }
            o->input = arg;
            inputSeen = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // --name=value or --name value; short options take the next argument.
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
        }
        auto value = [&](std::string* out) {
            if (inlineValue) {
                *out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                *error = name + " needs a value";
                return false;
            }
            *out = args[++i];
            return true;
        };
        auto flag = [&]() {
            if (inlineValue) {
                *error = name + " takes no value";
                return false;
            }
            return true;
        };
        std::string v;
        if (name == "-h" || name == "--help") {
            return ParseResult::Help;
        } else if (name == "-o" || name == "--output") {
            if (!value(&o->output)) return ParseResult::Error;
        } else if (name == "-f" || name == "--from") {
            if (!value(&o->from)) return ParseResult::Error;
        } else if (name == "-t" || name == "--to") {
            if (dump) {
                *error = "dump always writes the stream text form; it takes no -t";
                return ParseResult::Error;
            }
            if (!value(&o->to)) return ParseResult::Error;
        } else if (name == "--code-page") {
            if (!value(&o->codePage)) return ParseResult::Error;
        } else if (name == "--to-code-page") {
            if (!value(&o->toCodePage)) return ParseResult::Error;
        } else if (name == "--field-delimiter") {
            if (!value(&v) || !DecodeSetting(name, v, kDelimiterRoom, &o->fieldDelimiter, error))
                return ParseResult::Error;
        } else if (name == "--document-page") {
            if (!value(&o->documentPage)) return ParseResult::Error;
        } else if (name == "--bom" || name == "--strict") {
            if (!flag()) return ParseResult::Error;
            (name == "--bom" ? o->bom : o->strict) = true;
        } else if (name == "--record-delimiter") {
            if (!value(&v)) return ParseResult::Error;
            o->recordDelimiterAuto = v == "auto";
            if (!o->recordDelimiterAuto && !DecodeSetting(name, v, kDelimiterRoom, &o->recordDelimiter, error))
                return ParseResult::Error;

        } else if (name == "--quote") {
            if (!value(&v) || !DecodeSetting(name, v, kQuoteRoom, &o->quote, error)) return ParseResult::Error;
        } else if (name == "--to-field-delimiter" || name == "--to-record-delimiter" || name == "--to-quote") {
            std::string bytes;
            const size_t room = name == "--to-quote" ? kQuoteRoom : kDelimiterRoom;
            if (!value(&v)) return ParseResult::Error;
            if (name == "--to-record-delimiter" && v == "follow") {
                o->toRecordDelimiter.reset();  // the import's, found or given
                continue;
            }
            if (!DecodeSetting(name, v, room, &bytes, error)) return ParseResult::Error;
            (name == "--to-quote" ? o->toQuote : name == "--to-field-delimiter" ? o->toFieldDelimiter
                                                                                : o->toRecordDelimiter) = bytes;
        } else if (name == "--strip") {
            if (!value(&v) || !DecodeSetting(name, v, kDelimiterRoom, &o->strip, error)) return ParseResult::Error;
        } else if (name == "--line-width") {
            unsigned long width = 0;
            if (!value(&v)) return ParseResult::Error;
            if (!ParseNumber(v, kMaxLineWidth, &width)) {
                *error = "--line-width: expected a number of columns from 0 to " + std::to_string(kMaxLineWidth) +
                         ", not '" + v + "'";
                return ParseResult::Error;
            }
            o->lineWidth = static_cast<unsigned>(width);
        } else if (name == "--date") {
            DateTime date;
            if (!value(&v) || !ParseDate(v, &date, error)) return ParseResult::Error;
            o->date = date;
        } else if (name == "--month-names" || name == "--weekday-names") {
            const bool months = name == "--month-names";
            if (!value(&v)) return ParseResult::Error;
            std::vector<std::string> names = SplitNames(v);
            const size_t want = months ? 12 : 7;
            if (names.size() != want) {
                *error = name + ": expected " + std::to_string(want) + " names separated by commas, got " +
                         std::to_string(names.size());
                return ParseResult::Error;
            }
            (months ? o->monthNames : o->weekdayNames) = std::move(names);
        } else if (name == "--merge") {
            if (!value(&v) || !ParseMergeFlags(v, &o->mergeFlags, error)) return ParseResult::Error;
        } else if (name == "--end-mark-is-character") {
            if (!flag()) return ParseResult::Error;
            o->endMarkIsCharacter = true;
        } else if (name == "-q" || name == "--quiet") {
            if (!flag()) return ParseResult::Error;
            o->quiet = true;
        } else if (name == "--progress") {
            if (!flag()) return ParseResult::Error;
            o->progress = true;
        } else if (name == "--modules") {
            if (!value(&o->modules)) return ParseResult::Error;
        } else {
            *error = "unknown option '" + arg + "'";
            return ParseResult::Error;
        }
    }
    if (dump) o->to = "stream";
    if (o->from.empty()) {
        *error = "no input format: give -f FORMAT (see 'cvthost formats')";
        return ParseResult::Error;
    }
    if (o->to.empty()) {
        *error = "no output format: give -t FORMAT (see 'cvthost formats')";
        return ParseResult::Error;
    }
    return ParseResult::Run;
}

}  // namespace cvt::cli
