// Loading driver modules with the platform loader and resolving the entry points by name.
#include "host/module.h"

#include "host/platform.h"

namespace cvt {

// Opens a library, binds its entry points to the public function pointers and lists the formats it
// offers. Both loading calls go through Open and differ only in the flag that asks for a separate
// instance. A module is handed out only with all its pointers set, and the library is closed with
// the object, so no pointer may be called after that.
std::unique_ptr<DriverModule> DriverModule::Load(const std::string& path, std::string* error) {
    return Open(path, false, error);
}

std::unique_ptr<DriverModule> DriverModule::LoadSeparate(const std::string& path, std::string* error) {
    return Open(path, true, error);
}

// The one place that asks the platform loader for a library.
std::unique_ptr<DriverModule> DriverModule::Open(const std::string& path, bool separate, std::string* error) {
    void* handle = platform::OpenLibrary(path, separate, error);
    if (handle == nullptr) return nullptr;
    std::unique_ptr<DriverModule> module(new DriverModule);
    // Stored before the lookups, so that the early return below closes the library through the
    // destructor.
    module->handle_ = handle;
    module->path_ = path;
    struct Entry { const char* name; void** slot; };
    const Entry entries[] = {
        {"FltrDrvrListFr", reinterpret_cast<void**>(&module->ListFr)},
        {"FltrDrvrListTo", reinterpret_cast<void**>(&module->ListTo)},
        {"FltrDrvrInitFr", reinterpret_cast<void**>(&module->InitFr)},
        {"FltrDrvrInitTo", reinterpret_cast<void**>(&module->InitTo)},
        {"DllMain", reinterpret_cast<void**>(&module->DllMain)},
    };
    for (const Entry& entry : entries) {
        *entry.slot = platform::FindExport(handle, entry.name);
        if (*entry.slot == nullptr) {
            *error = path + ": no entry point " + entry.name;
            return nullptr;
        }
    }
    return module;
}

DriverModule::~DriverModule() {
    if (handle_ != nullptr) platform::CloseLibrary(handle_);
}

std::string DriverModule::name() const {
    std::string base = path_.substr(platform::FolderLength(path_));
    // Cut at the first dot: x.y.so gives x, and a name without a dot stays whole.
    return base.substr(0, base.find('.'));
}

namespace {

std::vector<uint16_t> List(DriverModule::ListFn list) {
    // The first call, without a buffer, asks for the number of ids; the second fills the vector,
    // which is then sized to the count returned.
    std::vector<uint16_t> ids(list(nullptr, 0));
    ids.resize(list(ids.data(), static_cast<uint32_t>(ids.size())));
    return ids;
}

}  // namespace

std::vector<uint16_t> DriverModule::ImportFormats() const { return List(ListFr); }
std::vector<uint16_t> DriverModule::ExportFormats() const { return List(ListTo); }

}  // namespace cvt
