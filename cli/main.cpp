// cvthost: the command-line converter. Dispatches the commands; a conversion is planned in
// plan.cpp and run in convert.cpp, many files at once in batch.cpp.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/convert.h"
#include "cli/formats.h"
#include "cli/identify.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/plan.h"
#include "cli/usage.h"
#include "host/code_page_character_model.h"
#include "host/platform.h"

#ifndef CVTHOST_VERSION
// Stands in when the build does not define the macro, so that --version still prints a version
// word.
#define CVTHOST_VERSION "0"
#endif

namespace cvt::cli {
namespace {

// Reports a mistake made before a command is settled: the message, then the short usage text, both
// on standard error so that standard output holds nothing but results. The exit status is
// returned, not raised, and travels back through Main to main.
int Usage(const std::string& message) {
    Say(message);
    std::fputs(kShortUsage, stderr);
    return kExitUsage;
}

// Reports a mistake inside a known command and points at that command's own help. The blank is
// joined to the name, so "dump" gives "Try 'cvthost dump --help'." and an empty name gives "Try
// 'cvthost --help'." without a double blank.
int UsageOf(const std::string& command, const std::string& message) {
    Say(message);
    std::fprintf(stderr, "Try 'cvthost %s--help'.\n", command.empty() ? "" : (command + " ").c_str());
    return kExitUsage;
}

// Runs convert and dump alike; the flag picks the option set, the help text and the name used in
// messages.
int Convert(const std::vector<std::string>& args, bool dump) {
    ConvertOptions options;
    std::string error;
    const char* name = dump ? "dump" : "convert";
    switch (ParseConvertArgs(args, dump, &options, &error)) {
    case ParseResult::Help:
        std::fputs(ConvertHelp(dump).c_str(), stdout);
        return kExitSuccess;
    case ParseResult::Error:
        return UsageOf(name, error);
    case ParseResult::Run:
        break;
    }
    // Tested before BuildPlan, because with --out-dir there may be many inputs, while the path
    // below plans and runs one conversion.
    if (!options.outDir.empty()) return RunBatch(options, name);
    CommandPlan plan;
    const int status = BuildPlan(options, &plan, &error);
    // Only a usage failure gets the hint about --help; any other failure is said plainly and its
    // status becomes the exit status.
    if (status == kExitUsage) return UsageOf(name, error);
    if (status != kExitSuccess) {
        Say(error);
        return status;
    }
    return RunConvert(plan);
}

// The modules are loaded in both modes, so --version also fails with kExitFailure when LoadModules
// does.
int ListModules(const std::string& folder, bool version) {
    Modules modules;
    std::string error;
    if (!LoadModules(folder, &modules, &error)) {
        Say(error);
        return kExitFailure;
    }
    if (version) {
        std::printf("cvthost %s\n", CVTHOST_VERSION);
        for (const DriverModule* module : modules.all())
            std::printf("%s %s\n", module->name().c_str(), module->path().c_str());
    } else {
        std::fputs(ListFormats(modules).c_str(), stdout);
    }
    return kExitSuccess;
}

int Formats(const std::vector<std::string>& args) {
    ConvertOptions options;
    std::string error;
    switch (ParseArgs(args, kFormats, &options, &error)) {
    case ParseResult::Help:
        std::fputs(FormatsHelp().c_str(), stdout);
        return kExitSuccess;
    case ParseResult::Error:
        return UsageOf("formats", "formats: " + error);
    case ParseResult::Run:
        break;
    }
    // ParseArgs gathers plain words as inputs without judging them. This command has no use for
    // any, so the first one is reported.
    if (!options.inputs.empty()) return UsageOf("formats", "formats: unknown argument '" + options.inputs[0] + "'");
    return ListModules(options.modules, false);
}

int CodePages(const std::vector<std::string>& args) {
    if (!args.empty()) return Usage("code-pages takes no arguments");
    std::fputs(CodePageCharacterModel::CodePageList().c_str(), stdout);
    return kExitSuccess;
}

int Help(const std::vector<std::string>& args) {
    if (args.empty()) std::fputs(MainHelp().c_str(), stdout);
    else if (args[0] == "convert") std::fputs(ConvertHelp(false).c_str(), stdout);
    else if (args[0] == "dump") std::fputs(ConvertHelp(true).c_str(), stdout);
    else if (args[0] == "formats") std::fputs(FormatsHelp().c_str(), stdout);
    else if (args[0] == "identify") std::fputs(IdentifyHelp().c_str(), stdout);
    else if (args[0] == "code-pages") std::fputs(kShortUsage, stdout);
    else return Usage("help: unknown command '" + args[0] + "'");
    return kExitSuccess;
}

// The options before a command: --help, --version, -l/--list, --modules.
int TopLevel(const std::vector<std::string>& args) {
    ConvertOptions options;
    std::string error;
    switch (ParseArgs(args, kTopLevel, &options, &error)) {
    case ParseResult::Help:
        std::fputs(MainHelp().c_str(), stdout);
        return kExitSuccess;
    case ParseResult::Error:
        return Usage(error);
    case ParseResult::Run:
        break;
    }
    if (!options.inputs.empty()) return Usage("unknown command '" + options.inputs[0] + "'");
    // Reached when --modules stands alone, for example: it only says where to look and asks for
    // nothing to be shown. When both --version and --list are given, the version is what
    // ListModules prints.
    if (!options.version && !options.list) return Usage("no command given");
    return ListModules(options.modules, options.version);
}

int Main(int argc, char** argv) {
    if (argc < 2) return Usage("no command given");
    const std::string command = argv[1];
    // With argc at 2 both pointers are equal and the list is empty; the test above rules out a
    // smaller argc.
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "help") return Help(args);
    if (command == kWorkerCommand) return RunBatchWorker(args);
    if (command == "convert") return Convert(args, false);
    if (command == "dump") return Convert(args, true);
    if (command == "identify") return RunIdentify(args);
    if (command == "formats") return Formats(args);
    if (command == "code-pages") return CodePages(args);
    // The list starts at argv + 1 here, not argv + 2, because the first word is itself an option
    // that TopLevel has to parse.
    if (!command.empty() && command[0] == '-') return TopLevel(std::vector<std::string>(argv + 1, argv + argc));
    return Usage("unknown command '" + command + "'");
}

}  // namespace
}  // namespace cvt::cli

int main(int argc, char** argv) {
    // Comes before Main, so that the streams are switched before anything is read or written on
    // them.
    cvt::platform::UseBinaryStandardStreams();
    return cvt::cli::Main(argc, argv);
}
