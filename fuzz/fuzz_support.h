// What the fuzz targets share: choices read from the front of an input, the built modules, the
// character models, the checks that must hold after every run, a sink that checks each packet
// an import hands over, packet streams decoded from bytes, and a failure drawn from the input.
// The targets run under libFuzzer (fuzz/fuzzer_main.cpp) and, for the inputs kept in
// fuzz/regressions, in the ordinary test suite.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/character_model.h"
#include "host/conversion.h"
#include "host/host.h"
#include "host/module.h"
#include "host/packet.h"
#include "host/streams.h"

namespace cvt::fuzz {

// Reads choices from the front of an input; past its end every choice is 0 and every string
// empty, so that any input, however short, is a valid one.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return used_ < size_ ? data_[used_++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    // A number below n (n > 0), from one byte when n fits in one, else from two.
    uint32_t Below(uint32_t n) { return (n <= 256 ? Byte() : Word()) % n; }
    // A byte string of 0 to max bytes: a length byte, then the bytes.
    std::string String(size_t max);
    // Every byte not yet read.
    std::string Rest();
    // The next n bytes (or what is left) as an input of their own.
    FuzzInput Take(size_t n) {
        const size_t k = std::min(n, size_ - used_);
        used_ += k;
        return FuzzInput(data_ + used_ - k, k);
    }
    size_t remaining() const { return size_ - used_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

// Raised when a check fails; under libFuzzer a failed check stops the process at once
// instead (AbortOnProblem), so that the input is kept and the stack shows where.
class CheckFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
void AbortOnProblem();

// Collects what failed during one run. Problems found inside a driver's call (a sink, a
// service) are only noted there, because nothing may unwind through a driver; Finish raises
// the first of them once the run is back in the target.
class Problems {
public:
    void Note(const std::string& what);
    void Check(bool ok, const std::string& what) {
        if (!ok) Note(what);
    }
    void Finish() const;
    bool empty() const { return list_.empty(); }

private:
    std::vector<std::string> list_;
};

// The folder of the modules: the build's own, or CVT_FUZZ_MODULES, so that a long run can use
// copies of them while the build goes on.
std::string ModuleFolder();
// The modules of that folder, loaded once.
const DriverModule& Plaincnv();
const DriverModule& Scrivatext();

// The iconv character model with a document page, one per page, kept for the whole process.
const CharacterModel& ModelFor(uint16_t codePage);

// Code pages an import may be given: single-byte pages, the six double-byte pages, and now
// and then any number at all (a page the model does not know maps every code to its
// replacement).
uint16_t DrawCodePage(FuzzInput& in);

// Refill sizes drawn from the input: one to eight sizes, mostly of a few bytes, now and then
// a large one; a stream handed these hands over that many bytes per refill, in turn.
std::vector<size_t> DrawFills(FuzzInput& in);

// Input from bytes in memory that hands over the sizes of fills in turn (never more than the
// reader asks for): every refill boundary is a place the reader must resume.
class ShapedInput : public InputStream {
public:
    ShapedInput(std::string bytes, std::vector<size_t> fills) : bytes_(std::move(bytes)), fills_(std::move(fills)) {}
    int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }

protected:
    long Fill(uint8_t* into, size_t max) override;

private:
    std::string bytes_;
    std::vector<size_t> fills_;
    size_t next_ = 0;
    size_t at_ = 0;
};

// After Close: no block left live, none released twice or released without being allocated.
void CheckBlocks(const Host& host, Problems& problems);

// A failure drawn from the input: the nth call of one service of the list returns a status,
// once or from then on. kind 0 of the draw means no failure at all.
struct Injection {
    bool armed = false;
    Service service = Service::ReadByte;
    uint32_t nth = 0;
    uint16_t status = 0;
    bool fromThenOn = false;
};
Injection DrawInjection(FuzzInput& in, const std::vector<Service>& services);
void Arm(Host& host, const Injection& injection);
std::string Describe(const Injection& injection);

// Checks every packet an import hands over: a text run holds 1 to limit values and leaves
// nothing behind them in the buffer that an earlier packet put there; a function or control
// packet has count 0 and no stale data behind the bytes it may set. Each packet's dump is
// kept, so that two imports can be compared.
class CheckingSink : public PacketSink {
public:
    CheckingSink(Problems& problems, uint16_t runLimit, size_t functionBytes)
        : problems_(problems), runLimit_(runLimit), functionBytes_(functionBytes) {}
    uint16_t Put(CvtContext* ctx) override;
    uint32_t packets = 0;
    std::vector<Packet> kept;
    bool keep = false;

private:
    void ExpectZero(const uint8_t* data, size_t from, const std::string& where);
    Problems& problems_;
    uint16_t runLimit_;
    size_t functionBytes_;
    size_t highWater_ = 16;  // end of the part of the buffer that may hold an earlier packet's bytes
};

// A packet stream decoded from the input: every packet class, runs of any values (now and
// then full runs of 2048), in-run values, function data of any bytes (now and then a whole
// buffer without a zero), with the codes the exports know most often.
std::vector<Packet> DecodePackets(FuzzInput& in, size_t maxPackets);

// Settings an export reads, drawn from the input: the date (any field values), month and
// weekday names (empty, short or long, of any 16-bit characters), the merge flags and the
// four delimited strings.
struct ExportSettings {
    bool date = false;
    uint16_t year = 0;
    uint8_t month = 0, day = 0, weekday = 0, hour = 0, minute = 0;
    std::vector<std::u16string> monthNames, weekdayNames;  // empty: the host's English names
    uint8_t mergeFlags = 0;
    bool delimiters = false;
    std::string field, record, quote, strip;
};
ExportSettings DrawExportSettings(FuzzInput& in);
void Apply(const ExportSettings& settings, Host& host);

// The 66 bytes that open every export of form 164.
const std::string& DocumentPrefix();

// The targets; each returns 0 (the value libFuzzer expects) or raises CheckFailure.
int FuzzPlainImport(const uint8_t* data, size_t size);
int FuzzScrivaImport(const uint8_t* data, size_t size);
int FuzzPlainExport(const uint8_t* data, size_t size);
int FuzzScrivaExport(const uint8_t* data, size_t size);
int FuzzChain(const uint8_t* data, size_t size);
int FuzzStreamText(const uint8_t* data, size_t size);
int FuzzCliOptions(const uint8_t* data, size_t size);
int FuzzHostsOnThreads(const uint8_t* data, size_t size);
int FuzzTranscoding(const uint8_t* data, size_t size);
int FuzzTwoThreadChain(const uint8_t* data, size_t size);
int FuzzPlan(const uint8_t* data, size_t size);

struct Target {
    const char* name;  // the folder of its corpus and regressions, and the program fuzz_<name>
    int (*run)(const uint8_t* data, size_t size);
};
const std::vector<Target>& Targets();

}  // namespace cvt::fuzz
