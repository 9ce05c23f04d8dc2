// cvthost's failures: each names the file, exits with 1, and leaves no output file behind
// and an existing one untouched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "host/platform.h"
#include "tests/cli/cvthost_runner.h"

namespace cvt::testing {
namespace {

// Runs cvthost in a scratch folder that holds a good input and an output file with bytes already
// in it, then checks the exit status, standard error and what is left on disk. Tests break one
// thing: a path, the input's bytes, a module, or a call made to fail through CVTHOST_FAIL_CALL.
// Where the existing output is at stake they end in ExpectOutputUntouched, which relies on the
// text that SetUp wrote, so a test that converts more than once writes that text again before each
// run that may fail. The last two tests cover runs that succeed: the output replaced, and lost
// characters counted as warnings.
class CvthostErrors : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so these files start afresh every time. The
    // output's text differs from anything converting this input would give, so even a truncated or
    // partly written file shows.
    void SetUp() override {
        input = dir / "in.txt";
        output = dir / "out.txt";
        WriteFile(input, "Hello\r\nworld\r\n");
        WriteFile(output, "precious");
    }

    // The output file still holds its old bytes and nothing else was left in the folder.
    void ExpectOutputUntouched() {
        EXPECT_EQ(ReadFile(output), "precious");
        // The list holds the names that tests here create themselves, whether or not the present
        // test did; a temporary file left beside the output fails by its name. A test that adds a
        // file under another name and then calls this must add the name here.
        for (const std::string& name : dir.Entries())
            EXPECT_TRUE(name == "in.txt" || name == "out.txt" || name == "odd.wst" || name == "sub") << name;
    }

    ScratchDir dir;
    std::string input;
    std::string output;
};

TEST_F(CvthostErrors, AMissingInputIsNamedAndNothingIsWritten) {
    const std::string missing = dir / "missing.txt";
    // The output is a name that does not exist yet, so that creating it, even empty, would be
    // seen.
    const CliResult r = RunCvthost({"convert", missing, "-f", "text", "-t", "text", "-o", dir / "new.txt"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find(missing + ": No such file or directory"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir / "new.txt"));
}

TEST_F(CvthostErrors, AnInputThatIsAFolderCannotBeRead) {
    const CliResult r = RunCvthost({"convert", dir.path(), "-f", "text", "-t", "text", "-o", output});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find(dir.path() + ": is a directory"), std::string::npos) << r.err;
    ExpectOutputUntouched();
}

TEST_F(CvthostErrors, AnUnwritableOutputIsNamed) {
    const std::string nowhere = dir / "no-such-folder/out.txt";
    CliResult r = RunCvthost({"convert", input, "-f", "text", "-t", "text", "-o", nowhere});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find(nowhere + ": cannot be written: No such file or directory"), std::string::npos) << r.err;

    // The second case is a target that exists but is a folder, which has its own message.
    std::filesystem::create_directory(dir / "sub");
    r = RunCvthost({"convert", input, "-f", "text", "-t", "text", "-o", dir / "sub"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find(dir / "sub" + ": is a directory"), std::string::npos) << r.err;
}

TEST_F(CvthostErrors, AFailedWriteFailsTheConversion) {
#ifdef _WIN32
    // Windows has no device that fails every write; standard output opened for reading only
    // fails every write as well.
    const CliResult r = RunProgram(CvthostPath(), {"convert", input, "-f", "text", "-t", "text"}, "", {}, true);
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("standard output: "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
#else
    // /dev/full opens normally and fails on writing, so the error comes from the write and not
    // from opening the output.
    const CliResult r = RunCvthost({"convert", input, "-f", "text", "-t", "text", "-o", "/dev/full"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("/dev/full: No space left on device"), std::string::npos) << r.err;
#endif
}

struct StatusCase {
    // The whole setting for the environment: the call's name, which call of that name fails,
    // counted from 1, and the status it gives. ReadByte:3:0x1234 makes the third ReadByte give
    // 0x1234.
    const char* fault;    // CVTHOST_FAIL_CALL
    const char* to;       // export format
    const char* message;  // part of standard error
};

// A driver status other than the normal end is reported with its number, and the output file
// is left as it was.
TEST_F(CvthostErrors, ADriverStatusIsReportedWithItsNumber) {
    // The messages also tell the stage: a failing AllocState or AllocBlock is "could not start", a
    // failure midway is "stopped", and a failing FreeState is "ended". The side is named with its
    // format, as the import or the export.
    const StatusCase cases[] = {
        {"CVTHOST_FAIL_CALL=PutPacket:1:0x8006", "text", "stopped with status 0x8006"},
        {"CVTHOST_FAIL_CALL=ReadByte:3:0x8002", "text", "read error"},
        {"CVTHOST_FAIL_CALL=ReadByte:3:0x1234", "scriva-text", "the import (text (160)) stopped with status 0x1234"},
        {"CVTHOST_FAIL_CALL=AllocState:1:0x8004", "text", "could not start: status 0x8004 (out of memory)"},
        {"CVTHOST_FAIL_CALL=AllocBlock:1:0x8004", "scriva-text", "the export (scriva-text (681)) could not start"},
        {"CVTHOST_FAIL_CALL=WriteWord:1:0x8003+", "scriva-text", "the export (scriva-text (681)) stopped with status 0x8003"},
        {"CVTHOST_FAIL_CALL=FreeState:1:0x4321", "stream", "the import (text (160)) ended with status 0x4321"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.fault);
        // Written again for each case, so that one case that replaces the file does not fail the
        // ones after it.
        WriteFile(output, "precious");
        const CliResult r = RunCvthost({"convert", input, "-f", "text", "-t", c.to, "-o", output}, "", {c.fault});
        EXPECT_EQ(r.exit, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(output + ": not written"), std::string::npos) << r.err;
        ExpectOutputUntouched();
    }
}

// A packet the host refuses is missing from the output, also the last one, which the import
// sends from its Close and reports nothing of: the conversion fails whichever packet it was.
TEST_F(CvthostErrors, ARefusedPacketFailsTheConversionWhereverItFalls) {
    for (const char* to : {"text", "scriva-text", "stream"}) {
        WriteFile(output, "precious");
        // A run without a fault gives the bytes that a successful run below is held to.
        ASSERT_EQ(RunCvthost({"convert", input, "-f", "text", "-t", to, "-o", output}).exit, 0);
        const std::string complete = ReadFile(output);
        for (int nth = 1; nth <= 3; ++nth) {
            const std::string fault = "CVTHOST_FAIL_CALL=PutPacket:" + std::to_string(nth) + ":0x8006";
            SCOPED_TRACE(std::string(to) + ", " + fault);
            WriteFile(output, "precious");
            const CliResult r = RunCvthost({"convert", input, "-f", "text", "-t", to, "-o", output}, "", {fault});
            // Success is accepted only with the complete output, which leaves room for an nth that
            // the import never reaches. A refused packet that went unreported would exit with 0
            // and differ from the complete bytes.
            if (r.exit == 0) {
                EXPECT_EQ(ReadFile(output), complete);
            } else {
                EXPECT_EQ(r.exit, 1);
                EXPECT_NE(r.err.find("0x8006"), std::string::npos) << r.err;
                ExpectOutputUntouched();
            }
        }
    }
    // The loop above would also pass if no fault ever took effect; this fixed case demands the
    // failure and its full message.
    WriteFile(output, "precious");
    const CliResult r = RunCvthost({"convert", input, "-f", "text", "-t", "scriva-text", "-o", output}, "",
                                   {"CVTHOST_FAIL_CALL=PutPacket:2:0x8006"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find(output + ": a packet of the import was refused with status 0x8006; the output lacks it"),
              std::string::npos)
        << r.err;
    ExpectOutputUntouched();
}

TEST_F(CvthostErrors, AScrivaFileWithAnOddByteReportsTheLastByte) {
    const std::string odd = dir / "odd.wst";
    // The length is given because the text holds zero bytes; without it the string would end after
    // "A". The five bytes make two pairs and leave 0x43 alone at offset 4.
    WriteFile(odd, std::string("A\0B\0C", 5));
    const CliResult r = RunCvthost({"convert", odd, "-f", "scriva-text", "-t", "text", "-o", output});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find(odd + ": odd number of bytes (5): the last byte 0x43 at offset 4"), std::string::npos)
        << r.err;
    ExpectOutputUntouched();
}

TEST_F(CvthostErrors, ABadStreamLineIsNamedWithItsNumber) {
    WriteFile(input, "text \"a\"\n# fine\nno-such-packet\n");
    const CliResult r = RunCvthost({"convert", input, "-f", "stream", "-t", "text", "-o", output});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find(input + ": line 3, column 1: "), std::string::npos) << r.err;
    ExpectOutputUntouched();
}

TEST_F(CvthostErrors, MissingModulesAreNamed) {
    const CliResult r = RunCvthost({"formats", "--modules", dir.path()});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("are not in " + dir.path()), std::string::npos) << r.err;
    // The same folder, named through the environment instead of the option.
    const CliResult env = RunCvthost({"convert", input, "-f", "text", "-t", "text"}, "",
                                     {"CVTHOST_MODULES=" + dir.path()});
    EXPECT_EQ(env.exit, 1);
    EXPECT_NE(env.err.find("are not in " + dir.path()), std::string::npos) << env.err;
}

// A conversion loads only the modules of its two formats: with a scrivatext that cannot be
// loaded, text to text still converts, and a conversion to scriva-text names the module.
TEST_F(CvthostErrors, OnlyTheModulesAConversionNeedsAreLoaded) {
    const std::string modules = dir / "sub";
    std::filesystem::create_directory(modules);
    const std::string suffix = platform::kModuleSuffix;
    std::filesystem::copy_file(std::string(CVT_MODULE_DIR) + "/plaincnv" + suffix, modules + "/plaincnv" + suffix);
    // The file is present but is no library, so it is the loading that fails, and only if it is
    // tried.
    WriteFile(modules + "/scrivatext" + suffix, "not a library");
    const CliResult text = RunCvthost({"convert", input, "-f", "text", "-t", "text", "-o", output, "--modules", modules});
    EXPECT_EQ(text.exit, 0) << text.err;
    EXPECT_EQ(ReadFile(output), "Hello\r\nworld\r\n");
    // The text conversion has just replaced the output, so the old bytes are put back before the
    // run that must fail.
    WriteFile(output, "precious");
    const CliResult scriva =
        RunCvthost({"convert", input, "-f", "text", "-t", "scriva-text", "-o", output, "--modules", modules});
    EXPECT_EQ(scriva.exit, 1);
    EXPECT_NE(scriva.err.find("scrivatext" + suffix), std::string::npos) << scriva.err;
    ExpectOutputUntouched();
}

// On Windows, where files have no permission bits, the replacement is checked without them.
TEST_F(CvthostErrors, ASuccessReplacesTheOutputAndKeepsItsMode) {
#ifndef _WIN32
    // With the common umask of 022 a new file would get 0644, so 0640 survives only if the mode is
    // carried over.
    chmod(output.c_str(), 0640);
#endif
    const CliResult r = RunCvthost({"convert", input, "-f", "text", "-t", "text-unformatted", "-o", output});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(ReadFile(output), "Hello\r\nworld\r\n");
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(stat(output.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
#endif
    // Just the input and the output: no temporary file remains after the replacement.
    EXPECT_EQ(dir.Entries().size(), 2u);
}

TEST_F(CvthostErrors, MissingCharactersAreCountedOnStandardError) {
    // 0xAA is no character of 1253 with either platform's tables (1252 has a character for every
    // byte on both); Cyrillic has no code in 1252.
    struct Missing {
        const char* codePage;
        const char* input;
    };
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape. The bad byte follows "a", hence byte 1 in the warning.
    const Missing cases[] = {{"1253", "a\xAA" "b\r\n"}};
    CliResult r;
    for (const Missing& c : cases) {
        SCOPED_TRACE(c.codePage);
        WriteFile(input, c.input);
        r = RunCvthost({"convert", input, "-f", "text", "-t", "text-unformatted", "--code-page", c.codePage});
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, "a?b\r\n");
        EXPECT_NE(r.err.find("warning: " + input + ": 1 code(s) with no character in the input's code page, "
                             "replaced; the first at byte 1"),
                  std::string::npos) << r.err;
    }
    // In 1251 these bytes are U+0410 and U+0411, so reading succeeds and the loss is on the
    // output's side: two '?', the first at output byte 0. Without -o the warning names standard
    // output.
    WriteFile(input, "\xC0\xC1\r\n");
    r = RunCvthost({"convert", input, "-f", "text", "--code-page", "1251", "-t", "text-unformatted",
                    "--to-code-page", "1252"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "??\r\n");
    EXPECT_NE(r.err.find("warning: standard output: 2 character(s) with no code in the output's encoding, "
                         "written as '?'; the first U+0410 at output byte 0"),
              std::string::npos) << r.err;
}

}  // namespace
}  // namespace cvt::testing
