// Export defaults of every form, the packet dispatch, and Close.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/export/export_harness.h"

namespace cvt::testing {
namespace {

// Runs exports through the test host and checks what init leaves in the state block, what Process
// does with packets that have nothing to write, and which status Close returns. Text goes first
// into the buffer of the state block and later, for example at a line end or in Close, to the host
// byte by byte, so buffer and output are checked separately. The state block lasts from InitTo to
// Close and has to be read in between.
TEST(ExportDefaults, EmptyDocumentWritesNothingButThe164Prefix) {
    for (uint16_t format : {160, 161, 163, 165, 656, 657, 164}) {
        SCOPED_TRACE(format);
        TestHost test;
        const RunStatus status = test.Export(Plaincnv(), format, {});
        EXPECT_EQ(status.init, 0);
        EXPECT_EQ(status.close, 0);
        EXPECT_EQ(test.Output(), format == 164 ? DocumentPrefix() : "") << Escaped(test.Output());
        EXPECT_EQ(test.host.LiveBlocks(), 0u);
    }
}

TEST(ExportDefaults, DocumentPrefixBytes) {
    // The fields follow one another without a gap: the last starts at 22 and is 44 bytes long,
    // which ends at 66, so the table accounts for the whole prefix.
    struct Field { size_t offset; std::vector<uint8_t> bytes; };
    const Field fields[] = {
        {0, {0xFF}}, {1, {'S', 'V', 'X'}}, {4, {0x42, 0, 0, 0}}, {8, {0x01}}, {9, {0x0A}},
        {10, {0x00}}, {11, {0x01}}, {12, {0, 0, 0, 0}}, {16, {0xFB, 0xFF}}, {18, {0x05, 0x00}},
        {20, {0x32, 0x00}}, {22, std::vector<uint8_t>(44, 0)},
    };
    ExportRun run(164);
    ASSERT_EQ(run.init, 0);
    // The prefix waits in the buffer, counted as the first 66 columns of the first line.
    EXPECT_EQ(run.State().outCount, 66);
    EXPECT_EQ(run.State().column, 66);
    EXPECT_EQ(run.Output(), "");
    EXPECT_EQ(run.Close(), 0);
    const std::string out = run.Output();
    // Stops here on a short output, because substr throws when its offset lies past the end of the
    // string.
    ASSERT_EQ(out.size(), 66u);
    for (const Field& field : fields) {
        SCOPED_TRACE(field.offset);
        EXPECT_EQ(out.substr(field.offset, field.bytes.size()),
                  std::string(field.bytes.begin(), field.bytes.end()));
    }
}

// The forms laid out as 160, listed or not, write what 160 writes: its default margins, page
// width and tab stops included.
TEST(ExportDefaults, FormsLaidOutAs160WriteWhat160Writes) {
    using namespace layout;
    const std::vector<Packet> document = {T("a"), Tab(0x40), T("b"), HardReturn(), Justify(2), T("right"), HardReturn(),
                                          HardPage(), T("end")};
    const std::string expected = ExportBytes(160, document);
    // Without this check five empty outputs would agree with one another and the test would pass.
    ASSERT_NE(expected, "");
    for (uint16_t format : {161, 656, 657, 999}) EXPECT_EQ(Escaped(ExportBytes(format, document)), Escaped(expected)) << format;
}

TEST(ExportDefaults, DelimitedFormCopiesTheHostStringsWhole) {
    // Exactly 6 and 20 bytes are copied, whatever they hold: bytes behind an inner zero too, and
    // strings that fill their fields, which carry no terminator in the settings record.
    TestHost test;
    CvtSettings& settings = test.host.settings();
    // The settings are filled before InitTo, which takes its copies from them. memcpy with a fixed
    // length is needed because a string copy would stop at the inner zero of the record delimiter.
    std::memcpy(settings.fieldDelimiter, "ABCDEFGHIJKLMNOPQRST", 20);
    std::memcpy(settings.recordDelimiter, "\r\n\0tail-after-zero!!", 20);
    std::memcpy(settings.quoteString, "QUOTES", 6);
    std::memcpy(settings.stripChars, "abcdefghijklmnopqrst", 20);
    test.host.toDir().formatId = 163;
    ASSERT_EQ(Plaincnv().InitTo(test.host.context()), 0);
    const auto& state = *static_cast<ExportState*>(test.host.context()->toState);
    // Compares 21 bytes: the 20 copied ones and the zero that the state block holds behind them.
    EXPECT_EQ(std::string(state.fieldDelimiter, 21), std::string("ABCDEFGHIJKLMNOPQRST\0", 21));
    EXPECT_EQ(std::string(state.recordDelimiter, 21), std::string("\r\n\0tail-after-zero!!\0", 21));
    EXPECT_EQ(std::string(state.quoteString, 7), std::string("QUOTES\0", 7));
    EXPECT_EQ(std::string(state.stripChars, 21), std::string("abcdefghijklmnopqrst\0", 21));
    EXPECT_EQ(test.host.toDir().Close(test.host.context()), 0);
}

TEST(ExportDefaults, OtherFormsLeaveTheStringsEmpty) {
    TestHost test;
    // Delimiters are set in the host on purpose, so empty strings in the state mean that form 160
    // did not take them over.
    test.host.SetDelimiters(",", "\r\n", "\"", "x");
    test.host.toDir().formatId = 160;
    ASSERT_EQ(Plaincnv().InitTo(test.host.context()), 0);
    const auto& state = *static_cast<ExportState*>(test.host.context()->toState);
    EXPECT_EQ(state.fieldDelimiter[0], 0);
    EXPECT_EQ(state.recordDelimiter[0], 0);
    EXPECT_EQ(state.quoteString[0], 0);
    EXPECT_EQ(test.host.toDir().Close(test.host.context()), 0);
}

TEST(ExportProcess, CodesOfNoClassWriteNothing) {
    for (uint8_t code : {0x0E, 0x50, 0x7F}) {
        SCOPED_TRACE(code);
        ExportRun run(160);
        EXPECT_EQ(run.Text("ab"), 0);
        // The two payload bytes are the letters A and B, so a payload mistaken for text would show
        // up behind ab.
        EXPECT_EQ(run.Send(Packet::Function(code, 0, {0x41, 0x42})), 0);
        EXPECT_EQ(run.Buffered(), "ab");
        EXPECT_EQ(run.Close(), 0);
        EXPECT_EQ(run.Output(), "ab");
    }
}

TEST(ExportProcess, ControlCodesWithoutALineEndAreSkipped) {
    ExportRun run(160);
    for (uint8_t code = 0x01; code <= 0x09; ++code) EXPECT_EQ(run.Code(code), 0);
    EXPECT_EQ(run.State().outCount, 0);
    EXPECT_EQ(run.Code(0x0A), 0);
    EXPECT_EQ(run.Output(), "\r\n");
    run.Close();
}

TEST(ExportProcess, TextRunOfCountZeroWritesNothing) {
    ExportRun run(160);
    Packet packet = Packet::Text("abc");
    // The packet is built with three values and then its count is cleared, so the count alone
    // decides that nothing is handled.
    packet.count = 0;
    EXPECT_EQ(run.Send(packet), 0);
    EXPECT_EQ(run.State().outCount, 0);
    EXPECT_EQ(run.State().lastChar, 0);
    run.Close();
}

TEST(ExportClose, ReturnsTheReleaseStatusNotTheFlushStatus) {
    {
        TestHost test;
        // Text this short stays in the buffer during Process, so the first WriteByte call comes
        // from the flush in Close.
        test.host.FailCall(Service::WriteByte, 1, 0x7001);
        const RunStatus status = test.Export(Plaincnv(), 160, {Packet::Text("abc")});
        EXPECT_EQ(status.process, 0);
        EXPECT_EQ(status.close, 0);  // the final flush failed; its status is dropped
        EXPECT_EQ(test.Output(), "");
        EXPECT_EQ(test.host.LiveBlocks(), 0u);
    }
    {
        TestHost test;
        test.host.FailCall(Service::FreeState, 1, 0x7002);
        const RunStatus status = test.Export(Plaincnv(), 160, {Packet::Text("abc")});
        EXPECT_EQ(status.close, 0x7002);
        EXPECT_EQ(test.Output(), "abc");  // written before the release
    }
}

}  // namespace
}  // namespace cvt::testing
