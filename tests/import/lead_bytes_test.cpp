// Double-byte code pages: every two-byte code that the page itself defines is read as one
// character, so that the byte after it (a quote, a delimiter, a line end) keeps its meaning.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <iconv.h>
#endif

#include <cerrno>
#include <filesystem>

#include "tests/cli/cvthost_runner.h"
#include "tests/import/import_harness.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

using import::RecordingModel;
using import::Render;

#ifndef _WIN32
// The pages' codes as iconv defines them: these tests check the import against iconv's tables
// and run where those tables are (Windows' own tables hold other codes, user-defined ones
// among them).

// Decodes bytes with iconv: the number of characters they make, or -1 when they end in the
// middle of a character or hold an invalid sequence.
class Decoder {
public:
    explicit Decoder(const char* encoding) : cd_(iconv_open("UTF-32LE", encoding)) {}
    ~Decoder() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    int Characters(const uint8_t* bytes, size_t size) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char out[16];
        char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
        char* o = out;
        size_t inLeft = size, outLeft = sizeof out;
        if (iconv(cd_, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) return -1;
        return static_cast<int>((sizeof out - outLeft) / 4);
    }

private:
    iconv_t cd_;
};

struct PageCase {
    uint16_t codePage;
    const char* encoding;  // the iconv table the host reads the page with
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.codePage; }

class TwoByteCodes : public ::testing::TestWithParam<PageCase> {};

// Every lead byte and trail byte that iconv reads as one character of two bytes (the lead byte
// alone being incomplete) is imported as that one code, and the quote and the CR LF behind it
// stay a quote and a line end.
TEST_P(TwoByteCodes, EveryCodeOfThePageIsOneCharacter) {
    const PageCase& page = GetParam();
    Decoder decoder(page.encoding);
    ASSERT_TRUE(decoder.ok()) << page.encoding;
    std::string input;
    std::vector<uint16_t> expected;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        const uint8_t first = static_cast<uint8_t>(lead);
        if (decoder.Characters(&first, 1) != -1) continue;
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const uint8_t pair[2] = {first, static_cast<uint8_t>(trail)};
            if (decoder.Characters(pair, 2) != 1) continue;
            input += static_cast<char>(lead);
            input += static_cast<char>(trail);
            input += "\"\r\n";
            expected.insert(expected.end(), {static_cast<uint16_t>(lead * 256 + trail), 0x0022, 0xFF04});
        }
    }
    ASSERT_GT(expected.size(), 3u * 8000);

    RecordingModel model;
    TestHost t;
    t.host.SetCharacterModel(&model);
    t.host.fromDir().codePage = page.codePage;
    t.host.fromDir().options = 0x04;  // no initial justification packet
    t.SetInput(input);
    t.Import(Plaincnv(), 160);
    std::vector<uint16_t> values;
    for (const Packet& packet : t.packets()) {
        ASSERT_EQ(packet.code, 0x00);
        const std::vector<uint16_t> run = packet.Values();
        values.insert(values.end(), run.begin(), run.end());
    }
    ASSERT_EQ(values.size(), expected.size());
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(values[i], expected[i]) << "value " << i << " (code " << std::hex
                                          << expected[i - i % 3] << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, TwoByteCodes,
                         ::testing::Values(PageCase{932, "CP932"}, PageCase{934, "EUC-KR"},
                                           PageCase{936, "CP936"}, PageCase{938, "BIG5"},
                                           PageCase{949, "CP949"}, PageCase{950, "CP950"}),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                             return std::to_string(info.param.codePage);
                         });
#endif

// A Unified Hangul syllable with lead byte 0x81 inside delimited text: the quote behind it opens
// a quoted stretch, so that the comma after the closing quote ends the field.
TEST(LeadBytes949, UnifiedHangulLeadByteKeepsTheQuoteBehindIt) {
    RecordingModel model;
    TestHost t;
    t.host.SetCharacterModel(&model);
    t.host.SetDelimiters(",", "\r\n", "\"", "");
    t.host.fromDir().codePage = 949;
    t.SetInput("A\x81\xA1\"B\",C");
    t.Import(Plaincnv(), 163);
    EXPECT_EQ(Render(t.packets()), "\"A<81A1>B\" DE/31 0A \"C\"");
}

// UTF-8 text in code page 949 through cvthost: text -> Scriva text-only -> unformatted text,
// byte for byte and without a character that the page could not carry.
void ExpectKoreanRoundTrip(const std::string& name, const std::string& utf8) {
    SCOPED_TRACE(name);
    const std::string original = InCodePage(utf8, "CP949");
    ScratchDir dir;
    const std::string text = dir / "text.txt", words = dir / "text.wst", back = dir / "back.txt";
    WriteFile(text, original);
    CliResult r = RunCvthost({"convert", text, "-f", "text", "-t", "scriva-text", "--code-page", "949",
                              "-o", words});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = RunCvthost({"convert", words, "-f", "scriva-text", "-t", "text-unformatted", "--code-page", "949",
                    "-o", back});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string result = ReadFile(back);
    EXPECT_EQ(result.size(), original.size());
    EXPECT_TRUE(result == original)
        << "first difference at byte "
        << std::mismatch(result.begin(), result.end(), original.begin(), original.end()).first - result.begin();
}

// The Korean messages of bash hold the syllable U+B584 (0x8B 0x9A in code page 949) twice.
TEST(Korean949, BashMessagesExcerptRoundTripsByteForByte) {
    const std::string excerpt = ReadFixture("text/bash-ko-excerpt.po");
    ASSERT_NE(excerpt.find("\xeb\x96\x84"), std::string::npos);  // U+B584 in UTF-8
    ExpectKoreanRoundTrip("bash-ko-excerpt.po", excerpt);
}

// The whole Korean texts that Debian installs: the Vim tutor (vim-runtime) and the messages of
// bash, written out as text with gettext's msgunfmt.
TEST(Korean949, VimTutorRoundTripsByteForByte) {
    namespace fs = std::filesystem;
    std::string tutor;
    std::error_code ec;
    for (const fs::directory_entry& vim : fs::directory_iterator("/usr/share/vim", ec)) {
        const fs::path candidate = vim.path() / "tutor" / "tutor.ko.utf-8";
        if (vim.path().filename().generic_string().rfind("vim", 0) == 0 && fs::exists(candidate, ec))
            tutor = candidate.generic_string();
    }
    if (tutor.empty()) GTEST_SKIP() << "the Korean Vim tutor is missing: Debian's vim-runtime package installs it";
    ExpectKoreanRoundTrip(tutor, ReadFile(tutor));
}

// The messages need gettext's msgunfmt, a Linux program: on Windows the excerpt of them in
// BashMessagesExcerptRoundTripsByteForByte stands for them.
#ifndef _WIN32
TEST(Korean949, BashMessagesRoundTripByteForByte) {
    const std::string mo = "/usr/share/locale/ko/LC_MESSAGES/bash.mo";
    CVT_SKIP_UNLESS_INSTALLED(mo, "bash");
    CVT_SKIP_UNLESS_INSTALLED("/usr/bin/msgunfmt", "gettext");
    ScratchDir dir;
    const std::string po = dir / "bash-ko.po";
    const std::string command = "msgunfmt '" + mo + "' -o '" + po + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << ": scripts/install-deps.sh installs gettext";
    ExpectKoreanRoundTrip("bash ko messages", ReadFile(po));
}
#endif

}  // namespace
}  // namespace cvt::testing
