// The platform's own code-page tables, in one place: iconv on Linux, MultiByteToWideChar and
// WideCharToMultiByte on Windows. The character model builds its tables from Decode alone;
// cvthost and the tests use EncodeUtf8 for text given in UTF-8. Code pages go by the names the
// character model lists ("CP1252", "ISO-8859-15", "EUC-KR"); on Windows each such name stands
// for the Windows code page of the same table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/character_model.h"

namespace cvt {

// Who provides the tables, for messages: "iconv" or "Windows".
extern const char kCodePageTables[];
// The encodings taken by name beyond those the character model lists, for messages and the
// list of code pages: iconv's whole list, or Windows' code pages by number.
extern const char kOtherEncodings[];

// Decodes codes of one code page into Unicode scalars.
class CodePageDecoder {
public:
    explicit CodePageDecoder(const std::string& name);
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;
    // False when the platform has no table by that name.
    bool ok() const { return ok_; }

    enum class Result { Character, Incomplete, Invalid };
    // Decodes exactly the given one or two bytes: Character when they make one Unicode scalar,
    // Incomplete when they begin a longer code (a lead byte), Invalid otherwise.
    Result Decode(const uint8_t* bytes, size_t size, uint32_t* unicode);

private:
    void* handle_ = nullptr;  // iconv descriptor, or the Windows code page number
    bool ok_ = false;
    bool cp1252_ = false;     // iconv's CP1252, whose five undefined bytes are read as Windows reads them
};

// Streaming conversion between an encoding (a code page's name, or another encoding such as
// "UTF-8" or "UTF-16LE") and Unicode scalars; nullptr when the platform lacks the encoding.
std::unique_ptr<UnicodeDecoder> OpenStreamDecoder(const std::string& encoding);
std::unique_ptr<UnicodeEncoder> OpenStreamEncoder(const std::string& encoding);

// A zeroed table of uint16_t that takes memory only where it is written: the platform's
// demand-zero pages (a page never written is never given memory). For the large, sparse tables
// of a code page: a single-byte page's inverse table writes a few hundred of its 65536 entries.
class ZeroedTable {
public:
    explicit ZeroedTable(size_t entries);
    ~ZeroedTable();
    ZeroedTable(const ZeroedTable&) = delete;
    ZeroedTable& operator=(const ZeroedTable&) = delete;
    uint16_t& operator[](size_t i) { return data_[i]; }
    const uint16_t& operator[](size_t i) const { return data_[i]; }

private:
    uint16_t* data_;
    size_t bytes_;
};

// UTF-8 text in the named code page; false when the page is unknown, the text is not UTF-8, or
// a character has no code in that page (nothing is replaced).
bool EncodeUtf8(const std::string& name, std::string_view utf8, std::string* bytes);

}  // namespace cvt
