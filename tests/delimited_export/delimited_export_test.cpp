// Field and record ends of the plain-text export: delimited text (format 163) from the
// delimited codes 0xDE and from the field and record functions 0xDC/0xDD, and the tabs,
// returns and pages of the other forms chosen by the host's merge flags.
#include <gtest/gtest.h>

#include "common/stream_codes.h"
#include "host/host.h"
#include "tests/test_host.h"

namespace cvt {
namespace {

using testing::Escaped;
using testing::Plaincnv;
using testing::TestHost;
using namespace stream;

Packet T(const std::string& text) { return Packet::Text(text); }

// A long text as runs that fit the host's packet buffer, followed by more packets.
std::vector<Packet> Runs(const std::string& text, std::vector<Packet> after) {
    std::vector<Packet> stream;
    for (size_t i = 0; i < text.size(); i += 2000) stream.push_back(T(text.substr(i, 2000)));
    stream.insert(stream.end(), after.begin(), after.end());
    return stream;
}
const Packet kFE = Packet::Function(kDelimitedCode, kDelimitedFieldEndSub, {});
const Packet kRE = Packet::Function(kDelimitedCode, kDelimitedRecordEndSub, {});
const Packet kSkip = Packet::Function(kDelimitedCode, kSkipToRecordEndSub, {});
const Packet kHR = Packet::Code(kHardReturn);
const Packet kHP = Packet::Code(kHardPage);
const Packet kFieldEnd = Packet::Function(kMergeCodeDC, kFieldEndSub, {});
const Packet kRecordEnd = Packet::Function(kMergeCodeDC, kRecordEndSub, {});
const Packet kEndRecords = Packet::Function(kMergeCodeDC, kEndOfRecordsSub, {});
const Packet kPageEnd = Packet::Function(kMergeCodeDD, kPageEndSub, {});
const Packet kSkipBits = Packet::Function(kColumnsCode, kSkipBitsSub, {});
const Packet kRegion = Packet::Function(kRegionD5, 0x01, {});

struct StreamCase {
    const char* name;
    std::vector<Packet> stream;
    std::string expected;
};

std::string CaseName(const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; }

// Format 163 with field delimiter ",", record delimiter CR LF and quote string ".
class Delimited : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Delimited, WritesTheStream) {
    TestHost t;
    t.host.SetDelimiters(",", "\r\n", "\"", "");
    const RunStatus status = t.Export(Plaincnv(), 163, GetParam().stream);
    EXPECT_EQ(status.process, 0);
    EXPECT_EQ(status.close, 0);
    EXPECT_EQ(Escaped(t.Output()), Escaped(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Export, Delimited,
    ::testing::Values(
        // The stream of the delimited import: each end is followed by a control code that
        // writes nothing in this form.
        StreamCase{"QuotedAndDigitFields", {T("a"), kFE, kHR, T("12"), kRE, kHP}, "\"a\",12\r\n"},
        StreamCase{"EmptyFieldIsTwoQuotes",
                   {T("x"), kFE, kHR, kFE, kHR, T("3.5"), kRE, kHP}, "\"x\",\"\",\"3.5\"\r\n"},
        StreamCase{"SignAndDigits", {T("-5"), kFE, T("125"), kRE}, "\"-5\",125\r\n"},
        StreamCase{"EmptyLastFieldIsKept", {T("a"), kFE, T("b"), kFE, kRE}, "\"a\",\"b\",\"\"\r\n"},
        StreamCase{"EmptyLastFieldAfterDigits", {T("1"), kFE, kHR, kRE, kHP, T("2"), kRE},
                   "1,\"\"\r\n2\r\n"},
        StreamCase{"BlankRecordIsTheDelimiterAlone", {T("a"), kRE, kRE, T("b"), kRE}, "\"a\"\r\n\r\n\"b\"\r\n"},
        StreamCase{"QuotesInsideAreDoubled", {T("say \"hi\""), kFE, T("\""), kRE},
                   "\"say \"\"hi\"\"\",\"\"\"\"\r\n"},
        StreamCase{"LineEndInsideAField", {T("a"), Packet::Text(std::vector<uint16_t>{0x62, kRunHardReturn, 0x63}), kRE},
                   "\"ab\r\nc\"\r\n"},
        // A line end makes any field quoted, digits around it included, so it reads back whole.
        StreamCase{"LineEndInsideADigitField",
                   {Packet::Text(std::vector<uint16_t>{'1', '2', kRunHardReturn, '3', '4'}), kRE, T("5"), kRE},
                   "\"12\r\n34\"\r\n5\r\n"},
        // Close writes the pending text as the record's last field, no record delimiter after it.
        StreamCase{"LastFieldAtClose", {T("a"), kFE, kHR, T("b")}, "\"a\",\"b\""},
        StreamCase{"EmptyLastFieldAtClose", {T("a"), kFE, kHR}, "\"a\",\"\""},
        StreamCase{"OnlyFieldAtClose", {T("12")}, "12"},
        StreamCase{"NothingPendingAtClose", {T("a"), kFE, T("b"), kRE, kHP}, "\"a\",\"b\"\r\n"},
        StreamCase{"EmptyDocument", {}, ""},
        // A skip to record end suppresses everything up to the record end that closes it; that
        // record end writes nothing and the next record starts clean.
        StreamCase{"SkipWritesNothing", {kSkip, T("x1"), kRE, T("y"), kRE}, "\"y\"\r\n"},
        StreamCase{"FieldEndsInsideASkip", {kSkip, T("b"), kFE, kFE, T("c"), kRE, T("d"), kFE, T("e"), kRE},
                   "\"d\",\"e\"\r\n"},
        StreamCase{"FieldEndInsideARegion", {T("a"), kFE, kRegion, T("x"), kFE, kRegion, T("y"), kRE},
                   "\"a\",\"y\"\r\n"},
        StreamCase{"RecordEndInsideARegion", {T("a"), kFE, kRegion, T("x"), kRE, kRegion, T("z"), kRE},
                   "\"a\"\"z\"\r\n"},
        // The field and record functions put the delimiters into the buffered line.
        StreamCase{"FieldFunctionsWithSkipBits",
                   {kSkipBits, kRecordEnd, kFieldEnd, T("a"), kFieldEnd, T("b"), kRecordEnd, kFieldEnd, T("c")},
                   "a,b\r\nc"},
        StreamCase{"FieldFunctionsWithoutSkipBits",
                   {kRecordEnd, kFieldEnd, T("a"), kFieldEnd, T("b"), kRecordEnd, kFieldEnd, T("c")},
                   "\r\na,b\r\nc"},
        StreamCase{"FieldEndAfterRecordEndWritesNothing",
                   {T("a"), kFieldEnd, T("b"), kFieldEnd, kRecordEnd, T("c"), kFieldEnd, T("d")},
                   "a,b,\r\ncd"},
        StreamCase{"EndOfRecordsAppendsTwoLineEnds", {T("a"), kEndRecords}, "a\r\n\r\n"},
        StreamCase{"EndOfRecordsOnAnEmptyBuffer", {kEndRecords}, ""},
        // Inside a region the end of records appends nothing: the text before it is still a
        // field, written whole at Close.
        StreamCase{"EndOfRecordsInsideARegion", {T("a"), kRegion, kEndRecords, kRegion}, "\"a\""},
        StreamCase{"PageEndWritesNothing", {T("a"), kPageEnd, kFE, T("b"), kRE}, "\"a\",\"b\"\r\n"}),
    CaseName);

TEST(DelimitedStrings, AnEmptyQuoteStringQuotesNothing) {
    TestHost t;
    t.host.SetDelimiters(";", "\n", "", "");
    t.Export(Plaincnv(), 163, {T("a b"), kFE, kFE, T("c"), kRE, T("d"), kFE, kRE, T("e"), kFE});
    EXPECT_EQ(Escaped(t.Output()), Escaped("a b;;c\nd;\ne;"));
}

TEST(DelimitedStrings, LongerStringsAreWrittenWholeAndQuotesInsideDoubled) {
    TestHost t;
    t.host.SetDelimiters("::", "<>\r\n", "''", "");
    t.Export(Plaincnv(), 163, {T("it''s"), kFE, T("7"), kFE, kRE, T("a'b"), kRE});
    EXPECT_EQ(Escaped(t.Output()), Escaped("''it''''s''::7::''''<>\r\n''a'b''<>\r\n"));
}

// A field longer than the output buffer goes out in parts: it is opened (delimiter and opening
// quote) before its first part, and always quoted, since the quote must come first.
TEST(DelimitedLongFields, AFieldLongerThanTheBufferIsWrittenWhole) {
    TestHost t;
    t.host.SetDelimiters(",", "\r\n", "\"", "");
    const std::string digits(5000, '7');
    std::vector<Packet> stream = {T("a"), kFE};
    for (const Packet& p : Runs(digits, {kFE, T("b"), kRE})) stream.push_back(p);
    t.Export(Plaincnv(), 163, stream);
    EXPECT_EQ(t.Output(), "\"a\",\"" + digits + "\",\"b\"\r\n");
}

TEST(DelimitedLongFields, AQuoteStringCutByTheBufferEndIsDoubled) {
    TestHost t;
    t.host.SetDelimiters(",", "\r\n", "''", "");
    const std::string xs(4095, 'x');
    t.Export(Plaincnv(), 163, Runs(xs + "''y", {kRE}));
    EXPECT_EQ(t.Output(), "''" + xs + "''''y''\r\n");
}

TEST(DelimitedLongFields, ALongLastFieldAtCloseIsClosed) {
    TestHost t;
    t.host.SetDelimiters(",", "\r\n", "\"", "");
    const std::string text(4100, 'q');
    std::vector<Packet> stream = {T("1"), kFE};
    for (const Packet& p : Runs(text, {})) stream.push_back(p);
    t.Export(Plaincnv(), 163, stream);
    EXPECT_EQ(t.Output(), "1,\"" + text + "\"");
}

TEST(DelimitedLongFields, WithoutAQuoteStringALongFieldIsWrittenBare) {
    TestHost t;
    t.host.SetDelimiters(",", "\n", "", "");
    const std::string text(4500, 'w');
    t.Export(Plaincnv(), 163, Runs(text, {kFE, T("z"), kRE}));
    EXPECT_EQ(t.Output(), text + ",z\n");
}

// A line built by the field and record functions holds its own delimiters: a full buffer and
// Close write it as it stands, not as one quoted field.
TEST(DelimitedLongFields, ALongLineOfTheFieldFunctionsIsWrittenAsItStands) {
    TestHost t;
    t.host.SetDelimiters(",", "\r\n", "\"", "");
    const std::string text(4500, 'b');
    std::vector<Packet> stream = {T("a"), kFieldEnd};
    for (const Packet& p : Runs(text, {kRecordEnd, T("c")})) stream.push_back(p);
    t.Export(Plaincnv(), 163, stream);
    EXPECT_EQ(t.Output(), "a," + text + "\r\nc");
}

// Statuses: a field end reports its closing quote's last write (the flush's without quotes), a
// record end its record delimiter's last write; the other writes are made but not reported.
struct StatusCase {
    const char* name;
    std::vector<Packet> stream;
    uint32_t failingWrite;  // the nth WriteByte of the last packet
    uint16_t expected;
};

class DelimitedStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(DelimitedStatus, ReportsTheNamedWrite) {
    const StatusCase& c = GetParam();
    TestHost t;
    t.host.SetDelimiters(",", "\r\n", "\"", "");
    std::vector<Packet> lead(c.stream.begin(), c.stream.end() - 1);
    // Run the lead packets, then fail one write of the last packet.
    CvtContext* ctx = t.host.context();
    t.host.toDir().formatId = 163;
    ASSERT_EQ(Plaincnv().InitTo(ctx), 0);
    for (const Packet& p : lead) {
        LoadPacket(p, &t.host.packet());
        ASSERT_EQ(t.host.toDir().Process(ctx), 0);
    }
    t.host.FailCall(Service::WriteByte, c.failingWrite, 0x7001);
    LoadPacket(c.stream.back(), &t.host.packet());
    EXPECT_EQ(t.host.toDir().Process(ctx), c.expected);
    EXPECT_EQ(t.host.toDir().Close(ctx), 0);
    EXPECT_EQ(t.host.LiveBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Export, DelimitedStatus,
    ::testing::Values(
        // "a" field end: quote, a, quote.
        StatusCase{"FieldEndClosingQuote", {T("a"), kFE}, 3, 0x7001},
        StatusCase{"FieldEndTextMaskedByTheQuote", {T("a"), kFE}, 2, 0},
        StatusCase{"FieldEndOpeningQuote", {T("a"), kFE}, 1, 0},
        // "12" field end after a field: delimiter, 1, 2.
        StatusCase{"FieldEndFlushWithoutQuotes", {T("a"), kFE, T("12"), kFE}, 3, 0x7001},
        StatusCase{"FieldEndDelimiter", {T("a"), kFE, T("12"), kFE}, 1, 0},
        // "a" record end: quote, a, quote, CR, LF.
        StatusCase{"RecordEndDelimiter", {T("a"), kRE}, 5, 0x7001},
        StatusCase{"RecordEndFirstDelimiterByte", {T("a"), kRE}, 4, 0},
        StatusCase{"RecordEndField", {T("a"), kRE}, 3, 0}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// The non-delimited forms choose the separators by the host's merge flags.
struct MergeCase {
    const char* name;
    uint8_t mergeFlags;
    std::vector<Packet> stream;
    std::string expected;
};

class MergeForms : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeForms, WritesTheSeparatorsOfTheFlags) {
    const MergeCase& c = GetParam();
    for (uint16_t format : {160, 165}) {
        TestHost t;
        t.host.SetMergeFlags(c.mergeFlags);
        const RunStatus status = t.Export(Plaincnv(), format, c.stream);
        EXPECT_EQ(status.process, 0);
        EXPECT_EQ(Escaped(t.Output()), Escaped(c.expected)) << "format " << format;
    }
}

const std::vector<Packet> kTwoRecords = {T("a"), kFieldEnd, T("b"), kRecordEnd,
                                         kFieldEnd, T("c"), kFieldEnd, T("d"), kRecordEnd};

INSTANTIATE_TEST_SUITE_P(
    Export, MergeForms,
    ::testing::Values(
        MergeCase{"TabsAndOneReturn", 0x10, kTwoRecords, "a\tb\r\nc\td\r\n"},
        MergeCase{"OneReturnWinsOverPages", 0x18, kTwoRecords, "a\tb\r\nc\td\r\n"},
        MergeCase{"TabsAndPages", 0x0C, kTwoRecords, "a\tb\x0c" "c\td\x0c"},
        MergeCase{"TabsAndTwoReturns", 0x04, kTwoRecords, "a\tb\r\n\r\nc\td\r\n\r\n"},
        MergeCase{"ReturnsAndPages", 0x08, kTwoRecords, "a\r\nb\x0c\r\nc\r\nd\x0c"},
        MergeCase{"ReturnsAndTwoReturns", 0x00, kTwoRecords, "a\r\nb\r\n\r\n\r\nc\r\nd\r\n\r\n"},
        MergeCase{"OtherBitsAreNotRead", 0xE3, kTwoRecords, "a\r\nb\r\n\r\n\r\nc\r\nd\r\n\r\n"},
        MergeCase{"SkipBitsLeaveOutTheFirstEnds", 0x10,
                  {kSkipBits, kRecordEnd, kFieldEnd, T("a"), kFieldEnd, T("b"), kRecordEnd}, "a\tb\r\n"},
        MergeCase{"EndOfRecords", 0x10, {T("a"), kRecordEnd, T("b"), kEndRecords}, "a\r\nb\r\n\r\n"},
        MergeCase{"PageEnd", 0x10, {T("a"), kPageEnd, T("b")}, "a\x0c" "b"},
        // Outside format 163 the delimited codes only flush the buffered line.
        MergeCase{"DelimitedCodesOnlyFlush", 0x10, {T("a"), kFE, T("b"), kRE, kRE, T("c")}, "abc"}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// A record end of the tab and return forms puts the export in records, where an indent goes to
// the next multiple of 5 columns instead of the next tab stop; the end of records leaves them.
TEST(MergeRecords, AnIndentInRecordsGoesToTheNextMultipleOfFive) {
    std::vector<uint8_t> tabSet(102, 0xFF);
    tabSet[0] = 2640 & 0xFF;  // one stop at column 12 (2640 less the 1200 of the base margin)
    tabSet[1] = 2640 >> 8;
    tabSet[100] = 0;          // positions taken from the margins
    tabSet[101] = 0;
    const Packet kTabSet = Packet::Function(kFormatCode, kTabSetSub, tabSet);
    const Packet kIndentFn = Packet::Function(kIndent, 0, {});
    TestHost t;
    t.host.SetMergeFlags(0x10);
    t.Export(Plaincnv(), 160, {kTabSet, kRecordEnd, T("abc"), kIndentFn, T("x"), kEndRecords, T("abc"),
                               kIndentFn, T("y")});
    EXPECT_EQ(Escaped(t.Output()), Escaped("\r\nabc  x\r\n\r\nabc         y"));
}

TEST(MergeFlags, AreReadAtEveryEnd) {
    TestHost t;
    CvtContext* ctx = t.host.context();
    t.host.toDir().formatId = 160;
    ASSERT_EQ(Plaincnv().InitTo(ctx), 0);
    auto process = [&](const Packet& p) {
        LoadPacket(p, &t.host.packet());
        return t.host.toDir().Process(ctx);
    };
    t.host.SetMergeFlags(0x04);
    process(T("a"));
    process(kFieldEnd);
    t.host.SetMergeFlags(0x00);
    process(T("b"));
    process(kFieldEnd);
    t.host.SetMergeFlags(0x08);
    process(kRecordEnd);
    t.host.toDir().Close(ctx);
    EXPECT_EQ(Escaped(t.Output()), Escaped("a\tb\r\n\x0c"));
}

TEST(MergeStatus, RecordEndReportsItsSecondReturn) {
    for (uint32_t nth : {1u, 3u, 4u, 5u}) {
        TestHost t;
        CvtContext* ctx = t.host.context();
        t.host.toDir().formatId = 160;
        ASSERT_EQ(Plaincnv().InitTo(ctx), 0);
        LoadPacket(T("a"), &t.host.packet());
        ASSERT_EQ(t.host.toDir().Process(ctx), 0);
        // a CR LF, then CR LF: the writes 1-3 belong to the first return, 4-5 to the second.
        t.host.FailCall(Service::WriteByte, nth, 0x7002);
        LoadPacket(kRecordEnd, &t.host.packet());
        EXPECT_EQ(t.host.toDir().Process(ctx), nth >= 4 ? 0x7002 : 0) << nth;
        t.host.toDir().Close(ctx);
    }
}

}  // namespace
}  // namespace cvt
