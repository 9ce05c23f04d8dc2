// The mapping between a foreign file's code page and the host's character values, behind the
// MapCharIn and MapCharOut services, and the text conversion that the transcoding streams use
// (an encoding to Unicode and back). A conversion's model is replaceable: this interface is the
// one place where a platform's own code-page conversion goes. The host starts with the simple
// model below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace cvt {

// The code page of a document and its files when neither the user nor the input names one.
constexpr uint16_t kDefaultCodePage = 1252;

// How a file's text is read or written: a code page, or another encoding that the platform's
// tables know (UTF-8, UTF-16LE, EUC-JP, ...), which the host transcodes to and from a document
// page.
struct TextEncoding {
    bool isPage = true;
    uint16_t page = 0;      // isPage: the code page's number
    std::string iconvName;  // !isPage: the encoding's name as the character model lists it
    std::string label;      // as the user is told it: "1252", "UTF-8"
};

// True for a Unicode scalar value: at most U+10FFFF and no surrogate. Any other value is no
// character, whatever a decoder made it from.
constexpr bool IsUnicodeScalar(uint32_t u) { return u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF); }

// Streaming decoding of an encoding into Unicode scalars (bytes that would make any other value
// are no character). State carries over between calls, so a sequence cut between two calls is
// decoded whole once the rest arrives.
class UnicodeDecoder {
public:
    enum class Stop : uint8_t {
        Done,        // every byte consumed, or the output full
        Invalid,     // the bytes at in + consumed are no character
        Incomplete,  // the bytes at in + consumed begin a character that the input cuts off
    };
    struct Result {
        size_t consumed;
        size_t produced;
        Stop stop;
    };
    virtual ~UnicodeDecoder() = default;
    virtual Result Decode(const uint8_t* in, size_t size, uint32_t* out, size_t room) = 0;
};

// Streaming encoding of Unicode scalars into an encoding.
class UnicodeEncoder {
public:
    enum class Stop : uint8_t {
        Done,         // every scalar consumed, or the output full
        Unencodable,  // the scalar at in[consumed] has no form in the encoding
    };
    struct Result {
        size_t consumed;
        size_t produced;
        Stop stop;
    };
    virtual ~UnicodeEncoder() = default;
    virtual Result Encode(const uint32_t* in, size_t count, uint8_t* out, size_t room) = 0;
    // The bytes that return a stateful encoding to its initial state at the end; 0 for others.
    virtual size_t Finish(uint8_t* out, size_t room) = 0;
};

class CharacterModel {
public:
    virtual ~CharacterModel() = default;
    // A code of the code page (a byte, or lead byte x 256 + trail byte) to a character value.
    virtual uint16_t MapIn(uint16_t codePage, uint16_t code) const = 0;
    // A character value to a code of the code page (a result of 256 and above is two bytes,
    // high byte first).
    virtual uint16_t MapOut(uint16_t codePage, uint16_t value) const = 0;

    // Text in an encoding named by the user (UTF-8, UTF-16LE, EUC-JP, ...); nullptr when the
    // model does not know it.
    virtual std::unique_ptr<UnicodeDecoder> OpenDecoder(const std::string&) const { return nullptr; }
    virtual std::unique_ptr<UnicodeEncoder> OpenEncoder(const std::string&) const { return nullptr; }

    // The document page's code for a character read through a transcoding stream: the page's
    // own code, or a code the page leaves unassigned that carries the character for this
    // conversion; 0 when it can be neither.
    virtual uint16_t DocumentCode(uint32_t) const { return 0; }
    // The character of a document page's code, carried ones included; 0xFFFFFFFF when none.
    virtual uint32_t DocumentUnicode(uint16_t) const { return 0xFFFFFFFF; }
    // True when the byte begins a two-byte code of the document page.
    virtual bool IsDocumentLeadByte(uint8_t) const { return false; }

    // The code page's 65536 codes as a flat array of values, for the host's MapCharIn: a code
    // whose entry is not kNoFlatValue maps in to that entry, exactly as MapIn gives it and with
    // nothing else to do; every other code goes through MapIn. nullptr when the model keeps no
    // such array for the page. The array stays in place for the model's life.
    static constexpr uint16_t kNoFlatValue = 0xFFFF;
    virtual const uint16_t* FlatMapIn(uint16_t) const { return nullptr; }
    // The same for MapCharOut: 65536 character values to codes of the page.
    virtual const uint16_t* FlatMapOut(uint16_t) const { return nullptr; }
};

// The character that stands in for one the target lacks: the pairs of characters that the JIS
// tables and code page 932's map one code to (U+301C and U+FF5E, U+2016 and U+2225, U+2212 and
// U+FF0D, U+00A2 and U+FFE0, U+00A3 and U+FFE1, U+00AC and U+FFE2, U+2014 and U+2015), each
// the other's; 0 for every other character.
uint32_t JisPairPartner(uint32_t unicode);

// The simple model, the same for every code page: byte b below 0x80 is the set-0 value b;
// a byte from 0x80 up is the value 0x0100 + b (set 1, the upper half of the code page);
// a double-byte code is the value 0x2400 + code - 0x8000 for codes 0x8000-0xDBFF (sets 0x24-0x7F)
// and is kept out of the way at 0xEF00-0xEFFF (by its low byte) otherwise. MapOut inverts
// MapIn, set 0 mapping to itself, and writes 0x3F ("?") for a value it cannot place.
const CharacterModel& SimpleCharacterModel();

}  // namespace cvt
