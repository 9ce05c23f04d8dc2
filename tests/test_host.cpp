// The test host: the reference host with a recording sink and a memory output.
#include "tests/test_host.h"


#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/code_page_tables.h"
#include "host/platform.h"

namespace cvt::testing {
namespace {

// Gives the tests their driver modules, a host wired to memory and a recorder, and helpers that
// read and reshape text. LoadOnce gives up ownership of the module it returns, so the reference
// stays valid until the program ends; a failed load throws with the loader's message. Import and
// Export hand the module and this host on to RunImport and RunExport.
const DriverModule& LoadOnce(const char* name) {
    std::string error;
    auto module = DriverModule::Load(std::string(CVT_MODULE_DIR) + "/" + name + platform::kModuleSuffix, &error);
    if (!module) throw std::runtime_error(error);
    return *module.release();
}

}  // namespace

const DriverModule& Plaincnv() {
    // Loaded on the first call. If the load throws, the static stays unset and the next call tries
    // again.
    static const DriverModule& module = LoadOnce("plaincnv");
    return module;
}

const DriverModule& Scrivatext() {
    static const DriverModule& module = LoadOnce("scrivatext");
    return module;
}

TestHost::TestHost() : host(ServiceTable::Instrumented) {
    auto out = std::make_unique<MemoryOutput>();
    // The host takes ownership on the next line, so out_ is valid only while the host keeps this
    // output.
    out_ = out.get();
    host.SetOutput(std::move(out));
    host.SetInput(MemoryInput(""));
    host.SetSink(&recorder);
}

void TestHost::SetInput(std::string bytes) { host.SetInput(MemoryInput(std::move(bytes))); }

std::string TestHost::Output() { return out_->bytes(); }

RunStatus TestHost::Import(const DriverModule& module, uint16_t format) { return RunImport(module, host, format); }

RunStatus TestHost::Export(const DriverModule& module, uint16_t format, const std::vector<Packet>& packets) {
    return RunExport(module, host, format, packets);
}

std::string Escaped(std::string_view bytes) {
    std::string out;
    char buffer[8];
    // Reading as unsigned char keeps bytes from 0x80 up positive, so 0xFF prints as \xff.
    for (unsigned char c : bytes) {
        switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    out += static_cast<char>(c);
                } else {
                    std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
                    out += buffer;
                }
        }
    }
    return out;
}

std::string FixturePath(const std::string& name) { return std::string(CVT_FIXTURE_DIR) + "/" + name; }

bool SystemFileExists(const std::string& path) {
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined counts as absent.
    return std::filesystem::exists(path, ec);
}

std::string ReadFixture(const std::string& name) {
    // Binary mode keeps line ends and form feeds as they are on disk.
    std::ifstream in(FixturePath(name), std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + name);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Expects bare LF line ends: "a\n" becomes "a\r\n", but a CR LF already there would become
        // CR CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string InCodePage(const std::string& utf8, const char* encoding) {
    std::string out;
    if (!EncodeUtf8(encoding, utf8, &out))
        throw std::runtime_error(std::string("not convertible to ") + encoding + " with " + kCodePageTables);
    // The CRs are added after the conversion, to the encoded bytes.
    return WithCrLf(out);
}

}  // namespace cvt::testing
