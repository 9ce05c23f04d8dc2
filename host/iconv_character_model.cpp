// Character values from iconv tables. Each code page's table is built once, on first use, by
// decoding every single byte and every double-byte code of the page through iconv; the model
// never encodes through iconv, so what a page maps out is exactly the inverse of what it maps in.

#include "host/iconv_character_model.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace cvt {

namespace {

constexpr uint32_t kNoUnicode = 0xFFFFFFFF;
constexpr uint16_t kNoValue = 0xFFFF;
constexpr uint16_t kFirstRegistered = 0xFE00;

// The code-page-independent part: set s holds the Unicode scalars base + lo for lo from loMin
// to 0xFF. Set 0 (ASCII) is handled apart; set 4 is placed so that U+2018, U+2019, U+201C and
// U+201D fall on characters 0x1B, 0x1C, 0x1F and 0x20, which the plain-text export writes as
// straight quotes.
struct FixedSet {
    uint8_t set;
    uint32_t base;
    uint8_t loMin;
};
constexpr FixedSet kFixedSets[] = {
    {0x01, 0x0000, 0x80},  // Latin-1 supplement, C1 controls
    {0x02, 0x0100, 0x00},  // Latin extended-A and -B
    {0x03, 0x0200, 0x00},  // Latin extended-B, IPA, spacing modifiers
    {0x04, 0x1FFD, 0x03},  // general punctuation, super- and subscripts, currency
    {0x05, 0x0300, 0x00},  // combining marks, Greek
    {0x06, 0x0400, 0x00},  // Cyrillic
    {0x07, 0x0500, 0x00},  // Cyrillic supplement, Armenian, Hebrew
    {0x08, 0x0600, 0x00},  // Arabic
    {0x09, 0x0E00, 0x00},  // Thai, Lao
    {0x0A, 0x2100, 0x00},  // letterlike symbols, number forms, arrows
    {0x0B, 0x2200, 0x00},  // mathematical operators
    {0x0C, 0x2300, 0x00},  // miscellaneous technical
    {0x0D, 0x2500, 0x00},  // box drawing, block elements, geometric shapes
    {0x0E, 0x2600, 0x00},  // miscellaneous symbols
    {0x0F, 0x1E00, 0x00},  // Latin extended additional
    {0x10, 0xFF00, 0x00},  // halfwidth and fullwidth forms, specials (U+FFFD)
    {0x11, 0xFB00, 0x00},  // alphabetic presentation forms
    {0x12, 0xFE00, 0x00},  // Arabic presentation forms-B and small forms
};

uint16_t FixedValue(uint32_t unicode) {
    for (const FixedSet& s : kFixedSets) {
        if (unicode >= s.base + s.loMin && unicode <= s.base + 0xFF) {
            return static_cast<uint16_t>(s.set * 256 + (unicode - s.base));
        }
    }
    return kNoValue;
}

uint32_t FixedUnicode(uint16_t value) {
    const uint8_t hi = value >> 8, lo = value & 0xFF;
    for (const FixedSet& s : kFixedSets) {
        if (s.set == hi) return lo >= s.loMin ? s.base + lo : kNoUnicode;
    }
    return kNoUnicode;
}

const std::vector<CodePageInfo> kKnownCodePages = {
    {437, "CP437", "DOS United States"},
    {737, "CP737", "DOS Greek"},
    {775, "CP775", "DOS Baltic"},
    {850, "CP850", "DOS Western European"},
    {852, "CP852", "DOS Central European"},
    {855, "CP855", "DOS Cyrillic"},
    {857, "CP857", "DOS Turkish"},
    {858, "CP858", "DOS Western European with euro"},
    {860, "CP860", "DOS Portuguese"},
    {861, "CP861", "DOS Icelandic"},
    {862, "CP862", "DOS Hebrew"},
    {863, "CP863", "DOS Canadian French"},
    {864, "CP864", "DOS Arabic"},
    {865, "CP865", "DOS Nordic"},
    {866, "CP866", "DOS Russian"},
    {869, "CP869", "DOS Modern Greek"},
    {874, "CP874", "Thai"},
    {932, "CP932", "Japanese (Shift JIS with vendor extensions)"},
    {934, "EUC-KR", "Korean KS X 1001 (nearest iconv table for 934)"},
    {936, "CP936", "Simplified Chinese (GBK)"},
    {938, "BIG5", "Traditional Chinese Big5 (nearest iconv table for 938)"},
    {949, "CP949", "Korean (Unified Hangul Code)"},
    {950, "CP950", "Traditional Chinese (Big5 with extensions)"},
    {1250, "CP1250", "Central European"},
    {1251, "CP1251", "Cyrillic"},
    {1252, "CP1252", "Western European"},
    {1253, "CP1253", "Greek"},
    {1254, "CP1254", "Turkish"},
    {1255, "CP1255", "Hebrew"},
    {1256, "CP1256", "Arabic"},
    {1257, "CP1257", "Baltic"},
    {1258, "CP1258", "Vietnamese"},
    {10000, "MACINTOSH", "Mac Roman"},
    {20127, "US-ASCII", "ASCII only"},
    {20866, "KOI8-R", "Russian KOI8-R"},
    {21866, "KOI8-U", "Ukrainian KOI8-U"},
    {28591, "ISO-8859-1", "Latin-1"},
    {28592, "ISO-8859-2", "Latin-2"},
    {28593, "ISO-8859-3", "Latin-3"},
    {28594, "ISO-8859-4", "Latin-4"},
    {28595, "ISO-8859-5", "Latin/Cyrillic"},
    {28596, "ISO-8859-6", "Latin/Arabic"},
    {28597, "ISO-8859-7", "Latin/Greek"},
    {28598, "ISO-8859-8", "Latin/Hebrew"},
    {28599, "ISO-8859-9", "Latin-5"},
    {28603, "ISO-8859-13", "Latin-7"},
    {28605, "ISO-8859-15", "Latin-9"},
};

// Other iconv names that stand for a known page's very table.
struct Alias {
    const char* name;
    uint16_t number;
};
constexpr Alias kAliases[] = {
    {"GBK", 936},          {"UHC", 949},          {"MSCP949", 949},      {"WINDOWS-31J", 932},
    {"MS932", 932},        {"EUCKR", 934},        {"LATIN1", 28591},     {"ISO8859-1", 28591},
    {"ISO_8859-1", 28591}, {"ASCII", 20127},      {"IBM437", 437},       {"IBM850", 850},
    {"WINDOWS-1250", 1250}, {"WINDOWS-1251", 1251}, {"WINDOWS-1252", 1252},
    {"WINDOWS-1253", 1253}, {"WINDOWS-1254", 1254}, {"WINDOWS-1255", 1255},
    {"WINDOWS-1256", 1256}, {"WINDOWS-1257", 1257}, {"WINDOWS-1258", 1258},
};

// Single-byte iconv encodings named by the user, numbered from kFirstRegistered up.
std::vector<std::string>& Registered() {
    static std::vector<std::string> names;
    return names;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// One open iconv descriptor from a code page to UCS-4.
class Decoder {
public:
    explicit Decoder(const std::string& name) : cd_(iconv_open("UCS-4LE", name.c_str())) {}
    ~Decoder() {
        if (ok()) iconv_close(cd_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    enum class Result { Character, Incomplete, Invalid };

    // Decodes exactly the given bytes; Character when they make one Unicode scalar.
    Result Decode(const uint8_t* bytes, size_t size, uint32_t* unicode) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in[2];
        std::memcpy(in, bytes, size);
        uint32_t out[4] = {};
        char* ip = in;
        size_t il = size;
        char* op = reinterpret_cast<char*>(out);
        size_t ol = sizeof(out);
        const size_t r = iconv(cd_, &ip, &il, &op, &ol);
        if (r == static_cast<size_t>(-1)) return errno == EINVAL ? Result::Incomplete : Result::Invalid;
        // Some pages hold a base letter back in case a combining mark follows: flush it.
        if (iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return Result::Invalid;
        if (il != 0 || sizeof(out) - ol != 4) return Result::Invalid;
        *unicode = out[0];
        return Result::Character;
    }

private:
    iconv_t cd_;
};

}  // namespace

// One code page, decoded once. codeToValue gives the page's codes their values in the page's
// own value space (the one used when it is the document code page); unicodeToCode is the
// inverse used to write any value into this page, first (lowest) code winning.
struct IconvCharacterModel::Table {
    uint16_t number = 0;
    bool doubleByte = false;
    std::vector<uint16_t> codeToValue = std::vector<uint16_t>(65536, kNoValue);
    std::vector<uint32_t> singleUnicode = std::vector<uint32_t>(256, kNoUnicode);
    std::vector<uint16_t> indexToCode;     // double-byte codes in ascending order
    std::vector<uint32_t> indexToUnicode;  // their characters
    std::vector<uint16_t> unicodeToCode = std::vector<uint16_t>(65536, 0);  // 0: none

    void Build(Decoder& decoder) {
        for (uint16_t b = 0; b < 0x80; ++b) {
            codeToValue[b] = b;
            unicodeToCode[b] = b;
        }
        bool lead[256] = {};
        for (uint16_t b = 0x80; b < 0x100; ++b) {
            const uint8_t byte = static_cast<uint8_t>(b);
            uint32_t u = 0;
            const Decoder::Result r = decoder.Decode(&byte, 1, &u);
            if (r == Decoder::Result::Incomplete) {
                lead[b] = true;
                doubleByte = true;
                continue;
            }
            if (r != Decoder::Result::Character) continue;
            singleUnicode[b] = u;
            const bool taken = u <= 0xFFFF && unicodeToCode[u] != 0;
            const uint16_t fixed = FixedValue(u);
            codeToValue[b] = (fixed != kNoValue && !taken) ? fixed : static_cast<uint16_t>(kOverflowSet * 256 + b);
            if (u <= 0xFFFF && !taken) unicodeToCode[u] = b;
        }
        for (uint16_t b = 0x80; b < 0x100; ++b) {
            if (!lead[b]) continue;
            for (uint16_t t = 0; t < 0x100; ++t) {
                const uint8_t pair[2] = {static_cast<uint8_t>(b), static_cast<uint8_t>(t)};
                uint32_t u = 0;
                if (decoder.Decode(pair, 2, &u) != Decoder::Result::Character) continue;
                if (indexToCode.size() >= kDoubleByteRoom) break;  // never for the listed pages
                const uint16_t code = static_cast<uint16_t>(b * 256 + t);
                codeToValue[code] = static_cast<uint16_t>(kDoubleByteBase + indexToCode.size());
                indexToCode.push_back(code);
                indexToUnicode.push_back(u);
                if (u <= 0xFFFF && unicodeToCode[u] == 0) unicodeToCode[u] = code;
            }
        }
    }

    // The character of a value of this page's own space.
    uint32_t OwnUnicode(uint16_t value) const {
        const uint8_t hi = value >> 8;
        if (value < 0x80) return value;
        if (hi == kOverflowSet) return singleUnicode[value & 0xFF];
        if (value >= kDoubleByteBase && value < 0x8000) {
            const size_t index = value - kDoubleByteBase;
            return index < indexToUnicode.size() ? indexToUnicode[index] : kNoUnicode;
        }
        return FixedUnicode(value);
    }
};

IconvCharacterModel::IconvCharacterModel(uint16_t documentCodePage)
    : documentCodePage_(documentCodePage) {}

IconvCharacterModel::~IconvCharacterModel() = default;

const IconvCharacterModel::Table* IconvCharacterModel::TableFor(uint16_t codePage) const {
    auto found = tables_.find(codePage);
    if (found != tables_.end()) return found->second.get();
    std::unique_ptr<Table> table;
    const std::string name = IconvName(codePage);
    if (!name.empty()) {
        Decoder decoder(name);
        if (decoder.ok()) {
            table = std::make_unique<Table>();
            table->number = codePage;
            table->Build(decoder);
        }
    }
    const Table* result = table.get();
    tables_.emplace(codePage, std::move(table));  // a missing page is remembered as null
    return result;
}

uint32_t IconvCharacterModel::ValueToUnicode(uint16_t value) const {
    if (value < 0x80) return value;
    const uint8_t hi = value >> 8;
    if (hi >= kOverflowSet && value < 0x8000) {
        const Table* doc = TableFor(documentCodePage_);
        return doc ? doc->OwnUnicode(value) : kNoUnicode;
    }
    return FixedUnicode(value);
}

uint16_t IconvCharacterModel::UnicodeToValue(uint32_t unicode) const {
    if (unicode < 0x80) return static_cast<uint16_t>(unicode);
    const uint16_t fixed = FixedValue(unicode);
    if (fixed != kNoValue) return fixed;
    const Table* doc = TableFor(documentCodePage_);
    if (doc && unicode <= 0xFFFF && doc->unicodeToCode[unicode] != 0) {
        const uint16_t value = doc->codeToValue[doc->unicodeToCode[unicode]];
        if (value != kNoValue) return value;
    }
    return kReplacementValue;
}

uint16_t IconvCharacterModel::MapIn(uint16_t codePage, uint16_t code) const {
    if (code < 0x80) return code;
    const Table* table = TableFor(codePage);
    const uint16_t own = table ? table->codeToValue[code] : kNoValue;
    if (own == kNoValue) {
        ++replacementsIn_;
        return kReplacementValue;
    }
    if (codePage == documentCodePage_) return own;
    // A page other than the document's: by meaning, through Unicode.
    const uint16_t value = UnicodeToValue(table->OwnUnicode(own));
    if (value == kReplacementValue) ++replacementsIn_;
    return value;
}

uint16_t IconvCharacterModel::EncodeUnicode(const Table& table, uint32_t unicode) const {
    if (unicode < 0x80) return static_cast<uint16_t>(unicode);
    if (unicode <= 0xFFFF && table.unicodeToCode[unicode] != 0) return table.unicodeToCode[unicode];
    return 0;
}

uint16_t IconvCharacterModel::MapOut(uint16_t codePage, uint16_t value) const {
    if (value < 0x80) return value;
    // Already counted when it was read.
    if (value == kReplacementValue) return kReplacementCode;
    const Table* table = TableFor(codePage);
    if (table) {
        const uint8_t hi = value >> 8;
        if (codePage == documentCodePage_ && hi >= kOverflowSet && value < 0x8000) {
            // The page's own dependent values: straight back to their codes.
            if (hi == kOverflowSet) {
                const uint8_t byte = value & 0xFF;
                if (table->codeToValue[byte] == value) return byte;
            } else {
                const size_t index = value - kDoubleByteBase;
                if (index < table->indexToCode.size()) return table->indexToCode[index];
            }
        } else {
            const uint32_t unicode = ValueToUnicode(value);
            const uint16_t code = unicode == kNoUnicode ? 0 : EncodeUnicode(*table, unicode);
            if (code != 0) return code;
        }
    }
    ++replacementsOut_;
    return kReplacementCode;
}

const std::vector<CodePageInfo>& IconvCharacterModel::KnownCodePages() {
    return kKnownCodePages;
}

bool IconvCharacterModel::IsDoubleByte(uint16_t number) {
    switch (number) {
    case 932: case 934: case 936: case 938: case 949: case 950:
        return true;
    default:
        return false;
    }
}

std::string IconvCharacterModel::IconvName(uint16_t number) {
    for (const CodePageInfo& info : kKnownCodePages) {
        if (info.number == number) return info.iconvName;
    }
    const std::vector<std::string>& registered = Registered();
    if (number >= kFirstRegistered && number - kFirstRegistered < static_cast<int>(registered.size())) {
        return registered[number - kFirstRegistered];
    }
    return "";
}

bool IconvCharacterModel::CheckAvailable(uint16_t number, std::string* error) {
    const std::string name = IconvName(number);
    if (name.empty()) {
        *error = "unknown code page " + std::to_string(number);
        return false;
    }
    Decoder decoder(name);
    if (!decoder.ok()) {
        *error = "iconv has no table for code page " + std::to_string(number) + " (" + name + ")";
        return false;
    }
    return true;
}

bool IconvCharacterModel::ResolveCodePage(std::string_view text, uint16_t* number, std::string* error) {
    if (text.empty()) {
        *error = "empty code page";
        return false;
    }
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || value > 0xFFFF ||
            IconvName(static_cast<uint16_t>(value)).empty()) {
            *error = "unknown code page " + std::string(text) + " (see 'cvthost code-pages')";
            return false;
        }
        *number = static_cast<uint16_t>(value);
        return true;
    }
    const std::string name = Upper(text);
    for (const CodePageInfo& info : kKnownCodePages) {
        if (name == info.iconvName) {
            *number = info.number;
            return true;
        }
    }
    for (const Alias& alias : kAliases) {
        if (name == alias.name) {
            *number = alias.number;
            return true;
        }
    }
    std::vector<std::string>& registered = Registered();
    for (size_t i = 0; i < registered.size(); ++i) {
        if (registered[i] == name) {
            *number = static_cast<uint16_t>(kFirstRegistered + i);
            return true;
        }
    }
    Decoder decoder(name);
    if (!decoder.ok()) {
        *error = "iconv does not know the encoding " + std::string(text);
        return false;
    }
    for (uint16_t b = 0x80; b < 0x100; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        uint32_t u = 0;
        if (decoder.Decode(&byte, 1, &u) == Decoder::Result::Incomplete) {
            *error = "the encoding " + std::string(text) +
                     " is multi-byte; the double-byte code pages are 932, 934, 936, 938, 949 and 950";
            return false;
        }
    }
    if (registered.size() >= 0x100) {
        *error = "too many encodings named";
        return false;
    }
    registered.push_back(name);
    *number = static_cast<uint16_t>(kFirstRegistered + registered.size() - 1);
    return true;
}

}  // namespace cvt
