// The fuzz targets' shared parts: input choices, modules, models, checks, packet decoding.
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "host/code_page_character_model.h"
#include "host/platform.h"
#include "host/statuses.h"

namespace cvt::fuzz {
namespace {

// Process-wide and never cleared: AbortOnProblem sets it and Problems::Note reads it. It is a
// plain bool without synchronization, so it has to be set before a second thread could note a
// problem.
bool gAbortOnProblem = false;

// Loads anew on each call; the "once" comes from the static references in Plaincnv and Scrivatext.
// A module that does not load ends the process whatever gAbortOnProblem says, since no target can
// run without it.
const DriverModule& LoadOnce(const char* name) {
    std::string error;
    const std::string path = ModuleFolder() + "/" + name + platform::kModuleSuffix;
    auto module = DriverModule::Load(path, &error);
    if (!module) {
        std::fprintf(stderr, "fuzz: %s\n", error.c_str());
        std::abort();
    }
    // Ownership is given up on purpose: the module is never destroyed, so the reference stays
    // valid until the process ends, even for code that runs during static destruction.
    return *module.release();
}

std::string Hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", value);
    return buffer;
}

}  // namespace

// The length byte is capped, not reduced modulo max: with max 8, a length byte of 200 gives 8
// bytes, and the bytes after them stay in the input for the next choice.
std::string FuzzInput::String(size_t max) {
    const size_t length = std::min<size_t>(Byte(), max);
    std::string bytes;
    // The test on used_ ends the string with the input; without it Byte() would go on returning 0
    // and pad the string with zero bytes.
    for (size_t i = 0; i < length && used_ < size_; ++i) bytes += static_cast<char>(Byte());
    return bytes;
}

// Takes everything, so it belongs after all other draws: later choices read as 0.
std::string FuzzInput::Rest() {
    std::string bytes(reinterpret_cast<const char*>(data_) + used_, size_ - used_);
    used_ = size_;
    return bytes;
}

void AbortOnProblem() { gAbortOnProblem = true; }

void Problems::Note(const std::string& what) {
    if (gAbortOnProblem) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
        std::abort();
    }
    list_.push_back(what);
}

// Three noted problems give the first one's text followed by " (and 2 more)". The list is not
// cleared, so a target may call this at several points of a run, and an empty list lets it go on.
// Because it throws, a target must join its threads first: unwinding past a joinable std::thread
// terminates the process.
void Problems::Finish() const {
    if (list_.empty()) return;
    std::string text = list_.front();
    if (list_.size() > 1) text += " (and " + std::to_string(list_.size() - 1) + " more)";
    throw CheckFailure(text);
}

std::string ModuleFolder() {
    const char* folder = std::getenv("CVT_FUZZ_MODULES");
    // Only an unset variable falls back to the build's folder; one set to an empty string is used
    // as it is.
    return folder != nullptr ? folder : CVT_FUZZ_MODULE_DIR;
}

const DriverModule& Plaincnv() {
    // Initialized by the first call, even when several threads make it at once. The folder is read
    // at that moment, so a later change of CVT_FUZZ_MODULES does not move this module.
    static const DriverModule& module = LoadOnce("plaincnv");
    return module;
}

const DriverModule& Scrivatext() {
    static const DriverModule& module = LoadOnce("scrivatext");
    return module;
}

const CharacterModel& ModelFor(uint16_t codePage) {
    static std::map<uint16_t, std::unique_ptr<CodePageCharacterModel>> models;
    // Indexing inserts a null pointer for a new page, which the next line fills. The models sit on
    // the heap and are never erased, so references handed out earlier survive later insertions.
    // The map has no lock, so calls from different threads must not overlap.
    std::unique_ptr<CodePageCharacterModel>& model = models[codePage];
    if (!model) model = std::make_unique<CodePageCharacterModel>(codePage);
    return *model;
}

uint16_t DrawCodePage(FuzzInput& in) {
    static constexpr uint16_t kPages[] = {437, 850, 866, 874, 1250, 1251, 1252, 1253, 1257,
                                          932, 934, 936, 938, 949, 950};
    const uint8_t pick = in.Byte();
    // With 0xFF taken out, the 255 other values spread evenly over the 15 pages, 17 each. An
    // exhausted input reads 0 and gives page 437.
    if (pick == 0xFF) return in.Word();
    return kPages[pick % std::size(kPages)];
}

std::vector<size_t> DrawFills(FuzzInput& in) {
    const uint8_t shape = in.Byte();
    std::vector<size_t> fills(1 + shape % 8);
    for (size_t& fill : fills) {
        const uint8_t b = in.Byte();
        // Bytes below 0xF0 give 1 to 16; 0xF0 gives 4094 and 0xFF gives 65489. No size is ever 0,
        // so ShapedInput::Fill returns 0 only when its bytes have run out or it is asked for none.
        fill = b < 0xF0 ? 1 + b % 16 : 1 + static_cast<size_t>(b - 0xEF) * 4093;
    }
    return fills;
}

// With fills {3, 5}, 10 bytes and a large max, the calls return 3, 5, 2 and then 0. A size cut
// short by max is not made up for later, because next_ moves on with every call. Without fills,
// each call hands over as much as is asked for.
long ShapedInput::Fill(uint8_t* into, size_t max) {
    const size_t fill = fills_.empty() ? max : fills_[next_++ % fills_.size()];
    const size_t n = std::min({fill, max, bytes_.size() - at_});
    std::memcpy(into, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
}

void CheckBlocks(const Host& host, Problems& problems) {
    problems.Check(host.LiveBlocks() == 0, std::to_string(host.LiveBlocks()) + " blocks live after Close");
    for (const std::string& error : host.allocationErrors()) problems.Note("allocation: " + error);
}

Injection DrawInjection(FuzzInput& in, const std::vector<Service>& services) {
    Injection injection;
    const uint8_t kind = in.Byte();
    // Returns before anything more is read, so an unarmed draw costs one byte of input. An
    // exhausted input reads kind 0 and so injects nothing.
    if (kind % 3 == 0 || services.empty()) return injection;
    static constexpr uint16_t kStatuses[] = {kStatusEndOfInput, kStatusReadError, kStatusWriteError,
                                             kStatusNoMemory,   kStatusOddByte,   kStatusBadArgument,
                                             0x8229,            0x0001,           0xFFFF};
    injection.armed = true;
    injection.service = services[in.Below(static_cast<uint32_t>(services.size()))];
    // Early calls most of the time, now and then one deep into a long run.
    const uint16_t nth = in.Word();
    // Calls count from 1. Without the top bit of kind the range is 1 to 64, with it 1 to 65536;
    // the sum is made in int, so a drawn 0xFFFF does not wrap to 0.
    injection.nth = 1 + ((kind & 0x80) != 0 ? nth : nth % 64);
    const uint8_t status = in.Byte();
    // Bytes 0 to 8 pick from the table; any other byte becomes the low half of a 0x80xx status, so
    // 0x20 gives 0x8020.
    injection.status = status < std::size(kStatuses) ? kStatuses[status] : static_cast<uint16_t>(0x8000 | status);
    injection.fromThenOn = (kind & 0x40) != 0;
    return injection;
}

void Arm(Host& host, const Injection& injection) {
    if (injection.armed) (void)host.FailCall(injection.service, injection.nth, injection.status, injection.fromThenOn);
}

std::string Describe(const Injection& injection) {
    if (!injection.armed) return "no failure";
    return std::string(ServiceName(injection.service)) + " call " + std::to_string(injection.nth) + " fails with " +
           Hex(injection.status) + (injection.fromThenOn ? " from then on" : "");
}

// Returns 0 even after a failed check: the problem is only noted, so the import runs on and later
// packets are checked too. Packet numbers in the messages start at 0.
uint16_t CheckingSink::Put(CvtContext* ctx) {
    const CvtPacket& packet = *ctx->packet;
    const std::string where = "packet " + std::to_string(packets) + " (code " + Hex(packet.code) + ")";
    ++packets;
    if (keep) {
        // The bytes that the packet may use: its values, or the 16 a function's send clears.
        Packet p;
        p.code = packet.code;
        p.subcode = packet.subcode;
        p.count = packet.count;
        // A run of 5 values keeps 10 bytes. The cap keeps the copy inside the buffer when a
        // packet's count is too large, which is only reported further down.
        const size_t used = std::min<size_t>(packet.code == 0x00 ? 2u * packet.count : 16, kPacketDataBytes);
        p.data.assign(packet.data, packet.data + used);
        p.Trim();
        kept.push_back(std::move(p));
    }
    if (packet.code == 0x00) {
        problems_.Check(packet.count >= 1 && packet.count <= runLimit_,
                        where + ": text run of " + std::to_string(packet.count) + " values");
        problems_.Check(packet.subcode == 0, where + ": text run with subcode " + Hex(packet.subcode));
        ExpectZero(packet.data, std::min<size_t>(2u * packet.count, kPacketDataBytes), where);
        return 0;
    }
    problems_.Check(packet.count == 0, where + ": count " + std::to_string(packet.count));
    // Bytes below functionBytes_ are the packet's own and are not checked; the scan starts right
    // behind them.
    ExpectZero(packet.data, functionBytes_, where);
    return 0;
}

// Bytes from `from` up to the end of what earlier packets may have left must be zero: the
// driver clears what it used after each send. Once they are, nothing beyond this packet's own
// bytes (and the 16 that a function's send clears) can be left for the next one.
void CheckingSink::ExpectZero(const uint8_t* data, size_t from, const std::string& where) {
    // A run of 100 values sets from to 200 and leaves highWater_ at 200. If a function packet with
    // functionBytes_ 16 follows, bytes 16 to 199 must be zero, and the mark then drops back to 16.
    // The mark spares a scan of the whole buffer for every packet.
    const size_t to = std::min<size_t>(std::max(highWater_, from), kPacketDataBytes);
    for (size_t i = from; i < to; ++i) {
        if (data[i] != 0) {
            problems_.Note(where + ": stale data byte " + Hex(data[i]) + " at " + std::to_string(i));
            // How far the leftovers reach is unknown now, so the next packet is scanned to the end
            // of the buffer. Returning here limits the report to one stale byte per packet.
            highWater_ = kPacketDataBytes;
            return;
        }
    }
    highWater_ = std::max<size_t>(from, 16);
}

namespace {

// Variable-length functions that the exports handle, with their subcodes.
constexpr uint8_t kKnownFunctions[][2] = {
    {0xD0, 0x01}, {0xD0, 0x04}, {0xD0, 0x06}, {0xD0, 0x0B}, {0xD2, 0x01}, {0xD2, 0x0B}, {0xD5, 0x00},
    {0xD6, 0x00}, {0xD7, 0x00}, {0xD8, 0x00}, {0xD8, 0x03}, {0xDC, 0x00}, {0xDC, 0x01}, {0xDC, 0x02},
    {0xDC, 0x03}, {0xDD, 0x00}, {0xDE, 0x31}, {0xDE, 0x34}, {0xDE, 0x62}, {0xFD, 0x01},
};

// The top three bits of kind choose the class, so 96 of 256 bytes give printable values and an
// exhausted input gives 0x20.
uint16_t DrawValue(FuzzInput& in) {
    const uint8_t kind = in.Byte();
    switch (kind >> 5) {
        // Kinds 0 to 0x5E map to 0x20 to 0x7E, and 0x5F wraps round to 0x20.
        case 0: case 1: case 2: return static_cast<uint16_t>(0x20 + kind % 0x5F);  // set-0 printable
        case 3: {
            static constexpr uint16_t kInRun[] = {0xFF04, 0xFF05, 0xFF06, 0xFF07, 0xFF08};
            return kInRun[kind % std::size(kInRun)];
        }
        case 4: return static_cast<uint16_t>(((kind & 1) != 0 ? 0xF300 : 0xF200) | in.Byte());  // attributes
        case 5: return static_cast<uint16_t>(0x0100 | in.Byte());                                  // set 1
        default: return in.Word();                                                                // any value
    }
}

// Low byte first, so 0xFF04 is stored as 04 FF; two bytes per value is also what CheckingSink::Put
// counts on.
void PutValue(std::vector<uint8_t>& data, uint16_t v) {
    data.push_back(static_cast<uint8_t>(v & 0xFF));
    data.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

// Each turn reads at least the kind byte, so the loop ends with the input; a packet begun on the
// last byte is completed from zero choices. The order and width of the draws are the format of the
// inputs in fuzz/regressions: changing them makes kept inputs decode to other packets.
std::vector<Packet> DecodePackets(FuzzInput& in, size_t maxPackets) {
    std::vector<Packet> packets;
    while (in.remaining() > 0 && packets.size() < maxPackets) {
        const uint8_t kind = in.Byte();
        Packet p;
        // The same byte also carries the 0x80 modifier: 0x82 is 130, so it gives a text run with
        // extra bytes behind its values.
        switch (kind % 10) {
            case 0: case 1: case 2: {  // a text run of drawn values
                const uint16_t count = static_cast<uint16_t>(1 + in.Below(48));
                for (uint16_t i = 0; i < count; ++i) PutValue(p.data, DrawValue(in));
                p.count = count;
                if ((kind & 0x80) != 0) {  // bytes behind the values, which no export may read
                    const std::string extra = in.String(16);
                    p.data.insert(p.data.end(), extra.begin(), extra.end());
                }
                break;
            }
            case 3: {  // a long run: one value repeated, or a short pattern, up to the full 2048
                const uint16_t count = static_cast<uint16_t>(1 + (in.Word() % 2048));
                const uint16_t a = DrawValue(in), b = DrawValue(in);
                const uint8_t period = static_cast<uint8_t>(1 + in.Below(97));
                // Every period-th value is b: period 3 gives a a b a a b. Period 1 gives only b,
                // and a period longer than the run gives only a.
                for (uint16_t i = 0; i < count; ++i) PutValue(p.data, i % period == period - 1 ? b : a);
                p.count = count;
                break;
            }
            case 4: p.code = static_cast<uint8_t>(0x01 + in.Below(0x0D)); break;   // control codes
            case 5: p.code = static_cast<uint8_t>(0x80 + in.Below(0x40)); break;   // single-byte functions
            case 6: {                                                              // fixed-length functions
                p.code = static_cast<uint8_t>(0xC0 + in.Below(0x10));
                const std::string bytes = in.String(8);
                p.data.assign(bytes.begin(), bytes.end());
                break;
            }
            case 7: case 8: {  // variable-length functions the exports know, with any data
                const auto& f = kKnownFunctions[in.Below(std::size(kKnownFunctions))];
                p.code = f[0];
                p.subcode = f[1];
                const std::string bytes = in.String(255);
                p.data.assign(bytes.begin(), bytes.end());
                if ((kind & 0x80) != 0) {  // a whole buffer without a zero byte behind the data
                    // Setting the low bit keeps the fill from being 0, whatever byte is drawn.
                    const uint8_t fill = static_cast<uint8_t>(in.Byte() | 1);
                    p.data.resize(kPacketDataBytes, fill);
                }
                break;
            }
            default: {  // any code and subcode; a count the packet class does not use
                p.code = in.Byte();
                p.subcode = in.Byte();
                if (p.code == 0x00) {
                    // Unlike the runs above, this one may be empty, and its values are raw words
                    // not steered towards any class.
                    p.count = static_cast<uint16_t>(in.Below(64));
                    for (uint16_t i = 0; i < p.count; ++i) PutValue(p.data, in.Word());
                } else {
                    p.count = (kind & 0x80) != 0 ? in.Word() : 0;
                    const std::string bytes = in.String(255);
                    p.data.assign(bytes.begin(), bytes.end());
                }
                break;
            }
        }
        p.Trim();
        packets.push_back(std::move(p));
    }
    return packets;
}

namespace {

std::vector<std::u16string> DrawNames(FuzzInput& in, size_t n) {
    std::vector<std::u16string> names(n);
    for (std::u16string& name : names) {
        const uint8_t length = in.Byte();
        // 0x05 gives 5 narrow characters and 0x15 gives 5 wide ones. 0xF0 to 0xFF give 440 to 455
        // characters, always wide because bit 0x10 is set in all of them.
        const size_t chars = length < 0xF0 ? length % 16 : 200 + length;  // now and then a long name
        const bool wide = (length & 0x10) != 0;
        for (size_t i = 0; i < chars; ++i) {
            char16_t c = wide ? static_cast<char16_t>(in.Word()) : static_cast<char16_t>(in.Byte());
            // No name holds a zero character, which could pass for its end. When the input runs
            // out within a name, the rest is filled with letters chosen by position.
            if (c == 0) c = u'a' + static_cast<char16_t>(i % 26);
            name += c;
        }
    }
    return names;
}

}  // namespace

// A group whose bit in which is clear reads nothing and keeps its defaults, so an exhausted input
// leaves all settings at their defaults.
ExportSettings DrawExportSettings(FuzzInput& in) {
    ExportSettings s;
    const uint8_t which = in.Byte();
    if ((which & 0x01) != 0) {
        s.date = true;
        s.year = in.Word();
        s.month = in.Byte();
        s.day = in.Byte();
        s.weekday = in.Byte();
        s.hour = in.Byte();
        s.minute = in.Byte();
    }
    if ((which & 0x02) != 0) s.monthNames = DrawNames(in, 12);
    if ((which & 0x04) != 0) s.weekdayNames = DrawNames(in, 7);
    if ((which & 0x08) != 0) s.mergeFlags = in.Byte();
    if ((which & 0x10) != 0) {
        s.delimiters = true;
        // These limits lie above the 20 and 6 bytes that FuzzCliOptions allows in a plan, so
        // overlong strings reach the host as well.
        s.field = in.String(24);
        s.record = in.String(24);
        s.quote = in.String(8);
        s.strip = in.String(24);
    }
    return s;
}

void Apply(const ExportSettings& s, Host& host) {
    if (s.date) host.SetDate(s.year, s.month, s.day, s.weekday, s.hour, s.minute);
    if (!s.monthNames.empty()) host.SetMonthNames(s.monthNames);
    if (!s.weekdayNames.empty()) host.SetWeekdayNames(s.weekdayNames);
    // Set even when no flags were drawn, so the host then gets an explicit 0; the other settings
    // are left alone unless drawn.
    host.SetMergeFlags(s.mergeFlags);
    if (s.delimiters) host.SetDelimiters(s.field, s.record, s.quote, s.strip);
}

const std::string& DocumentPrefix() {
    static const std::string prefix = [] {
        std::string p = "\xFFSVX";
        // The explicit lengths matter: built from the bare literal, the string would stop at its
        // first zero byte. The pieces add up to 4 + 4 + 4 + 4 + 6 + 44 = 66 bytes.
        p += std::string("\x42\x00\x00\x00", 4);
        p += std::string("\x01\x0A\x00\x01", 4);
        p += std::string(4, '\0');
        p += std::string("\xFB\xFF\x05\x00\x32\x00", 6);
        p += std::string(44, '\0');
        return p;
    }();
    return prefix;
}

const std::vector<Target>& Targets() {
    // The libFuzzer entry calls its target by function name and not through this table, so a new
    // target needs its entry here as well.
    static const std::vector<Target> targets = {
        {"plain_import", &FuzzPlainImport}, {"scriva_import", &FuzzScrivaImport},
        {"plain_export", &FuzzPlainExport}, {"scriva_export", &FuzzScrivaExport},
        {"chain", &FuzzChain},              {"stream_text", &FuzzStreamText},
        {"cli_options", &FuzzCliOptions},   {"hosts_on_threads", &FuzzHostsOnThreads},
        {"transcoding", &FuzzTranscoding},  {"two_threads", &FuzzTwoThreadChain},
        {"plan", &FuzzPlan},
    };
    return targets;
}

}  // namespace cvt::fuzz
