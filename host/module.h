// Loading a driver module and calling its five entry points.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/abi.h"
#include "common/records.h"

namespace cvt {

class DriverModule {
public:
    using ListFn = uint16_t(CVT_CALL*)(uint16_t* ids, uint32_t capacity);
    using InitFn = uint16_t(CVT_CALL*)(CvtContext* ctx);
    using DllMainFn = int(CVT_CALL*)(void* instance, uint32_t reason, void* reserved);

    // Loads the module at path and resolves the five entry points by name; nullptr with
    // *error set when the file cannot be loaded or lacks an entry point.
    static std::unique_ptr<DriverModule> Load(const std::string& path, std::string* error);
    // Loads a second instance of the module, with globals of its own (into a namespace of its
    // own), so that it can convert on one thread while the first converts on another: calls
    // into one loaded library must never overlap.
    static std::unique_ptr<DriverModule> LoadSeparate(const std::string& path, std::string* error);
    ~DriverModule();

    const std::string& path() const { return path_; }
    // The module's file name without directory and extension ("plaincnv").
    std::string name() const;
    std::vector<uint16_t> ImportFormats() const;
    std::vector<uint16_t> ExportFormats() const;

    ListFn ListFr = nullptr;
    ListFn ListTo = nullptr;
    InitFn InitFr = nullptr;
    InitFn InitTo = nullptr;
    DllMainFn DllMain = nullptr;

private:
    DriverModule() = default;
    static std::unique_ptr<DriverModule> Open(const std::string& path, bool separate, std::string* error);
    void* handle_ = nullptr;
    std::string path_;
};

}  // namespace cvt
