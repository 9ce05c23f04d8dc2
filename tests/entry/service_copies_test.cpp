// Which service table a plaincnv callback calls: the copies its direction's last init took,
// not the table the context names at the time of the call. Two logging tables, A and B, tell
// the calls apart.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/services.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

std::vector<std::string> gLog;
const CvtContext* gContexts[2];
alignas(4) uint8_t gBlocks[2][2][4272];  // by context, by direction

std::string Field(const void* field) {
    const auto* b = static_cast<const uint8_t*>(field);
    for (int c = 0; c < 2; ++c) {
        const auto* base = reinterpret_cast<const uint8_t*>(gContexts[c]);
        if (b == base + offsetof(CvtContext, fromState)) return "ctx" + std::to_string(c + 1) + ".fromState";
        if (b == base + offsetof(CvtContext, toState)) return "ctx" + std::to_string(c + 1) + ".toState";
    }
    return "?";
}

template <char Name>
uint16_t CVT_CALL AllocState(void* field, uint32_t size) {
    gLog.push_back(std::string(1, Name) + " AllocState " + Field(field) + " " + std::to_string(size));
    for (int c = 0; c < 2; ++c) {
        const auto* base = reinterpret_cast<const uint8_t*>(gContexts[c]);
        for (int d = 0; d < 2; ++d) {
            if (static_cast<const uint8_t*>(field) != base + (d == 0 ? offsetof(CvtContext, fromState)
                                                                       : offsetof(CvtContext, toState)))
                continue;
            std::memset(gBlocks[c][d], 0, sizeof gBlocks[c][d]);
            void* p = gBlocks[c][d];
            std::memcpy(field, &p, sizeof p);
        }
    }
    return 0;
}

template <char Name>
uint16_t CVT_CALL FreeState(void* field) {
    gLog.push_back(std::string(1, Name) + " FreeState " + Field(field));
    return 0;
}

template <char Name>
uint16_t CVT_CALL Other(uint32_t, uint32_t) {
    gLog.push_back(std::string(1, Name) + " other service");
    return 0;
}

template <char Name>
CvtServices Table() {
    CvtServices services{};
    for (uint32_t slot = 0; slot < kServiceTableSize; slot += 4) SetServiceSlot(&services, slot, &Other<Name>);
    SetServiceSlot(&services, kSlotAllocState, &AllocState<Name>);
    SetServiceSlot(&services, kSlotFreeState, &FreeState<Name>);
    return services;
}

struct Conversion {
    CvtContext ctx{};
    CvtDirection fromDir{};
    CvtDirection toDir{};
    CvtSettings settings{};
    CvtPacket packet{};
    uint8_t data[4096]{};

    explicit Conversion(CvtServices* services) {
        packet.data = data;
        ctx.packet = &packet;
        ctx.settings = &settings;
        ctx.fromDir = &fromDir;
        ctx.toDir = &toDir;
        ctx.services = services;
        fromDir.formatId = 160;
        toDir.formatId = 160;
    }
};

class ServiceCopies : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        gContexts[0] = &one.ctx;
        gContexts[1] = &two.ctx;
    }
    CvtServices a = Table<'A'>();
    CvtServices b = Table<'B'>();
    Conversion one{&a};
    Conversion two{&b};
};

TEST_F(ServiceCopies, CloseCallsTheTableOfInitNotTheContextsTableNow) {
    ASSERT_EQ(Plaincnv().InitFr(&one.ctx), 0);
    ASSERT_EQ(Plaincnv().InitTo(&one.ctx), 0);
    one.ctx.services = &b;
    EXPECT_EQ(one.fromDir.Close(&one.ctx), 0);
    EXPECT_EQ(one.toDir.Close(&one.ctx), 0);
    const std::vector<std::string> expected = {
        "A AllocState ctx1.fromState 77", "A AllocState ctx1.toState 4272",
        "A FreeState ctx1.fromState", "A FreeState ctx1.toState",
    };
    EXPECT_EQ(gLog, expected);
}

// Each direction keeps its own copies: the last import init and the last export init may come
// from different tables, and a callback of a direction uses the copies of that direction's last
// init, on the context it is given.
TEST_F(ServiceCopies, EachDirectionUsesTheCopiesOfItsLastInit) {
    ASSERT_EQ(Plaincnv().InitFr(&one.ctx), 0);
    ASSERT_EQ(Plaincnv().InitTo(&one.ctx), 0);
    ASSERT_EQ(Plaincnv().InitTo(&two.ctx), 0);
    EXPECT_EQ(one.toDir.Close(&one.ctx), 0);
    EXPECT_EQ(one.fromDir.Close(&one.ctx), 0);
    EXPECT_EQ(two.toDir.Close(&two.ctx), 0);
    const std::vector<std::string> expected = {
        "A AllocState ctx1.fromState 77", "A AllocState ctx1.toState 4272",
        "B AllocState ctx2.toState 4272", "B FreeState ctx1.toState",
        "A FreeState ctx1.fromState",     "B FreeState ctx2.toState",
    };
    EXPECT_EQ(gLog, expected);
}

}  // namespace
}  // namespace cvt::testing
