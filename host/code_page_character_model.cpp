// Character values from the platform's code-page tables. Each code page's table is built once,
// on first use, by decoding every single byte and every double-byte code of the page; the model
// never encodes through the platform, so what a page maps out is exactly the inverse of what it
// maps in.

#include "host/code_page_character_model.h"

#include "common/lead_bytes.h"
#include "host/code_page_tables.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>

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
    {0x22, 0x3000, 0x00},  // CJK symbols and punctuation, hiragana, katakana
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
    {"SJIS", 932},         {"SHIFT_JIS", 932},    {"SHIFT-JIS", 932},    {"WINDOWS-31J", 932},
    {"MS932", 932},        {"GBK", 936},          {"GB2312", 936},       {"EUC-CN", 936},
    {"EUCCN", 936},        {"UHC", 949},          {"MSCP949", 949},      {"EUC-KR", 949},
    {"EUCKR", 949},        {"BIG5", 950},         {"BIG-5", 950},        {"LATIN1", 28591},
    {"ISO8859-1", 28591},  {"ISO_8859-1", 28591}, {"ASCII", 20127},      {"IBM437", 437},
    {"IBM850", 850},       {"WINDOWS-1250", 1250}, {"WINDOWS-1251", 1251}, {"WINDOWS-1252", 1252},
    {"WINDOWS-1253", 1253}, {"WINDOWS-1254", 1254}, {"WINDOWS-1255", 1255},
    {"WINDOWS-1256", 1256}, {"WINDOWS-1257", 1257}, {"WINDOWS-1258", 1258},
};

// Encodings that are no page of the model but have a number of their own; every other
// encoding iconv knows is taken by its name.
struct NumberedEncoding {
    uint16_t number;
    const char* iconvName;
    const char* note;
};
constexpr NumberedEncoding kNumberedEncodings[] = {
    {65001, "UTF-8", "Unicode, UTF-8 (also utf8)"},
    {1200, "UTF-16LE", "Unicode, UTF-16 little-endian"},
    {1201, "UTF-16BE", "Unicode, UTF-16 big-endian"},
    {12000, "UTF-32LE", "Unicode, UTF-32 little-endian"},
    {12001, "UTF-32BE", "Unicode, UTF-32 big-endian"},
    {20932, "EUC-JP", "Japanese EUC"},
    {50220, "ISO-2022-JP", "Japanese JIS (7-bit)"},
    {54936, "GB18030", "Chinese GB 18030"},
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

using Decoder = CodePageDecoder;

}  // namespace

// One code page, decoded once. ValueOf gives the page's codes their values in the page's
// own value space (the one used when it is the document code page); unicodeToCode is the
// inverse used to write any value into this page, first (lowest) code winning (sparse: only
// the parts of it that the page's characters fall in take memory).
struct CodePageCharacterModel::Table {
    uint16_t number = 0;
    bool doubleByte = false;
    uint16_t singleValue[256];          // the single bytes' values (kNoValue for a lead byte)
    std::vector<uint16_t> codeToValue;  // a double-byte page's every code (65536); else empty
    std::vector<uint32_t> singleUnicode = std::vector<uint32_t>(256, kNoUnicode);
    std::vector<uint16_t> indexToCode;     // double-byte codes in ascending order
    std::vector<uint32_t> indexToUnicode;  // their characters
    ZeroedTable unicodeToCode = ZeroedTable(65536);  // 0: none
    bool lead[256] = {};  // bytes that iconv takes as the first of two

    // What MapOut gives each value when this is the document page, where that takes no more
    // than the table (kNoValue elsewhere): set 0, the fixed sets' characters that the page
    // holds, and the page's own dependent values. Built when first asked for (FlatMapOut):
    // many conversions never map a value out.
    const uint16_t* ValueToCode() const {
        std::call_once(valueToCodeBuilt_, [this] { BuildValueToCode(); });
        return valueToCode_.data();
    }

    uint16_t ValueOf(uint16_t code) const {
        if (code < 0x100) return singleValue[code];
        return doubleByte ? codeToValue[code] : kNoValue;
    }
    // Every code's value, for FlatMapIn: a double-byte page's own array; a single-byte page's
    // made when first asked for (a conversion whose input is no text of the page never asks).
    const uint16_t* FlatIn() const {
        if (doubleByte) return codeToValue.data();
        std::call_once(flatInBuilt_, [this] { CopyFlatIn(&flatIn_); });
        return flatIn_.data();
    }
    void CopyFlatIn(std::vector<uint16_t>* flat) const {
        if (doubleByte) {
            *flat = codeToValue;
            return;
        }
        flat->assign(65536, kNoValue);
        std::copy(std::begin(singleValue), std::end(singleValue), flat->begin());
    }

    void Build(Decoder& decoder) {
        std::fill(std::begin(singleValue), std::end(singleValue), kNoValue);
        for (uint16_t b = 0; b < 0x80; ++b) {
            singleValue[b] = b;
            unicodeToCode[b] = b;
        }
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
            singleValue[b] = (fixed != kNoValue && !taken) ? fixed : static_cast<uint16_t>(kOverflowSet * 256 + b);
            if (u <= 0xFFFF && !taken) unicodeToCode[u] = b;
        }
        if (doubleByte) {
            codeToValue.assign(65536, kNoValue);
            std::copy(std::begin(singleValue), std::end(singleValue), codeToValue.begin());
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

    // The paths of MapOut for the document page that end in a code of the table.
    void BuildValueToCode() const {
        std::vector<uint16_t>& valueToCode = valueToCode_;
        valueToCode.assign(65536, kNoValue);
        for (uint16_t v = 0; v < 0x80; ++v) valueToCode[v] = v;
        for (const FixedSet& s : kFixedSets) {
            for (uint16_t lo = s.loMin; lo <= 0xFF; ++lo) {
                const uint32_t u = s.base + lo;
                const uint16_t code = u <= 0xFFFF ? unicodeToCode[u] : 0;
                if (code != 0) valueToCode[s.set * 256 + lo] = code;
            }
        }
        for (uint16_t b = 0x80; b < 0x100; ++b) {
            const uint16_t value = static_cast<uint16_t>(kOverflowSet * 256 + b);
            if (singleValue[b] == value) valueToCode[value] = b;
        }
        for (size_t index = 0; index < indexToCode.size(); ++index)
            valueToCode[kDoubleByteBase + index] = indexToCode[index];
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

private:
    mutable std::once_flag valueToCodeBuilt_;
    mutable std::vector<uint16_t> valueToCode_;
    mutable std::once_flag flatInBuilt_;
    mutable std::vector<uint16_t> flatIn_;
};

namespace {

// The mark of a document table not yet looked up (its address only).
const char kUnresolvedTable = 0;

}  // namespace

CodePageCharacterModel::CodePageCharacterModel(uint16_t documentCodePage)
    : documentCodePage_(documentCodePage),
      unresolved_(reinterpret_cast<const Table*>(&kUnresolvedTable)),
      documentTable_(unresolved_) {}

const CodePageCharacterModel::Table* CodePageCharacterModel::LookUpDocumentTable() const {
    const Table* table = SharedTable(documentCodePage_);
    documentTable_.store(table, std::memory_order_release);
    return table;
}

CodePageCharacterModel::~CodePageCharacterModel() = default;

// A page's table is the same for every model and never changes once built, so each is built
// once per process and shared by all models: a batch worker, which converts one file after
// another, decodes each page it meets once. nullptr for a page that has none.
namespace {

std::mutex& TablesMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

std::unique_ptr<CodePageCharacterModel::Table> CodePageCharacterModel::BuildTable(uint16_t codePage) {
    const std::string name = IconvName(codePage);
    if (name.empty()) return nullptr;
    Decoder decoder(name);
    if (!decoder.ok()) return nullptr;
    auto table = std::make_unique<Table>();
    table->number = codePage;
    table->Build(decoder);
    return table;
}

// Under TablesMutex(): a table once in the map stays there unchanged.
std::map<uint16_t, std::unique_ptr<const CodePageCharacterModel::Table>>& CodePageCharacterModel::SharedTables() {
    static std::map<uint16_t, std::unique_ptr<const Table>> tables;
    return tables;
}

const CodePageCharacterModel::Table* CodePageCharacterModel::SharedTable(uint16_t codePage) {
    const std::lock_guard<std::mutex> lock(TablesMutex());
    auto& tables = SharedTables();
    const auto known = tables.find(codePage);
    if (known != tables.end()) return known->second.get();
    return tables.emplace(codePage, BuildTable(codePage)).first->second.get();
}

// Page choice tries every page and keeps one: it asks each page only what it holds, from a
// table built for the asking and dropped at once (or the shared one, when a conversion has
// built it already), so that only the pages a conversion maps through keep their tables.
const CodePageCharacterModel::PageHoldings& CodePageCharacterModel::Holdings(uint16_t page) {
    static std::mutex mutex;
    static std::map<uint16_t, std::unique_ptr<const PageHoldings>> holdings;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto known = holdings.find(page);
    if (known != holdings.end()) return *known->second;
    std::unique_ptr<Table> built;
    const Table* table = nullptr;
    {
        const std::lock_guard<std::mutex> tablesLock(TablesMutex());
        const auto& tables = SharedTables();
        const auto shared = tables.find(page);
        if (shared != tables.end()) table = shared->second.get();
    }
    if (table == nullptr) table = (built = BuildTable(page)).get();
    auto result = std::make_unique<PageHoldings>();
    if (table != nullptr) {
        result->doubleByte = table->indexToCode.size();
        result->carrierRoom = ListCarriers(table, page, nullptr);
        result->blockOf.assign(256, 0);
        result->blocks.assign(1, {});
        bool importLead[256];
        for (size_t b = 0; b < 256; ++b) importLead[b] = IsImportLeadByte(page, static_cast<uint8_t>(b));
        // Every character whose code (its first) the import reads back whole, as HoldsCharacter
        // asks: a single byte that is no lead byte of the import's, a pair behind one.
        const auto note = [&](uint32_t unicode, uint16_t code) {
            if (unicode < 0x80 || unicode > 0xFFFF || table->unicodeToCode[unicode] != code) return;
            const bool pair = code > 0xFF;
            if (importLead[pair ? code >> 8 : code] != pair) return;
            uint16_t& block = result->blockOf[unicode >> 8];
            if (block == 0) {
                block = static_cast<uint16_t>(result->blocks.size());
                result->blocks.emplace_back();
            }
            result->blocks[block][(unicode >> 5) & 7] |= uint32_t{1} << (unicode & 31);
        };
        for (uint16_t b = 0x80; b < 0x100; ++b) note(table->singleUnicode[b], b);
        for (size_t i = 0; i < table->indexToCode.size(); ++i) note(table->indexToUnicode[i], table->indexToCode[i]);
    }
    return *holdings.emplace(page, std::move(result)).first->second;
}

const CodePageCharacterModel::Table* CodePageCharacterModel::LookUpTable(uint16_t codePage) const {
    const std::lock_guard<std::mutex> lock(slotsMutex_);
    for (PageSlot& slot : slots_) {
        const uint32_t page = slot.page.load(std::memory_order_relaxed);
        if (page == codePage) return slot.table.load(std::memory_order_relaxed);
        if (page != kNoPage) continue;
        const Table* table = SharedTable(codePage);
        slot.table.store(table, std::memory_order_relaxed);
        slot.page.store(codePage, std::memory_order_release);
        return table;
    }
    // More pages than slots: looked up each time.
    return SharedTable(codePage);
}

uint32_t CodePageCharacterModel::ValueToUnicode(uint16_t value) const {
    if (value < 0x80) return value;
    if (value >= kReservedBase && value < kReservedBase + kReservedRoom) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const size_t index = value - kReservedBase;
        return index < reserved_.size() ? reserved_[index] : kNoUnicode;
    }
    const uint8_t hi = value >> 8;
    if (hi >= kOverflowSet && value < 0x8000) {
        const Table* doc = TableFor(documentCodePage_);
        return doc ? doc->OwnUnicode(value) : kNoUnicode;
    }
    return FixedUnicode(value);
}

uint16_t CodePageCharacterModel::UnicodeToValue(uint32_t unicode) const {
    if (unicode < 0x80) return static_cast<uint16_t>(unicode);
    const uint16_t fixed = FixedValue(unicode);
    if (fixed != kNoValue) return fixed;
    const Table* doc = TableFor(documentCodePage_);
    if (doc && unicode <= 0xFFFF && doc->unicodeToCode[unicode] != 0) {
        const uint16_t value = doc->ValueOf(doc->unicodeToCode[unicode]);
        if (value != kNoValue) return value;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto reserved = reservedOf_.find(unicode);
    if (reserved != reservedOf_.end()) return reserved->second;
    return kReplacementValue;
}

const uint16_t* CodePageCharacterModel::FlatMapIn(uint16_t codePage) const {
    static_assert(kNoValue == kNoFlatValue);
    if (codePage != documentCodePage_) return nullptr;
    if (!ownFlatIn_.empty()) return ownFlatIn_.data();
    const Table* table = TableFor(codePage);
    return table != nullptr ? table->FlatIn() : nullptr;
}

uint16_t CodePageCharacterModel::ReserveLocked(uint32_t unicode) {
    const auto found = reservedOf_.find(unicode);
    if (found != reservedOf_.end()) return found->second;
    const uint16_t value = static_cast<uint16_t>(kReservedBase + reserved_.size());
    reserved_.push_back(unicode);
    reservedOf_.emplace(unicode, value);
    return value;
}

void CodePageCharacterModel::KeepQuotes(uint8_t mask) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < 4; ++i)
            if ((mask >> i) & 1) keptQuotes_[i] = ReserveLocked(kTypographicQuotes[i]);
    }
    keepsQuotes_ = mask != 0;
    BuildOwnFlatIn();
}

uint8_t CodePageCharacterModel::QuotesHeldBy(const TextEncoding& encoding) const {
    uint8_t mask = 0;
    const Table* table = encoding.isPage ? TableFor(encoding.page) : nullptr;
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t quote = kTypographicQuotes[i];
        bool held = false;
        if (table != nullptr) {
            held = EncodeUnicode(*table, quote) != 0;
        } else if (!encoding.isPage) {
            const std::unique_ptr<UnicodeEncoder> encoder = OpenEncoder(encoding.iconvName);
            uint8_t bytes[16];
            held = encoder && encoder->Encode(&quote, 1, bytes, sizeof bytes).consumed == 1;
        }
        if (held) mask |= static_cast<uint8_t>(1u << i);
    }
    return mask;
}

void CodePageCharacterModel::CarryNul(uint8_t substitute, std::function<bool()> isSubstitute) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        nulValue_ = ReserveLocked(0);
    }
    nulSubstitute_ = substitute;
    isNulSubstitute_ = std::move(isSubstitute);
    BuildOwnFlatIn();
}

// The kept quotes' codes map in to their own values at once; the substitute for NUL is left
// to MapIn, which asks whether it stood for one.
void CodePageCharacterModel::BuildOwnFlatIn() {
    const Table* table = TableFor(documentCodePage_);
    if (table == nullptr) return;
    table->CopyFlatIn(&ownFlatIn_);
    // Only single bytes take a value of set 4 (pairs take the double-byte sets).
    for (uint16_t b = 0x80; b < 0x100; ++b) ownFlatIn_[b] = KeptValue(ownFlatIn_[b]);
    if (nulValue_ != 0) {
        ownFlatIn_[nulSubstitute_] = kNoValue;
        if (table->doubleByte)
            for (uint32_t lead = 0x80; lead < 0x100; ++lead) ownFlatIn_[lead * 256 + nulSubstitute_] = kNoValue;
    }
}

const uint16_t* CodePageCharacterModel::FlatMapOut(uint16_t codePage) const {
    if (codePage != documentCodePage_) return nullptr;
    const Table* table = TableFor(codePage);
    return table != nullptr ? table->ValueToCode() : nullptr;
}

uint16_t CodePageCharacterModel::MapIn(uint16_t codePage, uint16_t code) const {
    if (nulValue_ != 0 && (code & 0xFF) == nulSubstitute_ && isNulSubstitute_ && isNulSubstitute_()) {
        if (code <= 0xFF) return nulValue_;
        code &= 0xFF00;  // a lead byte whose trail byte was a NUL
    }
    return KeptValue(MapInByPlace(codePage, code));
}

uint16_t CodePageCharacterModel::MapInByPlace(uint16_t codePage, uint16_t code) const {
    if (code < 0x80) return code;
    const Table* table = TableFor(codePage);
    const uint16_t own = table ? table->ValueOf(code) : kNoValue;
    if (own == kNoValue) {
        if (carriersIn_ && codePage == documentCodePage_) {
            const std::lock_guard<std::mutex> lock(mutex_);
            const auto carried = carried_.find(code);
            if (carried != carried_.end()) return CarriedValueLocked(carried->second);
        }
        ++replacementsIn_;
        marks_.fetch_add(1, std::memory_order_relaxed);
        NoteLoss(LossKind::NoCharacter, true, kNoUnicode);
        return kReplacementValue;
    }
    if (codePage == documentCodePage_) return own;
    // A page other than the document's: by meaning, through Unicode.
    const uint32_t unicode = table->OwnUnicode(own);
    const uint16_t value = UnicodeToValue(unicode);
    if (value == kReplacementValue) {
        ++replacementsIn_;
        marks_.fetch_add(1, std::memory_order_relaxed);
        NoteLoss(LossKind::NotInDocumentPage, true, unicode);
    }
    return value;
}

uint16_t CodePageCharacterModel::EncodeUnicode(const Table& table, uint32_t unicode) const {
    if (unicode < 0x80) return static_cast<uint16_t>(unicode);
    if (unicode <= 0xFFFF && table.unicodeToCode[unicode] != 0) return table.unicodeToCode[unicode];
    return 0;
}

uint16_t CodePageCharacterModel::MapOut(uint16_t codePage, uint16_t value) const {
    if (value < 0x80) return value;
    if (value == nulValue_ && value != 0) return 0;
    // U+FFFD's value: the input's own U+FFFD, or the mark of a code that had no character,
    // already counted when it was read. It is written as U+FFFD where the target has it (UTF-8
    // output keeps the input's U+FFFD), else as "?". Each "?" takes up one of the marks MapIn
    // made, while any are left; one written for none of them is a U+FFFD of the input's own
    // (from a stream or Scriva input, or carried in from UTF-8) lost, and is counted. (Within a
    // conversion U+FFFD either has a carrier from its first write on or never gets one, so the
    // marks are all written as U+FFFD or all as "?".)
    const bool replacement = value == kReplacementValue;
    const Table* table = TableFor(codePage);
    if (table) {
        const uint8_t hi = value >> 8;
        if (codePage == documentCodePage_ && hi >= kOverflowSet && value < 0x8000) {
            // The page's own dependent values: straight back to their codes.
            if (hi == kOverflowSet) {
                const uint8_t byte = value & 0xFF;
                if (table->singleValue[byte] == value) return byte;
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
    const uint32_t unicode = ValueToUnicode(value);
    if (carriersOut_ && codePage == documentCodePage_ && unicode != kNoUnicode) {
        if (const uint16_t carrier = CarrierFor(unicode)) return carrier;
    }
    // A page that lacks one character of a JIS pair writes the other.
    if (const uint32_t partner = JisPairPartner(unicode); table != nullptr && partner != 0) {
        if (const uint16_t code = EncodeUnicode(*table, partner)) return code;
    }
    if (replacement && TakeMark()) return kReplacementCode;
    ++replacementsOut_;
    const bool dependent = value >= kOverflowSet * 256 && value < 0x8000;
    NoteLoss(dependent && unicode == kNoUnicode ? LossKind::UnknownToDocumentPage : LossKind::NotInTargetPage, false,
             unicode);
    return kReplacementCode;
}

bool CodePageCharacterModel::TakeMark() const {
    uint64_t marks = marks_.load(std::memory_order_relaxed);
    while (marks > 0 && !marks_.compare_exchange_weak(marks, marks - 1, std::memory_order_relaxed)) {
    }
    return marks > 0;
}

void CodePageCharacterModel::SetLossAccount(LossAccount* account, std::function<TextPlace()> inputPlace,
                                         std::function<TextPlace()> outputPlace) {
    losses_ = account;
    inputPlace_ = std::move(inputPlace);
    outputPlace_ = std::move(outputPlace);
}

void CodePageCharacterModel::NoteLoss(LossKind kind, bool input, uint32_t unicode) const {
    if (losses_ == nullptr) return;
    const std::function<TextPlace()>& place = input ? inputPlace_ : outputPlace_;
    losses_->Note(kind, place ? place() : TextPlace{}, unicode);
}

bool CodePageCharacterModel::HoldsCharacter(uint32_t unicode) const {
    if (unicode < 0x80) return true;
    const Table* doc = DocumentTable();
    if (doc == nullptr || unicode > 0xFFFF) return false;
    const uint16_t code = doc->unicodeToCode[unicode];
    if (code == 0) return false;
    // The import must read the code back as one character: a pair behind one of its lead
    // bytes, a single byte that is none.
    const bool pair = code > 0xFF;
    return IsImportLeadByte(documentCodePage_, static_cast<uint8_t>(pair ? code >> 8 : code)) == pair;
}

// The codes a page leaves unassigned, in the order they are given out: a single-byte page's
// undefined bytes; a double-byte page's undefined pairs whose lead byte both iconv and the
// import take as one, trail bytes from 0x80 first (they can be no ASCII byte of the text).
size_t CodePageCharacterModel::CarrierRoom() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return CarrierRoomLocked();
}

size_t CodePageCharacterModel::CarrierRoomLocked() const {
    if (!carriersListed_) {
        carriersListed_ = true;
        ListCarriers(TableFor(documentCodePage_), documentCodePage_, &carrierCodes_);
    }
    return carrierCodes_.size() - nextCarrier_;
}

size_t CodePageCharacterModel::ListCarriers(const Table* doc, uint16_t page, std::vector<uint16_t>* codes) {
    size_t count = 0;
    const auto add = [&](uint16_t code) {
        ++count;
        if (codes != nullptr) codes->push_back(code);
    };
    if (doc != nullptr && !doc->doubleByte) {
        for (uint16_t b = 0x80; b < 0x100; ++b)
            if (doc->singleValue[b] == kNoValue) add(b);
    } else if (doc != nullptr) {
        for (uint16_t lead = 0x81; lead < 0xFF; ++lead) {
            if (!doc->lead[lead] || !IsImportLeadByte(page, static_cast<uint8_t>(lead))) continue;
            for (uint16_t trail : {0x80, 0x40}) {
                for (uint16_t t = trail; t < (trail == 0x80 ? 0xFF : 0x7F); ++t) {
                    const uint16_t code = static_cast<uint16_t>(lead * 256 + t);
                    if (doc->ValueOf(code) == kNoValue) add(code);
                }
            }
        }
    }
    return count;
}

uint16_t CodePageCharacterModel::CarrierFor(uint32_t unicode) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = carrierOf_.find(unicode);
    if (found != carrierOf_.end()) return found->second;
    if (CarrierRoomLocked() == 0) return 0;
    const uint16_t code = carrierCodes_[nextCarrier_++];
    carrierOf_.emplace(unicode, code);
    carried_.emplace(code, unicode);
    return code;
}

// A carried character's value: its place in the fixed part, else one reserved for this
// conversion, else the replacement when the reserved room is used up.
uint16_t CodePageCharacterModel::CarriedValueLocked(uint32_t unicode) const {
    const uint16_t fixed = FixedValue(unicode);
    if (fixed != kNoValue) return fixed;
    const auto found = reservedOf_.find(unicode);
    if (found != reservedOf_.end()) return found->second;
    if (reserved_.size() >= kReservedRoom) {
        ++replacementsIn_;
        marks_.fetch_add(1, std::memory_order_relaxed);
        NoteLoss(LossKind::NotInDocumentPage, true, unicode);
        return kReplacementValue;
    }
    const uint16_t value = static_cast<uint16_t>(kReservedBase + reserved_.size());
    reserved_.push_back(unicode);
    reservedOf_.emplace(unicode, value);
    return value;
}

uint16_t CodePageCharacterModel::DocumentCode(uint32_t unicode) const {
    if (unicode < 0x80) return static_cast<uint16_t>(unicode);
    if (HoldsCharacter(unicode)) return DocumentTable()->unicodeToCode[unicode];
    if (const uint16_t carrier = CarrierFor(unicode)) return carrier;
    // No free code left: the other character of a JIS pair, when the page holds it.
    const uint32_t partner = JisPairPartner(unicode);
    return partner != 0 && HoldsCharacter(partner) ? DocumentTable()->unicodeToCode[partner] : 0;
}

bool CodePageCharacterModel::HasFixedPlace(uint32_t unicode) {
    return unicode < 0x80 || FixedValue(unicode) != kNoValue;
}

size_t CodePageCharacterModel::DoubleByteCharacters() const {
    const Table* doc = TableFor(documentCodePage_);
    return doc != nullptr ? doc->indexToCode.size() : 0;
}

// Carriers are codes the page leaves unassigned, so only such a code is looked up among them.
uint32_t CodePageCharacterModel::DocumentUnicode(uint16_t code) const {
    if (code < 0x80) return code;
    const Table* doc = TableFor(documentCodePage_);
    const uint16_t own = doc != nullptr ? doc->ValueOf(code) : kNoValue;
    if (own != kNoValue) return doc->OwnUnicode(own);
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto carried = carried_.find(code);
    return carried != carried_.end() ? carried->second : kNoUnicode;
}

size_t CodePageCharacterModel::ReservedValues() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return reserved_.size();
}

std::vector<uint32_t> CodePageCharacterModel::reservedCharacters() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return reserved_;
}

bool CodePageCharacterModel::IsDocumentLeadByte(uint8_t byte) const {
    const Table* doc = TableFor(documentCodePage_);
    return doc != nullptr && doc->lead[byte];
}

const std::vector<CodePageInfo>& CodePageCharacterModel::KnownCodePages() {
    return kKnownCodePages;
}

bool CodePageCharacterModel::IsDoubleByte(uint16_t number) { return IsDoubleBytePage(number); }

std::string CodePageCharacterModel::IconvName(uint16_t number) {
    for (const CodePageInfo& info : kKnownCodePages) {
        if (info.number == number) return info.iconvName;
    }
    const std::vector<std::string>& registered = Registered();
    if (number >= kFirstRegistered && number - kFirstRegistered < static_cast<int>(registered.size())) {
        return registered[number - kFirstRegistered];
    }
    return "";
}

bool CodePageCharacterModel::CheckAvailable(uint16_t number, std::string* error) {
    const std::string name = IconvName(number);
    if (name.empty()) {
        *error = "unknown code page " + std::to_string(number);
        return false;
    }
    Decoder decoder(name);
    if (!decoder.ok()) {
        *error = std::string(kCodePageTables) + " has no table for code page " + std::to_string(number) + " (" + name + ")";
        return false;
    }
    return true;
}

std::string CodePageCharacterModel::CodePageList() {
    std::string text = "Code pages (read and written by the drivers):\n";
    for (const CodePageInfo& info : kKnownCodePages) {
        text += "  " + std::to_string(info.number) + std::string(7 - std::to_string(info.number).size(), ' ') +
                info.iconvName + std::string(info.iconvName[0] != '\0' && std::strlen(info.iconvName) < 12
                                                 ? 12 - std::strlen(info.iconvName) : 1, ' ') +
                info.note + (IsDoubleByte(info.number) ? " [double-byte]" : "") + "\n";
    }
    text += "Aliases:\n ";
    for (const Alias& alias : kAliases) text += std::string(" ") + alias.name + "=" + std::to_string(alias.number);
    text += "\nEncodings transcoded to and from a document page:\n";
    for (const NumberedEncoding& e : kNumberedEncodings) {
        text += "  " + std::to_string(e.number) + std::string(7 - std::to_string(e.number).size(), ' ') +
                e.iconvName + std::string(12 - std::strlen(e.iconvName), ' ') + e.note + "\n";
    }
    text += std::string("  and by name ") + kOtherEncodings + "\n";
    return text;
}

std::vector<std::string> CodePageCharacterModel::KnownEncodingNames() {
    std::vector<std::string> names;
    for (const CodePageInfo& info : kKnownCodePages) names.push_back(std::to_string(info.number));
    for (const NumberedEncoding& e : kNumberedEncodings) names.push_back(std::to_string(e.number));
    for (const CodePageInfo& info : kKnownCodePages) names.push_back(info.iconvName);
    for (const Alias& alias : kAliases) names.push_back(alias.name);
    for (const NumberedEncoding& e : kNumberedEncodings) names.push_back(e.iconvName);
    std::vector<std::string> unique;
    for (const std::string& name : names)
        if (std::find(unique.begin(), unique.end(), name) == unique.end()) unique.push_back(name);
    return unique;
}

namespace {

std::string KnownNames() {
    std::string names;
    for (const CodePageInfo& info : kKnownCodePages) names += std::to_string(info.number) + ", ";
    for (const NumberedEncoding& e : kNumberedEncodings) names += std::string(e.iconvName) + ", ";
    return names + "the aliases and " + kOtherEncodings + " (see 'cvthost code-pages')";
}

TextEncoding PageEncoding(uint16_t number) {
    TextEncoding encoding;
    encoding.isPage = true;
    encoding.page = number;
    encoding.label = std::to_string(number);
    return encoding;
}

TextEncoding OtherEncoding(const std::string& iconvName) {
    TextEncoding encoding;
    encoding.isPage = false;
    encoding.iconvName = iconvName;
    encoding.label = iconvName;
    return encoding;
}

}  // namespace

bool CodePageCharacterModel::ResolveCodePage(std::string_view text, uint16_t* number, std::string* error) {
    TextEncoding encoding;
    if (!ResolveEncoding(text, &encoding, error)) return false;
    if (!encoding.isPage) {
        *error = std::string(text) + " is no code page the drivers read; the double-byte code pages are 932, 934, "
                 "936, 938, 949 and 950";
        return false;
    }
    *number = encoding.page;
    return true;
}

bool CodePageCharacterModel::ResolveEncoding(std::string_view text, TextEncoding* encoding, std::string* error) {
    if (text.empty()) {
        *error = "empty code page";
        return false;
    }
    // iconv's suffixes (//TRANSLIT, //IGNORE) would change what a character the target lacks
    // becomes behind the model's back, and the model could no longer count it: refused.
    if (const size_t suffix = text.find("//"); suffix != std::string_view::npos) {
        *error = std::string(text) + ": the suffix " + std::string(text.substr(suffix)) +
                 " is not supported: a character that the output lacks is written as '?' and counted; name the "
                 "encoding alone (" + std::string(text.substr(0, suffix)) + ")";
        return false;
    }
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        const bool fits = ec == std::errc() && end == text.data() + text.size() && value <= 0xFFFF;
        if (fits && !IconvName(static_cast<uint16_t>(value)).empty()) {
            *encoding = PageEncoding(static_cast<uint16_t>(value));
            return true;
        }
        for (const NumberedEncoding& e : kNumberedEncodings) {
            if (fits && e.number == value) {
                *encoding = OtherEncoding(e.iconvName);
                return true;
            }
        }
        *error = "unknown code page " + std::string(text) + "; known: " + KnownNames();
        return false;
    }
    const std::string name = Upper(text);
    for (const Alias& alias : kAliases) {
        if (name == alias.name) {
            *encoding = PageEncoding(alias.number);
            return true;
        }
    }
    for (const CodePageInfo& info : kKnownCodePages) {
        if (name == info.iconvName) {
            *encoding = PageEncoding(info.number);
            return true;
        }
    }
    std::vector<std::string>& registered = Registered();
    for (size_t i = 0; i < registered.size(); ++i) {
        if (registered[i] == name) {
            *encoding = PageEncoding(static_cast<uint16_t>(kFirstRegistered + i));
            return true;
        }
    }
    if (name == "UTF8") {
        *encoding = OtherEncoding("UTF-8");
        return true;
    }
    for (const NumberedEncoding& e : kNumberedEncodings) {
        if (name == e.iconvName) {
            *encoding = OtherEncoding(e.iconvName);
            return true;
        }
    }
    Decoder decoder(name);
    if (!decoder.ok()) {
        *error = std::string(kCodePageTables) + " does not know the encoding " + std::string(text) + "; known: " + KnownNames();
        return false;
    }
    for (uint16_t b = 0x80; b < 0x100; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        uint32_t u = 0;
        if (decoder.Decode(&byte, 1, &u) == Decoder::Result::Incomplete) {
            // Multi-byte: read through a document page.
            *encoding = OtherEncoding(name);
            return true;
        }
    }
    if (registered.size() >= 0x100) {
        *error = "too many encodings named";
        return false;
    }
    registered.push_back(name);
    *encoding = PageEncoding(static_cast<uint16_t>(kFirstRegistered + registered.size() - 1));
    return true;
}

std::unique_ptr<UnicodeDecoder> CodePageCharacterModel::OpenDecoder(const std::string& encoding) const {
    return OpenStreamDecoder(encoding);
}

std::unique_ptr<UnicodeEncoder> CodePageCharacterModel::OpenEncoder(const std::string& encoding) const {
    return OpenStreamEncoder(encoding);
}

}  // namespace cvt
