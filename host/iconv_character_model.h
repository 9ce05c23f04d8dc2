// The character model of cvthost: character values built on the C library's iconv tables.
// Values below 0x8000 only; one part of the value space is the same for every code page, the
// other depends on the code page of the document (the one its text was read in). The exact
// rules are written down in docs/character-values.md.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/character_model.h"

namespace cvt {

// A code page the model knows by number, with the iconv table behind it.
struct CodePageInfo {
    uint16_t number;
    const char* iconvName;
    const char* note;  // a few words for lists and help texts
};

class IconvCharacterModel : public CharacterModel {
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

    // documentCodePage gives the meaning of the code-page-dependent values (sets 0x23-0x7F).
    explicit IconvCharacterModel(uint16_t documentCodePage);
    ~IconvCharacterModel() override;

    uint16_t MapIn(uint16_t codePage, uint16_t code) const override;
    uint16_t MapOut(uint16_t codePage, uint16_t value) const override;

    // Codes that MapIn found no character for, and values that MapOut could not place.
    uint64_t replacementsIn() const { return replacementsIn_; }
    uint64_t replacementsOut() const { return replacementsOut_; }

    // The Unicode scalar of a value, 0xFFFFFFFF when it has none; the value of a Unicode
    // scalar in this model's value space, kReplacementValue when it has none.
    uint32_t ValueToUnicode(uint16_t value) const;
    uint16_t UnicodeToValue(uint32_t unicode) const;

    // Code page names: a decimal number of the known list, or an iconv name (a known page's
    // name or alias, or any single-byte iconv encoding, which gets a number from 0xFE00 up).
    // False with *error set for a name that iconv lacks or that is a multi-byte encoding the
    // plain-text import cannot split into characters.
    static bool ResolveCodePage(std::string_view text, uint16_t* number, std::string* error);
    // The iconv name behind a number, "" when the number is neither known nor registered.
    static std::string IconvName(uint16_t number);
    static const std::vector<CodePageInfo>& KnownCodePages();
    // True for the double-byte code pages of the plain-text import.
    static bool IsDoubleByte(uint16_t number);
    // Checks that the code page's iconv table can be opened; false with *error otherwise.
    static bool CheckAvailable(uint16_t number, std::string* error);

private:
    struct Table;
    const Table* TableFor(uint16_t codePage) const;
    uint16_t EncodeUnicode(const Table& table, uint32_t unicode) const;

    uint16_t documentCodePage_;
    mutable std::map<uint16_t, std::unique_ptr<Table>> tables_;
    mutable uint64_t replacementsIn_ = 0;
    mutable uint64_t replacementsOut_ = 0;
};

}  // namespace cvt
