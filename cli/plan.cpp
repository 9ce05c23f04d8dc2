// Resolving a conversion's options into its plan.
#include "cli/plan.h"

#include <cctype>

#include "common/records.h"
#include "host/code_page_tables.h"
#include "host/code_page_character_model.h"
#include "host/platform.h"

namespace cvt::cli {
namespace {

// Names as 16-bit strings: the UTF-8 text converted to the target code page's bytes, one
// character a byte, because the date export writes the low byte of each character.
bool EncodeNames(const std::vector<std::string>& names, uint16_t codePage, std::vector<std::u16string>* out,
                 std::string* error) {
    const std::string target = CodePageCharacterModel::IconvName(codePage);
    std::string probe;
    if (!EncodeUtf8(target, "", &probe)) {
        *error = "the names cannot be converted to code page " + std::to_string(codePage);
        return false;
    }
    for (const std::string& name : names) {
        std::string bytes;
        if (!EncodeUtf8(target, name, &bytes)) {
            *error = "the name '" + name + "' cannot be written in code page " + std::to_string(codePage);
            return false;
        }
        std::u16string chars;
        for (unsigned char c : bytes) chars.push_back(c);
        out->push_back(chars);
    }
    return true;
}

// A chosen format as the plan carries it.
FormatChoice ChoiceOf(const Format& format) {
    FormatChoice choice;
    choice.stream = format.stream;
    choice.id = format.id;
    choice.module = format.module;
    choice.label = format.label;
    return choice;
}

// The format named by -f or -t, else by the file's extension.
bool ChooseFormat(const std::string& given, const std::string& path, Direction direction, Format* format,
                  std::string* error) {
    const bool import = direction == Direction::Import;
    std::string name = given;
    if (name.empty()) {
        if (path != "-") name = FormatOfExtension(path);
        if (name.empty()) {
            *error = std::string(import ? "no input format: give -f FORMAT" : "no output format: give -t FORMAT") +
                     (path == "-" ? std::string(import ? " (standard input has no extension)" : "")
                                  : " (the extension of '" + path + "' names none)") +
                     "; see 'cvthost formats'";
            return false;
        }
    }
    return ResolveFormat(name, direction, format, error);
}

// The plain-text exports, whose line ends --to-line-ends rewrites: 160, the numbers laid out
// as 160, and 165.
bool IsPlainTextExport(const Format& format) {
    return !format.stream && (IsTextLikeExportFormat(format.id) || format.id == kUnformattedTextFormat);
}

// The text options: how the input is read and the output written (a page, or an encoding
// transcoded through a document page), detection when no page is named, strictness, and the
// record delimiter found unless given. The pages the drivers see follow from the input, so
// the host's runner completes them; here they are the named pages, else the document page,
// else 1252.
bool ResolveText(const ConvertOptions& o, ConversionPlan* plan, std::string* error) {
    TextOptions& text = plan->text;
    TextEncoding encoding;
    if (!o.documentPage.empty()) {
        if (!CodePageCharacterModel::ResolveCodePage(o.documentPage, &text.documentPage, error)) {
            *error = "--document-page: " + *error;
            return false;
        }
    }
    const uint16_t fallback = text.documentPage != 0 ? text.documentPage : kDefaultCodePage;
    text.detect = o.codePage.empty();
    plan->fromCodePage = fallback;
    if (!o.codePage.empty()) {
        if (!CodePageCharacterModel::ResolveEncoding(o.codePage, &encoding, error)) {
            *error = "--code-page: " + *error;
            return false;
        }
        text.input = encoding;
        if (encoding.isPage) plan->fromCodePage = encoding.page;
    }
    plan->toCodePage = plan->fromCodePage;
    if (!o.toCodePage.empty()) {
        if (!CodePageCharacterModel::ResolveEncoding(o.toCodePage, &encoding, error)) {
            *error = "--to-code-page: " + *error;
            return false;
        }
        text.output = encoding;
        plan->toCodePage = encoding.isPage ? encoding.page : fallback;
    }
    text.bom = o.bom;
    text.strict = o.strict;
    text.detectRecordDelimiter = o.recordDelimiterAuto;
    text.exportDelimiterFollows = !o.toRecordDelimiter.has_value();
    return true;
}

// An output encoding of 16 or 32-bit units, in which a CR LF is not two bytes of their own.
bool IsWideEncoding(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* wide : {"UTF-16", "UTF16", "UTF-32", "UTF32", "UCS-2", "UCS2", "UCS-4", "UCS4", "UNICODE"})
        if (name.rfind(wide, 0) == 0) return true;
    return false;
}

}  // namespace

int BuildPlan(const ConvertOptions& o, CommandPlan* command, std::string* error) {
    ConversionPlan& plan = command->conversion;
    plan.input = o.inputs.empty() ? "-" : o.inputs.front();
    plan.output = o.output;
    plan.inputName = plan.input == "-" ? "standard input" : plan.input;
    plan.outputName = plan.output == "-" ? "standard output" : plan.output;

    // The usage errors first: nothing is loaded or opened while the command line is wrong.
    Format from, to;
    if (!ChooseFormat(o.from, plan.input, Direction::Import, &from, error)) return kExitUsage;
    if (!ChooseFormat(o.to, plan.output, Direction::Export, &to, error)) return kExitUsage;
    if (!ResolveText(o, &plan, error)) return kExitUsage;
    const bool rewriteLineEnds = o.toLineEnds == "lf" || o.toLineEnds == "cr";
    if (rewriteLineEnds && !IsPlainTextExport(to)) {
        *error = "--to-line-ends applies to the plain-text exports text and text-unformatted, not to " + to.label;
        return kExitUsage;
    }
    // The Scriva text-only export stores character values as words and maps no character to
    // a page, so an output page for it would be accepted and then silently have no effect.
    if (!o.toCodePage.empty() && !to.stream && to.id == kScrivaTextFormat) {
        *error = "--to-code-page has no effect on " + to.label + ", which stores character values, not bytes of a page";
        return kExitUsage;
    }
    if (rewriteLineEnds && IsWideEncoding(o.toCodePage)) {
        *error = "--to-line-ends " + o.toLineEnds + " rewrites bytes, so it cannot be used with " + o.toCodePage + " output";
        return kExitUsage;
    }
    for (uint16_t cp : {plan.fromCodePage, plan.toCodePage})
        if (!CodePageCharacterModel::CheckAvailable(cp, error)) return kExitFailure;
    if (!o.monthNames.empty() && !EncodeNames(o.monthNames, plan.toCodePage, &plan.monthNames, error)) {
        *error = "--month-names: " + *error;
        return kExitUsage;
    }
    if (!o.weekdayNames.empty() && !EncodeNames(o.weekdayNames, plan.toCodePage, &plan.weekdayNames, error)) {
        *error = "--weekday-names: " + *error;
        return kExitUsage;
    }
    if (!from.stream || !to.stream) {
        // Modules already in the plan are kept: a batch worker loads them once for all its files.
        // Only the modules of the two formats are loaded.
        if (command->modules.folder.empty() && !FindModules(o.modules, &command->modules, error)) return kExitFailure;
        if (!LoadModulesFor(from, to, &command->modules, error)) return kExitFailure;
        if (!AttachModule(Direction::Import, command->modules, &from, error)) return kExitUsage;
        if (!AttachModule(Direction::Export, command->modules, &to, error)) return kExitUsage;
    }
    plan.from = ChoiceOf(from);
    plan.to = ChoiceOf(to);

    plan.lineWidth = static_cast<uint16_t>(o.lineWidth * kUnitsPerColumn);
    if (o.threads != 0) plan.threads = o.threads;
    plan.importOptions = o.endMarkIsCharacter ? kOptionRawInput : uint8_t{0};
    // The field delimiter is found from the input unless the option names one or the tsv
    // alias brings its tab; the export follows the one found unless its own is named (by
    // --to-field-delimiter or the tsv alias), else writes the import's (a comma for csv when
    // the import's was neither found nor named).
    const bool tabbed = from.fieldDelimiter != nullptr && std::string(from.fieldDelimiter) == "\t";
    const std::string fieldDelimiter = o.fieldDelimiter.value_or(tabbed ? "\t" : ",");
    plan.text.detectFieldDelimiter = !o.fieldDelimiter && !tabbed;
    const bool toTabbed = to.fieldDelimiter != nullptr && std::string(to.fieldDelimiter) == "\t";
    plan.text.exportFieldDelimiterFollows = plan.text.detectFieldDelimiter && !o.toFieldDelimiter && !toTabbed;
    plan.importDelimiters = {fieldDelimiter, o.recordDelimiter, o.quote, o.strip};
    plan.exportDelimiters = {o.toFieldDelimiter.value_or(to.fieldDelimiter ? to.fieldDelimiter : fieldDelimiter),
                             o.toRecordDelimiter.value_or(o.recordDelimiter), o.toQuote.value_or(o.quote), o.strip};
    plan.text.lookForTabbedLines = o.from.empty() && !from.stream && from.id != kDelimitedFormat &&
                                   !to.stream && to.id == kDelimitedFormat;
    plan.text.straightQuotes = o.straightQuotes;
    plan.date = o.date ? *o.date : CurrentDate();
    plan.mergeFlags = o.mergeFlags.value_or(0);
    plan.mergeDelimitedEnds = o.mergeFlags.has_value() && !to.stream && to.id != kDelimitedFormat;
    command->quiet = o.quiet;
    command->lineEnd = o.toLineEnds == "lf" ? uint8_t{'\n'} : o.toLineEnds == "cr" ? uint8_t{'\r'} : uint8_t{0};
    command->report = o.report;
    command->progressOnTerminal = platform::IsTerminal(platform::kStandardError);
    command->showProgress = !o.quiet && (o.progress || command->progressOnTerminal);
    return kExitSuccess;
}

}  // namespace cvt::cli
