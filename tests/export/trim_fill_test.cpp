// TrimFill, reached through back tabs: fill taken back from the end of the line, never the
// format-164 prefix.
#include <gtest/gtest.h>

#include "tests/export/export_harness.h"

namespace cvt::testing {
namespace {

// Back tabs (fixed-length function 0xC1, kind 2) take bytes back with TrimFill: the first byte
// whatever it is, each further one only while the byte left last is the fill.
Packet BackTab() { return Packet::Function(0xC1, 0, {0x80}); }

TEST(TrimFill, TakesBackFillUpToTheFirstOtherByte) {
    struct Case { std::string line; std::string left; int16_t column; };
    const Case cases[] = {
        {"abcdef  ", "abcdef", 6},       // count 3 (column 8, stop 5): both spaces, not the f
        {"abcdefgh", "abcdefg", 7},      // count 3: only the last letter
        {"      abc", "      ab", 8},    // count 4: the c, then the b is no fill
        {"", "", 0},                     // column 0: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ExportRun run(160);
        if (!c.line.empty()) run.Text(c.line);
        EXPECT_EQ(run.Send(BackTab()), 0);
        EXPECT_EQ(run.Buffered(), c.left);
        EXPECT_EQ(run.State().column, c.column);
        run.Close();
    }
}

TEST(TrimFill, WorksWhileSuppressed) {
    ExportRun run(160);
    run.Text("abcdef  ");
    run.Send(layout::Suppression());
    run.Send(BackTab());
    EXPECT_EQ(run.Buffered(), "abcdef");
    run.Send(layout::Suppression());
    run.Close();
}

TEST(DocumentPrefix, ABackTabAtTheStartTakesNothingFromThePrefix) {
    ExportRun run(164);
    run.Send(BackTab());
    EXPECT_EQ(run.State().outCount, 66);
    run.Text("A");
    run.Close();
    EXPECT_EQ(run.Output(), DocumentPrefix() + "A") << Escaped(run.Output());
}

}  // namespace
}  // namespace cvt::testing
