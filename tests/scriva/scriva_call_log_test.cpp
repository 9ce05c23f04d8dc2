// The Scriva text-only driver call for call: a service table of its own that logs every call
// with its arguments, against a context built by hand, so that the order of the services and
// what each one is handed (field addresses, data pointer, clear sizes, handles) are visible.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/services.h"
#include "tests/test_host.h"

namespace cvt::testing {
namespace {

// Both handles are given distinct values, so that Handle can tell in the log which of the two a
// driver passed on, and a mix-up of input and output shows.
constexpr uint32_t kInputHandle = 0x11112222;
constexpr uint32_t kOutputHandle = 0x33334444;
// The status LogReadWord gives once the words run out. The import tests expect Process to hand it
// back as its own result.
constexpr uint16_t kEnd = 0x0101;

// The one conversion the logging services serve.
struct LogWorld {
    CvtContext ctx{};
    CvtDirection fromDir{};
    CvtDirection toDir{};
    CvtPacket packet{};
    CvtServices services{};
    // Room for 4096 / 2 = 2048 text values of 16 bits, which is the full run that ImportFullRun
    // fills.
    uint8_t data[4096]{};
    // Stands in for allocated memory. It must be at least as large as the biggest block a driver
    // asks for, 331 bytes here, because LogAllocBlock hands it out whatever size is requested.
    alignas(4) uint8_t block[512]{};
    std::vector<uint16_t> words;  // input
    size_t next = 0;
    std::vector<std::string> log;
};
// The services are plain functions without a parameter for the test's own data, so they reach the
// running test through this pointer. It is valid from SetUp to TearDown only.
LogWorld* gWorld = nullptr;

std::string Hex(uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", v);
    return buffer;
}

// Names the addresses a driver may pass: the two state fields, the data buffer, the context.
std::string Where(const void* p) {
    // Allocation services get the address of the state field in the context, not the block it
    // points to, so the field is recognised by its offset from the start of the context. An
    // address that matches nothing becomes "?" and fails the comparison of the logs.
    const auto* b = static_cast<const uint8_t*>(p);
    const auto* c = reinterpret_cast<const uint8_t*>(&gWorld->ctx);
    if (b == c + offsetof(CvtContext, fromState)) return "fromState";
    if (b == c + offsetof(CvtContext, toState)) return "toState";
    if (b == gWorld->data) return "data";
    if (b == c) return "ctx";
    return "?";
}

std::string Handle(uint32_t h) {
    if (h == kInputHandle) return "in";
    if (h == kOutputHandle) return "out";
    return "?";
}

uint16_t CVT_CALL LogReadWord(uint32_t input, uint16_t* word) {
    // Logged before the end test, so the read that finds no more words has an entry too: six words
    // give seven ReadWord entries.
    gWorld->log.push_back("ReadWord " + Handle(input));
    if (gWorld->next == gWorld->words.size()) return kEnd;
    *word = gWorld->words[gWorld->next++];
    return 0;
}
uint16_t CVT_CALL LogWriteWord(uint32_t output, uint32_t word) {
    // The parameter is 32 bits wide but only the low 16 count as the word, so whatever the driver
    // leaves in the upper half stays out of the log.
    gWorld->log.push_back("WriteWord " + Handle(output) + " " + Hex(word & 0xFFFF));
    return 0;
}
uint16_t CVT_CALL LogWriteByte(uint32_t output, uint32_t byte) {
    gWorld->log.push_back("WriteByte " + Handle(output) + " " + Hex(byte & 0xFF));
    return 0;
}
// The field comes in as an untyped address, so the block pointer is copied into it byte by byte.
// The block is zeroed on each call, and the size is only logged.
uint16_t CVT_CALL LogAllocBlock(void* field, uint32_t size) {
    gWorld->log.push_back("AllocBlock " + Where(field) + " " + std::to_string(size));
    std::memset(gWorld->block, 0, sizeof gWorld->block);
    void* p = gWorld->block;
    std::memcpy(field, &p, sizeof p);
    return 0;
}
uint16_t CVT_CALL LogFreeBlock(void* field) {
    gWorld->log.push_back("FreeBlock " + Where(field));
    return 0;
}
uint16_t CVT_CALL LogClearMemory(void* memory, uint32_t count) {
    // Only the low 16 bits of the count are used, both for the entry and for the clear. The memory
    // really is cleared, because later PutPacket entries show what is left in the data buffer.
    gWorld->log.push_back("ClearMemory " + Where(memory) + " " + std::to_string(count & 0xFFFF));
    std::memset(memory, 0, count & 0xFFFF);
    return 0;
}
uint16_t CVT_CALL LogPutPacket(CvtContext* ctx) {
    const CvtPacket* p = ctx->packet;
    std::string entry = "PutPacket " + Where(ctx) + " code " + Hex(p->code) + " count " + std::to_string(p->count);
    // Code 0 is a text run, whose data holds 16-bit values; at most four are logged, which keeps
    // the entry for a run of 2048 short. For other codes the first data byte is logged, even when
    // the count is 0.
    if (p->code == 0) {
        for (uint16_t i = 0; i < p->count && i < 4; ++i) {
            uint16_t v;
            std::memcpy(&v, p->data + 2 * i, sizeof v);
            entry += " " + Hex(v);
        }
    } else {
        entry += " data " + Hex(p->data[0]);
    }
    gWorld->log.push_back(entry);
    return 0;
}
uint16_t CVT_CALL LogOther(uint32_t, uint32_t) {
    gWorld->log.push_back("unexpected service");
    return 0;
}

class ScrivaCallLog : public ::testing::Test {
protected:
    void SetUp() override {
        gWorld = &w;
        // Every slot gets LogOther first and the expected services replace it afterwards; in the
        // other order the loop would overwrite them. A call to any other service then adds an
        // entry that no expected list contains.
        for (uint32_t slot = 0; slot < kServiceTableSize; slot += 4) SetServiceSlot(&w.services, slot, &LogOther);
        SetServiceSlot(&w.services, kSlotReadWord, &LogReadWord);
        SetServiceSlot(&w.services, kSlotWriteWord, &LogWriteWord);
        SetServiceSlot(&w.services, kSlotWriteByte, &LogWriteByte);
        SetServiceSlot(&w.services, kSlotAllocBlock, &LogAllocBlock);
        SetServiceSlot(&w.services, kSlotFreeBlock, &LogFreeBlock);
        SetServiceSlot(&w.services, kSlotClearMemory, &LogClearMemory);
        SetServiceSlot(&w.services, kSlotPutPacket, &LogPutPacket);
        w.packet.data = w.data;
        w.ctx.packet = &w.packet;
        w.ctx.fromDir = &w.fromDir;
        w.ctx.toDir = &w.toDir;
        w.ctx.services = &w.services;
        w.ctx.input = kInputHandle;
        w.ctx.output = kOutputHandle;
    }
    void TearDown() override { gWorld = nullptr; }

    LogWorld w;
};

TEST_F(ScrivaCallLog, Import) {
    // A word that is not text first sends the run collected so far: 0xFB02 sends the run with
    // 0x41, then its own packet A0. The hard return 0xF90A stays in a run as 0xFF04. 0xFE05
    // becomes C4 with data 2, the 5 halved, and the last run goes out when the input ends.
    w.words = {0x0041, 0xFB02, 0xF90A, 0xFC45, 0xFE05, 0x0042};
    ASSERT_EQ(Scrivatext().InitFr(&w.ctx), 0);
    EXPECT_EQ(w.fromDir.Process(&w.ctx), kEnd);
    EXPECT_EQ(w.fromDir.Close(&w.ctx), 0);
    const std::vector<std::string> expected = {
        "AllocBlock fromState 331",
        "ReadWord in",
        "ReadWord in",
        "PutPacket ctx code 0 count 1 41",
        "ClearMemory data 4096",
        "PutPacket ctx code A0 count 0 data 0",
        "ClearMemory data 0",
        "ReadWord in",
        "ReadWord in",
        "PutPacket ctx code 0 count 1 FF04",
        "ClearMemory data 4096",
        "PutPacket ctx code C1 count 0 data 2",
        "ClearMemory data 5",
        "ReadWord in",
        "PutPacket ctx code C4 count 0 data 2",
        "ClearMemory data 1",
        "ReadWord in",
        "ReadWord in",
        "PutPacket ctx code 0 count 1 42",
        "ClearMemory data 4096",
        "FreeBlock fromState",
    };
    EXPECT_EQ(w.log, expected);
}

// A full run is sent from inside AddValue: PutPacket, then a clear of the whole buffer.
TEST_F(ScrivaCallLog, ImportFullRun) {
    // One value more than the buffer holds: 2048 go out as a full run, and the one left over
    // follows at the end of the input.
    w.words.assign(2049, 0x0041);
    ASSERT_EQ(Scrivatext().InitFr(&w.ctx), 0);
    EXPECT_EQ(w.fromDir.Process(&w.ctx), kEnd);
    std::vector<std::string> sends;
    // Drops the 2050 reads, the last of which finds the end, so that only the allocation, sends
    // and clears are compared. Close is not called here, so no FreeBlock is expected.
    for (const std::string& entry : w.log)
        if (entry.rfind("ReadWord", 0) != 0) sends.push_back(entry);
    const std::vector<std::string> expected = {
        "AllocBlock fromState 331",
        "PutPacket ctx code 0 count 2048 41 41 41 41",
        "ClearMemory data 4096",
        "PutPacket ctx code 0 count 1 41",
        "ClearMemory data 4096",
    };
    EXPECT_EQ(sends, expected);
}

TEST_F(ScrivaCallLog, Export) {
    ASSERT_EQ(Scrivatext().InitTo(&w.ctx), 0);
    EXPECT_EQ(w.block[0], 0);
    // Covers the three kinds of value in a run. 0x0041 is written as it is; 0xF212 asks for
    // attribute 18, which counts as 15 and gives 2 * 15 = 0x1E followed by 0xFE; 0xFF08 becomes
    // the tab word 0xFC45.
    const uint16_t run[] = {0x0041, 0xF212, 0xFF08};
    std::memcpy(w.data, run, sizeof run);
    w.packet.code = 0x00;
    w.packet.count = 3;
    EXPECT_EQ(w.toDir.Process(&w.ctx), 0);
    // On export each Process call takes one packet, so the test refills the same packet between
    // calls. C4 with data 5 gives 2 * 5 + 1 = 0x0B, then 0xFE.
    w.packet.code = 0xC4;
    w.packet.count = 0;
    w.data[0] = 5;
    EXPECT_EQ(w.toDir.Process(&w.ctx), 0);
    w.packet.code = 0x0B;
    EXPECT_EQ(w.toDir.Process(&w.ctx), 0);
    EXPECT_EQ(w.toDir.Close(&w.ctx), 0);
    const std::vector<std::string> expected = {
        "AllocBlock toState 1",
        "WriteWord out 41",
        "WriteByte out 1E",
        "WriteByte out FE",
        "WriteWord out FC45",
        "WriteByte out B",
        "WriteByte out FE",
        "WriteWord out 20",
        "FreeBlock toState",
    };
    EXPECT_EQ(w.log, expected);
}

}  // namespace
}  // namespace cvt::testing
