// The field delimiter found from the first lines of delimited text.
#include <gtest/gtest.h>

#include "host/field_delimiter.h"

namespace cvt {
namespace {

TEST(FieldDelimiter, TheCandidateThatSplitsEveryLineAlikeWins) {
    struct Case {
        const char* name;
        std::string text;
        bool whole;
        bool found;
        std::string delimiter;
        size_t fields;
    };
    const Case cases[] = {
        {"comma", "a,b,c\r\n1,2,3\r\n", true, true, ",", 3},
        // Decimal commas: the header has none, so the comma splits the lines unalike.
        {"semicolon with decimal commas", "Datum;Wert;Regen\r\n2012/01/01;0,0;12,8\r\n2012/01/02;1,5;0\r\n", true, true,
         ";", 3},
        {"tab", "name\tvalue\nx, y\t1\n", true, true, "\t", 2},
        {"pipe", "PNP0A03|PCI bus\nPNP0C0F|PCI interrupt link\n", true, true, "|", 2},
        // Both split alike: the comma wins the tie.
        {"tie goes to the comma", "a,b;c\n1,2;3\n", true, true, ",", 2},
        // Delimiters and line ends inside quotes count for nothing.
        {"quoted", "\"a;b\",c\n\"x\ny\",z\n", true, true, ",", 2},
        {"doubled quote", "\"say \"\"hi;\"\"\",1\n2,3\n", true, true, ",", 2},
        {"empty lines are left out", "a;b\n\n\r\nc;d\n", true, true, ";", 2},
        {"CR line ends", "a;b\rc;d\r", true, true, ";", 2},
        // A line cut off by the block's end is left out, unless the text is all there: then
        // the last line, which has no semicolon, leaves none of them on every line.
        {"cut last line", "a;b\nc;d\ne", false, true, ";", 2},
        {"whole last line counts", "a;b\ne;f;g\nh", true, false, ",", 0},
        {"one column", "a\nb\n", true, false, ",", 0},
        {"nothing alike", "a,b\nc;d\n", true, false, ",", 0},
        {"empty", "", true, false, ",", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldDelimiterFinding f = FindFieldDelimiter(std::string_view(c.text), "\"", c.whole);
        EXPECT_EQ(f.found(), c.found);
        EXPECT_EQ(f.delimiter, c.delimiter);
        EXPECT_EQ(f.fields, c.fields);
        // Decoded text gives the same answer.
        const std::u32string wide(c.text.begin(), c.text.end());
        const FieldDelimiterFinding w = FindFieldDelimiter(std::u32string_view(wide), "\"", c.whole);
        EXPECT_EQ(w.delimiter, c.delimiter);
        EXPECT_EQ(w.fields, c.fields);
    }
}

// Ragged records: no candidate splits every line alike, and the one on every line is taken.
TEST(FieldDelimiter, RaggedLinesTakeTheCandidateOnEveryLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string delimiter;
        size_t fewest, most;
    };
    const Case cases[] = {
        // A table whose later rows fill columns added over time.
        {"columns added later", "version,codename,created,release,eol,eol-lts\n1.1,Buzz,1993,1996,1997\n"
                                "2.0,Hamm,1997,1998,2000\n8,Jessie,2013,2015,2018,2020\n",
         ",", 5, 6},
        // Decimal commas in some rows only; the semicolon is on every line.
        {"semicolon, decimal commas", "Ort;Wert\nBonn;1,5;2,5\nKiel;3\n", ";", 2, 3},
        // Both are on every line: the one whose common count holds for more lines.
        {"the steadier of two", "a;b,c;d\ne;f,g,h;i\nj;k,l,m,n;o;p\n", ";", 3, 4},
        // A quoted line end does not end the line.
        {"quoted line end", "a,\"x\ny\",b\nc,d\n", ",", 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldDelimiterFinding f = FindFieldDelimiter(std::string_view(c.text), "\"", true);
        EXPECT_TRUE(f.found());
        EXPECT_EQ(f.basis, c.fewest == c.most ? FieldDelimiterBasis::Alike : FieldDelimiterBasis::OnEveryLine);
        EXPECT_EQ(f.delimiter, c.delimiter);
        EXPECT_EQ(f.fields, c.fewest);
        EXPECT_EQ(f.mostFields, c.most);
    }
}

// A spreadsheet's export with lines of title above its table: no candidate is on every line,
// and the one that splits half the lines alike or more is taken.
TEST(FieldDelimiter, ATableBelowTitleLinesTakesTheDelimiterOfMostLines) {
    std::string text = "Kontoauszug\r\nKonto: 12345\r\n\r\nDatum;Text;Betrag\r\n";
    for (int i = 0; i < 4; ++i) text += "01.02.2026;Miete, Februar;-850,00\r\n";
    FieldDelimiterFinding f = FindFieldDelimiter(std::string_view(text), "\"", true);
    EXPECT_EQ(f.basis, FieldDelimiterBasis::MostLines);
    EXPECT_EQ(f.delimiter, ";");
    EXPECT_EQ(f.fields, 3u);
    EXPECT_EQ(f.linesSplit, 5u);
    EXPECT_EQ(f.lines, 7u);
    // Fewer than half the lines alike: nothing found, the comma.
    f = FindFieldDelimiter(std::string_view("title\nmore\nx\na;b\n"), "\"", true);
    EXPECT_FALSE(f.found());
    EXPECT_EQ(f.delimiter, ",");
}

TEST(FieldDelimiter, OnlyTheFirstLinesAreLookedAtAndAnEmptyQuoteQuotesNothing) {
    std::string text;
    for (size_t i = 0; i < kFieldDelimiterLines; ++i) text += "a;b\n";
    text += "a;b;c;d\n";  // past the lines looked at
    FieldDelimiterFinding f = FindFieldDelimiter(std::string_view(text), "\"", true);
    EXPECT_EQ(f.delimiter, ";");
    EXPECT_EQ(f.lines, kFieldDelimiterLines);
    f = FindFieldDelimiter(std::string_view("\"a;b\n\"c;d\n"), "", true);
    EXPECT_EQ(f.delimiter, ";");
}

}  // namespace
}  // namespace cvt
