// The test host: the reference host's instrumented services with a recorder. It keeps every
// packet an import puts and every byte an export writes, loads the built modules once, and can
// make the Nth call of any service fail (Host::FailCall).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/conversion.h"
#include "host/host.h"
#include "host/module.h"
#include "host/packet.h"

namespace cvt::testing {

// The built modules, loaded once per test program.
const DriverModule& Plaincnv();
const DriverModule& Scrivatext();

class TestHost {
public:
    TestHost();

    Host host;
    RecordingSink recorder;

    // Input bytes for the next import.
    void SetInput(std::string bytes);
    // Every byte written so far.
    std::string Output();
    std::vector<Packet>& packets() { return recorder.packets; }

    RunStatus Import(const DriverModule& module, uint16_t format);
    RunStatus Export(const DriverModule& module, uint16_t format, const std::vector<Packet>& packets);

private:
    MemoryOutput* out_;
};

// Bytes with control and high bytes escaped ("AB\r\n\xff"), for readable failure messages.
std::string Escaped(std::string_view bytes);

// The path of a fixture file below tests/fixtures, and its bytes.
std::string FixturePath(const std::string& name);
std::string ReadFixture(const std::string& name);

// True when a file or folder that the system installs is there.
bool SystemFileExists(const std::string& path);

// The text with a CR in front of every LF, as the plain-text exports write line ends.
std::string WithCrLf(const std::string& text);

// UTF-8 text in a code page through the platform's tables (iconv, or Windows'), with CR LF line
// ends; throws when the table is missing or the text does not fit the code page.
std::string InCodePage(const std::string& utf8, const char* encoding);

}  // namespace cvt::testing

// Skips the running test when a file that a Debian package installs is missing, and names the
// package (scripts/install-deps.sh installs every one the tests read).
#define CVT_SKIP_UNLESS_INSTALLED(path, package)                                                       \
    if (::cvt::testing::SystemFileExists(path)) {                                                      \
    } else                                                                                             \
        GTEST_SKIP() << (path) << " is missing: Debian's " << (package) << " package installs it"
