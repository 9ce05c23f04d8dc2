// Code-page tables from the C library's iconv.
#include "host/code_page_tables.h"

#include <iconv.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace cvt {

const char kCodePageTables[] = "iconv";
const char kOtherEncodings[] = "every other encoding that 'iconv -l' lists";

namespace {

// Decoders write and encoders read UTF-32 in the machine's order (little-endian, as every
// target of this host is). iconv's own UTF-8 and UCS-4 sides take values past U+10FFFF
// (F4 90 80 80, F5 90 95 90, five- and six-byte forms) and surrogates; its UTF-32 side refuses
// them: a decoder stops at their first byte as at bytes that are no character, an encoder
// stops at such a value as at one it cannot write, so that none is read or written as text.
constexpr char kScalars[] = "UTF-32LE";

// iconv's CP1252 leaves five bytes without a character, where Windows' own table (and the web's
// encoding standard) reads them as the C1 controls of the same numbers: they are read so here
// too, so that both platforms have one table and a file holding them goes round trips on both.
constexpr uint8_t kCp1252Controls[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

bool IsCp1252(const std::string& name) {
    std::string upper;
    for (char c : name) upper.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    return upper == "CP1252" || upper == "WINDOWS-1252";
}

}  // namespace

CodePageDecoder::CodePageDecoder(const std::string& name) {
    iconv_t cd = iconv_open(kScalars, name.c_str());
    ok_ = cd != reinterpret_cast<iconv_t>(-1);
    if (ok_) handle_ = cd;
    cp1252_ = IsCp1252(name);
}

CodePageDecoder::~CodePageDecoder() {
    if (ok_) iconv_close(static_cast<iconv_t>(handle_));
}

CodePageDecoder::Result CodePageDecoder::Decode(const uint8_t* bytes, size_t size, uint32_t* unicode) {
    if (cp1252_ && size == 1) {
        for (uint8_t control : kCp1252Controls) {
            if (bytes[0] != control) continue;
            *unicode = control;
            return Result::Character;
        }
    }
    iconv_t cd = static_cast<iconv_t>(handle_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2];
    std::memcpy(in, bytes, size);
    uint32_t out[4] = {};
    char* ip = in;
    size_t il = size;
    char* op = reinterpret_cast<char*>(out);
    size_t ol = sizeof(out);
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    if (r == static_cast<size_t>(-1)) return errno == EINVAL ? Result::Incomplete : Result::Invalid;
    // Some pages hold a base letter back in case a combining mark follows: flush it.
    if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return Result::Invalid;
    if (il != 0 || sizeof(out) - ol != 4) return Result::Invalid;
    *unicode = out[0];
    return Result::Character;
}

namespace {

// iconv between an encoding and Unicode scalars, in blocks.
class IconvDecoder : public UnicodeDecoder {
public:
    explicit IconvDecoder(iconv_t cd) : cd_(cd) {}
    ~IconvDecoder() override { iconv_close(cd_); }
    Result Decode(const uint8_t* in, size_t size, uint32_t* out, size_t room) override {
        char* ip = const_cast<char*>(reinterpret_cast<const char*>(in));
        size_t il = size;
        char* op = reinterpret_cast<char*>(out);
        size_t ol = room * 4;
        const size_t r = iconv(cd_, &ip, &il, &op, &ol);
        Result result{size - il, (room * 4 - ol) / 4, Stop::Done};
        if (r == static_cast<size_t>(-1) && errno == EILSEQ) result.stop = Stop::Invalid;
        if (r == static_cast<size_t>(-1) && errno == EINVAL) result.stop = Stop::Incomplete;
        return result;
    }

private:
    iconv_t cd_;
};

class IconvEncoder : public UnicodeEncoder {
public:
    explicit IconvEncoder(iconv_t cd) : cd_(cd) {}
    ~IconvEncoder() override { iconv_close(cd_); }
    Result Encode(const uint32_t* in, size_t count, uint8_t* out, size_t room) override {
        char* ip = const_cast<char*>(reinterpret_cast<const char*>(in));
        size_t il = count * 4;
        char* op = reinterpret_cast<char*>(out);
        size_t ol = room;
        const size_t r = iconv(cd_, &ip, &il, &op, &ol);
        Result result{(count * 4 - il) / 4, room - ol, Stop::Done};
        if (r == static_cast<size_t>(-1) && (errno == EILSEQ || errno == EINVAL)) result.stop = Stop::Unencodable;
        return result;
    }
    size_t Finish(uint8_t* out, size_t room) override {
        char* op = reinterpret_cast<char*>(out);
        size_t ol = room;
        iconv(cd_, nullptr, nullptr, &op, &ol);
        return room - ol;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::unique_ptr<UnicodeDecoder> OpenStreamDecoder(const std::string& encoding) {
    const iconv_t cd = iconv_open(kScalars, encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return std::make_unique<IconvDecoder>(cd);
}

std::unique_ptr<UnicodeEncoder> OpenStreamEncoder(const std::string& encoding) {
    const iconv_t cd = iconv_open(encoding.c_str(), kScalars);
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return std::make_unique<IconvEncoder>(cd);
}

ZeroedTable::ZeroedTable(size_t entries) : bytes_(entries * sizeof(uint16_t)) {
    void* pages = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<uint16_t*>(pages);
}

ZeroedTable::~ZeroedTable() { munmap(data_, bytes_); }

bool EncodeUtf8(const std::string& name, std::string_view utf8, std::string* bytes) {
    iconv_t cd = iconv_open(name.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string in(utf8);
    std::string out(utf8.size() * 4 + 16, '\0');
    char* ip = in.data();
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return false;
    out.resize(out.size() - ol);
    *bytes = std::move(out);
    return true;
}

}  // namespace cvt
