// Round trips of random printable text with tabs and CR LF line ends, lines from empty to far
// longer than a text run or the export's buffer: plain text read in (160) and written
// unformatted (165) gives back the same bytes, and so does plain text taken through the Scriva
// text-only format and back (160 -> 681, then 681 -> 165).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "tests/robustness/robustness_inputs.h"

namespace cvt::testing::robustness {
namespace {

std::string RandomText(uint32_t seed) {
    std::mt19937 random(seed);
    auto below = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
    std::string text;
    const uint32_t lines = below(40);
    for (uint32_t line = 0; line < lines; ++line) {
        const uint32_t pick = below(20);
        const uint32_t length = pick == 0 ? 0 : pick == 1 ? 2000 + below(4000) : below(120);
        for (uint32_t i = 0; i < length; ++i) {
            text += below(12) == 0 ? '\t' : static_cast<char>(0x20 + below(0x5F));
        }
        // The last line ends without a line end now and then.
        if (line + 1 < lines || below(3) != 0) text += "\r\n";
    }
    return text;
}

struct Converted {
    ChainStatus status;
    std::string output;
    size_t liveBlocks;
    size_t allocationErrors;
};

Converted Convert(const std::string& input, bool fromScriva, uint16_t fromFormat, bool toScriva, uint16_t toFormat) {
    Host host;
    host.SetInput(MemoryInput(input));
    auto output = std::make_unique<MemoryOutput>();
    MemoryOutput* out = output.get();
    host.SetOutput(std::move(output));
    Converted result;
    result.status = RunChain(ModuleOf(fromScriva), fromFormat, ModuleOf(toScriva), toFormat, host);
    result.output = out->bytes();
    result.liveBlocks = host.LiveBlocks();
    result.allocationErrors = host.allocationErrors().size();
    return result;
}

void ExpectClean(const Converted& c, uint16_t importEnd) {
    EXPECT_EQ(c.status.import.process, importEnd);
    EXPECT_EQ(c.status.import.close, 0);
    EXPECT_EQ(c.status.exportSide.process, 0);
    EXPECT_EQ(c.status.exportSide.close, 0);
    EXPECT_EQ(c.liveBlocks, 0u);
    EXPECT_EQ(c.allocationErrors, 0u);
}

size_t FirstDifference(const std::string& a, const std::string& b) {
    return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

TEST(RoundTripProperty, PlainTextThroughUnformattedTextComesBackByteForByte) {
    for (uint32_t seed = 1; seed <= 300 / kSlowdown; ++seed) {
        const std::string text = RandomText(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(text.size()) + " bytes");
        const Converted back = Convert(text, false, 160, false, 165);
        ExpectClean(back, kStatusEndOfInput);
        ASSERT_TRUE(back.output == text) << "first difference at byte " << FirstDifference(back.output, text);
    }
}

TEST(RoundTripProperty, PlainTextThroughScrivaWordsComesBackByteForByte) {
    for (uint32_t seed = 101; seed <= 100 + 300 / kSlowdown; ++seed) {
        const std::string text = RandomText(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(text.size()) + " bytes");
        const Converted words = Convert(text, false, 160, true, 681);
        ExpectClean(words, kStatusEndOfInput);
        const Converted back = Convert(words.output, true, 681, false, 165);
        ExpectClean(back, kStatusEndOfInput);
        ASSERT_TRUE(back.output == text) << "first difference at byte " << FirstDifference(back.output, text);
    }
}

}  // namespace
}  // namespace cvt::testing::robustness
