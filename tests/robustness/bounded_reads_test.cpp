// Every read of packet data stays inside the 4096 bytes that the host owes. The packets here
// live in a buffer of exactly 4096 bytes with no zeroed guard behind it, every byte non-zero, so
// that a scan for a terminator or a text run with a count past 2048 values would read beyond
// the buffer (which the sanitizer build reports).
#include <gtest/gtest.h>

#include <memory>

#include "common/stream_codes.h"
#include "host/character_model.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

using namespace stream;

constexpr size_t kOwedBytes = 4096;
constexpr uint8_t kFill = 0x41;  // every data byte; a value is 0x4141

// Writes every character value as "*", so that the number of values written can be counted.
class StarModel : public CharacterModel {
public:
    uint16_t MapIn(uint16_t, uint16_t code) const override { return code; }
    uint16_t MapOut(uint16_t, uint16_t) const override { return '*'; }
};

// An export whose packets are given in the exact buffer in place of the host's own.
class ExactBufferExport {
public:
    ExactBufferExport(const DriverModule& module, uint16_t format) : module_(module) {
        buffer_.reset(new uint8_t[kOwedBytes]);
        std::fill(buffer_.get(), buffer_.get() + kOwedBytes, kFill);
        t.host.SetCharacterModel(&model_);
        t.host.toDir().formatId = format;
        t.host.packet().data = buffer_.get();
        init = module_.InitTo(t.host.context());
    }
    ~ExactBufferExport() { t.host.packet().data = t.host.data(); }

    uint16_t Send(uint8_t code, uint8_t subcode, uint16_t count) {
        CvtPacket& packet = t.host.packet();
        packet.code = code;
        packet.subcode = subcode;
        packet.count = count;
        return t.host.toDir().Process(t.host.context());
    }
    uint16_t Close() { return t.host.toDir().Close(t.host.context()); }
    uint8_t* data() { return buffer_.get(); }

    TestHost t;
    uint16_t init = 0;

private:
    const DriverModule& module_;
    StarModel model_;
    std::unique_ptr<uint8_t[]> buffer_;
};

struct ReadCase {
    const char* name;
    uint8_t code;
    uint8_t subcode;
    uint16_t count;
    size_t written;  // "*" bytes written: values read up to the end of the buffer
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ExactBuffer : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ExactBuffer, PlainExportReadsNoFurtherThanTheBuffer) {
    const ReadCase& c = GetParam();
    ExactBufferExport run(Plaincnv(), 165);
    ASSERT_EQ(run.init, 0);
    EXPECT_EQ(run.Send(c.code, c.subcode, c.count), 0);
    EXPECT_EQ(run.Close(), 0);
    EXPECT_EQ(run.t.Output(), std::string(c.written, '*'));
}

INSTANTIATE_TEST_SUITE_P(
    Exports, ExactBuffer,
    ::testing::Values(
        // The date format reads values up to the end: 0x4141 is no format value, nothing is
        // written.
        ReadCase{"DateFormat", kCodeD8, kDateSub, 0, 0},
        // Strings of character values from byte 1 and from byte 65, each taken as ending at the
        // last whole value inside the buffer.
        ReadCase{"StringAt1", kCodeD8, kStringD8Sub, 0, (kOwedBytes - 1) / 2},
        ReadCase{"StringAt65", kCodeD7, kStringD7Sub, 0, (kOwedBytes - 65) / 2},
        // A text run holds at most 2048 values, whatever its count says.
        ReadCase{"TextRunCountFFFF", kTextRun, 0, 0xFFFF, 2048},
        ReadCase{"TextRunCount2049", kTextRun, 0, 2049, 2048},
        ReadCase{"TextRunCount2048", kTextRun, 0, 2048, 2048}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A soft return as the last value that the buffer holds looks at no value behind it.
TEST(ExactBufferRun, SoftReturnAtTheEndOfTheBuffer) {
    ExactBufferExport run(Plaincnv(), 160);
    const uint16_t soft = kRunSoftReturn;
    std::memcpy(run.data() + kOwedBytes - 2, &soft, 2);
    EXPECT_EQ(run.Send(kTextRun, 0, 0xFFFF), 0);
    EXPECT_EQ(run.Close(), 0);
}

TEST(ExactBufferRun, ScrivaExportWritesAtMost2048Values) {
    ExactBufferExport run(Scrivatext(), 681);
    ASSERT_EQ(run.init, 0);
    EXPECT_EQ(run.Send(kTextRun, 0, 0xFFFF), 0);
    EXPECT_EQ(run.Close(), 0);
    EXPECT_EQ(run.t.Output(), std::string(2 * 2048, static_cast<char>(kFill)));
}

}  // namespace
}  // namespace cvt::testing
