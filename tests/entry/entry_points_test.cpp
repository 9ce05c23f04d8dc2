// The five entry points of both modules and the common init, Process and Close frames.
#include <gtest/gtest.h>

#include "common/format_ids.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

using Ids = std::vector<uint16_t>;

// One list function and the exact ids it must return, in order; import chooses ListFr over ListTo.
struct ListCase {
    const char* module;
    bool import;
    Ids list;
};

// Every name but "plaincnv" selects Scrivatext, so a further module needs its own branch here.
const DriverModule& ModuleNamed(const std::string& name) { return name == "plaincnv" ? Plaincnv() : Scrivatext(); }

TEST(EntryPoints, ListsWithEveryCapacity) {
    const ListCase cases[] = {
        {"plaincnv", true, {160, 163, 166, 161, 656, 660, 706, 707}},
        {"plaincnv", false, {160, 165, 163, 161, 657, 656}},
        {"scrivatext", true, {681}},
        {"scrivatext", false, {681}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(std::string(c.module) + (c.import ? " Fr" : " To"));
        const DriverModule& m = ModuleNamed(c.module);
        DriverModule::ListFn list = c.import ? m.ListFr : m.ListTo;
        // With no buffer the function returns the full count. The capacity of 20 is above the
        // longest list, eight ids, so this call does not show whether capacity would limit that
        // count.
        EXPECT_EQ(list(nullptr, 20), c.list.size());
        // Only the low 16 bits of the capacity count: 0x10003 acts as 3, which gives three ids
        // from a list of eight and one from a list of one.
        for (uint32_t capacity : {0u, 1u, 3u, 20u, 0x10003u}) {
            // The buffer has four slots more than the largest effective capacity, 20. Every slot
            // from the returned count on must still hold 0xEEEE, so a write past the end of the
            // list or the capacity shows up.
            Ids ids(24, 0xEEEE);
            const size_t expected = std::min<size_t>(capacity & 0xFFFF, c.list.size());
            EXPECT_EQ(list(ids.data(), capacity), expected) << capacity;
            for (size_t i = 0; i < ids.size(); ++i)
                EXPECT_EQ(ids[i], i < expected ? c.list[i] : 0xEEEE) << "capacity " << capacity << " index " << i;
        }
    }
}

TEST(EntryPoints, DllMainAcceptsEveryNotification) {
    // 0 to 3 are the notifications Windows defines; 99 is none of them and must be accepted too.
    for (const DriverModule* m : {&Plaincnv(), &Scrivatext()})
        for (uint32_t reason : {0u, 1u, 2u, 3u, 99u}) EXPECT_EQ(m->DllMain(nullptr, reason, nullptr), 1);
}

// The service that an init must call for its state, and the exact block size it must ask for.
struct InitCase {
    const char* module;
    bool import;
    Service alloc;
    uint32_t size;
};

constexpr InitCase kInits[] = {
    {"plaincnv", true, Service::AllocState, 77},
    {"plaincnv", false, Service::AllocState, 4272},
    {"scrivatext", true, Service::AllocBlock, 331},
    {"scrivatext", false, Service::AllocBlock, 1},
};

TEST(EntryPoints, InitAllocatesTheStateAndInstallsTheCallbacks) {
    for (const InitCase& c : kInits) {
        SCOPED_TRACE(std::string(c.module) + (c.import ? " Fr" : " To"));
        TestHost t;
        const DriverModule& m = ModuleNamed(c.module);
        CvtContext* ctx = t.host.context();
        CvtDirection& dir = c.import ? t.host.fromDir() : t.host.toDir();
        dir.formatId = kTextFormat;
        ASSERT_EQ((c.import ? m.InitFr : m.InitTo)(ctx), 0);
        EXPECT_NE(dir.Process, nullptr);
        EXPECT_NE(dir.Close, nullptr);
        void* state = ctx->toState;
        if (c.import) state = ctx->fromState;
        EXPECT_EQ(t.host.BlockSize(state), c.size);
        // Exactly one call, so a second block taken from the same service fails here even if Close
        // releases it.
        EXPECT_EQ(t.host.Calls(c.alloc), 1u);
        EXPECT_EQ(dir.Close(ctx), 0);
        EXPECT_EQ(t.host.LiveBlocks(), 0u);
        EXPECT_TRUE(t.host.allocationErrors().empty());
    }
}

TEST(EntryPoints, AFailedAllocationReturnsItsStatusAndLeavesTheStateFieldAlone) {
    for (const InitCase& c : kInits) {
        SCOPED_TRACE(std::string(c.module) + (c.import ? " Fr" : " To"));
        TestHost t;
        const DriverModule& m = ModuleNamed(c.module);
        CvtContext* ctx = t.host.context();
        // A value that is neither null nor a block, so clearing a field shows as well as storing
        // into it. Both fields get it, which also catches an init that touches the other
        // direction's state.
        void* sentinel = reinterpret_cast<void*>(0x5A5A5A5A);
        ctx->fromState = sentinel;
        ctx->toState = sentinel;
        // The fault must be set before init runs, as it hits the first call of the service.
        t.host.FailCall(c.alloc, 1, 0x7123);
        EXPECT_EQ((c.import ? m.InitFr : m.InitTo)(ctx), 0x7123);
        const CvtDirection& dir = c.import ? t.host.fromDir() : t.host.toDir();
        // The callbacks are expected even after a failed init. Close is not called here, because
        // the state field holds the sentinel and not a block.
        EXPECT_NE(dir.Process, nullptr);
        EXPECT_NE(dir.Close, nullptr);
        const void* from = ctx->fromState;
        const void* to = ctx->toState;
        EXPECT_EQ(from, sentinel);
        EXPECT_EQ(to, sentinel);
        EXPECT_EQ(t.host.LiveBlocks(), 0u);
    }
}

// 164 is absent from the export list expected of plaincnv above, yet init must return 0 for it.
TEST(EntryPoints, ExportInitAcceptsTheUnlistedDocumentFormat) {
    TestHost t;
    EXPECT_EQ(t.Export(Plaincnv(), 164, {}).init, 0);
}

TEST(EntryPoints, PlainCloseReturnsTheReleaseStatus) {
    for (bool import : {true, false}) {
        TestHost t;
        CvtContext* ctx = t.host.context();
        ASSERT_EQ((import ? Plaincnv().InitFr : Plaincnv().InitTo)(ctx), 0);
        t.host.FailCall(Service::FreeState, 1, 0x6001);
        EXPECT_EQ((import ? t.host.fromDir() : t.host.toDir()).Close(ctx), 0x6001);
        // The block must be gone although the release reported a failure.
        EXPECT_EQ(t.host.LiveBlocks(), 0u);
    }
}

TEST(EntryPoints, ScrivaCloseReturnsZeroWhateverTheReleaseSays) {
    for (bool import : {true, false}) {
        TestHost t;
        CvtContext* ctx = t.host.context();
        ASSERT_EQ((import ? Scrivatext().InitFr : Scrivatext().InitTo)(ctx), 0);
        // The fault is on FreeBlock because this module takes its state from AllocBlock, as kInits
        // has it.
        t.host.FailCall(Service::FreeBlock, 1, 0x6002);
        EXPECT_EQ((import ? t.host.fromDir() : t.host.toDir()).Close(ctx), 0);
        EXPECT_EQ(t.host.LiveBlocks(), 0u);
    }
}

TEST(EntryPoints, EachDirectionKeepsItsOwnConversion) {
    // One import and one export of the same library in progress at once, on two contexts.
    TestHost in, out;
    // Both inits come before either Close, so the two conversions overlap.
    ASSERT_EQ(Plaincnv().InitFr(in.host.context()), 0);
    ASSERT_EQ(Plaincnv().InitTo(out.host.context()), 0);
    EXPECT_EQ(in.host.fromDir().Close(in.host.context()), 0);
    EXPECT_EQ(out.host.toDir().Close(out.host.context()), 0);
    // The counts are unsigned, so the sum is zero only when both are.
    EXPECT_EQ(in.host.LiveBlocks() + out.host.LiveBlocks(), 0u);
}

}  // namespace
}  // namespace cvt::testing
