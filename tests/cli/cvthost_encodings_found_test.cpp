// What cvthost reads a text file as when no encoding is named, through the binary: files with a
// UTF-16 or UTF-32 byte-order mark (as Notepad and a spreadsheet's "Unicode text" save them),
// real files in legacy encodings found by the charset detector, UTF-8 with a few stray bytes
// kept as they are, UTF-8 past an ASCII first MiB, and the guess told every time.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/code_page_tables.h"
#include "host/resolve.h"
#include "tests/cli/cvthost_runner.h"
#include "tests/csv_same_rows.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

// UTF-8 text in another encoding through the platform's stream tables (UTF-16 and UTF-32 in
// either byte order on both platforms), with no mark and the line ends as they are.
std::string Encoded(const std::string& utf8, const std::string& encoding) {
    auto decoder = OpenStreamDecoder("UTF-8");
    auto encoder = OpenStreamEncoder(encoding);
    std::vector<uint32_t> chars(utf8.size() + 1);
    const auto d = decoder->Decode(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), chars.data(), chars.size());
    std::string out(4 * d.produced + 16, '\0');
    const auto e = encoder->Encode(chars.data(), d.produced, reinterpret_cast<uint8_t*>(out.data()), out.size());
    out.resize(e.produced);
    return out;
}

std::string WithoutCr(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

const char kTutors[] = "/usr/share/vim/vim90/tutor/";

TEST(CvthostEncodingsFound, ByteOrderMarksOfUtf16AndUtf32AreReadAsTheirEncoding) {
    const std::string japanese = ReadFixture("cli/cjk/japanese.txt");
    const std::string german = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln: sch\xC3\xB6ne Stra\xC3\x9F" "en, \xE2\x82\xAC 5\n"
                               "\xC3\x84rger \xC3\xBC" "ber \xC2\xBB" "Anf\xC3\xBChrungszeichen\xC2\xAB\n";
    const struct {
        const char* name;
        std::string text;
        const char* encoding;
        std::string mark;
    } kCases[] = {
        {"German, Notepad's UTF-16LE", WithCrLf(german), "UTF-16LE", "\xFF\xFE"},
        {"Japanese, Notepad's UTF-16LE", WithCrLf(japanese), "UTF-16LE", "\xFF\xFE"},
        {"Japanese, UTF-16BE", japanese, "UTF-16BE", "\xFE\xFF"},
        {"German, UTF-32LE", german, "UTF-32LE", std::string("\xFF\xFE\0\0", 4)},
        {"Japanese, UTF-32BE", japanese, "UTF-32BE", std::string("\0\0\xFE\xFF", 4)},
    };
    ScratchDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "in.txt", c.mark + Encoded(c.text, c.encoding));
        const CliResult r = RunCvthost({"convert", dir / "in.txt", "-f", "text", "-t", "text-unformatted",
                                        "--to-code-page", "UTF-8", "-o", dir / "out.txt"});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_NE(r.err.find("read as " + std::string(c.encoding) + " (byte-order mark"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        EXPECT_EQ(WithoutCr(ReadFile(dir / "out.txt")), WithoutCr(c.text));
    }
    // Without a mark, UTF-16 with ASCII in it is found by the zero bytes beside the ASCII
    // (read as a page, every other byte would be a NUL).
    for (const char* encoding : {"UTF-16LE", "UTF-16BE"}) {
        SCOPED_TRACE(encoding);
        WriteFile(dir / "in.txt", Encoded(WithCrLf(german), encoding));
        const CliResult r = RunCvthost({"convert", dir / "in.txt", "-f", "text", "-t", "text-unformatted",
                                        "--to-code-page", "UTF-8", "-o", dir / "out.txt"});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_NE(r.err.find("read as " + std::string(encoding) + " (no byte-order mark, but "), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        EXPECT_EQ(WithoutCr(ReadFile(dir / "out.txt")), WithoutCr(german));
    }
}

#ifndef _WIN32  // Python's csv module reads the spreadsheet's file
TEST(CvthostEncodingsFound, SpreadsheetUnicodeTextBecomesTheCsvOfItsRows) {
    // The IEEE registry as a spreadsheet saves it as "Unicode text": UTF-16LE with a mark, tabs,
    // CR LF, fields with line ends and quotes quoted. Records must end only at CR LF.
    ScratchDir dir;
    const std::string tsv = dir / "oui.txt", csv = dir / "oui.csv";
    const std::string python =
        "python3 -c \"import csv,sys; rows=list(csv.reader(open('/usr/share/ieee-data/oui.csv', newline='', "
        "encoding='utf-8')))[:4000]; csv.writer(open(sys.argv[1], 'w', newline='', encoding='utf-16'), "
        "delimiter='\\t', lineterminator='\\r\\n').writerows(rows)\" '" + tsv + "'";
    ASSERT_EQ(std::system(python.c_str()), 0);
    ASSERT_EQ(ReadFile(tsv).substr(0, 2), "\xFF\xFE");
    const CliResult r = RunCvthost({"convert", tsv, "-f", "tsv", "-t", "csv", "--to-code-page", "UTF-8", "-o", csv});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find("read as UTF-16LE (byte-order mark"), std::string::npos) << r.err;
    CsvReading reading;
    reading.originalDelimiter = "\t";
    reading.utf8 = true;
    reading.originalEncoding = "utf-16";
    ExpectSameCsvRows(tsv, csv, nullptr, reading);
    // The same rows without the mark, as a database's bulk export writes UTF-16.
    const std::string bare = dir / "bare.txt";
    WriteFile(bare, ReadFile(tsv).substr(2));
    const CliResult b = RunCvthost({"convert", bare, "-f", "tsv", "-t", "csv", "--to-code-page", "UTF-8", "-o", csv});
    ASSERT_EQ(b.exit, 0) << b.err;
    EXPECT_NE(b.err.find("read as UTF-16LE (no byte-order mark, but "), std::string::npos) << b.err;
    reading.originalEncoding = "utf-16-le";
    ExpectSameCsvRows(bare, csv, nullptr, reading);
}

// The detector's answers are uchardet's; Windows' detector answers otherwise, or not at all.
TEST(CvthostEncodingsFound, RealFilesInLegacyEncodingsAreReadInThemAndConvertLossFree) {
    // Vim's tutors as Debian installs them, and the Traditional Chinese fixture in Big5 (the
    // tutor in Big5 has broken pairs of its own).
    const struct {
        std::string path;
        std::string bytes;
        const char* told;
    } kCases[] = {
        {std::string(kTutors) + "tutor.ja.euc", "", "read as EUC-JP (not UTF-8 (byte 0xB6 at offset 91), uchardet found EUC-JP"},
        {std::string(kTutors) + "tutor.ja.sjis", "", "read as 932 (not UTF-8 (byte 0x8B at offset 91), uchardet found SHIFT_JIS"},
        {std::string(kTutors) + "tutor.zh.euc", "", "read as 936 (not UTF-8 (byte 0xBB at offset 87), uchardet found GB18030"},
        {std::string(kTutors) + "tutor.ko.euc", "", "read as 949 (not UTF-8 (byte 0xBA at offset 85), uchardet found UHC"},
        {std::string(kTutors) + "tutor.ru.cp1251", "", "read as 1251 (not UTF-8 (byte 0xC4 at offset 84), uchardet found WINDOWS-1251"},
        {"big5.txt", InCodePage(ReadFixture("cli/cjk/chinese-traditional.txt"), "BIG5"), "read as 950 (not UTF-8"},
    };
    ScratchDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path, original = c.bytes;
        if (original.empty()) original = ReadFile(path);
        else WriteFile(path = dir / c.path, original);
        // Read and written in the encoding found: the same bytes, line ends aside.
        CliResult r = RunCvthost({"convert", path, "-f", "text", "-t", "text-unformatted", "-o", dir / "out.txt"});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        EXPECT_TRUE(WithoutCr(ReadFile(dir / "out.txt")) == WithoutCr(original));
        // And as UTF-8: what iconv reads them as.
        r = RunCvthost({"convert", path, "-f", "text", "-t", "text-unformatted", "--to-code-page", "UTF-8", "-q", "-o",
                        dir / "out.txt"});
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

// The file at path converted to UTF-8 with no encoding named: cvthost tells `told`, warns of
// nothing, and writes what iconv reads the file as in `encoding`.
void ExpectReadAsIconvReads(const std::string& path, const char* encoding, const std::string& told,
                            const ScratchDir& dir) {
    const CliResult r = RunCvthost({"convert", path, "-f", "text", "-t", "text-unformatted", "--to-code-page", "UTF-8",
                                    "--to-line-ends", "lf", "-o", dir / "out.txt"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    const CliResult iconv = RunProgram("/usr/bin/iconv", {"-f", encoding, "-t", "UTF-8", path});
    ASSERT_EQ(iconv.exit, 0);
    EXPECT_TRUE(ReadFile(dir / "out.txt") == WithoutCr(iconv.out));
}

// Latin pages the detector often names for Western text are taken where the text's letters
// show them: Czech, Polish, Hungarian and Turkish tutors in their ISO pages, and Turkish in 1254 with its
// quotes at 0x93 and 0x94 (controls in ISO-8859-9). Each reads as iconv reads it.
TEST(CvthostEncodingsFound, LatinPagesAreTakenWhereTheirLettersShowThem) {
    const struct {
        std::string path;
        const char* encoding;
        std::string told;
    } kCases[] = {
        {std::string(kTutors) + "tutor.cs", "ISO-8859-2", "read as 28592 (not UTF-8 (byte 0xED at offset 87), uchardet found ISO-8859-2: "},
        {std::string(kTutors) + "tutor.pl", "ISO-8859-2", "read as 28592 (not UTF-8 (byte 0xEA at offset 256), uchardet found ISO-8859-2: "},
        {std::string(kTutors) + "tutor.hu", "ISO-8859-2", "read as 28592 (not UTF-8 (byte 0xDC at offset 83), uchardet found ISO-8859-2: "},
        {std::string(kTutors) + "tutor.tr.iso9", "ISO-8859-9", "read as 28599 (not UTF-8 (byte 0xFE at offset 115), uchardet found ISO-8859-9: "},
        {"tutor.tr.1254", "CP1254", "read as 1254 (not UTF-8 (byte 0x93 at offset 81), uchardet found ISO-8859-9, in its Windows page"},
    };
    ScratchDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        if (c.path == "tutor.tr.1254") {
            std::string text = ReadFile(std::string(kTutors) + "tutor.tr.iso9");
            text.insert(text.find('\n') + 1, "\x93Vim\x94 \x96 \x85\n");
            WriteFile(path = dir / c.path, text);
        }
        ExpectReadAsIconvReads(path, c.encoding, c.told, dir);
    }
}

// Hungarian and Romanian translations, whose accented letters are mostly Western ones too:
// Hungarian with 9 of 264 such bytes ő and ű, read in ISO-8859-2 from the bytes it and 1252
// read differently; Romanian, which the detector calls ISO-8859-16, in ISO-8859-2 (ş ţ with the
// cedilla, as the file has them) or, with „quotes” at 0x84 and 0x94, in 1250. Each reads as
// iconv reads it in the encoding it was written in.
TEST(CvthostEncodingsFound, HungarianAndRomanianTextIsReadInItsPage) {
    const std::string hungarian = ReadFixture("cli/latin/hungarian.txt");
    const std::string romanian = ReadFixture("cli/latin/romanian.txt");
    const struct {
        std::string text;
        const char* encoding;
        std::string told;
    } kCases[] = {
        {hungarian, "ISO-8859-2",
         "read as 28592 (not UTF-8 (byte 0xE1 at offset 20), uchardet found ISO-8859-2: bytes it reads otherwise "
         "than 1252: 9, of them letters that 1252 reads as rare symbols or out of place: 9, Western letters in "
         "1252: 0;"},
        {hungarian, "CP1250", "read as 28592 (not UTF-8 (byte 0xE1 at offset 20), uchardet found ISO-8859-2: "},
        {romanian, "ISO-8859-2",
         "read as 28592 (not UTF-8 (byte 0xE3 at offset 3), uchardet found ISO-8859-16, whose Romanian letters "
         "this page holds, with ş ţ for ș ț: "},
        {romanian + "„Gata”\n", "CP1250",
         "read as 1250 (not UTF-8 (byte 0xE3 at offset 3), uchardet found ISO-8859-16, in its Windows page"},
    };
    ScratchDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.told);
        const std::string path = dir / "in.txt";
        WriteFile(path, InCodePage(c.text, c.encoding));
        ExpectReadAsIconvReads(path, c.encoding, c.told, dir);
    }
}

// Icelandic in Latin-1, which the detector calls ISO-8859-2: its ð and þ are Croatian đ and
// Romanian ţ there, but they stand among more acute vowels than Central European text has, so
// they are no evidence for that page and the text is read as 1252, as iconv reads it.
TEST(CvthostEncodingsFound, IcelandicTextStaysIn1252) {
    const std::string path = "/usr/share/vim/vim90/lang/menu_is_is.latin1.vim";
    CVT_SKIP_UNLESS_INSTALLED(path, "vim-runtime");
    ExpectReadAsIconvReads(path, "ISO-8859-1",
                           "read as 1252 (not UTF-8 (byte 0xCD at offset 33), uchardet's guess ISO-8859-2 is a Latin page",
                           ScratchDir());
}

TEST(CvthostEncodingsFound, AGuessTheDetectorCannotMakeWellIsToldAsTheFallback) {
    const struct {
        std::string bytes;
        const char* told;
    } kCases[] = {
        {"caf\xE9\n", "read as 1252 (not UTF-8 (byte 0xE9 at offset 3), uchardet's guess"},
        {"Gr\xFC\xDF" "e aus K\xF6ln\n", "read as 1252 (not UTF-8 (byte 0xFC at offset 2), uchardet's guess ISO-8859-1 is a Latin page"},
        {"\x9E\x8E\x9E\n", "read as 1252 (not UTF-8 (byte 0x9E at offset 0), no detector match"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.told);
        const CliResult r = RunCvthost({"convert", "-f", "text", "-t", "text-unformatted"}, c.bytes);
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        EXPECT_EQ(r.out, WithCrLf(c.bytes));
        EXPECT_EQ(RunCvthost({"convert", "-f", "text", "-t", "text-unformatted", "--quiet"}, c.bytes).err, "");
    }
}
#endif

TEST(CvthostEncodingsFound, StrayBytesOfUtf8AreKeptAsThemselvesAndCountedWhereTheyCannotBe) {
    // Japanese UTF-8 with three bytes of another editor's page in it.
    std::string text = ReadFixture("cli/cjk/japanese.txt");
    const size_t first = text.find('\n') + 1;
    text.insert(first, "\x93");
    text.insert(text.find('\n', text.size() / 2) + 1, "\xE9");
    text += "\x94\n";
    ScratchDir dir;
    WriteFile(dir / "in.txt", text);
    CliResult r = RunCvthost({"convert", dir / "in.txt", "-f", "text", "-t", "text-unformatted", "--to-code-page", "UTF-8",
                              "--to-line-ends", "lf", "-o", dir / "out.txt"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find("read as UTF-8 (found in its content, but for 3 stray byte(s), the first 0x93 at offset " +
                         std::to_string(first)),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFile(dir / "out.txt") == text);
    // A stored format has no place for them.
    r = RunCvthost({"convert", dir / "in.txt", "-f", "text", "-t", "scriva-text", "-o", dir / "out.wst"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find("warning: " + dir / "in.txt" + ": 3 byte(s) that begin no UTF-8 character, which the input was "
                         "read as, stored with values that only this conversion knows; the first byte 0x93 at line 2, "
                         "column 1 (byte " + std::to_string(first) + ")"),
              std::string::npos)
        << r.err;
}

TEST(CvthostEncodingsFound, UntilItsFirstNonAsciiByteAFileIsLookedAtFurther) {
    const std::string ascii(kFirstBlockSize + 1000, 'a');
    std::string lines;
    for (size_t i = 0; i < ascii.size(); i += 64) lines += ascii.substr(i, 63) + "\n";
    const std::string utf8 = lines + "Caf\xC3\xA9 cr\xC3\xA8me\n", page = lines + "Caf\xE9\n";
    ScratchDir dir;
    WriteFile(dir / "utf8.txt", utf8);
    CliResult r = RunCvthost({"convert", dir / "utf8.txt", "-f", "text", "-t", "text-unformatted", "--to-line-ends",
                              "lf", "-o", dir / "out.txt"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find("read as UTF-8 (found in its content from byte " + std::to_string(lines.size() + 3) + " on"),
              std::string::npos)
        << r.err;
    // The document page is chosen by the same bytes, and says so.
    EXPECT_NE(r.err.find("document page 1252 (it holds every character of the bytes looked at from byte " +
                         std::to_string(lines.size() + 3) + " on;"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(ReadFile(dir / "out.txt") == utf8);

    // Standard input cannot be looked at again: UTF-8 is the guess, told, and a later byte that
    // is no UTF-8 is warned of at its offset (kept as itself where the document page has a
    // code free to carry it: none of Windows' single-byte pages has one).
    r = RunCvthost({"convert", "-f", "text", "-t", "text-unformatted", "--to-line-ends", "lf"}, page);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.err.find("read as UTF-8 (its first MiB is ASCII and standard input cannot be looked at further"),
              std::string::npos)
        << r.err;
    const std::string place = "at line " + std::to_string(std::count(lines.begin(), lines.end(), '\n') + 1) +
                              ", column 4 (byte " + std::to_string(lines.size() + 3) + ")";
    const bool kept = r.err.find("warning: standard input: 1 byte(s) that begin no UTF-8 character, which the input "
                                 "was read as, each written as itself; the first byte 0xE9 " + place) != std::string::npos;
    const bool replaced = r.err.find("warning: standard input: 1 byte sequence(s) that are no character of the input's "
                                     "encoding, replaced by '?'; the first " + place) != std::string::npos;
    EXPECT_TRUE(kept || replaced) << r.err;
    EXPECT_TRUE(r.out == (kept ? page : lines + "Caf?\n"));
}

}  // namespace
}  // namespace cvt::testing
