// The imports with their input delivered a few bytes per refill: the unread history must carry
// across every refill boundary, so each slice size gives the packets, statuses and position of
// the whole input delivered at once.
#include <gtest/gtest.h>

#include "host/code_page_character_model.h"
#include "tests/host/slice_input.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

struct SliceCase {
    const char* name;
    uint16_t format;
    uint16_t codePage;
    uint16_t lineWidth;  // in 1/1200 inch
    std::string input;
    std::string fieldDelimiter = ",";  // the delimited import's
    std::string quote = "\"";
};

struct Outcome {
    RunStatus status;
    std::vector<Packet> packets;
    uint64_t bytesRead = 0;
};

Outcome Import(const SliceCase& c, std::unique_ptr<InputStream> input) {
    CodePageCharacterModel model(c.codePage);
    TestHost t;
    t.host.SetCharacterModel(&model);
    t.host.fromDir().codePage = c.codePage;
    t.host.fromDir().lineWidth = c.lineWidth;
    t.host.SetDelimiters(c.fieldDelimiter, "\r\n", c.quote, "");
    t.host.SetInput(std::move(input));
    Outcome outcome;
    outcome.status = t.Import(c.format == 681 ? Scrivatext() : Plaincnv(), c.format);
    outcome.packets = t.packets();
    outcome.bytesRead = t.host.input()->BytesRead();
    return outcome;
}

// Fields between a 20-byte delimiter, with runs of 1 to 19 of its bytes that match it in part
// and make the import step back over them, and a 6-byte quote, whole and in part.
std::string LongDelimiterInput() {
    std::string text;
    for (int record = 0; record < 40; ++record) {
        for (int field = 0; field < 5; ++field) {
            text += "f" + std::to_string(record) + std::string(static_cast<size_t>((record + field) % 20), ':') + "x";
            text += field == 2 ? "<<''>>quoted<<'>><<''>>" : "";
            text += std::string(20, ':');
        }
        text += "\r\n";
    }
    return text;
}

// A Scriva text-only file of a licence text, written by the export.
std::string ScrivaFile() {
    TestHost t;
    t.SetInput(ReadFixture("scriva/apache-2.0.txt"));
    RunChain(Plaincnv(), 160, Scrivatext(), 681, t.host);
    return t.Output();
}

std::vector<SliceCase> Cases() {
    const std::string letter = ReadFixture("cli/letter.txt");
    const std::string scriva = ScrivaFile();
    return {
        {"text", 160, 1252, 80 * 120, letter},
        {"text_161", 161, 1252, 80 * 120, letter},
        {"soft_returns", 166, 1252, 20 * 120, ReadFixture("scriva/artistic.txt")},
        {"cp932", 160, 932, 80 * 120, InCodePage(ReadFixture("cli/cjk/japanese.txt"), "CP932")},
        {"cp936", 160, 936, 80 * 120, InCodePage(ReadFixture("cli/cjk/chinese-simplified.txt"), "CP936")},
        {"cp949", 160, 949, 80 * 120, InCodePage(ReadFixture("cli/cjk/korean.txt"), "CP949")},
        {"cp950", 160, 950, 80 * 120, InCodePage(ReadFixture("cli/cjk/chinese-traditional.txt"), "CP950")},
        {"delimited", 163, 1252, 80 * 120, ReadFixture("import/distro-info-debian.csv")},
        {"delimited_quotes", 163, 1252, 80 * 120, ReadFixture("cli/data.csv")},
        {"delimited_open_quote", 163, 1252, 80 * 120, "a,\"b\"\"c\r\n\"d\"\"\""},
        {"delimited_long_strings", 163, 1252, 80 * 120, LongDelimiterInput(), std::string(20, ':'), "<<''>>"},
        {"scriva", 681, 1252, 80 * 120, scriva},
        {"scriva_odd_byte", 681, 1252, 80 * 120, scriva + "\x41"},
    };
}

TEST(HostSlices, EveryImportGivesThePacketsOfTheWholeInputWhateverTheRefillSize) {
    for (const SliceCase& c : Cases()) {
        const Outcome whole = Import(c, MemoryInput(c.input));
        ASSERT_FALSE(whole.packets.empty()) << c.name;
        for (size_t slice : {1, 2, 7, 63, 64, 65}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(slice) + " bytes a refill");
            const Outcome sliced = Import(c, std::make_unique<SliceInput>(c.input, slice));
            EXPECT_EQ(sliced.status.init, whole.status.init);
            EXPECT_EQ(sliced.status.process, whole.status.process);
            EXPECT_EQ(sliced.status.close, whole.status.close);
            EXPECT_EQ(sliced.bytesRead, whole.bytesRead);
            ASSERT_EQ(sliced.packets.size(), whole.packets.size());
            for (size_t i = 0; i < whole.packets.size(); ++i) ASSERT_EQ(sliced.packets[i], whole.packets[i]) << i;
        }
    }
}

}  // namespace
}  // namespace cvt::testing
