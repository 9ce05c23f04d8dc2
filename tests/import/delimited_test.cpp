// The delimited-text import (format 163): quotes, field and record delimiters with their
// look-ahead, the strip set, and stops at a field or record end.
#include <gtest/gtest.h>

#include <string>

#include "tests/import/import_harness.h"

namespace cvt::testing::import {
namespace {

using namespace std::string_literals;

constexpr uint16_t kEnd = kStatusEndOfInput;

struct Settings {
    std::string field = ",";
    std::string record = "\r\n";
    std::string quote = "\"";
    std::string strip;
};

struct DelimitedCase {
    const char* name;
    std::string input;
    std::string expected;
    Settings settings = {};
};

std::string ImportDelimited(TestHost& th, const Settings& s, const std::string& input, RunStatus* status = nullptr) {
    th.host.SetDelimiters(s.field, s.record, s.quote, s.strip);
    th.SetInput(input);
    const RunStatus run = th.Import(Plaincnv(), 163);
    if (status != nullptr) *status = run;
    return Render(th.packets());
}

void RunCases(const std::vector<DelimitedCase>& cases) {
    for (const DelimitedCase& c : cases) {
        TestHost th;
        RunStatus s;
        EXPECT_EQ(ImportDelimited(th, c.settings, c.input, &s), c.expected) << c.name << ": " << Escaped(c.input);
        EXPECT_EQ(s.process, kEnd) << c.name;
        EXPECT_EQ(s.close, 0) << c.name;
    }
}

// Field end: DE/31 then 0A; record end: DE/34 then 0C; the pending run goes first.
TEST(DelimitedImport, FieldsAndRecords) {
    RunCases({
        {"fields and records", "a,b\r\nc", "\"a\" DE/31 0A \"b\" DE/34 0C \"c\""},
        {"two delimiters in a row", "a,,b", "\"a\" DE/31 0A DE/31 0A \"b\""},
        {"delimiter first", ",a", "DE/31 0A \"a\""},
        {"field delimiter at the end", "a,", "\"a\" DE/31 0A"},
        {"record delimiter at the end", "a\r\n", "\"a\" DE/34 0C"},
        {"tab and line ends in a field are text", "a\tb\nc,d",
         "\"a<FF08>b<FF04>c\" DE/31 0A \"d\""},
        {"record delimiter LF: CR LF is a line end", "a\r\nb", "\"a<FF04>b\"", {",", "\n", "\"", ""}},
        {"record delimiter LF alone", "a\nb", "\"a\" DE/34 0C \"b\"", {",", "\n", "\"", ""}},
        {"empty record delimiter", "a\r\nb,c", "\"a<FF04>b\" DE/31 0A \"c\"", {",", "", "\"", ""}},
        {"empty field delimiter", "a,b\r\nc", "\"a,b\" DE/34 0C \"c\"", {"", "\r\n", "\"", ""}},
        {"field CR, record CR LF: every CR is a field end", "a\r\nb\rc", "\"a\" DE/31 0A \"<FF04>b\" DE/31 0A \"c\"",
         {"\r", "\r\n", "\"", ""}},
        {"field delimiter wins at the same byte", "a;;b", "\"a\" DE/31 0A DE/31 0A \"b\"", {";", ";;", "\"", ""}},
        {"longer field delimiter first", "a;;b;c", "\"a\" DE/31 0A \"b\" DE/34 0C \"c\"", {";;", ";", "\"", ""}},
        {"20-byte delimiter", "a" + std::string(20, 'x') + "b", "\"a\" DE/31 0A \"b\"",
         {std::string(20, 'x'), "\r\n", "\"", ""}},
        {"20-byte delimiter short by one", "a" + std::string(19, 'x') + "b", "\"a" + std::string(19, 'x') + "b\"",
         {std::string(20, 'x'), "\r\n", "\"", ""}},
    });
}

// A failed partial match steps back over every byte it read, and the loop reads them again:
// no byte is lost or doubled.
TEST(DelimitedImport, PartialMatchesAreUndone) {
    RunCases({
        {"one byte of two", ":a", "\":a\"", {"::", "\r\n", "\"", ""}},
        {"odd run of the delimiter's byte", "a:::b", "\"a\" DE/31 0A \":b\"", {"::", "\r\n", "\"", ""}},
        {"overlapping prefix", "aababc", "\"aab\" DE/31 0A", {"abc", "\r\n", "\"", ""}},
        {"CR not followed by LF", "a\rb", "\"a<FF04>b\""},
        {"partial at the end", "a:", "\"a:\"", {"::", "\r\n", "\"", ""}},
        {"partial record delimiter at the end", "a\r", "\"a<FF04>\""},
        {"partial quote at the end", "a<", "\"a<003C>\"", {",", "\r\n", "<>", ""}},
    });
    TestHost th;
    ImportDelimited(th, {"abc", "\r\n", "\"", ""}, "abx");
    EXPECT_EQ(th.host.Calls(Service::UnreadByte), 2u);  // a: read b and x, back over both
    EXPECT_EQ(th.host.Calls(Service::ReadByte), 6u);    // a b x, then b x again, then the end
}

// At the end of the input a look-ahead read delivers nothing: a complete match stands without
// a step back, an incomplete one steps back only over the bytes really read.
TEST(DelimitedImport, EndOfInputInsideAMatch) {
    {
        TestHost th;
        ImportDelimited(th, {}, "a\r\n");
        EXPECT_EQ(th.host.Calls(Service::UnreadByte), 0u);
        EXPECT_EQ(th.host.Calls(Service::ReadByte), 5u);  // a, CR, LF, the match's end, the loop's end
    }
    {
        TestHost th;
        EXPECT_EQ(ImportDelimited(th, {"::", "\r\n", "\"", ""}, "a::"), "\"a\" DE/31 0A");
        EXPECT_EQ(th.host.Calls(Service::UnreadByte), 0u);
    }
    {
        TestHost th;
        EXPECT_EQ(ImportDelimited(th, {":::", "\r\n", "\"", ""}, "a::"), "\"a::\"");
        // first ':' reads the second and fails at the end: one step back; the second ':' fails
        // at the end without a byte to step back over
        EXPECT_EQ(th.host.Calls(Service::UnreadByte), 1u);
    }
}

TEST(DelimitedImport, Quotes) {
    RunCases({
        {"delimiter inside quotes", "\"a,b\",", "\"a,b\" DE/31 0A"},
        {"record delimiter inside quotes", "\"a\r\nb\"\r\nc", "\"a<FF04>b\" DE/34 0C \"c\""},
        {"unclosed quote", "\"a,b\r\nc,d", "\"a,b<FF04>c,d\""},
        {"quote in the middle of a field opens", "a\"b,c\"d,e", "\"ab,cd\" DE/31 0A \"e\""},
        {"empty quoted field", "\"\",x", "DE/31 0A \"x\""},
        {"empty quoted field at the end", "a,\"\"", "\"a\" DE/31 0A"},
        {"quote then text closes and goes on", "\"a\"b,c", "\"ab\" DE/31 0A \"c\""},
        {"empty quote string turns quoting off", "\"a,b\"", "\"<0022>a\" DE/31 0A \"b<0022>\"", {",", "\r\n", "", ""}},
        {"multi-byte quote", "<>a,b<>,c", "\"a,b\" DE/31 0A \"c\"", {",", "\r\n", "<>", ""}},
        {"quote wins over a delimiter it begins", "a',b", "\"a,b\"", {"',", "\r\n", "'", ""}},
        {"quote wins over the strip set", "\"a b\"", "\"ab\"", {",", "\r\n", "\"", "\" "}},
        {"6-byte quote", "QQQQQQa,bQQQQQQ,c", "\"a,b\" DE/31 0A \"c\"", {",", "\r\n", "QQQQQQ", ""}},
    });
}

// Inside a stretch a doubled quote string is one literal quote string and the stretch stays
// open; a quote string not followed by another closes it.
TEST(DelimitedImport, DoubledQuotes) {
    RunCases({
        {"doubled quote in a field", "\"a\"\"b\",c", "\"a<0022>b\" DE/31 0A \"c\""},
        {"doubled quote keeps the stretch open", "\"a\"\",b\",c", "\"a<0022>,b\" DE/31 0A \"c\""},
        {"only a quote", "\"\"\"\",x", "\"<0022>\" DE/31 0A \"x\""},
        {"quote at the start", "\"\"\"a\",x", "\"<0022>a\" DE/31 0A \"x\""},
        {"quote at the end", "\"a\"\"\",x", "\"a<0022>\" DE/31 0A \"x\""},
        {"two doubled quotes", "\"\"\"\"\"\"", "\"<0022><0022>\""},
        {"doubled quote at the end of the input", "\"a\"\"", "\"a<0022>\""},
        {"closing quote at the end of the input", "\"a\"", "\"a\""},
        {"doubled outside a stretch opens and closes", "a\"\"b,c", "\"ab\" DE/31 0A \"c\""},
        {"multi-byte doubled", "<>a<><>b<>,c", "\"a<003C>>b\" DE/31 0A \"c\"", {",", "\r\n", "<>", ""}},
        {"multi-byte half doubled", "<>a<><b,c", "\"a<003C>b\" DE/31 0A \"c\"", {",", "\r\n", "<>", ""}},
        {"doubled quote in strip set still literal", "\"a\"\"b\"", "\"a<0022>b\"", {",", "\r\n", "\"", "\""}},
    });
    TestHost th;
    ImportDelimited(th, {}, "\"a\"b");
    // the closing quote's match reads b and steps back; the doubled test reads b and steps back
    EXPECT_EQ(th.host.Calls(Service::UnreadByte), 3u);  // plus the opening quote's read of a
}

TEST(DelimitedImport, StripSet) {
    RunCases({
        {"outside and inside quotes", " a , \"b c\" ", "\"a\" DE/31 0A \"bc\"", {",", "\r\n", "\"", " "}},
        {"several bytes", "x-a_b-", "\"xab\"", {",", "\r\n", "\"", "-_"}},
        {"delimiter first", "a,b", "\"a\" DE/31 0A \"b\"", {",", "\r\n", "\"", ","}},
        {"stripped line-end bytes", "a\rb\n", "\"ab\"", {",", "", "\"", "\r\n"}},
        {"empty strip set", "a b", "\"a b\"", {",", "\r\n", "\"", ""}},
    });
}

// Field and record ends leave the line untouched, and the look-ahead taken by a CR or a
// trail byte is never filtered.
TEST(DelimitedImport, BytesTakenByLookAheadsAreNotFiltered) {
    RunCases({
        {"CR look-ahead takes a field delimiter LF", "a\r\nb", "\"a<FF04>b\"", {"\n", "", "\"", ""}},
        {"CR look-ahead steps back to a delimiter", "a\r,b", "\"a<FF04>\" DE/31 0A \"b\"", {",", "", "\"", ""}},
        {"CR look-ahead takes a stripped LF", "a\r\nb", "\"a<FF04>b\"", {",", "", "\"", "\n"}},
    });
}

// A field or record end sends two packets; when a send is refused the sends after it are not
// made, and the refusal is what Process returns.
TEST(DelimitedImport, RefusedSendAtAFieldEndStops) {
    const struct {
        const char* name;
        uint32_t failingPut;
        std::string input;
        std::string sent;
        uint32_t puts;
    } cases[] = {
        {"run before a field end", 1, "a,b,c", "", 1},
        {"field end", 2, "a,b,c", "\"a\"", 2},
        {"hard return after a field end", 3, "a,b,c", "\"a\" DE/31", 3},
        {"field end without a run", 1, ",b,c", "", 1},
        {"record end", 2, "a\r\nb", "\"a\"", 2},
        {"hard page after a record end", 3, "a\r\nb", "\"a\" DE/34", 3},
    };
    for (const auto& c : cases) {
        TestHost th;
        th.host.FailCall(Service::PutPacket, c.failingPut, 0x7101);
        th.SetInput(c.input);
        const StepRun run = RunSteps(th, 163);
        EXPECT_EQ(run.status.process, 0x7101) << c.name;
        EXPECT_EQ(Render(run.afterProcess), c.sent) << c.name;
        EXPECT_EQ(run.putsInProcess, c.puts) << c.name;
        EXPECT_EQ(run.status.close, 0) << c.name;
        EXPECT_EQ(th.host.LiveBlocks(), 0u) << c.name;
    }
}

// A read or step back that fails once, whichever call it is (the loop's read, a match's look-ahead,
// the doubled-quote test, a partial match's step back), stops the import with its status: the
// bytes after it are not read as if nothing had happened. The host's failure is transient here,
// as a host may report one: the next read would succeed.
TEST(DelimitedImport, AFailedReadOrStepBackStopsWithItsStatus) {
    constexpr uint16_t kReadError = 0x8002;
    const struct {
        const char* name;
        std::string input;
        Settings settings;
    } cases[] = {
        {"quoted header", "\"name\",\"value\"\r\n\"a \"\"b\"\"\",c\r\nd", {}},
        {"partial matches", "a:b::c\rd\r\ne<>f<g", {"::", "\r\n", "<>", ""}},
    };
    for (const auto& c : cases) {
        for (Service service : {Service::ReadByte, Service::UnreadByte}) {
            TestHost clean;
            ImportDelimited(clean, c.settings, c.input);
            const uint32_t calls = clean.host.Calls(service);
            ASSERT_GT(calls, 2u) << c.name;
            for (uint32_t nth = 1; nth < calls; ++nth) {  // the last read is the one at the end
                TestHost th;
                th.host.FailCall(service, nth, kReadError);
                RunStatus s;
                ImportDelimited(th, c.settings, c.input, &s);
                EXPECT_EQ(s.process, kReadError) << c.name << " / " << ServiceName(service) << " #" << nth;
                EXPECT_EQ(s.close, 0);
            }
        }
    }
}

}  // namespace
}  // namespace cvt::testing::import
