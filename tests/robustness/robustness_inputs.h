// Inputs and checks shared by the robustness sweeps: every byte fixture of the test tree (and the
// East Asian texts in their own code pages), the import forms a host can ask for, a sink that
// checks each packet an import hands over, the export forms, and seeded byte mutations.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plaincnv/state_blocks.h"
#include "host/conversion.h"
#include "host/host.h"
#include "host/code_page_character_model.h"
#include "host/packet.h"
#include "host/statuses.h"
#include "host/streams.h"
#include "tests/test_host.h"

namespace cvt::testing::robustness {

// Sanitized builds run every sweep with a wider stride: the same kinds of input, fewer of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSlowdown = 4;
#else
constexpr uint32_t kSlowdown = 1;
#endif

// One input file: a name for messages and its bytes.
struct Input {
    std::string name;
    std::string bytes;
};


// Every file below the fixtures folder, in name order (so that fixtures added later join the
// sweeps by themselves), and each East Asian text converted to its double-byte code page
// (named "<file>@<code page>").
inline const std::vector<Input>& FixtureInputs() {
    static const std::vector<Input> inputs = [] {
        namespace fs = std::filesystem;
        const fs::path root(CVT_FIXTURE_DIR);
        std::vector<Input> found;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            const std::string name = fs::relative(entry.path(), root).generic_string();
            found.push_back({name, ReadFixture(name)});
        }
        std::sort(found.begin(), found.end(), [](const Input& a, const Input& b) { return a.name < b.name; });
        const struct { const char* file; const char* page; const char* encoding; } kEastAsian[] = {
            {"cli/cjk/japanese.txt", "932", "CP932"},
            {"cli/cjk/chinese-simplified.txt", "936", "CP936"},
            {"cli/cjk/korean.txt", "949", "CP949"},
            {"cli/cjk/chinese-traditional.txt", "950", "CP950"},
        };
        for (const auto& text : kEastAsian) {
            const std::string name = std::string(text.file) + "@" + text.page;
            found.push_back({name, InCodePage(ReadFixture(text.file), text.encoding)});
        }
        return found;
    }();
    return inputs;
}

// Parameters of the sweeps that run one fixture a test (so that the test runner can run them
// side by side): the index into FixtureInputs, named by the file.
inline auto FixtureIndices() { return ::testing::Range(size_t{0}, FixtureInputs().size()); }
inline std::string FixtureTestName(const ::testing::TestParamInfo<size_t>& info) {
    std::string name = FixtureInputs()[info.param].name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// The delimiter settings a form puts in the settings record. Every form carries a set: the
// plain-text import reads them only in the delimited form, and a chained delimited export
// always reads them.
struct Delimiters {
    const char* field;
    const char* record;
    const char* quote;
    const char* strip;
};
constexpr Delimiters kCsv{",", "\r\n", "\"", ""};

// One way a host can import a file: the module, the format, and what the direction record and
// the settings hold for it.
struct ImportForm {
    const char* name;
    bool scriva;  // the Scriva text-only driver; else the plain-text driver
    uint16_t format;
    uint16_t codePage;  // also the character model's document code page
    uint16_t lineWidth;
    uint8_t options;
    Delimiters delimiters;
};

inline const std::vector<ImportForm>& ImportForms() {
    static const std::vector<ImportForm> forms = {
        {"160 cp437", false, 160, 437, 7200, 0, kCsv},
        {"160 cp932", false, 160, 932, 7200, 0, kCsv},
        {"160 cp936", false, 160, 936, 7200, 0, kCsv},
        {"160 cp949", false, 160, 949, 7200, 0, kCsv},
        {"160 cp950", false, 160, 950, 7200, 0, kCsv},
        {"160 cp437 raw", false, 160, 437, 7200, kOptionRawInput, kCsv},
        {"166 cp437 width 7200", false, 166, 437, 7200, 0, kCsv},
        {"166 cp437 width 960", false, 166, 437, 960, 0, kCsv},
        {"166 cp437 width 65535", false, 166, 437, 65535, 0, kCsv},
        {"166 cp932 width 2400", false, 166, 932, 2400, 0, kCsv},
        {"163 cp437 csv", false, 163, 437, 7200, 0, kCsv},
        {"163 cp949 tabs", false, 163, 949, 7200, 0, {"\t", "\n", "", "\r"}},
        {"163 cp437 long strings", false, 163, 437, 7200, 0,
         {"a, the field delimit", "\r\n\r\n", "''", " \x1b"}},
        // Every string fills its settings field, with no terminator inside it.
        {"163 cp437 full fields", false, 163, 437, 7200, 0,
         {",,,,,,,,,,,,,,,,,,,,", "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n", "\"\"\"\"\"\"",
          "aeiouAEIOU0123456789"}},
        {"681", true, 681, 437, 7200, 0, kCsv},
    };
    return forms;
}

inline const DriverModule& ModuleOf(bool scriva) { return scriva ? Scrivatext() : Plaincnv(); }

inline const CharacterModel& ModelFor(uint16_t codePage) {
    static std::map<uint16_t, std::unique_ptr<CodePageCharacterModel>> models;
    std::unique_ptr<CodePageCharacterModel>& model = models[codePage];
    if (!model) model = std::make_unique<CodePageCharacterModel>(codePage);
    return *model;
}

// Sets the direction record, delimiters and character model of a form on a host.
inline void PrepareImport(Host& host, const ImportForm& form) {
    host.fromDir().codePage = form.codePage;
    host.fromDir().lineWidth = form.lineWidth;
    host.fromDir().options = form.options;
    const Delimiters& d = form.delimiters;
    host.SetDelimiters(d.field, d.record, d.quote, d.strip);
    host.SetCharacterModel(&ModelFor(form.codePage));
}

// The longest string that the form's delimited filter may be part way through at the end of an
// input, 0 for forms without the filter.
inline size_t LongestDelimiter(const ImportForm& form) {
    if (form.scriva || form.format != 163) return 0;
    const Delimiters& d = form.delimiters;
    return std::max({std::string(d.field).size(), std::string(d.record).size(), std::string(d.quote).size()});
}

inline bool IsDoubleBytePage(uint16_t codePage) { return CodePageCharacterModel::IsDoubleByte(codePage); }

// One unit of an import's output with run boundaries taken away: a text value (code 0) or a
// whole function or control packet (value: its first data byte).
struct Item {
    uint8_t code;
    uint8_t subcode;
    uint16_t value;
    bool operator==(const Item&) const = default;
};

inline std::string Hex(uint32_t value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

// Checks every packet an import hands over. A text run holds 1 to the run limit values (2040
// for the plain-text import, 2048 for the Scriva text-only import), each a value that the
// driver can produce, and nothing behind them in the buffer; a function or control packet is
// one the driver produces, with count 0, subcode as the driver sends it, and no data byte that
// the driver does not set. Every packet is also kept as items, so that the imports of a file
// and of its prefixes can be compared.
class CheckingSink : public PacketSink {
public:
    explicit CheckingSink(const ImportForm& form) : scriva_(form.scriva), limit_(form.scriva ? 2048 : 2040) {}

    uint16_t Put(CvtContext* ctx) override {
        const CvtPacket& packet = *ctx->packet;
        const uint8_t code = packet.code, subcode = packet.subcode;
        const uint16_t count = packet.count;
        const uint8_t* data = packet.data;
        const std::string where = "packet " + std::to_string(packets) + " (code " + Hex(code) + ")";
        ++packets;
        if (code == 0x00) {
            if (count == 0 || count > limit_) Problem(where + ": text run of " + std::to_string(count) + " values");
            if (subcode != 0) Problem(where + ": text run with subcode " + Hex(subcode));
            const size_t used = std::min<size_t>(2u * count, kPacketDataBytes);
            for (size_t i = 0; i < used; i += 2) {
                const uint16_t v = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
                if (!ValueAllowed(v)) Problem(where + ": value " + Hex(v) + " at " + std::to_string(i / 2));
                items.push_back({0, 0, v});
            }
            ExpectZero(data, used, where);
            return 0;
        }
        if (count != 0) Problem(where + ": count " + std::to_string(count));
        const size_t set = FunctionAllowed(code, subcode, data[0]) ? DataBytesSet(code) : 0;
        if (!FunctionAllowed(code, subcode, data[0])) {
            Problem(where + " subcode " + Hex(subcode) + " data " + Hex(data[0]) + ": not a packet this import sends");
        }
        ExpectZero(data, set, where);
        items.push_back({code, subcode, data[0]});
        return 0;
    }

    std::vector<std::string> problems;
    std::vector<Item> items;
    uint32_t packets = 0;

private:
    bool ValueAllowed(uint16_t v) const {
        if (scriva_) return (v >> 8) < 0xF9 || v == 0xFF04 || v == 0xFF06 || v == 0xFF07 || v == 0xFF08;
        // The host's character model gives values below 0x8000; the reader adds four in-run values.
        return v < 0x8000 || v == 0xFF04 || v == 0xFF06 || v == 0xFF07 || v == 0xFF08;
    }

    bool FunctionAllowed(uint8_t code, uint8_t subcode, uint8_t d0) const {
        if (scriva_) {
            if (subcode != 0) return false;
            switch (code) {
                case 0xA0: case 0xA9: case 0xAC: case 0x93: return true;
                case 0xC1: return TabByteFromImport(d0);
                case 0xC2: return d0 <= 1;
                case 0xC3: case 0xC4: return d0 <= 0x7F;
                default: return false;
            }
        }
        if (code == 0x0A || code == 0x0C) return subcode == 0;
        if (code == 0xD0) return subcode == 0x06;
        if (code == 0xDE) return subcode == 0x31 || subcode == 0x34;
        return false;
    }

    // Data bytes that a function packet may carry: byte 0 of the Scriva tab, indent and
    // attribute functions; none for every other packet of either import.
    size_t DataBytesSet(uint8_t code) const { return scriva_ && code >= 0xC1 && code <= 0xC4 ? 1 : 0; }

    static bool TabByteFromImport(uint8_t d0) {
        static constexpr uint8_t kTabBytes[] = {0x80, 0x00, 0xE0, 0xC0, 0xC8, 0x60, 0x48, 0x40, 0x02, 0xCA, 0x4A,
                                                0x42, 0x10, 0xF0, 0xD8, 0x70, 0x58, 0x50, 0x12, 0xDA, 0x5A, 0x52};
        return std::find(std::begin(kTabBytes), std::end(kTabBytes), d0) != std::end(kTabBytes);
    }

    // Bytes from `from` up to the end of what earlier packets may have left must be zero: the
    // driver clears what it used after each send. Once they are, nothing beyond this packet's
    // own bytes (and the 16 that a function's send clears) can be left for the next one.
    void ExpectZero(const uint8_t* data, size_t from, const std::string& where) {
        const size_t to = std::min<size_t>(std::max(highWater_, from), kPacketDataBytes);
        for (size_t i = from; i < to; ++i) {
            if (data[i] != 0) {
                Problem(where + ": stale data byte " + Hex(data[i]) + " at " + std::to_string(i));
                highWater_ = kPacketDataBytes;  // the clean part is unknown again
                return;
            }
        }
        highWater_ = std::max<size_t>(from, 16);
    }

    void Problem(const std::string& text) {
        if (problems.size() < 5) problems.push_back(text);
    }

    bool scriva_;
    uint16_t limit_;
    size_t highWater_ = 16;  // end of the part of the data buffer that may hold bytes of an earlier packet
};

// "first problem (and n more)", or "" when there are none.
inline std::string Summary(const std::vector<std::string>& problems) {
    if (problems.empty()) return "";
    std::string text = problems.front();
    if (problems.size() > 1) text += " (and " + std::to_string(problems.size() - 1) + " more)";
    return text;
}

// The outcome of one import run with a checking sink.
struct ImportRun {
    RunStatus status;
    std::vector<std::string> problems;  // packet problems, then status and allocation problems
    std::vector<Item> items;
};

// The status with which an import of these bytes in this form must end. The Scriva import ends
// with the read status: the end of the input, or the lone-byte status for an odd length. The
// plain-text import ends at the end of the input, or with the end mark at a byte 0x1A; in a
// single-byte code page no 0x1A can hide as a trail byte, so the end mark is known exactly.
inline bool EndStatusAllowed(const ImportForm& form, const std::string& bytes, uint16_t status) {
    if (form.scriva) return status == (bytes.size() % 2 == 1 ? kStatusOddByte : kStatusEndOfInput);
    if (!IsNormalEnd(status)) return false;
    if (form.options & kOptionRawInput) return status == kStatusEndOfInput;
    if (IsDoubleBytePage(form.codePage)) return true;
    const bool endMark = bytes.find('\x1a') != std::string::npos;
    return status == (endMark ? 0x8229 : kStatusEndOfInput);
}

// Imports bytes in a form on a fresh host and checks the statuses, every packet and the release
// of the state block.
inline ImportRun CheckedImport(const ImportForm& form, const std::string& bytes) {
    Host host;
    host.SetInput(MemoryInput(bytes));
    PrepareImport(host, form);
    CheckingSink sink(form);
    host.SetSink(&sink);
    ImportRun run;
    run.status = RunImport(ModuleOf(form.scriva), host, form.format);
    run.problems = std::move(sink.problems);
    run.items = std::move(sink.items);
    if (run.status.init != 0) run.problems.push_back("init status " + Hex(run.status.init));
    if (!EndStatusAllowed(form, bytes, run.status.process)) {
        run.problems.push_back("Process status " + Hex(run.status.process));
    }
    if (run.status.close != 0) run.problems.push_back("Close status " + Hex(run.status.close));
    if (host.LiveBlocks() != 0) run.problems.push_back(std::to_string(host.LiveBlocks()) + " blocks live after Close");
    for (const std::string& error : host.allocationErrors()) run.problems.push_back("allocation: " + error);
    return run;
}

// In the delimited forms an input can end inside a look-ahead: the same input with a NUL byte
// behind it must yield the same items. The NUL matches no delimiter, quote or strip byte and
// the reader drops it, so the two differ only in how the look-ahead meets the end of the input,
// and there it may neither invent a match nor deliver a byte twice. (In a double-byte code page
// a lead byte at the very end pairs with the NUL, so there the last item may differ.)
// "" when they agree, else where they part.
inline std::string NulBehindProblem(const ImportForm& form, const std::string& bytes, const ImportRun& run) {
    const ImportRun withNul = CheckedImport(form, bytes + '\0');
    if (!withNul.problems.empty()) return "with a NUL behind: " + Summary(withNul.problems);
    const size_t slack = IsDoubleBytePage(form.codePage) ? 1 : 0;
    const size_t a = run.items.size(), b = withNul.items.size();
    if (std::max(a, b) - std::min(a, b) > slack) {
        return std::to_string(a) + " items, " + std::to_string(b) + " with a NUL behind";
    }
    const size_t same = std::min(a, b) > slack ? std::min(a, b) - slack : 0;
    for (size_t i = 0; i < same; ++i) {
        if (!(run.items[i] == withNul.items[i])) {
            return "item " + std::to_string(i) + " is code " + Hex(run.items[i].code) + " value " +
                   Hex(run.items[i].value) + ", with a NUL behind code " + Hex(withNul.items[i].code) + " value " +
                   Hex(withNul.items[i].value);
        }
    }
    return "";
}

// An export form: the module and the format.
struct ExportForm {
    bool scriva;
    uint16_t format;
};

inline const std::vector<ExportForm>& ExportForms() {
    static const std::vector<ExportForm> forms = {
        {false, 160}, {false, 161}, {false, 163}, {false, 164}, {false, 165},
        {false, 656}, {false, 657}, {true, 681},
    };
    return forms;
}

// What must hold of the plain-text export's state between any two packets: the buffer count
// within the buffer, and the delimited strings as init copied them, each still ended inside its
// field. A stray write past the end of one of the state's arrays shows here even where it stays
// inside the block, out of the sanitizer's sight.
class ExportStateCheck {
public:
    // Takes the strings as they stand right after init.
    void Start(const CvtContext* ctx) {
        std::memcpy(strings_, StringsOf(ctx), sizeof strings_);
        started_ = true;
    }

    // "" when all holds, else what does not.
    std::string Problem(const CvtContext* ctx) const {
        if (!started_ || ctx->toState == nullptr) return "";
        const ExportState& state = *static_cast<const ExportState*>(ctx->toState);
        const int16_t outCount = state.outCount;
        if (outCount < 0 || outCount > static_cast<int16_t>(kOutBufferSize)) return "outCount " + std::to_string(outCount);
        if (std::memcmp(strings_, StringsOf(ctx), sizeof strings_) != 0) return "the delimited strings changed";
        if (state.quoteString[6] != 0 || state.stripChars[20] != 0 || state.fieldDelimiter[20] != 0 ||
            state.recordDelimiter[20] != 0) {
            return "a delimited string lost its terminator";
        }
        return "";
    }

private:
    static constexpr size_t kStringsSize = 7 + 21 + 21 + 21;
    static const uint8_t* StringsOf(const CvtContext* ctx) {
        return static_cast<const uint8_t*>(ctx->toState) + offsetof(ExportState, quoteString);
    }
    uint8_t strings_[kStringsSize] = {};
    bool started_ = false;
};

// A chained run as the host makes one (RunChain), with the plain-text export's state checked
// after every packet that reaches it.
class CheckingExportSink : public ExportSink {
public:
    explicit CheckingExportSink(bool scriva) : scriva_(scriva) {}
    uint16_t Put(CvtContext* ctx) override {
        // The first packet arrives with the export state as init left it.
        if (!scriva_ && packets == 0) check.Start(ctx);
        const uint32_t packet = packets;
        const uint16_t status = ExportSink::Put(ctx);
        if (!scriva_ && problem.empty()) {
            problem = check.Problem(ctx);
            if (!problem.empty()) problem = "after packet " + std::to_string(packet) + ": " + problem;
        }
        return status;
    }
    ExportStateCheck check;
    std::string problem;

private:
    bool scriva_;
};

struct CheckedChain {
    ChainStatus status;
    std::string stateProblem;  // the first export state problem, "" when none
};

inline CheckedChain RunCheckedChain(bool fromScriva, uint16_t fromFormat, bool toScriva, uint16_t toFormat, Host& host) {
    CheckedChain result;
    CheckingExportSink sink(toScriva);
    result.status = RunChain(ModuleOf(fromScriva), fromFormat, ModuleOf(toScriva), toFormat, host, &sink);
    result.stateProblem = sink.problem;
    return result;
}

// Seeded damage to bytes: single bits flipped, bytes overwritten, inserted or deleted, stretches
// cut out or doubled, and bytes that the drivers treat specially (line ends, the end mark, tabs,
// quotes and delimiters, lead bytes, the high bytes of control words) planted at random places.
class Mutator {
public:
    explicit Mutator(uint32_t seed) : random_(seed) {}

    uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }

    std::string Mutate(std::string bytes) {
        const uint32_t edits = 1 + Below(8);
        for (uint32_t i = 0; i < edits; ++i) MutateOnce(bytes);
        return bytes;
    }

private:
    char Special() {
        static constexpr uint8_t kSpecial[] = {0x00, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1A, 0x1B, 0x22, 0x27,
                                               0x2C, 0x7F, 0x80, 0x81, 0xA1, 0xE0, 0xF9, 0xFA, 0xFB, 0xFC,
                                               0xFD, 0xFE, 0xFF};
        return static_cast<char>(kSpecial[Below(sizeof kSpecial)]);
    }
    char AnyByte() { return static_cast<char>(Below(256)); }

    void MutateOnce(std::string& bytes) {
        const uint32_t kind = Below(9);
        if (bytes.empty() && kind != 3 && kind != 8) {
            bytes.push_back(AnyByte());
            return;
        }
        const size_t size = bytes.size();
        const size_t at = size == 0 ? 0 : Below(static_cast<uint32_t>(size));
        switch (kind) {
            case 0: bytes[at] = static_cast<char>(bytes[at] ^ (1 << Below(8))); break;
            case 1: bytes[at] = AnyByte(); break;
            case 2: bytes[at] = Special(); break;
            case 3: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), Below(2) ? Special() : AnyByte()); break;
            case 4: bytes.erase(at, 1); break;
            case 5: bytes.erase(at, 1 + Below(64)); break;
            case 6: bytes.insert(at, bytes.substr(at, 1 + Below(64))); break;
            case 7: {  // a run of one repeated byte; now and then a long line or run of lead bytes
                const uint32_t length = Below(4) == 0 ? 1 + Below(2500) : 1 + Below(64);
                bytes.insert(at, std::string(length, Below(2) ? Special() : AnyByte()));
                break;
            }
            case 8: {  // a control word of the Scriva format at an even offset
                const size_t even = at & ~size_t{1};
                const char word[2] = {AnyByte(), static_cast<char>(0xF9 + Below(7))};
                bytes.insert(std::min(even, bytes.size()), word, 2);
                break;
            }
        }
    }

    std::mt19937 random_;
};

}  // namespace cvt::testing::robustness
