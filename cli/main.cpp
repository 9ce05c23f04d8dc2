// cvthost: the command-line converter. Dispatches the commands; the work is in convert.cpp.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/convert.h"
#include "cli/formats.h"
#include "cli/options.h"
#include "cli/plan.h"
#include "cli/usage.h"
#include "host/iconv_character_model.h"

namespace cvt::cli {
namespace {

int Usage(const std::string& message) {
    std::fprintf(stderr, "cvthost: %s\n%s", message.c_str(), kShortUsage);
    return kExitUsage;
}

int Convert(const std::vector<std::string>& args, bool dump) {
    ConvertOptions options;
    std::string error;
    switch (ParseConvertArgs(args, dump, &options, &error)) {
    case ParseResult::Help:
        std::fputs(dump ? kDumpHelp : kConvertHelp, stdout);
        return kExitSuccess;
    case ParseResult::Error:
        std::fprintf(stderr, "cvthost: %s\nTry 'cvthost %s --help'.\n", error.c_str(), dump ? "dump" : "convert");
        return kExitUsage;
    case ParseResult::Run:
        break;
    }
    CommandPlan plan;
    const int status = BuildPlan(options, &plan, &error);
    if (status == kExitUsage) {
        std::fprintf(stderr, "cvthost: %s\nTry 'cvthost %s --help'.\n", error.c_str(), dump ? "dump" : "convert");
        return status;
    }
    if (status != kExitSuccess) {
        std::fprintf(stderr, "cvthost: %s\n", error.c_str());
        return status;
    }
    return RunConvert(plan);
}

int Formats(const std::vector<std::string>& args) {
    std::string folder;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--modules" && i + 1 < args.size()) {
            folder = args[++i];
        } else if (args[i].rfind("--modules=", 0) == 0) {
            folder = args[i].substr(10);
        } else if (args[i] == "-h" || args[i] == "--help") {
            std::fputs("Usage: cvthost formats [--modules DIR]\n"
                       "Lists every format identifier of each direction with its module and description.\n",
                       stdout);
            return kExitSuccess;
        } else {
            return Usage("formats: unknown argument '" + args[i] + "'");
        }
    }
    Modules modules;
    std::string error;
    if (!LoadModules(folder, &modules, &error)) {
        std::fprintf(stderr, "cvthost: %s\n", error.c_str());
        return kExitFailure;
    }
    std::fputs(ListFormats(modules).c_str(), stdout);
    return kExitSuccess;
}

int CodePages(const std::vector<std::string>& args) {
    if (!args.empty()) return Usage("code-pages takes no arguments");
    std::fputs(IconvCharacterModel::CodePageList().c_str(), stdout);
    return kExitSuccess;
}

int Main(int argc, char** argv) {
    if (argc < 2) return Usage("no command given");
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "-h" || command == "--help") {
        std::fputs(kMainHelp, stdout);
        return kExitSuccess;
    }
    if (command == "help") {
        if (args.empty()) std::fputs(kMainHelp, stdout);
        else if (args[0] == "convert") std::fputs(kConvertHelp, stdout);
        else if (args[0] == "dump") std::fputs(kDumpHelp, stdout);
        else if (args[0] == "formats" || args[0] == "code-pages") std::fputs(kShortUsage, stdout);
        else return Usage("help: unknown command '" + args[0] + "'");
        return kExitSuccess;
    }
    if (command == "convert") return Convert(args, false);
    if (command == "dump") return Convert(args, true);
    if (command == "formats") return Formats(args);
    if (command == "code-pages") return CodePages(args);
    if (!command.empty() && command[0] == '-') return Usage("unknown option '" + command + "'");
    return Usage("unknown command '" + command + "'");
}

}  // namespace
}  // namespace cvt::cli

int main(int argc, char** argv) { return cvt::cli::Main(argc, argv); }
