// Conversions through the cvthost binary: every pair of import and export formats gives what
// the host library gives for the same settings, standard input and output work, names and
// numbers choose the same formats, and the formats listing follows the modules' lists.
#include <gtest/gtest.h>

#include "host/conversion.h"
#include "host/iconv_character_model.h"
#include "host/stream_text.h"
#include "tests/cli/cvthost_runner.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

// The settings the command lines below give: the defaults and a fixed date.
const std::vector<std::string> kSettings = {"--date", "1996-03-07T13:05", "--quiet"};

struct Side {
    std::string format;  // as given to cvthost
    uint16_t id;         // 0: the stream text form
};

const Side kImports[] = {{"text", 160}, {"delimited", 163}, {"text-soft-returns", 166}, {"161", 161},
                         {"656", 656},  {"660", 660},       {"706", 706},               {"707", 707},
                         {"scriva-text", 681}, {"stream", 0}};
const Side kExports[] = {{"text", 160}, {"text-unformatted", 165}, {"delimited", 163}, {"161", 161},
                         {"657", 657},  {"656", 656}, {"scriva-document", 164}, {"scriva-text", 681},
                         {"stream", 0}};

const DriverModule& ModuleOf(uint16_t id) { return id == 681 ? Scrivatext() : Plaincnv(); }

// A host set up as cvthost sets one up for kSettings.
struct ReferenceHost {
    IconvCharacterModel model{1252};
    Host host;
    MemoryOutput* out;
    ReferenceHost() {
        host.SetCharacterModel(&model);
        host.fromDir().codePage = 1252;
        host.toDir().codePage = 1252;
        host.fromDir().lineWidth = 80 * 120;
        host.SetDate(1996, 3, 7, 5, 13, 5);
        auto output = std::make_unique<MemoryOutput>();
        out = output.get();
        host.SetOutput(std::move(output));
    }
};

// What the library makes of the input for one pair.
std::string ReferenceOutput(const Side& from, const Side& to, const std::string& input) {
    ReferenceHost ref;
    ref.host.SetInput(MemoryInput(input));
    std::vector<Packet> packets;
    if (from.id == 0) {
        std::string error;
        EXPECT_TRUE(LoadStream(input, &packets, &error)) << error;
    } else if (to.id == 0) {
        RecordingSink sink;
        ref.host.SetSink(&sink);
        RunImport(ModuleOf(from.id), ref.host, from.id);
        return DumpStream(sink.packets);
    } else {
        RunChain(ModuleOf(from.id), from.id, ModuleOf(to.id), to.id, ref.host);
        return ref.out->bytes();
    }
    if (to.id == 0) return DumpStream(packets);
    RunExport(ModuleOf(to.id), ref.host, to.id, packets);
    return ref.out->bytes();
}

std::string InputFor(const Side& from) {
    if (from.id == 0) return ReadFixture("cli/letter.stream");
    if (from.id == 163) return ReadFixture("cli/data.csv");
    if (from.id != 681) return ReadFixture("cli/letter.txt");
    // A Scriva text-only file of the letter, written by the library.
    ReferenceHost ref;
    ref.host.SetInput(MemoryInput(ReadFixture("cli/letter.txt")));
    RunChain(Plaincnv(), 160, Scrivatext(), 681, ref.host);
    return ref.out->bytes();
}

TEST(CvthostConversions, EveryPairOfFormatsGivesWhatTheHostLibraryGives) {
    ScratchDir dir;
    for (const Side& from : kImports) {
        const std::string input = InputFor(from);
        const std::string path = dir / ("input-" + from.format);
        WriteFile(path, input);
        for (const Side& to : kExports) {
            SCOPED_TRACE(from.format + " -> " + to.format);
            std::vector<std::string> args = {"convert", path, "-f", from.format, "-t", to.format};
            args.insert(args.end(), kSettings.begin(), kSettings.end());
            const CliResult r = RunCvthost(args);
            EXPECT_EQ(r.exit, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(Escaped(r.out), Escaped(ReferenceOutput(from, to, input)));
        }
    }
}

TEST(CvthostConversions, StandardInputToStandardOutput) {
    const std::string text = "Hello\r\nWorld\r\n";
    CliResult r = RunCvthost({"convert", "-f", "text", "-t", "text-unformatted"}, text);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, text);
    r = RunCvthost({"convert", "-", "-o", "-", "-f", "160", "-t", "165"}, text);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, text);
    r = RunCvthost({"dump", "-f", "text"}, text);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "justification\ntext \"Hello\" hard-return \"World\" hard-return\n");
    EXPECT_EQ(RunCvthost({"convert", "-f", "text", "-t", "stream"}, text).out, r.out);
    // And back: the stream text form drives the export.
    const CliResult back = RunCvthost({"convert", "-f", "stream", "-t", "text-unformatted"}, r.out);
    EXPECT_EQ(back.exit, 0) << back.err;
    EXPECT_EQ(back.out, text);
}

TEST(CvthostConversions, AnOutputFileHoldsWhatStandardOutputWouldHold) {
    ScratchDir dir;
    const std::string input = dir / "letter.txt";
    WriteFile(input, ReadFixture("cli/letter.txt"));
    const CliResult toStdout = RunCvthost({"convert", input, "-f", "text", "-t", "scriva-text"});
    const CliResult toFile = RunCvthost({"convert", input, "-f", "text", "-t", "scriva-text", "-o", dir / "out.wst"});
    EXPECT_EQ(toFile.exit, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(ReadFile(dir / "out.wst"), toStdout.out);
    EXPECT_EQ(dir.Entries().size(), 2u);
}

TEST(CvthostConversions, SettingsReachTheDrivers) {
    const std::string csv = "a;'b c';d|e;f|";
    // Import strings from the options, export strings of their own.
    const CliResult r = RunCvthost({"convert", "-f", "delimited", "-t", "stream", "--field-delimiter", ";",
                                    "--record-delimiter", "|", "--quote", "'"},
                                   csv);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("text \"b c\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("delimited-record-end"), std::string::npos) << r.out;
    // A line width of 20 columns puts the soft-return zone at columns 10 and beyond.
    const CliResult soft =
        RunCvthost({"dump", "-f", "text-soft-returns", "--line-width", "20"}, "0123456789\nshort\n");
    EXPECT_EQ(soft.exit, 0) << soft.err;
    EXPECT_EQ(soft.out, "justification\ntext \"0123456789\" soft-return \"short\" hard-return\n");
    // The end mark is a character only when asked.
    const CliResult mark = RunCvthost({"dump", "-f", "text", "--end-mark-is-character"}, "a\x1A" "b");
    EXPECT_EQ(mark.out, "text \"a\" 0x001A \"b\"\n");
    EXPECT_EQ(RunCvthost({"dump", "-f", "text"}, "a\x1A" "b").out, "justification\ntext \"a\"\n");
}

TEST(CvthostConversions, FormatsListsEachDirectionInTheModulesOrder) {
    const CliResult r = RunCvthost({"formats"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const size_t exports = r.out.find("Export formats");
    ASSERT_NE(exports, std::string::npos);
    const std::string importPart = r.out.substr(0, exports), exportPart = r.out.substr(exports);
    auto inOrder = [](const std::string& text, const std::vector<std::string>& lines) {
        size_t at = 0;
        for (const std::string& line : lines) {
            const size_t found = text.find("\n  " + line, at);
            if (found == std::string::npos) return false;
            at = found + 1;
        }
        return true;
    };
    EXPECT_TRUE(inOrder(importPart, {"160   text", "163   delimited", "166   text-soft-returns", "161 ", "656 ",
                                     "660 ", "706 ", "707 ", "681   scriva-text", "-     stream"}))
        << importPart;
    EXPECT_TRUE(inOrder(exportPart, {"160   text", "165   text-unformatted", "163   delimited", "161 ", "657 ",
                                     "656 ", "681   scriva-text", "164   scriva-document", "-     stream"}))
        << exportPart;
    EXPECT_NE(importPart.find("plaincnv"), std::string::npos);
    EXPECT_NE(importPart.find("scrivatext"), std::string::npos);
    // The same listing from a folder named by option or environment.
    EXPECT_EQ(RunCvthost({"formats", "--modules", CVT_MODULE_DIR}).exit, 0);
    EXPECT_EQ(RunCvthost({"formats"}, "", {std::string("CVTHOST_MODULES=") + CVT_MODULE_DIR}).exit, 0);
}

}  // namespace
}  // namespace cvt::testing
