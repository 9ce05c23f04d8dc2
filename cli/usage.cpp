// The help texts. The option lists come from the option table, so that the help, the manual
// page and the completion name the same options; docs/cvthost.1 says the rest at more length.
#include "cli/usage.h"

#include <vector>

#include "cli/formats.h"
#include "cli/options.h"
#include "host/code_page_character_model.h"

namespace cvt::cli {
namespace {

constexpr size_t kHelpColumn = 28;  // where the help text of an option begins

// "-f, --from FORMAT" or "    --quiet".
std::string Synopsis(const OptionEntry& option) {
    std::string text = option.shortName != '\0' ? std::string("-") + option.shortName + ", " : "    ";
    text += std::string("--") + option.longName;
    if (option.value != nullptr) text += std::string(" ") + option.value;
    return text;
}

std::string OptionLines(uint8_t command) {
    std::string out;
    for (const char* section : OptionSections()) {
        std::string lines;
        for (const OptionEntry& option : OptionTable()) {
            if ((option.commands & command) == 0 || std::string(option.section) != section) continue;
            std::string left = "  " + Synopsis(option);
            left += left.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - left.size(), ' ')
                                                   : "\n" + std::string(kHelpColumn, ' ');
            std::string help = option.help;
            for (size_t nl = help.find('\n'); nl != std::string::npos; nl = help.find('\n', nl + 1))
                help.insert(nl + 1, std::string(kHelpColumn, ' '));
            lines += left + help + "\n";
        }
        if (!lines.empty()) out += std::string("\n") + section + ":\n" + lines;
    }
    return out;
}

std::string ExtensionLines() {
    std::string out;
    for (const ExtensionRow& row : ExtensionTable()) {
        std::string left = std::string("  ") + row.extension;
        left.append(10 - left.size(), ' ');
        out += left + row.format + "\n";
    }
    return out;
}

// roff with every '-' written as "\-".
std::string RoffName(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// The words the shell offers for a kind of value.
std::string CompletionWords(Completion completion) {
    std::string words;
    auto add = [&](const std::string& word) { words += (words.empty() ? "" : " ") + word; };
    switch (completion) {
    case Completion::ImportFormat:
    case Completion::ExportFormat:
        for (const std::string& name :
             FormatNames(completion == Completion::ImportFormat ? Direction::Import : Direction::Export))
            add(name);
        break;
    case Completion::CodePage:
        for (const std::string& name : CodePageCharacterModel::KnownEncodingNames()) add(name);
        break;
    case Completion::MergeRow:
        for (const MergeRow& row : MergeRows()) add(row.name);
        break;
    case Completion::LineEnds: add("lf"); add("cr"); add("crlf"); break;
    default: break;
    }
    return words;
}

// What the manual says in front of (before) or after a section's options.
std::string SectionText(const std::string& section, bool before) {
    if (section == "Delimited text" && before)
        return "Strings take the escapes\n.BR \\et \", \" \\er \", \" \\en \", \" \\ef \", \" \\ev \", \" \\e\\e\n"
               "and\n.BI \\ex HH\n(two hexadecimal digits); a NUL byte is refused.\n";
    if (section == "Characters" && !before)
        return ".PP\nA byte or code with no character, and a character the target code page lacks, is replaced\n"
               "(the target gets\n.BR ? )\nand the number of replacements is reported on standard error; the "
               "conversion still\nsucceeds.\n"
               ".PP\nFrom plain or delimited text to plain or delimited text, a NUL byte comes out as itself,\n"
               "although the import drops it by its rules; into a Scriva format or a dump the NULs are\n"
               "dropped and reported with the offset of the first (a failure with\n.BR \\-\\-strict ).\n";
    return "";
}

}  // namespace

const char kShortUsage[] =
    "Usage: cvthost convert [INPUT] [-o OUTPUT] [-f FROM] [-t TO] [OPTIONS]\n"
    "       cvthost convert -t TO [-f FROM] --out-dir DIR [-j N] FILE...\n"
    "       cvthost dump [INPUT] [-o OUTPUT] [-f FROM] [OPTIONS]\n"
    "       cvthost identify [-t TO] [-f FROM] [--report FILE] FILE...\n"
    "       cvthost formats [--modules DIR]\n"
    "       cvthost code-pages\n"
    "Try 'cvthost --help'.\n";

std::string MainHelp() {
    return "cvthost: converts files through the plaincnv and scrivatext driver modules.\n"
           "\n"
           "Usage: cvthost COMMAND [ARGUMENTS]\n"
           "       cvthost --version | -l | --help\n"
           "\n"
           "Commands:\n"
           "  convert [INPUT] [-o OUTPUT] [-f FROM] [-t TO] [OPTIONS]\n"
           "                  read INPUT in format FROM, write OUTPUT in format TO, in one pass\n"
           "  convert -t TO [-f FROM] --out-dir DIR [-j N] FILE...\n"
           "                  convert many files, each to DIR, up to N at a time\n"
           "  dump [INPUT] [-o OUTPUT] [-f FROM] [OPTIONS]\n"
           "                  the same as convert with -t stream: shows the document stream\n"
           "  identify [-t TO] [-f FROM] [--report FILE] FILE...\n"
           "                  tells how each FILE is read and, with -t, what converting it\n"
           "                  to TO would lose, writing nothing\n"
           "  formats [--modules DIR]\n"
           "                  lists every format of each direction with its module\n"
           "  code-pages      lists the code pages known by number\n"
           "  help [COMMAND]  shows this text or a command's options\n" +
           OptionLines(kTopLevel) +
           "\n"
           "Formats: text (160), delimited (163), text-soft-returns (import 166),\n"
           "text-unformatted (export 165), scriva-document (export 164), scriva-text (681),\n"
           "any other listed number, and stream (the document stream's text form); names in any\n"
           "case, and the aliases csv, tsv (delimited by tabs) and txt.\n"
           "\n"
           "Examples:\n"
           "  cvthost convert letter.txt -t scriva-text -o letter.wst\n"
           "  cvthost convert letter.wst -t text --date 1996-03-07\n"
           "  cvthost dump data.csv\n"
           "  cvthost convert notes.stream -t text-unformatted\n"
           "  cvthost convert -t txt --out-dir out -j 4 *.wst\n"
           "  cvthost identify -t scriva-text archive/\n"
           "\n"
           "Exit status: 0 success, 1 the conversion (or one of many) failed, 2 a usage error.\n"
           "See 'cvthost convert --help' for the options, and the cvthost(1) manual page.\n";
}

std::string ConvertHelp(bool dump) {
    if (dump)
        return "Usage: cvthost dump [INPUT] [-o OUTPUT] [-f FROM] [OPTIONS]\n"
               "\n"
               "Writes the document stream that the import of FROM produces, in its text form: the same\n"
               "as 'cvthost convert -t stream'. Takes every option of convert but -t.\n" +
               OptionLines(kDump) +
               "\n"
               "Example:\n"
               "  cvthost dump letter.txt -f text\n";
    return "Usage: cvthost convert [INPUT] [-o OUTPUT] [-f FROM] [-t TO] [OPTIONS]\n"
           "       cvthost convert -t TO [-f FROM] --out-dir DIR [-j N] [--report FILE] FILE...\n"
           "\n"
           "Reads INPUT (standard input when missing or '-') through the import driver of FROM and\n"
           "writes OUTPUT (standard output when missing or '-') through the export driver of TO.\n"
           "A file OUTPUT is written to a temporary file beside it and renamed into place only when\n"
           "the conversion succeeds. With --out-dir, each FILE is converted on its own by one of\n"
           "up to N workers, one line per file on standard error; the exit status is 1 when any\n"
           "failed. A file whose output would replace an input of the batch is not converted.\n"
           "Strings of the delimited options take \\t \\r \\n \\f \\v \\\\ and \\xHH escapes.\n" +
           OptionLines(kConvert) +
           "\n"
           "File names: without -f or -t the extension names the format (in any case):\n" + ExtensionLines() +
           "With --out-dir, the output's extension is the format's: .txt (text, text-unformatted\n"
           "and the numbers laid out as text), .csv (delimited, csv), .tsv (tsv), .wst\n"
           "(scriva-text), .wsd (scriva-document), .stream (stream).\n"
           "\n"
           "Examples:\n"
           "  cvthost convert letter.txt -t scriva-text -o letter.wst\n"
           "  cvthost convert letter.wst -f scriva-text -t text-unformatted --code-page 932\n"
           "  cvthost convert data.csv -t text --merge tab-line\n"
           "  cvthost convert data.csv -o data.tsv\n"
           "  cvthost convert sjis.txt --code-page 932 -t text --to-code-page 936\n"
           "  cvthost convert letter.stream -t text --date 1996-03-07T13:05 --to-line-ends lf\n"
           "  cvthost convert -t txt --out-dir out -j 4 --report out/report.jsonl *.wst\n";
}

std::string IdentifyHelp() {
    return "Usage: cvthost identify [-t TO] [-f FROM] [OPTIONS] [--report FILE] FILE...\n"
           "\n"
           "A look at files before they are converted, writing nothing. For each FILE (a folder\n"
           "stands for the files in it) one line on standard output: the format it is read as (by\n"
           "-f, its extension, else text), the encoding it is read in and why, the document page,\n"
           "and what reading it loses; with -t, what converting it to TO would lose and where:\n"
           "exactly what 'cvthost convert' with the same options then tells. --report FILE appends\n"
           "one JSON line a file to FILE ('-': standard output, in place of the lines).\n"
           "Exit status: 0 when no file would lose anything, 1 when any would (or could not be\n"
           "read), 2 a usage error.\n" +
           OptionLines(kIdentify) +
           "\n"
           "Examples:\n"
           "  cvthost identify notes.txt letters/*.txt\n"
           "  cvthost identify -t scriva-text --report - archive/\n";
}

std::string FormatsHelp() {
    return "Usage: cvthost formats [--modules DIR]\n"
           "Lists every format identifier of each direction with its module and description.\n";
}

std::string ManualOptions() {
    std::string out = ".SH OPTIONS\n";
    std::vector<const char*> sections = OptionSections();
    for (const char* section : sections) {
        std::string entries;
        for (const OptionEntry& option : OptionTable()) {
            if (std::string(option.section) != section) continue;
            entries += ".TP\n";
            const std::string longName = "\\-\\-" + RoffName(option.longName);
            const std::string value = option.value != nullptr ? std::string(" \\fI") + RoffName(option.value) + "\\fR" : "";
            if (option.shortName != '\0')
                entries += std::string(".BR \\-") + option.shortName + " \", \" " + longName + (value.empty() ? "" : " \"" + value + "\"") + "\n";
            else if (option.value != nullptr)
                entries += ".BI " + longName + " \" " + RoffName(option.value) + "\"\n";
            else
                entries += ".B " + longName + "\n";
            entries += std::string(option.manual) + "\n";
        }
        if (entries.empty()) continue;
        out += std::string(".SS ") + section + "\n" + SectionText(section, true) + entries + SectionText(section, false);
    }
    return out;
}

std::string BashCompletion() {
    std::string out =
        "# bash completion for cvthost. Made from cvthost's option table; do not edit by hand\n"
        "# (scripts/update-cli-docs.sh writes it again).\n"
        "_cvthost() {\n"
        "    local cur prev command i\n"
        "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
        "    prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "    command=\"\"\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case \"${COMP_WORDS[i]}\" in\n"
        "            convert|dump|identify|formats|code-pages|help) command=\"${COMP_WORDS[i]}\"; break ;;\n"
        "        esac\n"
        "    done\n"
        "    case \"$prev\" in\n";
    // The values of the options that take one.
    for (const OptionEntry& option : OptionTable()) {
        if (option.value == nullptr) continue;
        std::string names = std::string("--") + option.longName;
        if (option.shortName != '\0') names = std::string("-") + option.shortName + "|" + names;
        std::string action;
        switch (option.completion) {
        case Completion::File: action = "COMPREPLY=($(compgen -f -- \"$cur\"))"; break;
        case Completion::Directory: action = "COMPREPLY=($(compgen -d -- \"$cur\"))"; break;
        case Completion::None:
        case Completion::Number: action = "COMPREPLY=()"; break;
        default: action = "COMPREPLY=($(compgen -W \"" + CompletionWords(option.completion) + "\" -- \"$cur\"))"; break;
        }
        out += "        " + names + ")\n            " + action + "\n            return ;;\n";
    }
    out += "    esac\n";
    auto optionsOf = [](uint8_t command) {
        std::string words;
        for (const OptionEntry& option : OptionTable()) {
            if ((option.commands & command) == 0) continue;
            if (option.shortName != '\0') words += std::string(words.empty() ? "" : " ") + "-" + option.shortName;
            words += std::string(words.empty() ? "" : " ") + "--" + option.longName;
        }
        return words;
    };
    out += "    case \"$command\" in\n"
           "        convert)\n"
           "            if [[ \"$cur\" == -* ]]; then COMPREPLY=($(compgen -W \"" + optionsOf(kConvert) +
           "\" -- \"$cur\")); else COMPREPLY=($(compgen -f -- \"$cur\")); fi ;;\n"
           "        dump)\n"
           "            if [[ \"$cur\" == -* ]]; then COMPREPLY=($(compgen -W \"" + optionsOf(kDump) +
           "\" -- \"$cur\")); else COMPREPLY=($(compgen -f -- \"$cur\")); fi ;;\n"
           "        identify)\n"
           "            if [[ \"$cur\" == -* ]]; then COMPREPLY=($(compgen -W \"" + optionsOf(kIdentify) +
           "\" -- \"$cur\")); else COMPREPLY=($(compgen -f -- \"$cur\")); fi ;;\n"
           "        formats)\n"
           "            COMPREPLY=($(compgen -W \"" + optionsOf(kFormats) + "\" -- \"$cur\")) ;;\n"
           "        help)\n"
           "            COMPREPLY=($(compgen -W \"convert dump identify formats code-pages\" -- \"$cur\")) ;;\n"
           "        code-pages)\n"
           "            COMPREPLY=() ;;\n"
           "        *)\n"
           "            COMPREPLY=($(compgen -W \"convert dump identify formats code-pages help " + optionsOf(kTopLevel) +
           "\" -- \"$cur\")) ;;\n"
           "    esac\n"
           "}\n"
           "complete -o filenames -F _cvthost cvthost\n";
    return out;
}

}  // namespace cvt::cli
