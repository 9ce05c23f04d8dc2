// The two-thread chain: blocks of packet records between an import thread and an export thread.
//
// There are a few blocks, used in turn. The import's PutPacket appends its packet's record
// (code, subcode, count, data size, data bytes) to the block it is filling; when the next
// record does not fit, it hands that block to the export and takes the next free one, waiting
// while none is free. The export thread takes the handed blocks in order, loads each record
// into its own Host's packet, calls Process, and gives the block back. Each side waits only
// when the other is a whole block behind, on a condition variable (sound with every thread
// library the host is built with), and is woken once a block. It does not spin first: one side
// is nearly always the slower, so the other's waits last a block of the slower side's work, and
// paired runs of text -> scriva-text, CSV -> CSV and text -> text were as fast without spinning
// as with 5 or 50 microseconds of it, at up to 10% less CPU time.
//
// A record holds only what the packet carries: a text run's count values, a function's data
// bytes up to its last non-zero byte (found without a scan of the whole buffer). The export's
// buffer is zeroed behind each packet's bytes as far as the previous packet reached, so that
// the export sees the same buffer a one-thread chain shows it.
#include "host/threaded_chain.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "common/stream_codes.h"
#include "host/platform.h"

namespace cvt {
namespace {

// The data bytes a packet carries, given its data extent: a text run's count values (never
// beyond the buffer); none for a control code, a single-byte function or a code of no class,
// whose data no export reads; a fixed- or variable-length function's bytes up to its last
// non-zero one.
size_t CarriedBytes(const CvtPacket& packet, size_t extent) {
    if (packet.code == stream::kTextRun) return std::min<size_t>(2u * packet.count, kPacketDataBytes);
    if (packet.code < stream::kFirstFixedLength) return 0;
    return extent;
}

class PacketBlocks : public ChainCarrier {
public:
    PacketBlocks(Host& exportHost, ProgressHook* progress, PacketSink* tap, const ChainBlocks& shape)
        : exportHost_(exportHost), progress_(progress), tap_(tap),
          blockSize_(std::max(shape.blockSize, kChainMinBlock)), blocks_(std::max(shape.count, 2u)) {}

    // After both inits: the blocks made and the export's thread started; where there is no
    // memory for the blocks or no thread to be had, each packet goes to the export as it comes.
    void Start() override {
        if (!Allocate()) {
            alone_ = true;
            return;
        }
        try {
            exporter_ = std::thread([this] { Drain(); });
        } catch (const std::system_error&) {
            alone_ = true;
        }
    }

    // After the import's Close: the last block handed over and the export's thread joined.
    void Finish() override {
        End();
        if (exporter_.joinable()) exporter_.join();
    }

    uint16_t exportStatus() const override { return firstStatus_; }

    // The import's side: the export's failure, once there is one, else the packet goes in.
    uint16_t Put(CvtContext* ctx) override {
        if (const uint16_t failed = stop_.load(std::memory_order_acquire)) return failed;
        if (progress_ != nullptr) progress_->Tick();
        if (tap_ != nullptr) tap_->Put(ctx);
        const CvtPacket& packet = *ctx->packet;
        // Only a function's bytes depend on the data's extent.
        const size_t size = CarriedBytes(packet, packet.code < stream::kFirstFixedLength ? extents_.Bound(packet)
                                                                                         : extents_.Measure(packet));
        if (alone_) return Deliver(packet.code, packet.subcode, packet.count, packet.data, size);
        if (filling_ != nullptr && filled_ + kChainRecordHeader + size > blockSize_) Hand(false);
        if (filling_ == nullptr) filling_ = &TakeFree();
        uint8_t* record = filling_->bytes.get() + filled_;
        record[0] = packet.code;
        record[1] = packet.subcode;
        record[2] = static_cast<uint8_t>(packet.count & 0xFF);
        record[3] = static_cast<uint8_t>(packet.count >> 8);
        record[4] = static_cast<uint8_t>(size & 0xFF);
        record[5] = static_cast<uint8_t>(size >> 8);
        std::memcpy(record + kChainRecordHeader, packet.data, size);
        filled_ += kChainRecordHeader + size;
        return 0;
    }

    // Hands the last block over, marked as the end: no packet follows.
    void End() {
        if (alone_) return;
        if (filling_ == nullptr) filling_ = &TakeFree();
        Hand(true);
    }

    // The export thread's loop: every record of every block to Process until the end.
    void Drain() {
        for (uint32_t taken = 0;; ++taken) {
            WaitUntil([&] { return handed_.load(std::memory_order_acquire) != taken; });
            const Block& block = blocks_[taken % blocks_.size()];
            const uint8_t* record = block.bytes.get();
            const uint8_t* const end = record + block.used;
            while (record < end) {
                const uint16_t count = static_cast<uint16_t>(record[2] | record[3] << 8);
                const size_t size = static_cast<size_t>(record[4] | record[5] << 8);
                Deliver(record[0], record[1], count, record + kChainRecordHeader, size);
                record += kChainRecordHeader + size;
            }
            const bool last = block.end;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                freed_.store(taken + 1, std::memory_order_release);
            }
            changed_.notify_one();
            if (last) return;
        }
    }

private:
    // Makes the blocks; false when there is no memory for them.
    bool Allocate() {
        try {
            for (Block& block : blocks_) block.bytes.reset(new uint8_t[blockSize_]);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        size_t used = 0;   // bytes of records
        bool end = false;  // the import's last block
    };

    // Loads a packet into the export's buffer and calls Process, unless the export has failed.
    uint16_t Deliver(uint8_t code, uint8_t subcode, uint16_t count, const uint8_t* data, size_t size) {
        if (firstStatus_ != 0) return firstStatus_;
        CvtPacket& packet = exportHost_.packet();
        packet.code = code;
        packet.subcode = subcode;
        packet.count = count;
        std::memcpy(packet.data, data, size);
        if (held_ > size) std::memset(packet.data + size, 0, held_ - size);
        held_ = size;
        const uint16_t status = exportHost_.toDir().Process(exportHost_.context());
        if (status != 0) {
            firstStatus_ = status;
            stop_.store(status, std::memory_order_release);
        }
        return status;
    }

    // Returns when ready() holds. The counters ready() reads change under mutex_ and each change
    // is followed by a notification, so that a sleeper cannot miss one.
    template <typename Ready>
    void WaitUntil(Ready ready) {
        if (ready()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, ready);
    }

    // The import's side: the next block in turn, once the export has given it back.
    Block& TakeFree() {
        const uint32_t handed = handed_.load(std::memory_order_relaxed);
        WaitUntil([&] { return handed - freed_.load(std::memory_order_acquire) < blocks_.size(); });
        filled_ = 0;
        return blocks_[handed % blocks_.size()];
    }

    void Hand(bool last) {
        filling_->used = filled_;
        filling_->end = last;
        filling_ = nullptr;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            handed_.store(handed_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        }
        changed_.notify_one();
    }

    // Kept apart by who writes them, so that neither side's writes on each packet move the
    // other's cache line.
    static constexpr size_t kLine = 64;
    // Set up before the threads start, then only read.
    Host& exportHost_;
    ProgressHook* progress_;
    PacketSink* tap_;
    const size_t blockSize_;
    std::vector<Block> blocks_;
    bool alone_ = false;
    std::thread exporter_;
    // The import's.
    alignas(kLine) Block* filling_ = nullptr;  // not yet handed over
    size_t filled_ = 0;                        // its bytes of records (its used is set at the hand-over)
    DataExtentTracker extents_;                // told of every packet the import puts
    // The export's.
    alignas(kLine) uint16_t firstStatus_ = 0;  // its first failure
    size_t held_ = kPacketDataBytes;            // bytes of its buffer that may be non-zero
    // Between the two: each written once a block, or once at a failure.
    alignas(kLine) std::atomic<uint32_t> handed_{0};  // blocks handed to the export, by the import
    std::atomic<uint32_t> freed_{0};                  // blocks given back, by the export
    std::mutex mutex_;                                // held while either counter changes
    std::condition_variable changed_;                 // told after each change (one side waits at most)
    alignas(kLine) std::atomic<uint16_t> stop_{0};    // the export's first failure, for the import
};

}  // namespace

// Cores idle for the threads: on a machine whose cores are all taken, a further thread only
// shares another one's core and each hand-over waits for the scheduler, which costs more than
// it saves. Where the load average is known (not on Windows), the last minute's must leave
// that many cores; else that many cores are enough.
bool CoresFree(unsigned threads) {
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores < threads) return false;
    double load = 0;
    if (platform::LoadAverage(&load)) return load + threads <= cores;
    return true;
}

bool SecondCoreFree() { return CoresFree(2); }

ChainStatus RunChainOnTwoThreads(const DriverModule& importModule, uint16_t importFormat,
                                 const DriverModule& exportModule, uint16_t exportFormat, Host& importHost,
                                 Host& exportHost, const ChainHooks& hooks, PacketSink* tap,
                                 const ChainBlocks& blocks) {
    auto chain = std::make_unique<PacketBlocks>(exportHost, hooks.progress, tap, blocks);
    return RunChainProtocol({importModule, importFormat, exportModule, exportFormat}, importHost, exportHost, *chain,
                            hooks);
}

}  // namespace cvt
