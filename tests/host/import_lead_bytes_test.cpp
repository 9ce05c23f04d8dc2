// The host's copy of the lead bytes by which the plain-text import splits each double-byte page
// (the transcoding input writes only codes the import reads whole), held against the import.
#include <gtest/gtest.h>

#include "host/iconv_character_model.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

// The values of the import's text runs.
size_t ValuesRead(uint16_t page, const std::string& bytes) {
    TestHost t;
    t.host.fromDir().codePage = page;
    t.SetInput(bytes);
    t.Import(Plaincnv(), 160);
    size_t values = 0;
    for (const Packet& p : t.packets())
        if (p.code == 0) values += p.count;
    return values;
}

TEST(ImportLeadBytes, TheHostKnowsWhichBytesTheImportPairs) {
    for (uint16_t page : {932, 934, 936, 938, 949, 950}) {
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const bool pairs = ValuesRead(page, std::string{static_cast<char>(b), 'A'}) == 1;
            EXPECT_EQ(IconvCharacterModel::IsImportLeadByte(page, static_cast<uint8_t>(b)), pairs)
                << page << " " << std::hex << b;
        }
    }
}

}  // namespace
}  // namespace cvt::testing
