// The date function: format values written from the host's date fields and name tables.
//
// The packet data of a date is a list of 16-bit format values ended by the first 0. Each value
// names one element of the date or time, or is a literal character; the bytes go through
// PutOutByte unmapped, so a date joins the current line and vanishes in a suppressed region.
// No write status is looked at: a date never reports a failure.
#include <cstddef>
#include <cstring>

#include "common/stream_codes.h"
#include "plaincnv/export/export_ops.h"
#include "plaincnv/export/packet_data.h"
#include "plaincnv/globals.h"

using namespace stream;

namespace {

enum class DateElement : uint8_t {
    WeekdayName, WeekdayAbbrev, Day, MonthName, MonthAbbrev, Month, Year, ShortYear, Hour12,
    Hour24, Minute, AmPm,
};

struct DateFormat {
    uint16_t value;       // the format value
    DateElement element;  // what it writes
    uint8_t pad;          // pad byte of a number below 10, 0 for none
};

constexpr uint8_t kPadZero = 0x30;
constexpr uint8_t kPadSpace = 0x20;

constexpr DateFormat kDateFormats[] = {
    {kDateWeekdayName, DateElement::WeekdayName, 0},
    {kDateWeekdayAbbrev, DateElement::WeekdayAbbrev, 0},
    {kDateDay, DateElement::Day, 0},
    {kDateDay + 1, DateElement::Day, kPadZero},
    {kDateDay + 2, DateElement::Day, kPadSpace},
    {kDateMonthName, DateElement::MonthName, 0},
    {kDateMonthAbbrev, DateElement::MonthAbbrev, 0},
    {kDateMonth, DateElement::Month, 0},
    {kDateMonth + 1, DateElement::Month, kPadZero},
    {kDateMonth + 2, DateElement::Month, kPadSpace},
    {kDateYear, DateElement::Year, 0},
    {kDateShortYear, DateElement::ShortYear, 0},
    {kDateShortYear + 1, DateElement::ShortYear, kPadZero},
    {kDateShortYear + 2, DateElement::ShortYear, kPadSpace},
    {kDateHour12, DateElement::Hour12, 0},
    {kDateHour12 + 1, DateElement::Hour12, kPadZero},
    {kDateHour12 + 2, DateElement::Hour12, kPadSpace},
    {kDateHour24, DateElement::Hour24, 0},
    {kDateHour24 + 1, DateElement::Hour24, kPadZero},
    {kDateHour24 + 2, DateElement::Hour24, kPadSpace},
    {kDateMinute, DateElement::Minute, 0},
    {kDateMinute + 1, DateElement::Minute, kPadZero},
    {kDateMinute + 2, DateElement::Minute, kPadSpace},
    {kDateAmPmFirst, DateElement::AmPm, 0},
    {kDateAmPmFirst + 1, DateElement::AmPm, 0},
    {kDateAmPmFirst + 2, DateElement::AmPm, 0},
    {kDateAmPmLast, DateElement::AmPm, 0},
};

constexpr uint16_t kFirstLiteral = 0x0001;
constexpr uint16_t kLastLiteral = 0x007E;
constexpr uint8_t kMonthCount = 12;
constexpr uint8_t kWeekdayCount = 7;
constexpr uint16_t kAbbrevLength = 3;

// A number: below 10 one digit, after the pad byte when there is one; otherwise two bytes,
// the tens and the units, so that 100 and more give a first byte beyond "9".
void WriteNumber(uint8_t n, uint8_t pad) {
    if (n < 10) {
        if (pad != 0) PutOutByte(pad);
        PutOutByte(static_cast<uint8_t>(0x30 + n));
        return;
    }
    PutOutByte(static_cast<uint8_t>(0x30 + n / 10));
    PutOutByte(static_cast<uint8_t>(0x30 + n % 10));
}

// Exactly four digits, so the year 996 is written 0996.
void WriteYear(uint16_t y) {
    PutOutByte(static_cast<uint8_t>(0x30 + y / 1000));
    PutOutByte(static_cast<uint8_t>(0x30 + (y % 1000) / 100));
    PutOutByte(static_cast<uint8_t>(0x30 + (y % 100) / 10));
    PutOutByte(static_cast<uint8_t>(0x30 + y % 10));
}

// A name string of the host, whole or its first three characters, each character written as
// its low byte alone.
void WriteName(const uint16_t* name, bool abbreviated) {
    uint16_t length = gExportServices.WideStrLen(name);
    if (abbreviated && length > kAbbrevLength) length = kAbbrevLength;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(name);
    for (uint16_t i = 0; i < length; ++i) {
        PutOutByte(static_cast<uint8_t>(ReadU16(bytes + 2 * i) & 0xFF));
    }
}

// Entry index (from 1) of a name table that starts at a byte offset of the settings record.
// The pointers sit at unaligned offsets and are copied out byte for byte.
const uint16_t* NameEntry(size_t tableOffset, uint8_t index) {
    const uint8_t* settings = reinterpret_cast<const uint8_t*>(gExportContext->settings);
    const uint16_t* name;
    std::memcpy(&name, settings + tableOffset + 4 * (index - 1), sizeof name);
    return name;
}

// The name of a month or weekday. An index outside its table writes nothing and reads no
// pointer: the host's tables hold exactly 12 and 7 entries.
void WriteMonthName(bool abbreviated) {
    const uint8_t month = gExportContext->settings->month;
    if (month < 1 || month > kMonthCount) return;
    WriteName(NameEntry(offsetof(CvtSettings, monthNames), month), abbreviated);
}

void WriteWeekdayName(bool abbreviated) {
    const uint8_t weekday = gExportContext->settings->weekday;
    if (weekday < 1 || weekday > kWeekdayCount) return;
    WriteName(NameEntry(offsetof(CvtSettings, weekdayNames), weekday), abbreviated);
}

// The hour on a 12-hour clock: 12 for hour 0 (12:05 am), hour - 12 above 12.
uint8_t Hour12(uint8_t hour) {
    if (hour == 0) return 12;
    if (hour > 12) return static_cast<uint8_t>(hour - 12);
    return hour;
}

void WriteElement(const DateFormat& format) {
    const CvtSettings* s = gExportContext->settings;
    switch (format.element) {
        case DateElement::WeekdayName: WriteWeekdayName(false); break;
        case DateElement::WeekdayAbbrev: WriteWeekdayName(true); break;
        case DateElement::Day: WriteNumber(s->day, format.pad); break;
        case DateElement::MonthName: WriteMonthName(false); break;
        case DateElement::MonthAbbrev: WriteMonthName(true); break;
        case DateElement::Month: WriteNumber(s->month, format.pad); break;
        case DateElement::Year: WriteYear(s->year); break;
        case DateElement::ShortYear: WriteNumber(s->shortYear, format.pad); break;
        case DateElement::Hour12: WriteNumber(Hour12(s->hour), format.pad); break;
        case DateElement::Hour24: WriteNumber(s->hour, format.pad); break;
        case DateElement::Minute: WriteNumber(s->minute, format.pad); break;
        case DateElement::AmPm:
            PutOutByte(s->hour <= 11 ? 'a' : 'p');
            PutOutByte('m');
            break;
    }
}

// One format value: an element of the table, a literal character, or nothing.
void WriteDateValue(uint16_t v) {
    if (v >= kFirstLiteral && v <= kLastLiteral) {
        PutOutByte(static_cast<uint8_t>(v));
        return;
    }
    for (const DateFormat& format : kDateFormats) {
        if (format.value == v) {
            WriteElement(format);
            return;
        }
    }
}

}  // namespace

// The format list ends at its first zero value, or at the end of the host's data buffer when
// it holds none.
void WriteDate() {
    const uint8_t* data = PacketData();
    for (size_t offset = 0; offset + 2 <= kPacketDataBytes; offset += 2) {
        const uint16_t v = ReadU16(data + offset);
        if (v == 0) return;
        WriteDateValue(v);
    }
}
