// Formats as cvthost names them: the driver modules found beside the tool, the names and
// descriptions of their format identifiers, and the choice of a format for a direction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/format_ids.h"
#include "host/module.h"

namespace cvt::cli {

enum class Direction { Import, Export };

// The two driver modules of one folder; a conversion loads only those its formats need.
struct Modules {
    std::string folder;
    std::unique_ptr<DriverModule> plaincnv;
    std::unique_ptr<DriverModule> scrivatext;
    // The loaded ones; a module not loaded is nullptr.
    std::vector<const DriverModule*> all() const { return {plaincnv.get(), scrivatext.get()}; }
};

// The folder to load from: --modules DIR, else CVTHOST_MODULES, else the first of
// <exe dir>/../lib/cvthost (installed), <exe dir>/../lib (the build tree) and <exe dir> that
// holds plaincnv.so. False with *error when neither module is in the chosen folder.
bool LoadModules(const std::string& option, Modules* modules, std::string* error);
// The same folder found and checked, with nothing loaded yet (LoadModulesFor loads).
bool FindModules(const std::string& option, Modules* modules, std::string* error);

// A chosen format: the stream text form, or a driver format with its module.
struct Format {
    bool stream = false;
    uint16_t id = 0;
    const DriverModule* module = nullptr;
    std::string label;  // for messages: "text (160)", "stream"
    const char* fieldDelimiter = nullptr;  // the alias's own field delimiter: csv ",", tsv tab
};

// "stream", a name from the table or an alias (csv, tsv, txt), in any case, or a number. False
// with *error for an unknown name, or a name of the other direction only.
bool ResolveFormat(const std::string& text, Direction direction, Format* format, std::string* error);
// Loads, from the folder FindModules found, the modules that the import format from and the
// export format to need and that are not loaded yet: scrivatext for scriva-text, plaincnv for
// another format of the table in that direction, both for any other identifier (so that a
// failure lists every format). False with *error when one cannot be loaded.
bool LoadModulesFor(const Format& from, const Format& to, Modules* modules, std::string* error);
// Finds the module of a driver format; false with *error when no module has it in the direction.
bool AttachModule(Direction direction, const Modules& modules, Format* format, std::string* error);

// The format that a file's extension names (".csv" -> "csv", in any case), "" when none does.
std::string FormatOfExtension(const std::string& path);
// The extension of an export format's files, with its dot (".txt").
std::string ExtensionOfFormat(const Format& format);
// The extension table, for the help and the manual: extension, format name.
struct ExtensionRow {
    const char* extension;
    const char* format;
};
const std::vector<ExtensionRow>& ExtensionTable();

// The names and aliases a direction takes, for the shell completion.
std::vector<std::string> FormatNames(Direction direction);

// The name of a format identifier in a direction ("" when it has none) and its description.
std::string FormatName(Direction direction, uint16_t id);
std::string FormatDescription(Direction direction, uint16_t id);

// The listing of 'cvthost formats'.
std::string ListFormats(const Modules& modules);

}  // namespace cvt::cli
