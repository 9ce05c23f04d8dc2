// cvthost's command line: usage errors exit with 2 and say what is wrong; help lists every
// option.
#include <gtest/gtest.h>

#include "tests/cli/cvthost_runner.h"

namespace cvt::testing {
namespace {

// Drives the built programs as child processes and compares exit status, standard output and
// standard error with literal text, so no state passes from one run to the next. A table of bad
// command lines goes through one loop that asks the same of each; the help, the manual page and
// the bash completion are then checked against one another and against what a generator program
// prints. The two files compared come from the source folder, not the build folder. An entry here
// is the arguments after the program name and a piece of the expected message.
struct UsageCase {
    std::vector<std::string> args;
    const char* message;  // part of standard error
};

TEST(CvthostUsage, BadCommandLinesExitWithTwoAndSayWhy) {
    const std::vector<std::string> ok = {"-f", "text", "-t", "text"};
    // Puts the extra arguments behind a command line that is complete without them, so that the
    // message can only be about the extras: with({"-j", "0"}) gives convert -f text -t text -j 0.
    // Cases about the formats themselves are spelled out in full instead.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), ok.begin(), ok.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // Messages are matched as substrings, so most entries hold just the telling part. The second
    // "--what" entry ends in a line break on purpose: it matches only when nothing, such as a "did
    // you mean" suggestion, follows the option on that line. No file named here is created by the
    // test, so the message must come from checking the command line, not from reading input.
    const UsageCase cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {with({"--bogus"}), "unknown option '--bogus'"},
        {with({"--quiet=yes"}), "--quiet takes no value"},
        {{"convert", "-f", "nope", "-t", "text"}, "unknown format 'nope'"},
        {{"convert", "-f", "text-unformatted", "-t", "text"}, "an export format only"},
        {{"convert", "-f", "scriva-document", "-t", "text"}, "an export format only"},
        {{"convert", "-f", "text", "-t", "text-soft-returns"}, "an import format only"},
        {{"convert", "-f", "165", "-t", "text"}, "format 165 is not an import format"},
        {{"convert", "-f", "text", "-t", "166"}, "format 166 is not an export format"},
        {{"convert", "-f", "text", "-t", "999"}, "format 999 is not an export format"},
        {{"convert", "-t", "text"}, "no input format: give -f FORMAT (standard input has no extension)"},
        {{"convert", "-f", "text"}, "no output format"},
        {{"convert", "-f"}, "-f needs a value"},
        {{"convert", "a.txt", "b.txt", "-f", "text", "-t", "text"}, "only one input file"},
        {with({"--code-page", "1234"}), "unknown code page 1234"},
        {with({"--code-page", "NO-SUCH-THING"}), "see 'cvthost code-pages'"},
        {with({"--document-page", "UTF-8"}), "--document-page: UTF-8 is no code page"},
        {with({"--to-code-page", "NO-SUCH-THING"}), "does not know the encoding"},
        {with({"--field-delimiter", "\\q"}), "unknown escape \\q"},
        {with({"--record-delimiter", "\\x4"}), "two hexadecimal digits"},
        {with({"--field-delimiter", "\\x00"}), "NUL byte"},
        {with({"--quote", "1234567"}), "--quote: at most 6 bytes"},
        {with({"--strip", "123456789012345678901"}), "--strip: at most 20 bytes"},
        {with({"--line-width", "wide"}), "--line-width"},
        {with({"--line-width", "547"}), "--line-width"},
        {with({"--date", "1996-02-30"}), "no such date"},
        {with({"--date", "yesterday"}), "expected now, YYYY-MM-DD"},
        {with({"--merge", "sideways"}), "--merge"},
        {with({"--month-names", "a,b,c"}), "expected 12 names"},
        {with({"--weekday-names", "a,b"}), "expected 7 names"},
        {{"dump", "-f", "text", "-t", "text"}, "takes no -t"},
        {{"formats", "--what"}, "unknown option '--what'"},
        {{"--what"}, "unknown option '--what'"},
        {{"--what"}, "unknown option '--what'\n"},  // nothing near enough to suggest
        {{"convert", "-t", "text", "--out-dir", "out"}, "--out-dir needs the input files"},
        {{"convert", "-f", "text", "--out-dir", "out", "a.txt"}, "--out-dir needs -t FORMAT"},
        {{"convert", "-t", "text", "--out-dir", "out", "-o", "x", "a.txt"}, "cannot be given together"},
        {with({"-j", "0"}), "-j: expected a number"},
        {with({"--to-line-ends", "cf"}), "expected lf, cr or crlf"},
        // The nearest long option is suggested, when one is near.
        {with({"--codepage", "1252"}), "unknown option '--codepage' (did you mean --code-page?)"},
        {with({"--to-codepage", "1252"}), "(did you mean --to-code-page?)"},
        {with({"--strikt"}), "unknown option '--strikt' (did you mean --strict?)"},
        {{"--verison"}, "(did you mean --version?)"},
        {with({"--to-code-page", "ASCII//TRANSLIT"}), "the suffix //TRANSLIT is not supported"},
        {with({"--code-page", "UTF-8//IGNORE"}), "the suffix //IGNORE is not supported"},
        {{"convert", "-f", "text", "-t", "delimited", "--to-line-ends", "lf"}, "--to-line-ends applies to"},
        {{"convert", "-f", "text", "-t", "scriva-text", "--to-code-page", "UTF-8"}, "--to-code-page has no effect"},
        {{"convert", "notes.md", "-t", "text"}, "no input format: give -f FORMAT (the extension of 'notes.md'"},
        {{"convert", "-f", "text"}, "no output format: give -t FORMAT"},
        {{"convert", "-f", "text", "-o", "out.doc"}, "the extension of 'out.doc' names none"},
        {{"convert", "-f", "TEXT-UNFORMATTED", "-t", "text"}, "an export format only"},
        {{"code-pages", "x"}, "takes no arguments"},
    };
    for (const UsageCase& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const CliResult r = RunCvthost(c.args);
        // 2 is for a wrong command line; conversions that fail on their input are expected to give
        // 1 in the other tests.
        EXPECT_EQ(r.exit, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The quote is left open so that the hint may name either the program alone or one of its
        // commands.
        EXPECT_NE(r.err.find("Try 'cvthost"), std::string::npos) << r.err;
        // A usage error leaves standard output empty, so a pipe behind it gets no text that could
        // pass for a result.
        EXPECT_EQ(r.out, "");
    }
}

TEST(CvthostUsage, HelpListsEveryOptionWithAnExample) {
    const CliResult main = RunCvthost({"--help"});
    EXPECT_EQ(main.exit, 0);
    for (const char* word : {"convert", "dump", "formats", "code-pages", "Examples:", "Exit status"})
        EXPECT_NE(main.out.find(word), std::string::npos) << word;

    const CliResult convert = RunCvthost({"convert", "--help"});
    EXPECT_EQ(convert.exit, 0);
    for (const char* option :
         {"--from", "--to", "--output", "--modules", "--code-page", "--to-code-page", "--end-mark-is-character",
          "--field-delimiter", "--record-delimiter", "--quote", "--strip", "--to-field-delimiter",
          "--to-record-delimiter", "--to-quote", "--merge", "--line-width", "--date", "--month-names",
          "--weekday-names", "--quiet", "--progress", "--help", "--out-dir", "--jobs", "--report",
          "--to-line-ends", ".wst", "Examples:", "cvthost convert "})
        EXPECT_NE(convert.out.find(option), std::string::npos) << option;
    EXPECT_EQ(RunCvthost({"help", "convert"}).out, convert.out);
    EXPECT_EQ(RunCvthost({"dump", "--help"}).exit, 0);
    // The value name is part of the search: "--to FORMAT" cannot match longer options such as
    // --to-line-ends, so this looks for the option that dump refuses.
    EXPECT_EQ(RunCvthost({"dump", "--help"}).out.find("--to FORMAT"), std::string::npos);
    // These two belong to the program as a whole and are looked for in the general help, not in
    // that of convert.
    for (const char* option : {"--version", "--list"}) EXPECT_NE(main.out.find(option), std::string::npos) << option;
}

// The manual page's option list and the completion script are what the option table makes of
// them now; scripts/update-cli-docs.sh writes them again after a change to the table.
TEST(CvthostUsage, TheManualAndTheCompletionAreMadeFromTheOptionTable) {
    const std::string manual = ReadFile(std::string(CVT_SOURCE_DIR) + "/docs/cvthost.1");
    // The start is the line after the marker: the inner search finds the marker, the outer one the
    // line break that ends it, and 1 steps past that. With the marker at 100 and its line break at
    // 130, the block starts at 131.
    const size_t begin = manual.find("\n", manual.find(".\\\" BEGIN OPTIONS")) + 1;
    const size_t end = manual.find(".\\\" END OPTIONS");
    // Stops the test here, because the end goes into the length computed below.
    ASSERT_NE(end, std::string::npos);
    const CliResult made = RunProgram(BuiltProgram("cvthost_docs"), {"manual"});
    // Only the text between the two markers is compared; the rest of the page may be edited
    // freely.
    EXPECT_EQ(manual.substr(begin, end - begin), made.out) << "run scripts/update-cli-docs.sh";
    const CliResult completion = RunProgram(BuiltProgram("cvthost_docs"), {"completion"});
    // The completion script has no markers and must equal the generated text byte for byte.
    EXPECT_EQ(ReadFile(std::string(CVT_SOURCE_DIR) + "/cli/cvthost.bash-completion"), completion.out)
        << "run scripts/update-cli-docs.sh";
}

// The completion script is for bash, which Windows lacks: these run on Linux.
#ifndef _WIN32
// What bash offers after the words typed so far, through the completion script.
std::string Complete(const std::string& words) {
    // Does by hand what bash does at a Tab: fills COMP_WORDS, points COMP_CWORD at the last word
    // and calls the completion function. "cvthost con" makes two words, so the index is 1. The
    // words are pasted in unquoted for the shell to split, hence a caller writes '' for an empty
    // last word. The offers come back on one line, joined by spaces.
    const std::string script = "source '" + std::string(CVT_SOURCE_DIR) +
                               "/cli/cvthost.bash-completion'; COMP_WORDS=(" + words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _cvthost; echo \"${COMPREPLY[*]}\"";
    // The full path is needed, since execv does not search PATH.
    return RunProgram("/bin/bash", {"-c", script}).out;
}

TEST(CvthostUsage, TheCompletionOffersCommandsOptionsAndValues) {
    EXPECT_EQ(Complete("cvthost con"), "convert\n");
    EXPECT_EQ(Complete("cvthost convert --to-l"), "--to-line-ends\n");
    // The empty last word stands for a cursor after the space, where all values of the option are
    // offered, in this order.
    EXPECT_EQ(Complete("cvthost convert --to-line-ends ''"), "lf cr crlf\n");
    // Code pages by number and by name.
    EXPECT_EQ(Complete("cvthost convert --code-page 125"), "1250 1251 1252 1253 1254 1255 1256 1257 1258\n");
    EXPECT_EQ(Complete("cvthost convert --to-code-page UTF-1"), "UTF-16LE UTF-16BE\n");
    EXPECT_EQ(Complete("cvthost convert --document-page SHIFT"), "SHIFT_JIS SHIFT-JIS\n");
    EXPECT_EQ(Complete("cvthost convert -t scriva-"), "scriva-document scriva-text\n");
    // Fewer offers than for -t, as scriva-document is an export format only.
    EXPECT_EQ(Complete("cvthost convert -f scriva-"), "scriva-text\n");
    EXPECT_EQ(Complete("cvthost convert --merge tab-p"), "tab-page\n");
    // No offers still print the line break of echo.
    EXPECT_EQ(Complete("cvthost dump -t"), "\n");  // dump takes no -t
    // The cursor is still on -t itself, so the option is completed and not its value.
    EXPECT_EQ(Complete("cvthost convert -t"), "-t\n");
    EXPECT_EQ(Complete("cvthost --ver"), "--version\n");
}
#endif

TEST(CvthostUsage, TheManualPageNamesEveryOptionOfTheHelp) {
    const std::string manual = ReadFile(std::string(CVT_SOURCE_DIR) + "/docs/cvthost.1");
    const CliResult help = RunCvthost({"convert", "--help"});
    // Every long option of the help text appears in the manual page (with roff's \- dashes).
    size_t at = 0;
    while ((at = help.out.find("--", at)) != std::string::npos) {
        size_t end = at + 2;
        // Dashes inside a name belong to it, so --to-code-page is taken whole. The cast is needed
        // because isalnum is undefined for negative char values, which bytes above 0x7F can be.
        while (end < help.out.size() && (std::isalnum(static_cast<unsigned char>(help.out[end])) || help.out[end] == '-'))
            ++end;
        const std::string option = help.out.substr(at + 2, end - at - 2);
        // Moves on before the empty name is skipped; otherwise a bare "--" would be found again
        // for ever.
        at = end;
        if (option.empty()) continue;
        std::string roff = "\\-\\-";
        // In roff a plain "-" is a hyphen and "\-" the dash of an option, so to-quote is looked
        // for as \-\-to\-quote.
        for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(manual.find(roff), std::string::npos) << "--" << option;
    }
}

}  // namespace
}  // namespace cvt::testing
