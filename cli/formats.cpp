// Driver modules and format names.
#include "cli/formats.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "cli/options.h"
#include "host/platform.h"

namespace cvt::cli {
namespace {

// Ties the names, numbers and extensions that a user may give to format identifiers, and the
// identifiers to the driver modules that serve them. ResolveFormat turns text into an identifier,
// FindModules settles the folder, LoadModulesFor loads what the two formats need, and AttachModule
// stores the module in the Format. ResolveFormat clears the Format, so it has to run before
// AttachModule, and loading needs the folder set first. The tables supply names and descriptions,
// but a loaded module's own list decides whether it serves a number, save for one export that
// plaincnv handles unlisted.
struct FormatEntry {
    uint16_t id;
    bool import;
    bool exportSide;
    const char* name;  // "" when the identifier has no name of its own
    const char* importDescription;
    const char* exportDescription;
};

constexpr const char* kReadAs160 = "plain text, read as format 160";
constexpr const char* kLaidOutAs160 = "plain text, laid out as format 160";

// An identifier has one row, since FindEntry returns the first match. A direction that a row does
// not serve has an empty description, which FormatDescription relies on. Rows without a name can
// be chosen only by number.
constexpr FormatEntry kFormatTable[] = {
    {kTextFormat, true, true, "text", "plain text in the code page; CR LF, CR or LF ends a line",
     "plain text laid out with spaces: margins, tabs, indents, centring, dates"},
    {kDelimitedFormat, true, true, "delimited", "delimited text: fields and records by the delimiter, quote and strip settings",
     "delimited text with the delimiter and quote settings"},
    {kSoftReturnTextFormat, true, false, "text-soft-returns",
     "plain text; a line end in the last 10 columns of --line-width becomes a soft return", ""},
    {kUnformattedTextFormat, false, true, "text-unformatted", "", "plain text with tab bytes, without layout"},
    {kScrivaDocumentFormat, false, true, "scriva-document", "",
     "Scriva document body behind the fixed 66-byte prefix (not in the module's list)"},
    {kScrivaTextFormat, true, true, "scriva-text", "Scriva 6.x text-only file of 16-bit words",
     "Scriva 6.x text-only file of 16-bit words"},
    {161, true, true, "", kReadAs160, kLaidOutAs160},
    {656, true, true, "", kReadAs160, kLaidOutAs160},
    {657, false, true, "", "", kLaidOutAs160},
    {660, true, false, "", kReadAs160, ""},
    {706, true, false, "", kReadAs160, ""},
    {707, true, false, "", kReadAs160, ""},
};

// Short names that stand for a format, with the field delimiter they imply.
struct Alias {
    const char* name;
    const char* format;
    const char* fieldDelimiter;  // nullptr: the settings decide
};
// The second column must be a name from kFormatTable, because ResolveFormat looks it up there
// after the swap.
constexpr Alias kAliases[] = {{"csv", "delimited", ","}, {"tsv", "delimited", "\t"}, {"txt", "text", nullptr}};

// Extensions that name a format when -f or -t is not given.
const std::vector<ExtensionRow> kExtensions = {
    {".txt", "text"}, {".csv", "csv"}, {".tsv", "tsv"}, {".wst", "scriva-text"}, {".stream", "stream"},
};

// The extension of each export's files in --out-dir (the tsv alias gives .tsv).
struct OutputExtension {
    uint16_t id;
    const char* extension;
};
constexpr OutputExtension kOutputExtensions[] = {
    {kTextFormat, ".txt"},          {kUnformattedTextFormat, ".txt"}, {kDelimitedFormat, ".csv"},
    {kScrivaDocumentFormat, ".wsd"}, {kScrivaTextFormat, ".wst"},
};

// The export that plaincnv handles without listing it.
constexpr uint16_t kUnlistedExport = kScrivaDocumentFormat;
constexpr const char* kStreamDescription = "the document stream's text form, one packet a line";

const FormatEntry* FindEntry(uint16_t id) {
    for (const FormatEntry& e : kFormatTable)
        if (e.id == id) return &e;
    return nullptr;
}

std::vector<uint16_t> Listed(const DriverModule& module, Direction direction) {
    return direction == Direction::Import ? module.ImportFormats() : module.ExportFormats();
}

const DriverModule* ModuleFor(const Modules& modules, Direction direction, uint16_t id) {
    // The modules' lists decide here, not kFormatTable, so a number unknown to the table works if
    // a module lists it. A module that was not loaded is null and passed over.
    for (const DriverModule* module : modules.all()) {
        if (module == nullptr) continue;
        const std::vector<uint16_t> ids = Listed(*module, direction);
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) return module;
    }
    // NeedsOf asks for plaincnv for this export, so after LoadModulesFor the pointer returned here
    // is set.
    if (direction == Direction::Export && id == kUnlistedExport) return modules.plaincnv.get();
    return nullptr;
}

const char* DirectionWord(Direction direction) { return direction == Direction::Import ? "import" : "export"; }

std::string ListedIds(const Modules& modules, Direction direction) {
    std::string text;
    for (const DriverModule* module : modules.all()) {
        if (module == nullptr) continue;
        for (uint16_t id : Listed(*module, direction)) text += (text.empty() ? "" : ", ") + std::to_string(id);
    }
    if (direction == Direction::Export) text += ", " + std::to_string(kUnlistedExport);
    return text;
}

bool IsFile(const std::string& path) {
    return platform::KindOf(path) == platform::FileKind::Regular;
}

// Loads one module of the folder unless it is loaded.
bool Ensure(const Modules& modules, const char* name, std::unique_ptr<DriverModule>* slot, std::string* error) {
    // A filled slot is left alone, so pointers already taken from it stay valid. A failed load
    // leaves the slot empty, and a later call tries again.
    if (*slot) return true;
    *slot = DriverModule::Load(modules.folder + "/" + name + platform::kModuleSuffix, error);
    return *slot != nullptr;
}

// Which of the two modules serve a format identifier in a direction, as they list it: only
// scriva-text is scrivatext's; every other identifier of the table in that direction is
// plaincnv's; for any other, both are asked.
struct Needs {
    bool plaincnv = false;
    bool scrivatext = false;
};
Needs NeedsOf(Direction direction, const Format& format) {
    if (format.stream) return {};
    if (format.id == kScrivaTextFormat) return {false, true};
    const FormatEntry* e = FindEntry(format.id);
    // The flag for the direction counts, not just the row: 657 is export only, so importing it
    // falls through to both modules and AttachModule's error can list the formats of both.
    if (e != nullptr && (direction == Direction::Import ? e->import : e->exportSide)) return {true, false};
    return {true, true};
}

std::string Pad(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

bool FindModules(const std::string& option, Modules* modules, std::string* error) {
    std::string folder = option;
    // A folder from the option or the environment is final: nothing else is searched if the
    // modules are not in it. An empty variable counts as unset.
    if (folder.empty()) {
        const char* env = std::getenv("CVTHOST_MODULES");
        if (env != nullptr && *env != '\0') folder = env;
    }
    if (folder.empty()) {
        // Installed, the modules are in lib/cvthost beside bin/; in the build tree, in lib/.
        const std::string exe = platform::ProgramFolder();
        // The program's own folder remains the choice when neither place below holds plaincnv.
        folder = exe;
        for (const char* place : {"/../lib/cvthost", "/../lib"}) {
            if (IsFile(exe + place + "/plaincnv" + platform::kModuleSuffix)) {
                folder = exe + place;
                break;
            }
        }
    }
    const std::string suffix = platform::kModuleSuffix;
    // Both files must exist even if the conversion will load just one. The folder is stored only
    // after this check, so a failure leaves modules unchanged.
    if (!IsFile(folder + "/plaincnv" + suffix) || !IsFile(folder + "/scrivatext" + suffix)) {
        *error = "the driver modules plaincnv" + suffix + " and scrivatext" + suffix + " are not in " + folder +
                 " (name their folder with --modules DIR or CVTHOST_MODULES)";
        return false;
    }
    modules->folder = folder;
    return true;
}

bool LoadModules(const std::string& option, Modules* modules, std::string* error) {
    return FindModules(option, modules, error) && Ensure(*modules, "plaincnv", &modules->plaincnv, error) &&
           Ensure(*modules, "scrivatext", &modules->scrivatext, error);
}

bool LoadModulesFor(const Format& from, const Format& to, Modules* modules, std::string* error) {
    const Needs in = NeedsOf(Direction::Import, from);
    const Needs out = NeedsOf(Direction::Export, to);
    // A module that neither side needs counts as success without being loaded. From csv to text
    // only plaincnv is loaded, from scriva-text to text both are, and from stream to stream
    // neither is.
    return (!(in.plaincnv || out.plaincnv) || Ensure(*modules, "plaincnv", &modules->plaincnv, error)) &&
           (!(in.scrivatext || out.scrivatext) || Ensure(*modules, "scrivatext", &modules->scrivatext, error));
}

std::string FormatName(Direction direction, uint16_t id) {
    const FormatEntry* e = FindEntry(id);
    if (e == nullptr || !(direction == Direction::Import ? e->import : e->exportSide)) return "";
    return e->name;
}

std::string FormatDescription(Direction direction, uint16_t id) {
    const FormatEntry* e = FindEntry(id);
    const char* text = e == nullptr ? "" : (direction == Direction::Import ? e->importDescription : e->exportDescription);
    // An empty description means an unknown identifier or the wrong direction, so importing 657 is
    // described as "format 657".
    return *text != '\0' ? text : "format " + std::to_string(id);
}

bool ResolveFormat(const std::string& given, Direction direction, Format* format, std::string* error) {
    std::string text = given;
    // tolower is undefined for negative values other than EOF, hence the cast for bytes from 0x80
    // up. The user's own spelling stays in given for the messages.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    *format = Format{};
    if (text == "stream") {
        format->stream = true;
        format->label = "stream";
        return true;
    }
    // With csv, the text becomes delimited, the comma is noted, and the name lookup below goes on
    // from there. The loop may run on after a swap because no alias has the name of a format.
    for (const Alias& alias : kAliases)
        if (text == alias.name) {
            text = alias.format;
            format->fieldDelimiter = alias.fieldDelimiter;
        }
    unsigned long number = 0;
    uint16_t id = 0;
    // A number is not checked against the table or the direction here; AttachModule does that with
    // the modules' lists. The limit matches the 16-bit identifier that the value is cast to.
    if (ParseNumber(text, 0xFFFF, &number)) {
        id = static_cast<uint16_t>(number);
    } else {
        const FormatEntry* named = nullptr;
        for (const FormatEntry& e : kFormatTable)
            if (*e.name != '\0' && text == e.name) named = &e;
        if (named == nullptr) {
            *error = "unknown format '" + given + "' (see 'cvthost formats')";
            return false;
        }
        if (!(direction == Direction::Import ? named->import : named->exportSide)) {
            *error = "'" + given + "' (" + std::to_string(named->id) + ") is " +
                     (direction == Direction::Import ? "an export format only: it cannot be read"
                                                     : "an import format only: it cannot be written");
            return false;
        }
        id = named->id;
    }
    format->id = id;
    const std::string name = FormatName(direction, id);
    format->label = name.empty() ? "format " + std::to_string(id) : name + " (" + std::to_string(id) + ")";
    return true;
}

bool AttachModule(Direction direction, const Modules& modules, Format* format, std::string* error) {
    if (format->stream) return true;
    // The Format only borrows this pointer: modules owns the DriverModule and must outlive its
    // use.
    format->module = ModuleFor(modules, direction, format->id);
    if (format->module != nullptr) return true;
    const char* word = DirectionWord(direction);
    *error = "format " + std::to_string(format->id) + " is not an " + word + " format (" + word +
             " formats: " + ListedIds(modules, direction) + ", stream)";
    return false;
}

std::string FormatOfExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    // A dot in the folder part is no extension: for out.csv/notes the last dot belongs to the
    // folder and the answer is "".
    if (dot == std::string::npos || dot < platform::FolderLength(path)) return "";
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The rows hold names that ResolveFormat takes in both directions. For .csv that is the alias
    // csv rather than delimited, so that its comma comes along.
    for (const ExtensionRow& row : kExtensions)
        if (extension == row.extension) return row.format;
    return "";
}

std::string ExtensionOfFormat(const Format& format) {
    if (format.stream) return ".stream";
    // This test comes before the table because csv and tsv share one identifier, and only the
    // alias's delimiter tells them apart.
    if (format.fieldDelimiter != nullptr && *format.fieldDelimiter == '\t') return ".tsv";
    for (const OutputExtension& row : kOutputExtensions)
        if (row.id == format.id) return row.extension;
    return ".txt";  // the numbers laid out as plain text
}

const std::vector<ExtensionRow>& ExtensionTable() { return kExtensions; }

std::vector<std::string> FormatNames(Direction direction) {
    std::vector<std::string> names;
    for (const FormatEntry& e : kFormatTable)
        if (*e.name != '\0' && (direction == Direction::Import ? e.import : e.exportSide)) names.push_back(e.name);
    // No test of the direction is needed, since the formats behind the aliases serve both.
    for (const Alias& alias : kAliases) names.push_back(alias.name);
    names.push_back("stream");
    return names;
}

std::string ListFormats(const Modules& modules) {
    std::string out;
    out += "Driver modules in " + modules.folder + ":\n";
    // Both modules must be loaded by now, as LoadModules leaves them: unlike ModuleFor, this
    // listing uses the pointers without a test for null.
    for (const DriverModule* module : modules.all()) out += "  " + module->name() + "  " + module->path() + "\n";
    for (Direction direction : {Direction::Import, Direction::Export}) {
        out += direction == Direction::Import ? "\nImport formats (-f):\n" : "\nExport formats (-t):\n";
        auto line = [&](const std::string& id, const std::string& name, const std::string& library,
                        const std::string& description) {
            out += "  " + Pad(id, 6) + Pad(name, 19) + Pad(library, 12) + description + "\n";
        };
        for (const DriverModule* module : modules.all()) {
            for (uint16_t id : Listed(*module, direction)) {
                // An identifier that a module lists but the table lacks still gets a row, with "-"
                // as its name.
                const std::string name = FormatName(direction, id);
                line(std::to_string(id), name.empty() ? "-" : name, module->name(), FormatDescription(direction, id));
            }
        }
        // The loop above shows only what the modules list, so this export needs a row of its own.
        if (direction == Direction::Export)
            line(std::to_string(kUnlistedExport), FormatName(direction, kUnlistedExport), modules.plaincnv->name(),
                 FormatDescription(direction, kUnlistedExport));
        line("-", "stream", "(cvthost)", kStreamDescription);
    }
    return out;
}

}  // namespace cvt::cli
