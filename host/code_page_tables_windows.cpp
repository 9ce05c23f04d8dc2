// Code-page tables from Windows itself (MultiByteToWideChar and WideCharToMultiByte), which are
// the tables a Windows user's other programs use. The model's page names are mapped to Windows
// code page numbers; a page that this Windows lacks (IsValidCodePage) has no decoder.
#include "host/code_page_tables.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <cstdint>
#include <new>
#include <vector>

namespace cvt {
namespace {

// Names that are not "CP" and the number.
struct NamedPage {
    const char* name;
    UINT codePage;
};
constexpr NamedPage kNamedPages[] = {
    {"MACINTOSH", 10000},   {"US-ASCII", 20127},    {"ASCII", 20127},       {"KOI8-R", 20866},
    {"KOI8-U", 21866},      {"ISO-8859-1", 28591},  {"ISO-8859-2", 28592},  {"ISO-8859-3", 28593},
    {"ISO-8859-4", 28594},  {"ISO-8859-5", 28595},  {"ISO-8859-6", 28596},  {"ISO-8859-7", 28597},
    {"ISO-8859-8", 28598},  {"ISO-8859-9", 28599},  {"ISO-8859-13", 28603}, {"ISO-8859-15", 28605},
    {"EUC-KR", 51949},      {"EUC-JP", 20932},     {"BIG5", 950},          {"GBK", 936},           {"UHC", 949},
    {"SHIFT_JIS", 932},     {"WINDOWS-31J", 932},   {"UTF-8", CP_UTF8},     {"GB18030", 54936},
    {"ISO-2022-JP", 50220},
};

// The Windows code page of a name, 0 when none: "CPnnn", "WINDOWS-nnnn", "IBMnnn" or a name above.
UINT WindowsCodePage(const std::string& name) {
    std::string upper;
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* prefix : {"CP", "WINDOWS-", "IBM"}) {
        const std::string p = prefix;
        if (upper.size() > p.size() && upper.compare(0, p.size(), p) == 0) {
            UINT number = 0;
            for (size_t i = p.size(); i < upper.size(); ++i) {
                if (upper[i] < '0' || upper[i] > '9' || number > 65535) return 0;
                number = number * 10 + static_cast<UINT>(upper[i] - '0');
            }
            return number;
        }
    }
    for (const NamedPage& page : kNamedPages) {
        if (upper == page.name) return page.codePage;
    }
    return 0;
}

UINT PageOf(void* handle) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(handle)); }

// The encodings of a stream: a Windows code page, or UTF-16 and UTF-32 in either byte order,
// which Windows converts only in its managed libraries and which are plain byte arithmetic.
enum class Form { Page, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

Form FormOf(const std::string& name) {
    std::string upper;
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "UTF-16LE") return Form::Utf16Le;
    if (upper == "UTF-16BE") return Form::Utf16Be;
    if (upper == "UTF-32LE") return Form::Utf32Le;
    if (upper == "UTF-32BE") return Form::Utf32Be;
    return Form::Page;
}

// A scalar's UTF-16 units; 1 or 2.
int ToUtf16(uint32_t u, wchar_t* units) {
    if (u < 0x10000) {
        units[0] = static_cast<wchar_t>(u);
        return 1;
    }
    units[0] = static_cast<wchar_t>(0xD800 + ((u - 0x10000) >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + ((u - 0x10000) & 0x3FF));
    return 2;
}

// One scalar from UTF-16 units; false unless they are exactly one.
bool FromUtf16(const wchar_t* units, int count, uint32_t* u) {
    if (count == 1 && (units[0] < 0xD800 || units[0] > 0xDFFF)) {
        *u = units[0];
        return true;
    }
    if (count == 2 && units[0] >= 0xD800 && units[0] < 0xDC00 && units[1] >= 0xDC00 && units[1] <= 0xDFFF) {
        *u = 0x10000 + ((static_cast<uint32_t>(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00);
        return true;
    }
    return false;
}

class WindowsStreamDecoder : public UnicodeDecoder {
public:
    WindowsStreamDecoder(Form form, UINT codePage) : form_(form), codePage_(codePage) {
        CPINFO info;
        maxLength_ = form == Form::Page && GetCPInfo(codePage, &info) ? info.MaxCharSize : 4;
        if (codePage == CP_UTF8) maxLength_ = 4;
    }

    Result Decode(const uint8_t* in, size_t size, uint32_t* out, size_t room) override {
        size_t consumed = 0, produced = 0;
        while (consumed < size && produced < room) {
            size_t used = 0;
            const Stop stop = DecodeOne(in + consumed, size - consumed, &out[produced], &used);
            if (stop != Stop::Done) return {consumed, produced, stop};
            consumed += used;
            ++produced;
        }
        return {consumed, produced, Stop::Done};
    }

private:
    Stop DecodeOne(const uint8_t* in, size_t size, uint32_t* u, size_t* used) const {
        switch (form_) {
        case Form::Utf16Le:
        case Form::Utf16Be: {
            const bool le = form_ == Form::Utf16Le;
            auto unit = [&](size_t i) { return static_cast<wchar_t>(le ? in[i] | in[i + 1] << 8 : in[i] << 8 | in[i + 1]); };
            if (size < 2) return Stop::Incomplete;
            const wchar_t units[2] = {unit(0), size >= 4 ? unit(2) : wchar_t(0)};
            if (units[0] >= 0xD800 && units[0] < 0xDC00) {
                if (size < 4) return Stop::Incomplete;
                if (!FromUtf16(units, 2, u)) return Stop::Invalid;
                *used = 4;
                return Stop::Done;
            }
            if (!FromUtf16(units, 1, u)) return Stop::Invalid;
            *used = 2;
            return Stop::Done;
        }
        case Form::Utf32Le:
        case Form::Utf32Be: {
            if (size < 4) return Stop::Incomplete;
            const uint32_t v = form_ == Form::Utf32Le
                                   ? in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24
                                   : static_cast<uint32_t>(in[0]) << 24 | in[1] << 16 | in[2] << 8 | in[3];
            if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return Stop::Invalid;
            *u = v;
            *used = 4;
            return Stop::Done;
        }
        case Form::Page:
            break;
        }
        if (in[0] < 0x80) {
            *u = in[0];
            *used = 1;
            return Stop::Done;
        }
        // The shortest run of bytes that Windows reads as exactly one character.
        for (size_t n = 1; n <= maxLength_ && n <= size; ++n) {
            wchar_t units[4];
            const int count = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(in),
                                                  static_cast<int>(n), units, 4);
            if (count > 0) {
                if (!FromUtf16(units, count, u)) return Stop::Invalid;
                *used = n;
                return Stop::Done;
            }
        }
        return size < maxLength_ && BeginsLonger(in[0]) && CouldContinue(in, size) ? Stop::Incomplete : Stop::Invalid;
    }

    // False when a byte after a UTF-8 lead byte is no continuation byte: those bytes are no
    // character however the input goes on (so that "\xE9\n" at the end is one bad byte and a
    // line end, not a cut-off character).
    bool CouldContinue(const uint8_t* in, size_t size) const {
        if (codePage_ != CP_UTF8) return true;
        for (size_t i = 1; i < size; ++i)
            if (in[i] < 0x80 || in[i] > 0xBF) return false;
        return true;
    }

    // True for a byte that begins a character of more than one byte.
    bool BeginsLonger(uint8_t b) const {
        if (codePage_ == CP_UTF8) return b >= 0xC2 && b <= 0xF4;
        if (maxLength_ == 2) return IsDBCSLeadByteEx(codePage_, b) != 0;
        return maxLength_ > 1 && b >= 0x81 && b <= 0xFE;
    }

    Form form_;
    UINT codePage_;
    size_t maxLength_ = 1;
};

class WindowsStreamEncoder : public UnicodeEncoder {
public:
    WindowsStreamEncoder(Form form, UINT codePage) : form_(form), codePage_(codePage) {}

    Result Encode(const uint32_t* in, size_t count, uint8_t* out, size_t room) override {
        size_t consumed = 0, produced = 0;
        while (consumed < count) {
            uint8_t bytes[16];
            int n = 0;
            if (!EncodeOne(in[consumed], bytes, &n)) return {consumed, produced, Stop::Unencodable};
            if (produced + static_cast<size_t>(n) > room) break;
            std::memcpy(out + produced, bytes, static_cast<size_t>(n));
            produced += static_cast<size_t>(n);
            ++consumed;
        }
        return {consumed, produced, Stop::Done};
    }
    size_t Finish(uint8_t*, size_t) override { return 0; }

private:
    bool EncodeOne(uint32_t u, uint8_t* bytes, int* n) const {
        if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
        wchar_t units[2];
        const int k = ToUtf16(u, units);
        switch (form_) {
        case Form::Utf16Le:
        case Form::Utf16Be:
            for (int i = 0; i < k; ++i) {
                const uint8_t hi = static_cast<uint8_t>(units[i] >> 8), lo = static_cast<uint8_t>(units[i]);
                bytes[2 * i] = form_ == Form::Utf16Le ? lo : hi;
                bytes[2 * i + 1] = form_ == Form::Utf16Le ? hi : lo;
            }
            *n = 2 * k;
            return true;
        case Form::Utf32Le:
        case Form::Utf32Be:
            for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(u >> (form_ == Form::Utf32Le ? 8 * i : 24 - 8 * i));
            *n = 4;
            return true;
        case Form::Page:
            break;
        }
        if (u < 0x80) {
            bytes[0] = static_cast<uint8_t>(u);
            *n = 1;
            return true;
        }
        // UTF-8 and GB 18030 carry every scalar and take no default-character flag.
        const bool complete = codePage_ == CP_UTF8 || codePage_ == 54936;
        BOOL usedDefault = FALSE;
        *n = WideCharToMultiByte(codePage_, complete ? 0 : WC_NO_BEST_FIT_CHARS, units, k,
                                 reinterpret_cast<char*>(bytes), 16, nullptr, complete ? nullptr : &usedDefault);
        return *n > 0 && !usedDefault;
    }

    Form form_;
    UINT codePage_;
};

}  // namespace

const char kCodePageTables[] = "Windows";
// WindowsCodePage reads these forms; the names of kNamedPages are all pages or encodings that
// the character model lists already.
const char kOtherEncodings[] = "every other code page that Windows has, as CPnnn, WINDOWS-nnnn or IBMnnn";

CodePageDecoder::CodePageDecoder(const std::string& name) {
    const UINT codePage = WindowsCodePage(name);
    ok_ = codePage != 0 && codePage != CP_UTF8 && IsValidCodePage(codePage);
    handle_ = reinterpret_cast<void*>(static_cast<uintptr_t>(codePage));
}

CodePageDecoder::~CodePageDecoder() = default;

CodePageDecoder::Result CodePageDecoder::Decode(const uint8_t* bytes, size_t size, uint32_t* unicode) {
    const UINT codePage = PageOf(handle_);
    if (size == 1 && IsDBCSLeadByteEx(codePage, bytes[0])) return Result::Incomplete;
    wchar_t out[4];
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes),
                                      static_cast<int>(size), out, 4);
    // Windows gives the user-defined codes of the double-byte pages (and a few undefined single
    // bytes) characters of the Private Use Area. They have no meaning beyond one machine, and
    // iconv's tables leave them out too; with them, 936 would not even fit the model's 23552
    // double-byte values. They count as no character.
    if (n == 1 && out[0] >= 0xE000 && out[0] <= 0xF8FF) return Result::Invalid;
    if (n == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) {
        *unicode = out[0];
        return Result::Character;
    }
    if (n == 2 && out[0] >= 0xD800 && out[0] < 0xDC00 && out[1] >= 0xDC00 && out[1] <= 0xDFFF) {
        *unicode = 0x10000 + ((static_cast<uint32_t>(out[0]) - 0xD800) << 10) + (out[1] - 0xDC00);
        return Result::Character;
    }
    return Result::Invalid;
}

// Encodings that keep a shift state between characters (ISO-2022-JP) cannot be converted a
// character at a time: they count as missing here.
std::unique_ptr<UnicodeDecoder> OpenStreamDecoder(const std::string& encoding) {
    const Form form = FormOf(encoding);
    const UINT codePage = form == Form::Page ? WindowsCodePage(encoding) : 0;
    if (form == Form::Page && (codePage == 0 || codePage == 50220 || !IsValidCodePage(codePage))) return nullptr;
    return std::make_unique<WindowsStreamDecoder>(form, codePage);
}

std::unique_ptr<UnicodeEncoder> OpenStreamEncoder(const std::string& encoding) {
    const Form form = FormOf(encoding);
    const UINT codePage = form == Form::Page ? WindowsCodePage(encoding) : 0;
    if (form == Form::Page && (codePage == 0 || codePage == 50220 || !IsValidCodePage(codePage))) return nullptr;
    return std::make_unique<WindowsStreamEncoder>(form, codePage);
}

ZeroedTable::ZeroedTable(size_t entries) : bytes_(entries * sizeof(uint16_t)) {
    // Committed pages read as zero and join the working set only when first touched.
    void* pages = VirtualAlloc(nullptr, bytes_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pages == nullptr) throw std::bad_alloc();
    data_ = static_cast<uint16_t*>(pages);
}

ZeroedTable::~ZeroedTable() { VirtualFree(data_, 0, MEM_RELEASE); }

bool EncodeUtf8(const std::string& name, std::string_view utf8, std::string* bytes) {
    const UINT codePage = WindowsCodePage(name);
    if (codePage == 0 || !IsValidCodePage(codePage)) return false;
    if (utf8.empty()) {
        bytes->clear();
        return true;
    }
    const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
    if (wide <= 0) return false;
    std::vector<wchar_t> text(static_cast<size_t>(wide));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), text.data(), wide);
    if (codePage == CP_UTF8) {
        bytes->assign(utf8);
        return true;
    }
    // No best-fit replacements: a character the page lacks is an error, as with iconv.
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), wide, nullptr, 0, nullptr,
                                      &usedDefault);
    if (n <= 0 || usedDefault) return false;
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), wide, out.data(), n, nullptr, &usedDefault);
    if (usedDefault) return false;
    *bytes = std::move(out);
    return true;
}

}  // namespace cvt
