// The reference host: one conversion context with its records, packet, service table and
// streams, the fourteen services, zero-filled tracked allocation, and failure injection.
// cvthost and the tests are thin users of it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/services.h"
#include "host/character_model.h"
#include "host/packet.h"
#include "host/streams.h"

namespace cvt {

enum class Service : uint8_t {
    ReadByte, WriteByte, ReadWord, WriteWord, UnreadByte, AllocBlock, FreeBlock, ClearMemory,
    PutPacket, MapCharOut, MapCharIn, AllocState, FreeState, WideStrLen,
};
constexpr size_t kServiceCount = 14;
const char* ServiceName(Service service);

// Where an import's packets go: PutPacket hands each one over, with the context, and returns
// the sink's status.
class PacketSink {
public:
    virtual ~PacketSink() = default;
    virtual uint16_t Put(CvtContext* ctx) = 0;
};

// Keeps every packet it is handed.
class RecordingSink : public PacketSink {
public:
    uint16_t Put(CvtContext* ctx) override;
    std::vector<Packet> packets;
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    CvtContext* context() { return &context_; }
    CvtDirection& fromDir() { return fromDir_; }
    CvtDirection& toDir() { return toDir_; }
    CvtSettings& settings() { return settings_; }
    CvtPacket& packet() { return packet_; }
    uint8_t* data() { return data_.data(); }

    void SetInput(std::unique_ptr<InputStream> input);
    InputStream* input() { return input_.get(); }
    void SetOutput(std::unique_ptr<OutputStream> output);
    OutputStream* output() { return output_.get(); }
    void SetSink(PacketSink* sink) { sink_ = sink; }
    void SetCharacterModel(const CharacterModel* model) { model_ = model; }
    const CharacterModel& characterModel() const { return *model_; }

    // The byte the delimited export reads through mergeInfo.
    void SetMergeFlags(uint8_t flags);
    // Copies the four strings into the settings record, each cut to its field (20, 20, 6, 20).
    void SetDelimiters(const std::string& field, const std::string& record,
                       const std::string& quote, const std::string& strip);
    // Date fields; shortYear is year % 100.
    void SetDate(uint16_t year, uint8_t month, uint8_t day, uint8_t weekday, uint8_t hour,
                 uint8_t minute);
    // Name tables (12 months, 7 weekdays), strings of 16-bit characters; English by default.
    void SetMonthNames(const std::vector<std::u16string>& names);
    void SetWeekdayNames(const std::vector<std::u16string>& names);

    // Failure injection: the nth call (1-based, counted from now) of a service returns status
    // instead of doing its work; with fromThenOn, every call from the nth on does. Services
    // without a status (FreeBlock, ClearMemory, MapChar*, WideStrLen) still do their work but
    // return the status as their result.
    void FailCall(Service service, uint32_t nth, uint16_t status, bool fromThenOn = false);
    void ClearFaults();
    uint32_t Calls(Service service) const { return calls_[static_cast<size_t>(service)]; }

    // Allocation accounting: blocks allocated and not yet released, and every misuse seen
    // (a block released twice, a release of a field that holds no block).
    size_t LiveBlocks() const { return blocks_.size(); }
    // Size requested for the live block at memory, 0 when there is none.
    uint32_t BlockSize(const void* memory) const;
    const std::vector<std::string>& allocationErrors() const { return allocationErrors_; }

    // Used by the service functions. Counts the call; non-zero when a chosen fault hits it.
    uint16_t Fault(Service service) {
        const size_t i = static_cast<size_t>(service);
        const uint32_t call = ++calls_[i];
        return faults_[i].armed ? InjectedStatus(i, call) : 0;
    }
    uint16_t Allocate(void* field, uint32_t size);
    uint16_t Release(void* field);
    PacketSink* sink() { return sink_; }
    static Host* FromContext(CvtContext* ctx);
    static Host* FromStateField(void* field);

private:
    struct Fault_ { uint32_t nth; uint16_t status; bool fromThenOn; bool armed; };
    struct Block { void* memory; uint32_t size; };

    CvtContext context_{};  // first member: FromContext casts back from it
    CvtDirection fromDir_{};
    CvtDirection toDir_{};
    CvtSettings settings_{};
    CvtPacket packet_{};
    CvtServices services_{};
    std::array<uint8_t, 12> mergeInfo_{};     // pointer at byte 8 -> mergeRecord_
    std::array<uint8_t, 32> mergeRecord_{};   // merge flags at byte 0x1C
    std::vector<uint8_t> data_;
    std::vector<std::u16string> monthNames_, weekdayNames_;
    std::unique_ptr<InputStream> input_;
    std::unique_ptr<OutputStream> output_;
    PacketSink* sink_ = nullptr;
    const CharacterModel* model_;
    std::array<uint32_t, kServiceCount> calls_{};
    std::array<Fault_, kServiceCount> faults_{};
    std::vector<std::pair<void*, Block>> blocks_;  // state field address -> block
    std::vector<uintptr_t> freed_;                    // released blocks, to tell a second release
    std::vector<std::string> allocationErrors_;
    uint16_t InjectedStatus(size_t service, uint32_t call) const;

    // The stream handles given to drivers are the addresses of these two records, each naming
    // its Host, so that a stream service finds its Host without a search.
    struct StreamHandle {
        Host* host;
    };
    StreamHandle inputHandle_{this};
    StreamHandle outputHandle_{this};

public:
    // The Host of an input or output handle given to a driver.
    static Host* FromHandle(uint32_t handle) {
        return reinterpret_cast<const StreamHandle*>(static_cast<uintptr_t>(handle))->host;
    }
};

}  // namespace cvt
