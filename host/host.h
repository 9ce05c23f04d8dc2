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
#include "host/cache_line.h"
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

class Host;

// The mark in front of (or behind) each record the Host hands a driver, naming the Host that
// owns it. A service finds its Host from the records it receives, never from a list of Hosts,
// so that conversions on different threads never meet.
struct HostTag {
    static constexpr uint32_t kMark = 0x54534F48;  // "HOST"
    Host* host;
    uint32_t mark;
};

// The two service tables. A conversion uses the fast one: each service is a few instructions
// on the host's buffers, with nothing counted. The instrumented one wraps the same work with a
// count of every call and the failure injection; tests install it, and arming a fault does.
enum class ServiceTable : uint8_t { Fast, Instrumented };

// The stand-ins a stream record names in place of a stream the Host does not have: every
// buffer path refuses them, and the services' full paths answer kStatusBadArgument for them.
InputStream* NoInput();
OutputStream* NoOutput();

// The record a stream handle given to a driver points at.
struct StreamRecord {
    HostTag tag;
    InputStream* input;    // the input handle's stream; NoInput() on the output handle, or without
    OutputStream* output;  // the output handle's stream; NoOutput() on the input handle, or without
};

class alignas(kCacheLine) Host {
public:
    explicit Host(ServiceTable table = ServiceTable::Fast);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    CvtContext* context() { return &record_.context; }
    CvtDirection& fromDir() { return fromDir_; }
    CvtDirection& toDir() { return toDir_; }
    CvtSettings& settings() { return settings_; }
    CvtPacket& packet() { return packet_; }
    // Installs a service table; before an init, since plaincnv copies the services it uses.
    void UseServices(ServiceTable table);
    ServiceTable services() const { return table_; }
    uint8_t* data() { return buffer_.bytes; }

    void SetInput(std::unique_ptr<InputStream> input);
    InputStream* input() { return input_.get(); }
    // Hands the input stream over (to put a layer on it), leaving this Host without.
    std::unique_ptr<InputStream> TakeInput() {
        inputHandle_.input = NoInput();
        return std::move(input_);
    }
    void SetOutput(std::unique_ptr<OutputStream> output);
    OutputStream* output() { return output_.get(); }
    // Hands the output stream over (to put a layer on it, or to another Host), leaving this
    // Host without.
    std::unique_ptr<OutputStream> TakeOutput() {
        outputHandle_.output = NoOutput();
        return std::move(output_);
    }
    void SetSink(PacketSink* sink) { sink_ = sink; }
    void SetCharacterModel(const CharacterModel* model) {
        model_ = model;
        flatInPage_ = flatOutPage_ = kNoFlatPage;
    }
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

    // Failure injection (the instrumented table, installed here if it is not yet): the nth call
    // (1-based, counted from now) of a service returns status
    // instead of doing its work; with fromThenOn, every call from the nth on does. An injected
    // failure is what a real one is: a failed write fails the output stream as a real write
    // error does, so that the conversion fails. FreeBlock and ClearMemory still do their
    // work and return the status; MapChar* return it as the value or code, a made-up mapping
    // that the host counts as failed (madeUpMapping), as it counts a refused packet. WideStrLen has nothing to fail with (a driver takes its result as a length), so
    // it cannot be armed: FailCall returns false for it and for nth 0, true when armed.
    bool FailCall(Service service, uint32_t nth, uint16_t status, bool fromThenOn = false);
    static bool CanFail(Service service) { return service != Service::WideStrLen; }
    void ClearFaults();
    // Calls made through the instrumented table.
    uint32_t Calls(Service service) const { return calls_[static_cast<size_t>(service)]; }
    // The host's account of the packets it refused (an injected PutPacket failure): the first
    // refusal's status, 0 while none was. A driver need not report a refusal (the last run of
    // an import goes out from Close, which reports nothing of it), so the runner checks this
    // account as it checks the output's.
    uint16_t refusedPacket() const { return refusedPacket_; }
    void NoteRefusedPacket(uint16_t status) {
        if (refusedPacket_ == 0) refusedPacket_ = status;
    }
    // The same account of the character values and codes the host made up: an injected
    // MapCharIn or MapCharOut failure returns its status as the value or code, which a driver
    // takes as the character's. The first such status, 0 while there was none.
    uint16_t madeUpMapping() const { return madeUpMapping_; }
    void NoteMadeUpMapping(uint16_t status) {
        if (madeUpMapping_ == 0) madeUpMapping_ = status;
    }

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
    // MapCharIn's work for the input's code page: the model's flat array when it keeps one
    // for the page (looked up again whenever the page differs from the last call's), else the
    // model itself.
    // The common case (the same page as the last call, a flat array with a value for the code)
    // is answered here; every other case out of line, in MapInLookUp.
    uint16_t MapIn(uint16_t code) {
        const uint16_t value = FlatIn(code);
        return value != CharacterModel::kNoFlatValue ? value : MapInLookUp(code);
    }
    // The common case alone: the flat array's value, kNoFlatValue when MapInLookUp must answer.
    uint16_t FlatIn(uint16_t code) const {
        const uint16_t* const flat = flatIn_;
        if (fromDir_.codePage != flatInPage_ || flat == nullptr) return CharacterModel::kNoFlatValue;
        return flat[code];
    }
    uint16_t MapInLookUp(uint16_t code);
    // MapCharOut's work for the output's code page, in the same way.
    uint16_t MapOut(uint16_t value) {
        const uint16_t page = toDir_.codePage;
        if (page != flatOutPage_) {
            flatOut_ = model_->FlatMapOut(page);
            flatOutPage_ = page;
        }
        if (flatOut_ != nullptr) {
            const uint16_t code = flatOut_[value];
            if (code != CharacterModel::kNoFlatValue) return code;
        }
        return model_->MapOut(page, value);
    }
    uint16_t Allocate(void* field, uint32_t size);
    uint16_t Release(void* field);
    PacketSink* sink() { return sink_; }

    // The Host that owns a record given to a driver, or nullptr when it is no Host's: the
    // context, the address of its fromState or toState field, its input handle (for the read
    // services) or output handle (for the write services: the other handle is refused, as the
    // fast table refuses it), the start of the packet data buffer, or a name string of the
    // settings.
    static Host* FromContext(const CvtContext* ctx);
    static Host* FromStateField(const void* field);
    static Host* FromInputHandle(uint32_t handle);
    static Host* FromOutputHandle(uint32_t handle);
    static Host* FromPacketData(const void* data);
    static Host* FromName(const uint16_t* name);

private:
    struct Fault_ { uint32_t nth; uint16_t status; bool fromThenOn; bool armed; };
    struct Block { void* memory; uint32_t size; };

    // The context with its tag behind it. Aligned to 8 bytes, so that the address of a state
    // field tells which of the two it is (fromState at 0x1E ends in 6, toState at 0x22 in 2).
    struct alignas(8) ContextRecord {
        CvtContext context;
        HostTag tag;
    };
    // The packet data buffer with its tag in front; the buffer stays in place for the Host's life.
    struct PacketBuffer {
        HostTag tag;
        uint8_t bytes[kPacketDataBytes + kPacketGuardSize];
    };
    // A name string handed out through the settings: the tag's 16-bit units, then the name.
    static constexpr size_t kNameTagUnits = sizeof(HostTag) / sizeof(char16_t);

    ContextRecord record_{};
    CvtDirection fromDir_{};
    CvtDirection toDir_{};
    CvtSettings settings_{};
    CvtPacket packet_{};
    CvtServices services_{};
    std::array<uint8_t, 12> mergeInfo_{};     // pointer at byte 8 -> mergeRecord_
    std::array<uint8_t, 32> mergeRecord_{};   // merge flags at byte 0x1C
    PacketBuffer buffer_{};
    StreamRecord inputHandle_{};   // a stream handle given to a driver is the address of one
    StreamRecord outputHandle_{};
    ServiceTable table_ = ServiceTable::Fast;
    std::vector<std::u16string> monthNames_, weekdayNames_;  // each behind its tag
    std::unique_ptr<InputStream> input_;
    std::unique_ptr<OutputStream> output_;
    PacketSink* sink_ = nullptr;
    const CharacterModel* model_;
    static constexpr uint32_t kNoFlatPage = 0x10000;  // no code page: look the array up first
    uint32_t flatInPage_ = kNoFlatPage;                // the code page flatIn_ belongs to
    const uint16_t* flatIn_ = nullptr;
    uint32_t flatOutPage_ = kNoFlatPage;
    const uint16_t* flatOut_ = nullptr;
    std::array<uint32_t, kServiceCount> calls_{};
    std::array<Fault_, kServiceCount> faults_{};
    uint16_t refusedPacket_ = 0;
    uint16_t madeUpMapping_ = 0;
    std::vector<std::pair<void*, Block>> blocks_;  // state field address -> block
    std::vector<uintptr_t> freed_;                    // released blocks, to tell a second release
    std::vector<std::string> allocationErrors_;
    uint16_t InjectedStatus(size_t service, uint32_t call) const;
    HostTag Tag() { return {this, HostTag::kMark}; }
    // True when name is one of the month or weekday names this Host handed out, so that a
    // string that only carries a copy of its tag is not taken for one.
    bool MadeName(const uint16_t* name) const;
    void SetNames(std::vector<std::u16string>* table, const std::vector<std::u16string>& names, size_t count,
                  size_t offset);
};

}  // namespace cvt
