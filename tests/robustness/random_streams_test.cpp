// Random document streams into every export form, plain text and Scriva words alike: function
// packets of every code 0xC0-0xFF and every subcode with a data buffer full of random bytes,
// the string functions 0xD7/0x07 and 0xD8/0x01 and the date 0xD8/0x00 with no zero value in
// the whole 4096-byte buffer (their reading ends in the host's zeroed guard behind it, and
// under the sanitize preset a read past the guard is reported), and text runs of random values
// up to a full buffer. Every Process and Close must return 0, the plain-text export's state must
// hold together after every packet (robustness_inputs.h), and the state must be released;
// the Scriva words written must all be words of the format, and a failing write must come back
// unchanged from the packet where it happened.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/stream_text.h"
#include "tests/robustness/robustness_inputs.h"

namespace cvt::testing::robustness {
namespace {

// One export conversion fed packet by packet, the data written straight into the host's buffer
// so that a full buffer costs one copy.
class Export {
public:
    explicit Export(const ExportForm& form, const CharacterModel* model = nullptr, const Delimiters* delimiters = nullptr)
        : form_(form) {
        auto output = std::make_unique<MemoryOutput>();
        out_ = output.get();
        host.SetOutput(std::move(output));
        if (model != nullptr) host.SetCharacterModel(model);
        if (delimiters != nullptr) {
            host.SetDelimiters(delimiters->field, delimiters->record, delimiters->quote, delimiters->strip);
        }
        host.toDir().formatId = form.format;
        host.toDir().codePage = 932;
        init = ModuleOf(form.scriva).InitTo(host.context());
        if (init == 0 && !form.scriva) check_.Start(host.context());
    }

    uint16_t Send(uint8_t code, uint8_t subcode, uint16_t count, const uint8_t* data, size_t size) {
        CvtPacket& packet = host.packet();
        packet.code = code;
        packet.subcode = subcode;
        packet.count = count;
        size = std::min<size_t>(size, kPacketDataBytes);
        if (size > 0) std::memcpy(host.data(), data, size);
        std::memset(host.data() + size, 0, kPacketDataBytes - size);
        ++sent;
        const uint16_t status = host.toDir().Process(host.context());
        const std::string problem = check_.Problem(host.context());
        EXPECT_EQ(problem, "") << "export state after packet " << sent - 1 << " (code " << Hex(code) << " subcode "
                               << Hex(subcode) << ")";
        return status;
    }
    uint16_t Send(uint8_t code, uint8_t subcode, const std::vector<uint8_t>& data) {
        return Send(code, subcode, 0, data.data(), data.size());
    }
    uint16_t Text(const std::vector<uint16_t>& values) {
        std::vector<uint8_t> data;
        for (uint16_t v : values) {
            data.push_back(static_cast<uint8_t>(v & 0xFF));
            data.push_back(static_cast<uint8_t>(v >> 8));
        }
        return Send(0x00, 0x00, static_cast<uint16_t>(values.size()), data.data(), data.size());
    }
    uint16_t Close() { return host.toDir().Close(host.context()); }
    const std::string& Output() { return out_->bytes(); }

    Host host{ServiceTable::Instrumented};  // the tests count the writes
    uint16_t init = 0;
    uint32_t sent = 0;

private:
    ExportForm form_;
    MemoryOutput* out_;
    ExportStateCheck check_;
};

class Random {
public:
    explicit Random(uint32_t seed) : random_(seed) {}
    uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
    uint8_t Byte() { return static_cast<uint8_t>(Below(256)); }
    uint8_t NonZeroByte() { return static_cast<uint8_t>(1 + Below(255)); }

    // Random bytes, cut from a shared pool at a random place: drawing each byte anew would cost
    // more than the conversions that read them.
    std::vector<uint8_t> Bytes(size_t size) {
        static const std::vector<uint8_t> pool = [] {
            std::mt19937 poolRandom(99);
            std::vector<uint8_t> bytes(1 << 20);
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(poolRandom());
            return bytes;
        }();
        const size_t at = Below(static_cast<uint32_t>(pool.size() - size));
        return std::vector<uint8_t>(pool.begin() + static_cast<std::ptrdiff_t>(at),
                                    pool.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    // A whole buffer without a single zero byte, so that no value in it is zero.
    std::vector<uint8_t> NonZeroBuffer() {
        std::vector<uint8_t> bytes = Bytes(kPacketDataBytes);
        for (uint8_t& b : bytes) {
            if (b == 0) b = NonZeroByte();
        }
        return bytes;
    }
    // A date format that fills the whole buffer: date elements and literal characters, no zero.
    std::vector<uint8_t> FullDateFormat() {
        std::vector<uint8_t> bytes;
        while (bytes.size() < kPacketDataBytes) {
            const uint16_t v = Below(2) == 0 ? static_cast<uint16_t>(0xF100 + Below(0x2B)) : static_cast<uint16_t>(1 + Below(0x7E));
            bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
        return bytes;
    }
    // Values of every kind: ASCII, other sets, double-byte sets, in-run values and anything.
    uint16_t Value() {
        const uint32_t pick = Below(100);
        if (pick < 50) return static_cast<uint16_t>(0x20 + Below(0x5F));
        if (pick < 58) return static_cast<uint16_t>(0xFF04 + Below(5));
        if (pick < 64) return static_cast<uint16_t>(0xF200 + Below(0x200));
        if (pick < 72) return static_cast<uint16_t>(0x0100 + Below(0x2300));
        if (pick < 80) return static_cast<uint16_t>(0x2400 + Below(0x5C00));
        return static_cast<uint16_t>(Below(65536));
    }
    std::vector<uint16_t> Values(size_t count) {
        std::vector<uint16_t> values(count);
        for (uint16_t& v : values) v = Value();
        return values;
    }

private:
    std::mt19937 random_;
};

std::string FormName(const ExportForm& form) { return std::to_string(form.format); }

// Every word the Scriva text-only export can write: characters of sets 0x00-0x7F, the return,
// page and function words, the tab and indent words, and attribute words of attributes 0-17.
bool IsScrivaWord(uint16_t word) {
    if (word < 0x8000) return true;
    switch (word) {
        case 0xF90A: case 0xF90C: case 0xF90D: case 0xFB02: case 0xFB03: case 0xFB05: case 0xFB07: return true;
        default: break;
    }
    return (word >= 0xFC39 && word <= 0xFC52) || (word >= 0xFE00 && word <= 0xFE23);
}

void ExpectScrivaWords(const std::string& bytes) {
    ASSERT_EQ(bytes.size() % 2, 0u);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const uint16_t word = static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        ASSERT_TRUE(IsScrivaWord(word)) << "word " << Hex(word) << " at byte " << i;
    }
}

void ExpectClean(Export& run) {
    EXPECT_EQ(run.Close(), 0);
    EXPECT_EQ(run.host.LiveBlocks(), 0u);
    EXPECT_TRUE(run.host.allocationErrors().empty());
}

// Every function code from 0xC0 up with every subcode, each with a buffer of random bytes, a
// short text run now and then so that lines have something on them, and a hard return now and
// then so that lines end.
TEST(RandomStreams, EveryFunctionCodeAndSubcodeWithARandomFullBuffer) {
    for (const ExportForm& form : ExportForms()) {
        SCOPED_TRACE(FormName(form));
        Random random(form.format);
        Export run(form, form.format % 2 == 0 ? &ModelFor(932) : nullptr);
        ASSERT_EQ(run.init, 0);
        for (uint32_t code = 0xC0; code <= 0xFF; ++code) {
            for (uint32_t subcode = 0; subcode <= 0xFF; ++subcode) {
                const std::vector<uint8_t> data = random.Bytes(kPacketDataBytes);
                ASSERT_EQ(run.Send(static_cast<uint8_t>(code), static_cast<uint8_t>(subcode), 0, data.data(), data.size()), 0)
                    << "code " << Hex(code) << " subcode " << Hex(subcode);
                if (random.Below(8) == 0) {
                    ASSERT_EQ(run.Text(random.Values(1 + random.Below(20))), 0);
                }
                if (random.Below(64) == 0) {
                    ASSERT_EQ(run.Send(0x0A, 0, {}), 0);
                }
            }
        }
        if (form.scriva) ExpectScrivaWords(run.Output());
        ExpectClean(run);
    }
}

// The string and date functions with no zero value inside the buffer, each on a fresh line, in
// a fresh conversion (so that no suppressed region hides them) and after some text.
TEST(RandomStreams, StringsWithoutATerminatorInTheBuffer) {
    struct Function { uint8_t code, subcode; };
    const Function kFunctions[] = {{0xD7, 0x07}, {0xD8, 0x01}, {0xD8, 0x00}};
    for (const ExportForm& form : ExportForms()) {
        for (const Function& f : kFunctions) {
            SCOPED_TRACE(FormName(form) + " code " + Hex(f.code) + " subcode " + Hex(f.subcode));
            Random random(f.code * 256 + f.subcode + form.format);
            Export run(form);
            ASSERT_EQ(run.init, 0);
            for (int i = 0; i < 3; ++i) {
                const std::vector<uint8_t> data = f.subcode == 0x00 ? random.FullDateFormat() : random.NonZeroBuffer();
                ASSERT_EQ(run.Send(f.code, f.subcode, data), 0);
                ASSERT_EQ(run.Text(random.Values(random.Below(30))), 0);
                ASSERT_EQ(run.Send(f.code, f.subcode, data), 0);
                ASSERT_EQ(run.Send(0x0A, 0, {}), 0);
            }
            if (!form.scriva) {
                EXPECT_GT(run.Output().size(), 2000u) << "the strings were written";
            }
            ExpectClean(run);
        }
    }
}

// Mixed random streams: text runs of random values, the longest a full buffer of 2048; control
// codes; single-byte functions; fixed-length and variable-length functions with random data of
// any length up to the whole buffer, the named variable-length functions more often than the
// rest. Half the streams go out with every delimited string filling its settings field.
uint16_t SendRandomPacketStatus(Export& run, Random& random) {
    static constexpr uint8_t kVariable[] = {0xD0, 0xD0, 0xD2, 0xD5, 0xD6, 0xD7, 0xD8, 0xD8,
                                            0xD9, 0xDA, 0xDC, 0xDD, 0xDE, 0xFC, 0xFD};
    static constexpr uint8_t kSubcodes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x07, 0x0B, 0x10, 0x31, 0x34, 0x62};
    const uint32_t pick = random.Below(100);
    uint16_t status = 0;
    if (pick < 30) {
        const uint32_t count = random.Below(10) == 0 ? 2048 - random.Below(2) * random.Below(2048) : random.Below(40);
        status = run.Text(random.Values(count));
    } else if (pick < 42) {
        status = run.Send(static_cast<uint8_t>(1 + random.Below(0x0D)), 0, {});
    } else if (pick < 60) {
        status = run.Send(static_cast<uint8_t>(0x80 + random.Below(0x40)), 0, {});
    } else if (pick < 75) {
        status = run.Send(static_cast<uint8_t>(0xC0 + random.Below(0x10)), 0, random.Bytes(random.Below(8) == 0 ? kPacketDataBytes : 8));
    } else if (pick < 97) {
        const uint8_t code = kVariable[random.Below(sizeof kVariable)];
        const uint8_t subcode = random.Below(6) == 0 ? random.Byte() : kSubcodes[random.Below(sizeof kSubcodes)];
        const std::vector<uint8_t> data =
            random.Below(4) == 0 ? random.NonZeroBuffer() : random.Bytes(random.Below(4) == 0 ? kPacketDataBytes : random.Below(140));
        status = run.Send(code, subcode, data);
    } else {
        status = run.Send(static_cast<uint8_t>(0x0E + random.Below(0x72)), random.Byte(), random.Bytes(random.Below(16)));
    }
    return status;
}

void SendRandomPacket(Export& run, Random& random) {
    const uint16_t status = SendRandomPacketStatus(run, random);
    ASSERT_EQ(status, 0) << "packet " << run.sent;
}

TEST(RandomStreams, MixedStreamsIntoEveryExportForm) {
    for (uint32_t seed = 11; seed <= 18; ++seed) {
        for (const ExportForm& form : ExportForms()) {
            SCOPED_TRACE(FormName(form) + " seed " + std::to_string(seed));
            Random random(seed);
            // Odd seeds fill every delimited string to the end of its field, without a terminator.
            static constexpr Delimiters kFull{"|;|;|;|;|;|;|;|;|;|;", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n",
                                               "\"'\"'\"'", "aeiouAEIOU0123456789"};
            Export run(form, seed % 2 == 0 ? &ModelFor(936) : nullptr, seed % 2 == 1 ? &kFull : nullptr);
            ASSERT_EQ(run.init, 0);
            for (uint32_t i = 0; i < 3000 / kSlowdown; ++i) {
                SendRandomPacket(run, random);
                if (::testing::Test::HasFatalFailure()) return;
            }
            if (form.scriva) ExpectScrivaWords(run.Output());
            ExpectClean(run);
        }
    }
}

// Lines far longer than a signed 16-bit column can count, with tabs, indents and alignments
// among their text: the column wraps, the layout must still keep to its buffer.
TEST(RandomStreams, LinesPastTheColumnRange) {
    for (const ExportForm& form : ExportForms()) {
        SCOPED_TRACE(FormName(form));
        Random random(form.format + 7);
        Export run(form);
        ASSERT_EQ(run.init, 0);
        for (int line = 0; line < 2; ++line) {
            for (int i = 0; i < 40; ++i) {
                std::vector<uint16_t> values(2048);
                for (uint16_t& v : values) v = random.Below(40) == 0 ? 0xFF08 : static_cast<uint16_t>('a' + random.Below(26));
                ASSERT_EQ(run.Text(values), 0);
                const uint8_t tab = static_cast<uint8_t>(random.Below(4) << 6 | random.Below(2) << 5 | random.Below(2) << 4);
                ASSERT_EQ(run.Send(0xC1, 0, {tab}), 0);
                if (i % 5 == 0) {
                    ASSERT_EQ(run.Send(0xC2, 0, {}), 0);
                }
                if (i % 7 == 0) {
                    ASSERT_EQ(run.Send(0xD0, 0x06, {static_cast<uint8_t>(random.Below(4))}), 0);
                }
                if (i % 9 == 0) {
                    ASSERT_EQ(run.Send(0x83, 0, {}), 0);
                }
            }
            ASSERT_EQ(run.Send(0x0A, 0, {}), 0);
        }
        ExpectClean(run);
    }
}

// The import side of the same: one line of 70000 bytes with tabs, in every import form.
TEST(RandomStreams, ImportOfALinePastTheColumnRange) {
    Random random(5);
    std::string line;
    while (line.size() < 70000) line += random.Below(30) == 0 ? '\t' : static_cast<char>('a' + random.Below(26));
    line += "\r\nend\r\n";
    for (const ImportForm& form : ImportForms()) {
        const ImportRun run = CheckedImport(form, line);
        EXPECT_TRUE(run.problems.empty()) << form.name << ": " << Summary(run.problems);
    }
}

// The Scriva export with WriteWord or WriteByte failing from a chosen call on: the packet being
// written returns that status unchanged, nothing is written after it, and Close still releases
// the state and returns 0.
TEST(RandomStreams, ScrivaWriteFailuresComeBackUnchanged) {
    constexpr uint16_t kFailure = 0x6B6B;
    const ExportForm scriva{true, 681};
    // The stream's calls without a failure, to know where each failure falls.
    uint32_t wordCalls = 0, byteCalls = 0;
    {
        Random random(21);
        Export run(scriva);
        for (int i = 0; i < 600; ++i) SendRandomPacket(run, random);
        wordCalls = run.host.Calls(Service::WriteWord);
        byteCalls = run.host.Calls(Service::WriteByte);
        ExpectClean(run);
    }
    ASSERT_GT(wordCalls, 100u);
    ASSERT_GT(byteCalls, 10u);
    for (Service service : {Service::WriteWord, Service::WriteByte}) {
        const uint32_t calls = service == Service::WriteWord ? wordCalls : byteCalls;
        for (uint32_t nth : {1u, 2u, 3u, calls / 2, calls - 1, calls}) {
            SCOPED_TRACE(std::string(ServiceName(service)) + " from call " + std::to_string(nth));
            Random random(21);
            Export run(scriva);
            run.host.FailCall(service, nth, kFailure, true);
            uint16_t status = 0;
            for (int i = 0; i < 600 && status == 0; ++i) status = SendRandomPacketStatus(run, random);
            EXPECT_EQ(status, kFailure);
            EXPECT_EQ(run.host.Calls(service), nth) << "no write after the failed one";
            // The failed write wrote nothing; every other call wrote its word or byte.
            const size_t written = 2 * run.host.Calls(Service::WriteWord) + run.host.Calls(Service::WriteByte);
            EXPECT_EQ(run.Output().size(), written - (service == Service::WriteWord ? 2 : 1));
            ExpectClean(run);
        }
    }
}

// The plain-text export in every form with WriteByte failing from a chosen call on, or
// MapCharOut answering with a status in place of a code: a failed write stops the stream with
// its status (the host then closes), a mapping's answer is only a code to write, and either
// way the state holds together and Close releases it.
TEST(RandomStreams, PlainWriteAndMappingFailuresInEveryForm) {
    constexpr uint16_t kFailure = 0x6C6C;
    for (const ExportForm& form : ExportForms()) {
        if (form.scriva) continue;
        for (Service service : {Service::WriteByte, Service::MapCharOut}) {
            for (uint32_t nth : {1u, 40u, 700u}) {
                SCOPED_TRACE(FormName(form) + " " + ServiceName(service) + " from call " + std::to_string(nth));
                Random random(31 + nth);
                Export run(form, &ModelFor(932));
                ASSERT_EQ(run.init, 0);
                run.host.FailCall(service, nth, kFailure, true);
                uint16_t status = 0;
                for (int i = 0; i < 1500 && status == 0; ++i) status = SendRandomPacketStatus(run, random);
                if (service == Service::WriteByte) {
                    // Some writers report only their last write (a string, a soft return in 163
                    // and 165) or nothing (a justification's flush), so a stream may run on.
                    EXPECT_TRUE(status == 0 || status == kFailure) << Hex(status);
                } else {
                    EXPECT_EQ(status, 0);
                }
                ExpectClean(run);
            }
        }
    }
}

// The document streams among the fixtures (their text form), damaged packet by packet: data
// bytes changed, packets dropped, doubled or moved, subcodes changed, and sent into every
// export form with the state checked after every packet.
TEST(RandomStreams, DamagedStreamFixturesIntoEveryExportForm) {
    size_t streams = 0;
    for (const Input& input : FixtureInputs()) {
        if (input.name.size() < 7 || input.name.substr(input.name.size() - 7) != ".stream") continue;
        std::vector<Packet> original;
        std::string error;
        ASSERT_TRUE(LoadStream(input.bytes, &original, &error)) << input.name << ": " << error;
        ASSERT_FALSE(original.empty());
        ++streams;
        Random random(static_cast<uint32_t>(input.bytes.size()));
        for (uint32_t v = 0; v < 100 / kSlowdown; ++v) {
            std::vector<Packet> packets = original;
            for (uint32_t edit = random.Below(6); edit-- > 0;) {
                const size_t at = random.Below(static_cast<uint32_t>(packets.size()));
                Packet& p = packets[at];
                switch (random.Below(5)) {
                    case 0:
                        if (!p.data.empty()) p.data[random.Below(static_cast<uint32_t>(p.data.size()))] = random.Byte();
                        break;
                    case 1: packets.erase(packets.begin() + static_cast<std::ptrdiff_t>(at)); break;
                    case 2: packets.insert(packets.begin() + static_cast<std::ptrdiff_t>(at), Packet(p)); break;
                    case 3: std::swap(p, packets[random.Below(static_cast<uint32_t>(packets.size()))]); break;
                    case 4: if (p.code >= 0xD0) p.subcode = random.Byte(); break;
                }
                if (packets.empty()) packets = original;
            }
            for (const ExportForm& form : ExportForms()) {
                SCOPED_TRACE(input.name + " variant " + std::to_string(v) + " into " + FormName(form));
                Export run(form, v % 2 == 0 ? &ModelFor(1252) : nullptr);
                ASSERT_EQ(run.init, 0);
                for (const Packet& p : packets) ASSERT_EQ(run.Send(p.code, p.subcode, p.count, p.data.data(), p.data.size()), 0);
                if (form.scriva) ExpectScrivaWords(run.Output());
                ExpectClean(run);
            }
        }
    }
    EXPECT_GE(streams, 1u);
}

}  // namespace
}  // namespace cvt::testing::robustness
