// The date function of the plain-text export: format values written from the host's date fields
// and name tables.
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

// Packs the format list as the function's data, low byte first: 0xF10D goes out as 0D F1. No
// terminator is added, so a list ends with its data unless a case puts a zero in it, and an empty
// list gives a function with no data.
Packet DatePacket(const std::vector<uint16_t>& format) {
    std::vector<uint8_t> data;
    for (uint16_t v : format) {
        data.push_back(static_cast<uint8_t>(v & 0xFF));
        data.push_back(static_cast<uint8_t>(v >> 8));
    }
    return Packet::Function(kCodeD8, kDateSub, data);
}

// One export of a single date function. Month and weekday count from 1, with Sunday as weekday 1,
// so 9 and 3 give September and Tuesday. Nothing here checks ranges: the cases also pass values
// such as month 13, day 100 or weekday 0 to pin what is written for them.
struct DateCase {
    const char* name;
    uint16_t year;
    uint8_t month, day, weekday, hour, minute;
    std::vector<uint16_t> format;
    std::string expected;
};

class DateFormats : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateFormats, WritesTheElementsOfTheFormat) {
    const DateCase& c = GetParam();
    TestHost t;
    t.host.SetDate(c.year, c.month, c.day, c.weekday, c.hour, c.minute);
    const RunStatus status = t.Export(Plaincnv(), 165, {DatePacket(c.format)});
    EXPECT_EQ(status.process, 0);
    // Both sides are escaped so that control bytes, as in the LiteralRange case, stay readable in
    // a failure message.
    EXPECT_EQ(Escaped(t.Output()), Escaped(c.expected));
}

// Literal characters stand in the format as their own codes; the cases below show 0x01 and 0x7E
// written as they are and 0x7F writing nothing.
constexpr uint16_t kSlash = 0x2F, kColon = 0x3A, kSpace = 0x20;

// Numbers out of range follow the digit arithmetic instead of being rejected. Year 12345 has 12
// thousands, and '0' + 12 is '<', hence "<345"; day 100 has 10 tens, hence ":0". On the 12-hour
// clock 0 becomes 12 and hours above 12 lose 12, so hour 30 gives 18.
INSTANTIATE_TEST_SUITE_P(
    Date, DateFormats,
    ::testing::Values(
        DateCase{"PadZero", 1996, 3, 7, 1, 0, 0, {0xF10D, kSlash, 0xF105, kSlash, 0xF110}, "03/07/1996"},
        DateCase{"NoPad", 1996, 3, 7, 1, 0, 0, {0xF10C, kSlash, 0xF104, kSlash, 0xF110}, "3/7/1996"},
        DateCase{"PadSpace", 1996, 3, 7, 1, 0, 0, {0xF10E, kSlash, 0xF106, kSlash, 0xF110}, " 3/ 7/1996"},
        DateCase{"TwoDigitsTakeNoPad", 1996, 11, 27, 1, 0, 0, {0xF10D, 0xF106, 0xF10E}, "112711"},
        DateCase{"YearOfThreeDigits", 996, 1, 1, 1, 0, 0, {0xF110}, "0996"},
        DateCase{"YearOfFiveDigits", 12345, 1, 1, 1, 0, 0, {0xF110}, "<345"},
        DateCase{"ShortYear", 2007, 1, 1, 1, 0, 0, {0xF112, kSpace, 0xF113, kSpace, 0xF114}, "7 07  7"},
        DateCase{"ShortYearZero", 2000, 1, 1, 1, 0, 0, {0xF113}, "00"},
        DateCase{"AfternoonOn12HourClock", 1996, 1, 1, 1, 13, 5,
                 {0xF117, kColon, 0xF121, kSpace, 0xF126}, "1:05 pm"},
        DateCase{"AfternoonOn24HourClock", 1996, 1, 1, 1, 13, 5,
                 {0xF11A, kColon, 0xF121, kSpace, 0xF126}, "13:05 pm"},
        DateCase{"NoonIs12Pm", 1996, 1, 1, 1, 12, 0, {0xF117, 0xF126}, "12pm"},
        DateCase{"ElevenIsAm", 1996, 1, 1, 1, 11, 0, {0xF117, 0xF127}, "11am"},
        DateCase{"MidnightIs12On12HourClock", 1996, 1, 1, 1, 0, 5,
                 {0xF117, kColon, 0xF121, kSpace, 0xF126}, "12:05 am"},
        DateCase{"MidnightPadsOn12HourClock", 1996, 1, 1, 1, 0, 0, {0xF118, kSpace, 0xF119}, "12 12"},
        DateCase{"MidnightOn24HourClock", 1996, 1, 1, 1, 0, 0,
                 {0xF11A, kSpace, 0xF11B, kSpace, 0xF11C}, "0 00  0"},
        DateCase{"EveningPadsOn12HourClock", 1996, 1, 1, 1, 21, 0, {0xF118, 0xF119}, "09 9"},
        DateCase{"AllFourAmPmValuesAlike", 1996, 1, 1, 1, 23, 0, {0xF126, 0xF127, 0xF128, 0xF129}, "pmpmpmpm"},
        DateCase{"MinutePads", 1996, 1, 1, 1, 0, 0, {0xF120, 0xF121, 0xF122}, "000 0"},
        DateCase{"OutOfRangeNumbersAreWrittenByTheRule", 1996, 1, 100, 1, 30, 0, {0xF104, kSpace, 0xF11A, 0xF117},
                 ":0 3018"},
        DateCase{"NamesWholeAndAbbreviated", 1996, 9, 1, 3, 0, 0,
                 {0xF100, kSpace, 0xF101, kSpace, 0xF108, kSpace, 0xF109}, "Tuesday Tue September Sep"},
        DateCase{"EmptyList", 1996, 1, 1, 1, 0, 0, {}, ""},
        DateCase{"ListEndsAtTheFirstZero", 1996, 1, 1, 1, 0, 0, {0x0041, 0x0000, 0x0042}, "A"},
        DateCase{"LiteralRange", 1996, 1, 1, 1, 0, 0, {0x0001, 0x007E}, "\x01~"},
        DateCase{"ValuesThatWriteNothing", 1996, 1, 1, 1, 0, 0,
                 {0x007F, 0x00E9, 0xF102, 0xF107, 0xF10F, 0xF123, 0xF12A, 0xFFFF, 0x0041}, "A"},
        DateCase{"MonthOutsideTheTableWritesNoName", 1996, 13, 1, 1, 0, 0,
                 {0xF108, 0xF109, 0x002D, 0xF10C}, "-13"},
        DateCase{"MonthZeroWritesNoName", 1996, 0, 1, 1, 0, 0, {0xF108, 0xF109, 0x002D}, "-"},
        DateCase{"WeekdayOutsideTheTableWritesNoName", 1996, 1, 1, 8, 0, 0, {0xF100, 0xF101, 0x002D}, "-"},
        DateCase{"WeekdayZeroWritesNoName", 1996, 1, 1, 0, 0, 0, {0xF100, 0xF101, 0x002D}, "-"}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

// Runs one date function through a whole export and returns what was written. The date and names
// must be set on the host before the call, since the export takes them from there.
std::string ExportDate(TestHost& t, const std::vector<uint16_t>& format) {
    const RunStatus status = t.Export(Plaincnv(), 165, {DatePacket(format)});
    EXPECT_EQ(status.process, 0);
    return t.Output();
}

// Month 2 and weekday 2 pick the second entries, "Fe" and the empty name. The abbreviated form
// takes at most three characters, so "Fe" comes out the same both times, and the empty name leaves
// just the literal hyphens.
TEST(DateNames, ShortNamesAreWrittenWholeAndEmptyNamesNotAtAll) {
    TestHost t;
    t.host.SetDate(1996, 2, 1, 2, 0, 0);
    t.host.SetMonthNames({u"Ja", u"Fe"});
    t.host.SetWeekdayNames({u"Su", u""});
    EXPECT_EQ(ExportDate(t, {0xF108, 0x2D, 0xF109, 0x2D, 0xF100, 0x2D, 0xF101}), "Fe-Fe--");
}

// U+0141 is cut to 0x41, which is "A", and U+00E9 to the byte E9. The abbreviation counts
// characters of the name, so it stops after the third, "c".
TEST(DateNames, EachCharacterIsWrittenAsItsLowByte) {
    TestHost t;
    t.host.SetDate(1996, 1, 1, 1, 0, 0);
    t.host.SetMonthNames({u"\u0141\u00e9cz"});
    // The literals are split after \xe9 because the "c" that follows is a hex digit and would be
    // read as part of the escape.
    EXPECT_EQ(Escaped(ExportDate(t, {0xF108, 0x2D, 0xF109})), Escaped("A\xe9" "cz-A\xe9" "c"));
}

TEST(DateNames, NameLengthComesFromTheHost) {
    TestHost t;
    t.host.SetDate(1996, 5, 1, 1, 0, 0);
    ExportDate(t, {0xF108, 0xF109, 0xF10C});
    EXPECT_EQ(t.Output(), "MayMay5");
    // One length call for each of the two name values; the month number 0xF10C needs none.
    EXPECT_EQ(t.host.Calls(Service::WideStrLen), 2u);
}

// The first region function starts the suppression and the second ends it, so the date between
// them is lost while day 7 after them is written between "a" and "b".
TEST(DateSuppressed, WritesNothingInsideARegionAndStillReportsZero) {
    TestHost t;
    t.host.SetDate(1996, 3, 7, 1, 0, 0);
    const RunStatus status = t.Export(
        Plaincnv(), 165,
        {Packet::Text("a"), Packet::Function(kRegionD5, 0x01, {}), DatePacket({0xF10D, kSlash, 0xF108}),
         Packet::Function(kRegionD5, 0x01, {}), DatePacket({0xF104}), Packet::Text("b")});
    EXPECT_EQ(status.process, 0);
    EXPECT_EQ(t.Output(), "a7b");
}

// The date joins the buffered line; a write failure of the flush that a full buffer makes
// inside the date is not reported.
TEST(DateStatus, AFailedFlushInsideTheDateIsNotReported) {
    TestHost t;
    t.host.SetDate(1996, 3, 7, 1, 0, 0);
    // The two texts of 2048 bytes only fill the buffer, so the first byte write, the one that
    // fails, happens when the date's "03" needs room.
    t.host.FailCall(Service::WriteByte, 1, 0x7777);
    const RunStatus status = t.Export(Plaincnv(), 165,
                                      {Packet::Text(std::string(2048, 'x')), Packet::Text(std::string(2048, 'y')),
                                       DatePacket({0xF10D})});
    EXPECT_EQ(status.process, 0);
}

}  // namespace
}  // namespace cvt
