// The margins function in the unformatted form (165): at an empty buffer it puts the new left
// margin in front of the line, as in every form; the lines after it carry no margin fill, since
// format 165 writes none at its line ends.
#include <gtest/gtest.h>

#include "common/stream_codes.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

using namespace stream;

TEST(UnformattedMargins, FillAtAnEmptyBufferOnly) {
    const Packet margins = Packet::Function(kFormatCode, kMarginsSub, {0x60, 0x09, 0xB0, 0x04});  // 2400, 1200
    TestHost t;
    const RunStatus status = t.Export(Plaincnv(), 165,
                                      {margins, Packet::Text("AB"), Packet::Code(kHardReturn), Packet::Text("C"),
                                       margins, Packet::Code(kHardReturn)});
    EXPECT_EQ(status.process, 0);
    EXPECT_EQ(Escaped(t.Output()), Escaped(std::string(10, ' ') + "AB\r\nC\r\n"));
}

}  // namespace
}  // namespace cvt::testing
