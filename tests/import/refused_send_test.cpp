// The plain-text import never loses a stop: a send that the host refuses while the end of the
// input is already known is still what Process reports.
#include <gtest/gtest.h>

#include "host/conversion.h"
#include "host/statuses.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

constexpr uint16_t kRefused = 0x7123;

struct RefusalCase {
    const char* name;
    uint16_t format;
    std::string input;
    uint32_t refusedPut;  // the PutPacket call that the host refuses
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedSend : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedSend, ProcessReportsTheRefusal) {
    const RefusalCase& c = GetParam();
    TestHost t;
    t.SetInput(c.input);
    t.host.FailCall(Service::PutPacket, c.refusedPut, kRefused);
    const RunStatus status = t.Import(Plaincnv(), c.format);
    EXPECT_EQ(status.process, kRefused);
    EXPECT_EQ(status.close, 0);
    EXPECT_EQ(t.host.LiveBlocks(), 0u);
}

// 2040 values fill the run; the line end of the CR that ends the input sends it (after the
// justification packet of formats 160 and 166), and the CR's look-ahead has already met the
// end of the input.
INSTANTIATE_TEST_SUITE_P(
    PlainImport, RefusedSend,
    ::testing::Values(RefusalCase{"CrEndsInput", 160, std::string(2040, 'a') + "\r", 2},
                      RefusalCase{"CrEndsInputSoftReturns", 166, std::string(2040, 'a') + "\r", 2},
                      RefusalCase{"CrEndsDelimitedInput", 163, std::string(2040, 'a') + "\r", 1},
                      RefusalCase{"CrLfEndsInput", 160, std::string(2040, 'a') + "\r\n", 2},
                      RefusalCase{"LfEndsInput", 160, std::string(2040, 'a') + "\n", 2}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cvt::testing
