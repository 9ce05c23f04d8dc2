// The character model of cvthost: character values built on the platform's code-page tables
// (iconv's on Linux, Windows' own there; host/code_page_tables.h).
// Values below 0x8000 only; one part of the value space is the same for every code page, the
// other depends on the code page of the document (the one its text was read in). The exact
// rules are written down in docs/character-values.md.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/character_model.h"
#include "host/loss_account.h"

namespace cvt {

// A code page the model knows by number, with the iconv table behind it.
struct CodePageInfo {
    uint16_t number;
    const char* iconvName;
    const char* note;  // a few words for lists and help texts
};

class CodePageCharacterModel : public CharacterModel {
public:
    // Value given to a code that has no character (U+FFFD's place in the fixed part).
    static constexpr uint16_t kReplacementValue = 0x10FD;
    // Code written for a character that the target code page lacks ("?").
    static constexpr uint16_t kReplacementCode = 0x3F;
    // First value of the double-byte sets and the number of values they hold (0x2400-0x7FFF).
    static constexpr uint16_t kDoubleByteBase = 0x2400;
    static constexpr uint32_t kDoubleByteRoom = 0x8000 - 0x2400;
    // Set of the single bytes of the document code page whose character has no fixed place.
    static constexpr uint16_t kOverflowSet = 0x23;
    // Values that this conversion gives to characters with no value of their own (sets
    // 0x13-0x21, which the fixed part leaves unused); they mean nothing outside the conversion.
    static constexpr uint16_t kReservedBase = 0x1300;
    static constexpr uint16_t kReservedRoom = 0x0F00;

    // documentCodePage gives the meaning of the code-page-dependent values (sets 0x23-0x7F).
    explicit CodePageCharacterModel(uint16_t documentCodePage);
    ~CodePageCharacterModel() override;

    uint16_t MapIn(uint16_t codePage, uint16_t code) const override;
    uint16_t MapOut(uint16_t codePage, uint16_t value) const override;
    // The document page's codes to their values (kNoValue where MapIn has more to do: a code
    // with no character, or one that carries a character for this conversion); nullptr for
    // other pages, which map in by meaning, and for a page without a table.
    const uint16_t* FlatMapIn(uint16_t codePage) const override;
    // The document page's values to their codes (kNoValue where MapOut has more to do: a
    // reserved value, a carried character, a character the page lacks); nullptr as above.
    const uint16_t* FlatMapOut(uint16_t codePage) const override;

    std::unique_ptr<UnicodeDecoder> OpenDecoder(const std::string& encoding) const override;
    std::unique_ptr<UnicodeEncoder> OpenEncoder(const std::string& encoding) const override;
    uint16_t DocumentCode(uint32_t unicode) const override;
    uint32_t DocumentUnicode(uint16_t code) const override;
    bool IsDocumentLeadByte(uint8_t byte) const override;

    // True when the document page holds the character with a code of its own that the
    // plain-text import reads back as one character.
    bool HoldsCharacter(uint32_t unicode) const;
    // Codes of the document page free to carry characters it lacks (not yet given out).
    size_t CarrierRoom() const;
    // Lets MapOut write carried characters to the document page: only when the output is
    // transcoded, so that a carrier code never reaches a file in that page.
    void AllowCarriersOut(bool allow) { carriersOut_ = allow; }
    // Lets MapIn read carrier codes as the characters they carry: only when the input is
    // transcoded, since only then were its codes made by DocumentCode. In an input read in the
    // page itself such a byte is a code with no character, to be replaced and counted, even
    // when the output has since given the code out to carry a character of its own.
    void AllowCarriersIn(bool allow) { carriersIn_ = allow; }
    // Characters of this conversion that took a reserved value (not portable beyond it).
    size_t ReservedValues() const;
    std::vector<uint32_t> reservedCharacters() const;

    // ---- Values for one conversion whose output is plain text ----
    // The typographic quotes by bit: 0x01 U+2018, 0x02 U+2019, 0x04 U+201C, 0x08 U+201D.
    static constexpr uint32_t kTypographicQuotes[4] = {0x2018, 0x2019, 0x201C, 0x201D};
    // Gives the quotes of mask values reserved for this conversion in place of their set-4
    // places (which the plain-text exports write as ASCII quotes without asking MapCharOut):
    // MapIn gives them these values, and MapOut writes them as the quotes they are. Called
    // before the conversion starts.
    void KeepQuotes(uint8_t mask);
    // The bits of the typographic quotes that the encoding has a code for.
    uint8_t QuotesHeldBy(const TextEncoding& encoding) const;
    // Carries NUL, which the plain-text import drops: the input hands the import the byte
    // substitute for each NUL (one that the import maps as a single byte), and MapIn gives
    // that code the value reserved for U+0000 whenever isSubstitute says that the byte just
    // read stood for a NUL (a pair whose trail byte did becomes the pair with trail byte 0).
    // MapOut writes the value as the code 0. Called before the conversion starts.
    void CarryNul(uint8_t substitute, std::function<bool()> isSubstitute);
    // The value that carries U+0000 in this conversion; 0 when NUL is not carried.
    uint16_t nulValue() const { return nulValue_; }

    // Where losses are noted: MapIn's with the place inputPlace gives, MapOut's with outputPlace's.
    void SetLossAccount(LossAccount* account, std::function<TextPlace()> inputPlace,
                        std::function<TextPlace()> outputPlace);

    // Codes that MapIn found no character for, and values that MapOut could not place.
    uint64_t replacementsIn() const { return replacementsIn_; }
    uint64_t replacementsOut() const { return replacementsOut_; }

    // True when the character has a place in the fixed part of the value space, the same in
    // every document page.
    static bool HasFixedPlace(uint32_t unicode);
    // The number of double-byte characters of the document page (0 for a single-byte page).
    size_t DoubleByteCharacters() const;

    // What choosing a document page asks of a page, and no more: the characters it holds (as
    // HoldsCharacter says, for the page as the document page), its free codes (CarrierRoom) and
    // its double-byte characters. A few kilobytes a page where its whole table takes hundreds,
    // so that trying every page keeps none of their tables. Built once a process for each page
    // (a batch worker meets the same pages file after file); the reference stays valid.
    struct PageHoldings {
        size_t doubleByte = 0;
        size_t carrierRoom = 0;
        // The characters held, U+0080-U+FFFF, by blocks of 256: blockOf gives each block's
        // place in blocks, 0 for one that holds none (blocks[0], all clear); both are empty for
        // a page with no table.
        std::vector<uint16_t> blockOf;
        std::vector<std::array<uint32_t, 8>> blocks;
        bool Holds(uint32_t unicode) const {
            if (unicode < 0x80) return true;
            if (unicode > 0xFFFF || blockOf.empty()) return false;
            return (blocks[blockOf[unicode >> 8]][(unicode >> 5) & 7] >> (unicode & 31)) & 1;
        }
    };
    static const PageHoldings& Holdings(uint16_t page);

    // The Unicode scalar of a value, 0xFFFFFFFF when it has none; the value of a Unicode
    // scalar in this model's value space, kReplacementValue when it has none.
    uint32_t ValueToUnicode(uint16_t value) const;
    uint16_t UnicodeToValue(uint32_t unicode) const;

    // Code page names: a decimal number of the known list, or an iconv name (a known page's
    // name or alias, or any single-byte iconv encoding, which gets a number from 0xFE00 up).
    // False with *error set for a name that iconv lacks or that is a multi-byte encoding the
    // plain-text import cannot split into characters.
    static bool ResolveCodePage(std::string_view text, uint16_t* number, std::string* error);
    // As ResolveCodePage, and besides any other encoding that iconv knows (UTF-8, utf8 and 65001
    // among them), which is then no page. False with *error (which lists the names known)
    // for a name that iconv does not know.
    static bool ResolveEncoding(std::string_view text, TextEncoding* encoding, std::string* error);
    // The text that 'cvthost code-pages' prints: pages, aliases and the transcoded encodings.
    static std::string CodePageList();
    // Every name and number ResolveEncoding knows without asking the platform's tables: the
    // pages' numbers and names, the aliases, the numbered encodings; for shell completion.
    static std::vector<std::string> KnownEncodingNames();
    // The iconv name behind a number, "" when the number is neither known nor registered.
    static std::string IconvName(uint16_t number);
    static const std::vector<CodePageInfo>& KnownCodePages();
    // True for the double-byte code pages of the plain-text import.
    static bool IsDoubleByte(uint16_t number);
    // Checks that the code page's iconv table can be opened; false with *error otherwise.
    static bool CheckAvailable(uint16_t number, std::string* error);

private:
    struct Table;
    // A page's table: the document page's in a field of its own (the per-character paths of
    // the transcoding streams ask for it), another page's among the few this model has met (the
    // input's, the output's), so that its calls (from two threads, when the import and export
    // run apart) find theirs at once. Each is looked up on first use (a text of ASCII alone
    // never needs one). A slot is filled once and never changes: its page is published after
    // its table.
    static constexpr uint32_t kNoPage = 0xFFFFFFFF;
    static constexpr size_t kPageSlots = 4;
    struct PageSlot {
        std::atomic<uint32_t> page{kNoPage};
        std::atomic<const Table*> table{nullptr};
    };
    const Table* TableFor(uint16_t codePage) const {
        if (codePage == documentCodePage_) return DocumentTable();
        for (const PageSlot& slot : slots_) {
            const uint32_t page = slot.page.load(std::memory_order_acquire);
            if (page == codePage) return slot.table.load(std::memory_order_relaxed);
            if (page == kNoPage) break;
        }
        return LookUpTable(codePage);
    }
    const Table* DocumentTable() const {
        const Table* table = documentTable_.load(std::memory_order_acquire);
        return table != unresolved_ ? table : LookUpDocumentTable();
    }
    const Table* LookUpDocumentTable() const;
    const Table* LookUpTable(uint16_t codePage) const;
    // The tables built, by page: each built once a process, on first use, and shared by all models.
    static std::map<uint16_t, std::unique_ptr<const Table>>& SharedTables();
    static const Table* SharedTable(uint16_t codePage);
    static std::unique_ptr<Table> BuildTable(uint16_t codePage);
    // The free codes of CarrierRoom, for a page's table, in codes (when given); their number.
    static size_t ListCarriers(const Table* doc, uint16_t page, std::vector<uint16_t>* codes);
    uint16_t EncodeUnicode(const Table& table, uint32_t unicode) const;
    // MapIn before the values of this conversion's own (kept quotes) replace the model's.
    uint16_t MapInByPlace(uint16_t codePage, uint16_t code) const;
    // A set-4 quote value that KeepQuotes gave a value of its own: that value; else value.
    uint16_t KeptValue(uint16_t value) const {
        if (!keepsQuotes_ || (value >> 8) != 4) return value;
        for (size_t i = 0; i < 4; ++i)
            if (value == kQuotePlaces[i] && keptQuotes_[i] != 0) return keptQuotes_[i];
        return value;
    }
    uint16_t ReserveLocked(uint32_t unicode);
    // The document page's flat MapIn array with this conversion's own values in it.
    void BuildOwnFlatIn();
    static constexpr uint16_t kQuotePlaces[4] = {0x041B, 0x041C, 0x041F, 0x0420};
    uint16_t CarrierFor(uint32_t unicode) const;
    size_t CarrierRoomLocked() const;
    uint16_t CarriedValueLocked(uint32_t unicode) const;
    void NoteLoss(LossKind kind, bool input, uint32_t unicode) const;
    // Takes one of the marks MapIn left (false when none is left).
    bool TakeMark() const;

    uint16_t documentCodePage_;
    // The document page's table once looked up (nullptr for a page that has none); unresolved_
    // until then.
    const Table* const unresolved_;
    mutable std::atomic<const Table*> documentTable_;
    // The shared tables of the pages met, looked up on first use (a null table: a page that has
    // none); slotsMutex_ orders the filling of slots_.
    mutable PageSlot slots_[kPageSlots];
    mutable std::mutex slotsMutex_;
    mutable uint64_t replacementsIn_ = 0;
    mutable uint64_t replacementsOut_ = 0;
    // Replacement values that MapIn made and counted, not yet written by MapOut as "?": the
    // import adds, the export takes, possibly from two threads.
    mutable std::atomic<uint64_t> marks_{0};

    // Carriers: codes of the document page that it leaves unassigned, given in order to the
    // characters it lacks, for this conversion. They and the reserved values are kept under
    // mutex_: the import and the export may look them up from two threads.
    mutable std::mutex mutex_;
    mutable std::vector<uint16_t> carrierCodes_;
    mutable bool carriersListed_ = false;
    mutable size_t nextCarrier_ = 0;
    mutable std::unordered_map<uint32_t, uint16_t> carrierOf_;  // character -> code
    mutable std::unordered_map<uint16_t, uint32_t> carried_;    // code -> character
    bool carriersOut_ = false;
    bool carriersIn_ = false;
    // Reserved values: kReservedBase + index, for characters with no value of their own.
    mutable std::vector<uint32_t> reserved_;
    mutable std::unordered_map<uint32_t, uint16_t> reservedOf_;

    // The conversion's own values: kept quotes, the NUL carried.
    bool keepsQuotes_ = false;
    uint16_t keptQuotes_[4] = {};
    uint16_t nulValue_ = 0;
    uint8_t nulSubstitute_ = 0;
    std::function<bool()> isNulSubstitute_;
    std::vector<uint16_t> ownFlatIn_;  // empty: the table's own array serves

    LossAccount* losses_ = nullptr;
    std::function<TextPlace()> inputPlace_;
    std::function<TextPlace()> outputPlace_;
};

}  // namespace cvt
