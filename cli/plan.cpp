// Resolving a conversion's options into its plan.
#include "cli/plan.h"

#include <iconv.h>
#include <unistd.h>

#include "common/records.h"
#include "host/iconv_character_model.h"

namespace cvt::cli {
namespace {

// Names as 16-bit strings: the UTF-8 text converted to the target code page's bytes, one
// character a byte, because the date export writes the low byte of each character.
bool EncodeNames(const std::vector<std::string>& names, uint16_t codePage, std::vector<std::u16string>* out,
                 std::string* error) {
    const std::string target = IconvCharacterModel::IconvName(codePage);
    iconv_t cd = iconv_open(target.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *error = "the names cannot be converted to code page " + std::to_string(codePage);
        return false;
    }
    bool ok = true;
    for (const std::string& name : names) {
        std::string in = name;
        std::string bytes(name.size() * 4 + 8, '\0');
        char* ip = in.data();
        size_t il = in.size();
        char* op = bytes.data();
        size_t ol = bytes.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) ||
            iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) {
            *error = "the name '" + name + "' cannot be written in code page " + std::to_string(codePage);
            ok = false;
            break;
        }
        bytes.resize(bytes.size() - ol);
        std::u16string chars;
        for (unsigned char c : bytes) chars.push_back(c);
        out->push_back(chars);
    }
    iconv_close(cd);
    return ok;
}

// The format of one side, with its module once the modules are loaded.
bool ResolveSide(const std::string& text, Direction direction, const Modules* modules, FormatChoice* side,
                 std::string* error) {
    Format format;
    if (!ResolveFormat(text, direction, modules, &format, error)) return false;
    side->stream = format.stream;
    side->id = format.id;
    side->module = format.module;
    side->label = format.label;
    return true;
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
        if (!IconvCharacterModel::ResolveCodePage(o.documentPage, &text.documentPage, error)) {
            *error = "--document-page: " + *error;
            return false;
        }
    }
    const uint16_t fallback = text.documentPage != 0 ? text.documentPage : 1252;
    text.detect = o.codePage.empty();
    plan->fromCodePage = fallback;
    if (!o.codePage.empty()) {
        if (!IconvCharacterModel::ResolveEncoding(o.codePage, &encoding, error)) {
            *error = "--code-page: " + *error;
            return false;
        }
        text.input = encoding;
        if (encoding.isPage) plan->fromCodePage = encoding.page;
    }
    plan->toCodePage = plan->fromCodePage;
    if (!o.toCodePage.empty()) {
        if (!IconvCharacterModel::ResolveEncoding(o.toCodePage, &encoding, error)) {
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

}  // namespace

int BuildPlan(const ConvertOptions& o, CommandPlan* command, std::string* error) {
    ConversionPlan& plan = command->conversion;
    // The usage errors first: nothing is loaded or opened while the command line is wrong.
    if (!ResolveSide(o.from, Direction::Import, nullptr, &plan.from, error)) return kExitUsage;
    if (!ResolveSide(o.to, Direction::Export, nullptr, &plan.to, error)) return kExitUsage;
    if (!ResolveText(o, &plan, error)) return kExitUsage;
    for (uint16_t cp : {plan.fromCodePage, plan.toCodePage})
        if (!IconvCharacterModel::CheckAvailable(cp, error)) return kExitFailure;
    if (!o.monthNames.empty() && !EncodeNames(o.monthNames, plan.toCodePage, &plan.monthNames, error)) {
        *error = "--month-names: " + *error;
        return kExitUsage;
    }
    if (!o.weekdayNames.empty() && !EncodeNames(o.weekdayNames, plan.toCodePage, &plan.weekdayNames, error)) {
        *error = "--weekday-names: " + *error;
        return kExitUsage;
    }
    if (!plan.from.stream || !plan.to.stream) {
        if (!LoadModules(o.modules, &command->modules, error)) return kExitFailure;
        if (!ResolveSide(o.from, Direction::Import, &command->modules, &plan.from, error)) return kExitUsage;
        if (!ResolveSide(o.to, Direction::Export, &command->modules, &plan.to, error)) return kExitUsage;
    }

    plan.lineWidth = static_cast<uint16_t>(o.lineWidth * kUnitsPerColumn);
    plan.importOptions = o.endMarkIsCharacter ? kOptionRawInput : uint8_t{0};
    plan.importDelimiters = {o.fieldDelimiter, o.recordDelimiter, o.quote, o.strip};
    plan.exportDelimiters = {o.toFieldDelimiter.value_or(o.fieldDelimiter),
                             o.toRecordDelimiter.value_or(o.recordDelimiter), o.toQuote.value_or(o.quote), o.strip};
    plan.date = o.date ? *o.date : CurrentDate();
    plan.mergeFlags = o.mergeFlags;
    plan.input = o.input;
    plan.output = o.output;
    plan.inputName = o.input == "-" ? "standard input" : o.input;
    plan.outputName = o.output == "-" ? "standard output" : o.output;
    command->quiet = o.quiet;
    command->showProgress = !o.quiet && (o.progress || isatty(STDERR_FILENO));
    return kExitSuccess;
}

}  // namespace cvt::cli
