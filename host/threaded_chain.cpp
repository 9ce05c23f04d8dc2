// The two-thread chain: a ring of packet copies between an import thread and an export thread.
//
// The ring is a single-producer, single-consumer queue of kRingSlots slots. The import's
// PutPacket copies its packet into the slot at head and advances head; the export thread takes
// the slot at tail, loads it into its own Host's packet, calls Process, and advances tail.
// Each side waits on the other's counter only when the ring is full or empty, and is woken
// once a batch of slots is ready for it. A slot holds only
// what the packet carries: a text run's count values, a function's data bytes up to its last
// non-zero byte. The export's buffer is zeroed behind each packet's bytes as far as the
// previous packet reached, so that the export sees the same buffer a one-thread chain shows it.
#include "host/threaded_chain.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "host/packet.h"

namespace cvt {
namespace {

constexpr uint32_t kRingSlots = 64;
// Each side wakes the other once this many slots have been filled or freed (or at the end), not
// for each: a wake-up costs more than a small packet's whole conversion.
constexpr uint32_t kWakeBatch = 16;

struct Slot {
    uint8_t code;
    uint8_t subcode;
    uint16_t count;
    uint16_t size;  // data bytes held
    bool end;       // no packet: the import has ended
    uint8_t data[kPacketDataSize];
};

class PacketRing : public PacketSink {
public:
    PacketRing(Host& exportHost, ProgressHook* progress, PacketSink* tap)
        : exportHost_(exportHost), progress_(progress), tap_(tap) {}

    // The import's side: the export's failure, once there is one, else the packet goes in.
    uint16_t Put(CvtContext* ctx) override {
        if (const uint16_t failed = stop_.load(std::memory_order_acquire)) return failed;
        if (progress_ != nullptr) progress_->Tick();
        if (tap_ != nullptr) tap_->Put(ctx);
        const CvtPacket& packet = *ctx->packet;
        if (alone_) return Deliver(packet.code, packet.subcode, packet.count, packet.data, DataExtent(packet));
        Slot& slot = Acquire();
        slot.code = packet.code;
        slot.subcode = packet.subcode;
        slot.count = packet.count;
        slot.end = false;
        slot.size = static_cast<uint16_t>(packet.code == 0 ? std::min<size_t>(2u * packet.count, kPacketDataSize)
                                                           : DataExtent(packet));
        std::memcpy(slot.data, packet.data, slot.size);
        Publish();
        return 0;
    }

    // Tells the export thread that no packet follows.
    void End() {
        if (alone_) return;
        Acquire().end = true;
        Publish(true);
    }

    // The export thread's loop: every packet to Process until the end.
    void Drain() {
        for (;;) {
            const uint32_t tail = tail_.load(std::memory_order_relaxed);
            while (head_.load(std::memory_order_acquire) == tail) head_.wait(tail, std::memory_order_acquire);
            const Slot& slot = slots_[tail % kRingSlots];
            const bool end = slot.end;
            if (!end) Deliver(slot.code, slot.subcode, slot.count, slot.data, slot.size);
            tail_.store(tail + 1, std::memory_order_release);
            if (end || (tail + 1) % kWakeBatch == 0) tail_.notify_one();
            if (end) return;
        }
    }

    // Without a second thread, each packet goes to the export as it comes.
    void RunAlone() { alone_ = true; }
    uint16_t firstStatus() const { return firstStatus_; }

private:
    // Loads a packet into the export's buffer and calls Process, unless the export has failed.
    uint16_t Deliver(uint8_t code, uint8_t subcode, uint16_t count, const uint8_t* data, size_t size) {
        if (firstStatus_ != 0) return firstStatus_;
        CvtPacket& packet = exportHost_.packet();
        packet.code = code;
        packet.subcode = subcode;
        packet.count = count;
        if (packet.data != data) std::memmove(packet.data, data, size);
        if (held_ > size) std::memset(packet.data + size, 0, held_ - size);
        held_ = size;
        const uint16_t status = exportHost_.toDir().Process(exportHost_.context());
        if (status != 0) {
            firstStatus_ = status;
            stop_.store(status, std::memory_order_release);
        }
        return status;
    }

    Slot& Acquire() {
        const uint32_t head = head_.load(std::memory_order_relaxed);
        for (;;) {
            const uint32_t tail = tail_.load(std::memory_order_acquire);
            if (head - tail < kRingSlots) break;
            tail_.wait(tail, std::memory_order_acquire);
        }
        return slots_[head % kRingSlots];
    }

    void Publish(bool last = false) {
        const uint32_t head = head_.load(std::memory_order_relaxed) + 1;
        head_.store(head, std::memory_order_release);
        if (last || head % kWakeBatch == 0) head_.notify_one();
    }

    Host& exportHost_;
    ProgressHook* progress_;
    PacketSink* tap_;
    std::array<Slot, kRingSlots> slots_;
    std::atomic<uint32_t> head_{0};       // slots filled, written by the import
    std::atomic<uint32_t> tail_{0};       // slots taken, written by the export
    std::atomic<uint16_t> stop_{0};       // the export's first failure, for the import
    uint16_t firstStatus_ = 0;            // the same, on the export's side
    size_t held_ = kPacketDataSize;       // bytes of the export's buffer that may be non-zero
    bool alone_ = false;
};

}  // namespace

uint16_t SharedCharacterModel::MapIn(uint16_t codePage, uint16_t code) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return model_.MapIn(codePage, code);
}
uint16_t SharedCharacterModel::MapOut(uint16_t codePage, uint16_t value) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return model_.MapOut(codePage, value);
}
std::unique_ptr<UnicodeDecoder> SharedCharacterModel::OpenDecoder(const std::string& encoding) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return model_.OpenDecoder(encoding);
}
std::unique_ptr<UnicodeEncoder> SharedCharacterModel::OpenEncoder(const std::string& encoding) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return model_.OpenEncoder(encoding);
}
uint16_t SharedCharacterModel::DocumentCode(uint32_t unicode) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return model_.DocumentCode(unicode);
}
uint32_t SharedCharacterModel::DocumentUnicode(uint16_t code) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return model_.DocumentUnicode(code);
}
bool SharedCharacterModel::IsDocumentLeadByte(uint8_t byte) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return model_.IsDocumentLeadByte(byte);
}

bool SecondCoreFree() { return std::thread::hardware_concurrency() >= 2; }

ChainStatus RunChainOnTwoThreads(const DriverModule& importModule, uint16_t importFormat,
                                 const DriverModule& exportModule, uint16_t exportFormat, Host& importHost,
                                 Host& exportHost, const ChainHooks& hooks, PacketSink* tap) {
    ChainStatus status;
    CvtContext* in = importHost.context();
    CvtContext* out = exportHost.context();
    importHost.fromDir().formatId = importFormat;
    exportHost.toDir().formatId = exportFormat;
    ResetPacket(&importHost.packet());
    status.import.init = importModule.InitFr(in);
    if (status.import.init != 0) return status;
    if (hooks.beforeExportInit) hooks.beforeExportInit(exportHost);
    status.exportSide.init = exportModule.InitTo(out);
    if (status.exportSide.init != 0) {
        status.import.close = importHost.fromDir().Close(in);
        return status;
    }
    auto ring = std::make_unique<PacketRing>(exportHost, hooks.progress, tap);
    std::thread exporter;
#ifdef _WIN32
    // On Windows the chain runs on one thread: the atomic waits of the mingw-w64 C++ runtime
    // (GCC 12) were seen to miss a wake-up under Wine, which left a chain waiting for ever.
    ring->RunAlone();
#else
    try {
        exporter = std::thread([&ring] { ring->Drain(); });
    } catch (const std::system_error&) {
        ring->RunAlone();
    }
#endif
    PacketSink* const previous = importHost.sink();
    importHost.SetSink(ring.get());
    status.import.process = importHost.fromDir().Process(in);
    status.import.close = importHost.fromDir().Close(in);
    importHost.SetSink(previous);
    ring->End();
    if (exporter.joinable()) exporter.join();
    status.exportSide.process = ring->firstStatus();
    status.exportSide.close = exportHost.toDir().Close(out);
    if (exportHost.output() != nullptr) exportHost.output()->Flush();
    return status;
}

}  // namespace cvt
