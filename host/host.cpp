// The reference host's context and its fourteen services.
//
// Every service is a stdcall function in the table of each Host, in two tables. The fast table
// is what a conversion uses: a stream service goes from its handle straight to the stream's
// inline buffer path, and nothing is counted. The instrumented table counts every call and
// asks Fault() whether this call is one that a test chose to fail, before doing the same work.
//
// A service finds its Host from what the driver passes, each record carrying a tag that names
// its Host: a stream handle (the address of a record inside the Host), the context (its tag
// stands behind it), a state field inside the context, the start of the packet data buffer or
// a name string (their tags stand in front). There is no list of Hosts, so Hosts on different
// threads never meet.
#include "host/host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/statuses.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace cvt {

const char* ServiceName(Service service) {
    static constexpr const char* kNames[kServiceCount] = {
        "ReadByte",  "WriteByte",   "ReadWord",  "WriteWord",  "UnreadByte", "AllocBlock", "FreeBlock",
        "ClearMemory", "PutPacket", "MapCharOut", "MapCharIn", "AllocState", "FreeState", "WideStrLen"};
    return kNames[static_cast<size_t>(service)];
}

namespace {

// The stand-ins a stream record names while the Host has no such stream: an input that holds
// nothing and is never refilled, an output that has failed. Every buffer path refuses them.
class EmptyInput final : public InputStream {
public:
    EmptyInput() : InputStream(0) {}

protected:
    long Fill(uint8_t*, size_t) override { return -1; }
};

class RefusingOutput final : public OutputStream {
public:
    RefusingOutput() : OutputStream(0) { Fail(kStatusBadArgument); }

protected:
    bool Emit(const uint8_t*, size_t) override { return false; }
};

}  // namespace

InputStream* NoInput() {
    static EmptyInput none;
    return &none;
}

OutputStream* NoOutput() {
    static RefusingOutput none;
    return &none;
}

namespace {

// Each field read on its own, so that the tag is never copied whole through the stack.
Host* HostOfTag(const void* tag) {
    const auto* bytes = static_cast<const uint8_t*>(tag);
    uint32_t mark;
    std::memcpy(&mark, bytes + offsetof(HostTag, mark), sizeof mark);
    if (mark != HostTag::kMark) return nullptr;
    Host* host;
    std::memcpy(&host, bytes + offsetof(HostTag, host), sizeof host);
    return host;
}

// ---- The fast table ----

// The stream record behind a handle; the drivers pass back the handles they were given.
const StreamRecord* Stream(uint32_t handle) {
    return reinterpret_cast<const StreamRecord*>(static_cast<uintptr_t>(handle));
}

// Each stream service takes the buffer path inline and, when the buffer cannot serve the call
// (empty input, full output, a failed stream, or no stream: the record then names the empty
// stand-in), ends in a jump to the stream's full path with the stream in place of the handle.
// So the common path needs no stack frame of its own, and no test for a missing stream.
[[gnu::noinline]] uint16_t CVT_CALL RefillAndReadByte(InputStream* in, uint8_t* byte) {
    return in != NoInput() ? in->ReadByte(byte) : kStatusBadArgument;
}
[[gnu::noinline]] uint16_t CVT_CALL RefillAndReadWord(InputStream* in, uint16_t* word) {
    return in != NoInput() ? in->ReadWord(word) : kStatusBadArgument;
}
[[gnu::noinline]] uint16_t CVT_CALL FlushAndWriteByte(OutputStream* out, uint32_t byte) {
    return out != NoOutput() ? out->WriteByte(static_cast<uint8_t>(byte)) : kStatusBadArgument;
}
[[gnu::noinline]] uint16_t CVT_CALL FlushAndWriteWord(OutputStream* out, uint32_t word) {
    return out != NoOutput() ? out->WriteWord(static_cast<uint16_t>(word)) : kStatusBadArgument;
}

uint16_t CVT_CALL FastReadByte(uint32_t handle, uint8_t* byte) {
    InputStream* in = Stream(handle)->input;
    if (in->TakeBufferedByte(byte)) return 0;
    return RefillAndReadByte(in, byte);
}

// The stand-in holds no history, so that a step back finds none: kStatusBadArgument.
uint16_t CVT_CALL FastUnreadByte(uint32_t handle, uint8_t*) { return Stream(handle)->input->UnreadByte(); }

uint16_t CVT_CALL FastReadWord(uint32_t handle, uint16_t* word) {
    InputStream* in = Stream(handle)->input;
    if (in->TakeBufferedWord(word)) return 0;
    return RefillAndReadWord(in, word);
}

uint16_t CVT_CALL FastWriteByte(uint32_t handle, uint32_t byte) {
    OutputStream* out = Stream(handle)->output;
    if (out->PutBufferedByte(static_cast<uint8_t>(byte))) return 0;
    return FlushAndWriteByte(out, byte);
}

uint16_t CVT_CALL FastWriteWord(uint32_t handle, uint32_t word) {
    OutputStream* out = Stream(handle)->output;
    if (out->PutBufferedWord(static_cast<uint16_t>(word))) return 0;
    return FlushAndWriteWord(out, word);
}

uint16_t CVT_CALL FastAllocate(void* field, uint32_t size) {
    Host* h = Host::FromStateField(field);
    return h != nullptr ? h->Allocate(field, size) : kStatusBadArgument;
}

uint16_t CVT_CALL FastRelease(void* field) {
    Host* h = Host::FromStateField(field);
    return h != nullptr ? h->Release(field) : kStatusBadArgument;
}

// The imports clear the few bytes a packet used after each send, most often 16 or fewer: up
// to 32 bytes are cleared by two stores of a fixed size that may overlap, in line, rather than
// by a call of memset.
uint16_t CVT_CALL FastClearMemory(void* memory, uint32_t count) {
    const uint32_t n = count & 0xFFFF;
    auto* p = static_cast<uint8_t*>(memory);
    if (n >= 16 && n <= 32) {
        std::memset(p, 0, 16);
        std::memset(p + n - 16, 0, 16);
    } else if (n >= 8 && n < 16) {
        std::memset(p, 0, 8);
        std::memset(p + n - 8, 0, 8);
    } else if (n >= 4 && n < 8) {
        std::memset(p, 0, 4);
        std::memset(p + n - 4, 0, 4);
    } else if (n > 0 && n < 4) {
        p[0] = 0;
        p[n / 2] = 0;
        p[n - 1] = 0;
    } else if (n > 32) {
        std::memset(p, 0, n);
    }
    return 0;
}

#if defined(__i386__) || defined(__x86_64__)
// The same through SSE2 where the machine has it, for the common sizes: 16 to 64 bytes (every
// packet but a long text run) by up to four stores of 16 bytes that may overlap.
namespace sse2 {
__attribute__((target("sse2"))) uint16_t CVT_CALL FastClearMemory(void* memory, uint32_t count) {
    const uint32_t n = count & 0xFFFF;
    if (n < 16 || n > 64) return cvt::FastClearMemory(memory, count);
    auto* p = static_cast<uint8_t*>(memory);
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 16), zero);
    if (n > 32) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 32), zero);
    }
    return 0;
}
}  // namespace sse2
#endif

ClearMemoryFn FastClearMemoryFor() {
#if defined(__i386__) || defined(__x86_64__)
    static const bool hasSse2 = __builtin_cpu_supports("sse2");
    if (hasSse2) return &sse2::FastClearMemory;
#endif
    return &FastClearMemory;
}

uint16_t CVT_CALL FastPutPacket(CvtContext* ctx) {
    Host* h = Host::FromContext(ctx);
    if (h == nullptr) return kStatusBadArgument;
    return h->sink() != nullptr ? h->sink()->Put(ctx) : 0;
}

// MapCharIn's look-up beyond the flat array, reached with a jump as the stream services'
// full paths are, so that the common path needs no stack frame.
[[gnu::noinline]] uint16_t CVT_CALL LookUpMapIn(Host* h, uint32_t code) {
    return h->MapInLookUp(static_cast<uint16_t>(code));
}

uint16_t CVT_CALL FastMapCharIn(CvtContext* ctx, uint32_t code) {
    Host* h = Host::FromContext(ctx);
    if (h == nullptr) return 0;
    const uint16_t value = h->FlatIn(static_cast<uint16_t>(code));
    if (value != CharacterModel::kNoFlatValue) return value;
    return LookUpMapIn(h, code);
}

uint16_t CVT_CALL FastMapCharOut(CvtContext* ctx, uint32_t value) {
    Host* h = Host::FromContext(ctx);
    return h != nullptr ? h->MapOut(static_cast<uint16_t>(value)) : 0;
}

uint16_t CVT_CALL FastWideStrLen(const uint16_t* string) {
    uint16_t n = 0;
    while (string[n] != 0) ++n;
    return n;
}

// ---- The instrumented table ----

uint16_t CVT_CALL SvcReadByte(uint32_t handle, uint8_t* byte) {
    Host* h = Host::FromInputHandle(handle);
    if (h == nullptr || h->input() == nullptr) return kStatusBadArgument;
    if (uint16_t status = h->Fault(Service::ReadByte)) return status;
    return h->input()->ReadByte(byte);
}

uint16_t CVT_CALL SvcUnreadByte(uint32_t handle, uint8_t*) {
    Host* h = Host::FromInputHandle(handle);
    if (h == nullptr || h->input() == nullptr) return kStatusBadArgument;
    if (uint16_t status = h->Fault(Service::UnreadByte)) return status;
    return h->input()->UnreadByte();
}

uint16_t CVT_CALL SvcReadWord(uint32_t handle, uint16_t* word) {
    Host* h = Host::FromInputHandle(handle);
    if (h == nullptr || h->input() == nullptr) return kStatusBadArgument;
    if (uint16_t status = h->Fault(Service::ReadWord)) return status;
    return h->input()->ReadWord(word);
}

// An injected write failure counts in the host's account of the output as a real one does,
// so that the conversion fails; only the calls the fault names fail.
uint16_t InjectedWriteFailure(Host* h, uint16_t status) {
    h->output()->NoteFailedWrite(status);
    return status;
}

uint16_t CVT_CALL SvcWriteByte(uint32_t handle, uint32_t byte) {
    Host* h = Host::FromOutputHandle(handle);
    if (h == nullptr || h->output() == nullptr) return kStatusBadArgument;
    if (uint16_t status = h->Fault(Service::WriteByte)) return InjectedWriteFailure(h, status);
    return h->output()->WriteByte(static_cast<uint8_t>(byte));
}

uint16_t CVT_CALL SvcWriteWord(uint32_t handle, uint32_t word) {
    Host* h = Host::FromOutputHandle(handle);
    if (h == nullptr || h->output() == nullptr) return kStatusBadArgument;
    if (uint16_t status = h->Fault(Service::WriteWord)) return InjectedWriteFailure(h, status);
    return h->output()->WriteWord(static_cast<uint16_t>(word));
}

uint16_t Allocate(Service service, void* field, uint32_t size) {
    Host* h = Host::FromStateField(field);
    if (h == nullptr) return kStatusBadArgument;
    if (uint16_t status = h->Fault(service)) return status;
    return h->Allocate(field, size);
}

uint16_t Release(Service service, void* field) {
    Host* h = Host::FromStateField(field);
    if (h == nullptr) return kStatusBadArgument;
    const uint16_t injected = h->Fault(service);
    const uint16_t status = h->Release(field);
    return injected != 0 ? injected : status;
}

uint16_t CVT_CALL SvcAllocBlock(void* field, uint32_t size) { return Allocate(Service::AllocBlock, field, size); }
uint16_t CVT_CALL SvcAllocState(void* field, uint32_t size) { return Allocate(Service::AllocState, field, size); }
uint16_t CVT_CALL SvcFreeBlock(void* field) { return Release(Service::FreeBlock, field); }
uint16_t CVT_CALL SvcFreeState(void* field) { return Release(Service::FreeState, field); }

// The drivers clear the packet data buffer from its start; the call is counted on the Host
// that owns the buffer.
uint16_t CVT_CALL SvcClearMemory(void* memory, uint32_t count) {
    Host* h = Host::FromPacketData(memory);
    const uint16_t injected = h != nullptr ? h->Fault(Service::ClearMemory) : 0;
    std::memset(memory, 0, count & 0xFFFF);
    return injected;
}

uint16_t CVT_CALL SvcPutPacket(CvtContext* ctx) {
    Host* h = Host::FromContext(ctx);
    if (h == nullptr) return kStatusBadArgument;
    if (uint16_t status = h->Fault(Service::PutPacket)) {
        h->NoteRefusedPacket(status);
        return status;
    }
    return h->sink() != nullptr ? h->sink()->Put(ctx) : 0;
}

uint16_t CVT_CALL SvcMapCharIn(CvtContext* ctx, uint32_t code) {
    Host* h = Host::FromContext(ctx);
    if (h == nullptr) return 0;
    if (uint16_t status = h->Fault(Service::MapCharIn)) {
        h->NoteMadeUpMapping(status);
        return status;
    }
    return h->characterModel().MapIn(h->fromDir().codePage, static_cast<uint16_t>(code));
}

uint16_t CVT_CALL SvcMapCharOut(CvtContext* ctx, uint32_t value) {
    Host* h = Host::FromContext(ctx);
    if (h == nullptr) return 0;
    if (uint16_t status = h->Fault(Service::MapCharOut)) {
        h->NoteMadeUpMapping(status);
        return status;
    }
    return h->characterModel().MapOut(h->toDir().codePage, static_cast<uint16_t>(value));
}

// The drivers measure the names of the settings; the call is counted on the Host that owns
// the name. It is never failed: its result is a length.
uint16_t CVT_CALL SvcWideStrLen(const uint16_t* string) {
    if (Host* h = Host::FromName(string)) h->Fault(Service::WideStrLen);
    uint16_t n = 0;
    while (string[n] != 0) ++n;
    return n;
}

const std::vector<std::u16string> kEnglishMonths = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};
const std::vector<std::u16string> kEnglishWeekdays = {
    u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

void CopyField(char* field, size_t size, const std::string& value) {
    std::memset(field, 0, size);
    std::memcpy(field, value.data(), std::min(size, value.size()));
}

}  // namespace

Host::Host(ServiceTable table) : model_(&SimpleCharacterModel()) {
    record_.tag = buffer_.tag = inputHandle_.tag = outputHandle_.tag = Tag();
    inputHandle_.input = outputHandle_.input = NoInput();
    inputHandle_.output = outputHandle_.output = NoOutput();
    CvtContext& ctx = record_.context;
    ctx.packet = &packet_;
    ctx.settings = &settings_;
    ctx.fromDir = &fromDir_;
    ctx.toDir = &toDir_;
    ctx.services = &services_;
    ctx.input = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&inputHandle_));
    ctx.output = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&outputHandle_));
    uint8_t* record = mergeRecord_.data();
    std::memcpy(mergeInfo_.data() + kMergeInfoLinkOffset, &record, sizeof record);
    ctx.mergeInfo = mergeInfo_.data();
    packet_.data = buffer_.bytes;

    UseServices(table);

    SetDelimiters(",", "\r\n", "\"", "");
    SetDate(2000, 1, 1, 7, 0, 0);
    SetMonthNames(kEnglishMonths);
    SetWeekdayNames(kEnglishWeekdays);
}

namespace {

// A driver's block, zero-filled, on cache lines of its own: the import's and the export's state
// blocks are written on every byte by the two threads of the chain, and two small blocks side
// by side on the heap would share a line.
void* AllocateLines(uint32_t size) {
    const size_t bytes = (std::max<size_t>(size, 1) + kCacheLine - 1) / kCacheLine * kCacheLine;
    void* memory = ::operator new(bytes, std::align_val_t{kCacheLine}, std::nothrow);
    if (memory != nullptr) std::memset(memory, 0, bytes);
    return memory;
}

void ReleaseLines(void* memory) { ::operator delete(memory, std::align_val_t{kCacheLine}); }

}  // namespace

Host::~Host() {
    for (auto& [field, block] : blocks_) ReleaseLines(block.memory);
}

Host* Host::FromContext(const CvtContext* ctx) {
    if (ctx == nullptr) return nullptr;
    Host* h = HostOfTag(&reinterpret_cast<const ContextRecord*>(ctx)->tag);
    return h != nullptr && h->context() == ctx ? h : nullptr;
}

Host* Host::FromStateField(const void* field) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(field);
    static_assert(offsetof(CvtContext, fromState) % 8 == 6 && offsetof(CvtContext, toState) % 8 == 2);
    static_assert(alignof(ContextRecord) == 8);
    size_t offset;
    switch (address % 8) {
    case offsetof(CvtContext, fromState) % 8: offset = offsetof(CvtContext, fromState); break;
    case offsetof(CvtContext, toState) % 8: offset = offsetof(CvtContext, toState); break;
    default: return nullptr;
    }
    if (address < offset) return nullptr;
    return FromContext(reinterpret_cast<const CvtContext*>(address - offset));
}

Host* Host::FromInputHandle(uint32_t handle) {
    if (handle == 0) return nullptr;
    const auto* record = reinterpret_cast<const StreamRecord*>(static_cast<uintptr_t>(handle));
    Host* h = HostOfTag(&record->tag);
    return h != nullptr && record == &h->inputHandle_ ? h : nullptr;
}

Host* Host::FromOutputHandle(uint32_t handle) {
    if (handle == 0) return nullptr;
    const auto* record = reinterpret_cast<const StreamRecord*>(static_cast<uintptr_t>(handle));
    Host* h = HostOfTag(&record->tag);
    return h != nullptr && record == &h->outputHandle_ ? h : nullptr;
}

Host* Host::FromPacketData(const void* data) {
    if (data == nullptr) return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    Host* h = HostOfTag(bytes - offsetof(PacketBuffer, bytes));
    return h != nullptr && h->data() == bytes ? h : nullptr;
}

Host* Host::FromName(const uint16_t* name) {
    if (name == nullptr) return nullptr;
    Host* h = HostOfTag(name - kNameTagUnits);
    return h != nullptr && h->MadeName(name) ? h : nullptr;
}

bool Host::MadeName(const uint16_t* name) const {
    for (const std::vector<std::u16string>* table : {&monthNames_, &weekdayNames_})
        for (const std::u16string& entry : *table)
            if (reinterpret_cast<const uint16_t*>(entry.c_str()) + kNameTagUnits == name) return true;
    return false;
}

void Host::UseServices(ServiceTable table) {
    table_ = table;
    if (table == ServiceTable::Fast) {
        SetServiceSlot(&services_, kSlotReadByte, &FastReadByte);
        SetServiceSlot(&services_, kSlotWriteByte, &FastWriteByte);
        SetServiceSlot(&services_, kSlotReadWord, &FastReadWord);
        SetServiceSlot(&services_, kSlotWriteWord, &FastWriteWord);
        SetServiceSlot(&services_, kSlotUnreadByte, &FastUnreadByte);
        SetServiceSlot(&services_, kSlotAllocBlock, &FastAllocate);
        SetServiceSlot(&services_, kSlotFreeBlock, &FastRelease);
        SetServiceSlot(&services_, kSlotClearMemory, FastClearMemoryFor());
        SetServiceSlot(&services_, kSlotPutPacket, &FastPutPacket);
        SetServiceSlot(&services_, kSlotMapCharOut, &FastMapCharOut);
        SetServiceSlot(&services_, kSlotMapCharIn, &FastMapCharIn);
        SetServiceSlot(&services_, kSlotAllocState, &FastAllocate);
        SetServiceSlot(&services_, kSlotFreeState, &FastRelease);
        SetServiceSlot(&services_, kSlotWideStrLen, &FastWideStrLen);
        return;
    }
    SetServiceSlot(&services_, kSlotReadByte, &SvcReadByte);
    SetServiceSlot(&services_, kSlotWriteByte, &SvcWriteByte);
    SetServiceSlot(&services_, kSlotReadWord, &SvcReadWord);
    SetServiceSlot(&services_, kSlotWriteWord, &SvcWriteWord);
    SetServiceSlot(&services_, kSlotUnreadByte, &SvcUnreadByte);
    SetServiceSlot(&services_, kSlotAllocBlock, &SvcAllocBlock);
    SetServiceSlot(&services_, kSlotFreeBlock, &SvcFreeBlock);
    SetServiceSlot(&services_, kSlotClearMemory, &SvcClearMemory);
    SetServiceSlot(&services_, kSlotPutPacket, &SvcPutPacket);
    SetServiceSlot(&services_, kSlotMapCharOut, &SvcMapCharOut);
    SetServiceSlot(&services_, kSlotMapCharIn, &SvcMapCharIn);
    SetServiceSlot(&services_, kSlotAllocState, &SvcAllocState);
    SetServiceSlot(&services_, kSlotFreeState, &SvcFreeState);
    SetServiceSlot(&services_, kSlotWideStrLen, &SvcWideStrLen);
}

void Host::SetInput(std::unique_ptr<InputStream> input) {
    input_ = std::move(input);
    inputHandle_.input = input_ != nullptr ? input_.get() : NoInput();
}

void Host::SetOutput(std::unique_ptr<OutputStream> output) {
    output_ = std::move(output);
    outputHandle_.output = output_ != nullptr ? output_.get() : NoOutput();
}

void Host::SetMergeFlags(uint8_t flags) { mergeRecord_[kMergeFlagsOffset] = flags; }

void Host::SetDelimiters(const std::string& field, const std::string& record, const std::string& quote,
                         const std::string& strip) {
    CopyField(settings_.fieldDelimiter, sizeof settings_.fieldDelimiter, field);
    CopyField(settings_.recordDelimiter, sizeof settings_.recordDelimiter, record);
    CopyField(settings_.quoteString, sizeof settings_.quoteString, quote);
    CopyField(settings_.stripChars, sizeof settings_.stripChars, strip);
}

void Host::SetDate(uint16_t year, uint8_t month, uint8_t day, uint8_t weekday, uint8_t hour, uint8_t minute) {
    settings_.year = year;
    settings_.shortYear = static_cast<uint8_t>(year % 100);
    settings_.month = month;
    settings_.day = day;
    settings_.weekday = weekday;
    settings_.hour = hour;
    settings_.minute = minute;
}

void Host::SetNames(std::vector<std::u16string>* table, const std::vector<std::u16string>& names, size_t count,
                    size_t offset) {
    const HostTag tag = Tag();
    std::u16string prefix(kNameTagUnits, u'\0');
    std::memcpy(prefix.data(), &tag, sizeof tag);
    table->assign(count, prefix);
    for (size_t i = 0; i < count; ++i) {
        if (i < names.size()) (*table)[i] += names[i];
        const uint16_t* p = reinterpret_cast<const uint16_t*>((*table)[i].c_str()) + kNameTagUnits;
        std::memcpy(reinterpret_cast<uint8_t*>(&settings_) + offset + 4 * i, &p, 4);
    }
}

void Host::SetMonthNames(const std::vector<std::u16string>& names) {
    SetNames(&monthNames_, names, 12, offsetof(CvtSettings, monthNames));
}

void Host::SetWeekdayNames(const std::vector<std::u16string>& names) {
    SetNames(&weekdayNames_, names, 7, offsetof(CvtSettings, weekdayNames));
}

bool Host::FailCall(Service service, uint32_t nth, uint16_t status, bool fromThenOn) {
    if (!CanFail(service) || nth == 0) return false;
    if (table_ != ServiceTable::Instrumented) UseServices(ServiceTable::Instrumented);
    const size_t i = static_cast<size_t>(service);
    faults_[i] = {calls_[i] + nth, status, fromThenOn, true};
    return true;
}

void Host::ClearFaults() { faults_ = {}; }

uint16_t Host::InjectedStatus(size_t service, uint32_t call) const {
    const Fault_& f = faults_[service];
    if (call == f.nth || (f.fromThenOn && call > f.nth)) return f.status;
    return 0;
}

// MapIn's every case: the flat array looked up again when the page differs from the last
// call's, and the model itself when there is no flat value.
[[gnu::noinline]] uint16_t Host::MapInLookUp(uint16_t code) {
    const uint16_t page = fromDir_.codePage;
    if (page != flatInPage_) {
        flatIn_ = model_->FlatMapIn(page);
        flatInPage_ = page;
    }
    if (flatIn_ != nullptr) {
        const uint16_t value = flatIn_[code];
        if (value != CharacterModel::kNoFlatValue) return value;
    }
    return model_->MapIn(page, code);
}

uint16_t Host::Allocate(void* field, uint32_t size) {
    void* memory = AllocateLines(size);
    if (memory == nullptr) return kStatusNoMemory;
    std::memcpy(field, &memory, sizeof memory);
    blocks_.push_back({field, {memory, size}});
    freed_.erase(std::remove(freed_.begin(), freed_.end(), reinterpret_cast<uintptr_t>(memory)), freed_.end());
    return 0;
}

uint32_t Host::BlockSize(const void* memory) const {
    for (const auto& entry : blocks_)
        if (entry.second.memory == memory) return entry.second.size;
    return 0;
}

uint16_t Host::Release(void* field) {
    void* memory;
    std::memcpy(&memory, field, sizeof memory);
    auto it = std::find_if(blocks_.begin(), blocks_.end(),
                           [memory](const auto& entry) { return entry.second.memory == memory; });
    if (it == blocks_.end()) {
        const bool twice =
            std::find(freed_.begin(), freed_.end(), reinterpret_cast<uintptr_t>(memory)) != freed_.end();
        allocationErrors_.push_back(twice ? "block released twice" : "release of a field that holds no block");
        return kStatusBadArgument;
    }
    freed_.push_back(reinterpret_cast<uintptr_t>(memory));
    ReleaseLines(memory);
    blocks_.erase(it);
    return 0;
}

uint16_t RecordingSink::Put(CvtContext* ctx) {
    packets.push_back(CapturePacket(*ctx->packet));
    return 0;
}

}  // namespace cvt
