// Loading driver modules with the platform loader and resolving the entry points by name.
#include "host/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace cvt {

std::unique_ptr<DriverModule> DriverModule::Load(const std::string& path, std::string* error) {
    return Open(path, false, error);
}

std::unique_ptr<DriverModule> DriverModule::LoadSeparate(const std::string& path, std::string* error) {
    return Open(path, true, error);
}

namespace {

// A second instance of a library: loaded into a new namespace. AddressSanitizer cannot follow a
// library into a namespace of its own, so a sanitized build loads a copy of the file instead,
// which the loader also takes as a library of its own; the copy is removed once it is mapped.
void* OpenSeparate(const std::string& path) {
#if defined(__SANITIZE_ADDRESS__)
    const char* folder = std::getenv("TMPDIR");
    std::string copy = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/cvt-module-XXXXXX.so";
    const int fd = mkstemps(copy.data(), 3);
    if (fd < 0) return nullptr;
    std::ifstream from(path, std::ios::binary);
    std::ofstream to(copy, std::ios::binary);
    to << from.rdbuf();
    to.close();
    close(fd);
    void* handle = from && to ? dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    unlink(copy.c_str());
    return handle;
#else
    return dlmopen(LM_ID_NEWLM, path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

}  // namespace

// The one place that asks the platform loader for a library.
std::unique_ptr<DriverModule> DriverModule::Open(const std::string& path, bool separate, std::string* error) {
    void* handle = separate ? OpenSeparate(path) : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        *error = why != nullptr ? why : path + ": cannot be loaded";
        return nullptr;
    }
    std::unique_ptr<DriverModule> module(new DriverModule);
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
        *entry.slot = dlsym(handle, entry.name);
        if (*entry.slot == nullptr) {
            *error = path + ": no entry point " + entry.name;
            return nullptr;
        }
    }
    return module;
}

DriverModule::~DriverModule() {
    if (handle_ != nullptr) dlclose(handle_);
}

std::string DriverModule::name() const {
    std::string base = path_.substr(path_.find_last_of('/') + 1);
    return base.substr(0, base.find('.'));
}

namespace {

std::vector<uint16_t> List(DriverModule::ListFn list) {
    std::vector<uint16_t> ids(list(nullptr, 0));
    ids.resize(list(ids.data(), static_cast<uint32_t>(ids.size())));
    return ids;
}

}  // namespace

std::vector<uint16_t> DriverModule::ImportFormats() const { return List(ListFr); }
std::vector<uint16_t> DriverModule::ExportFormats() const { return List(ListTo); }

}  // namespace cvt
