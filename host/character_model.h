// The mapping between a foreign file's code page and the host's character values, behind the
// MapCharIn and MapCharOut services. A conversion's model is replaceable; the host starts with
// the simple model below.
#pragma once

#include <cstdint>

namespace cvt {

class CharacterModel {
public:
    virtual ~CharacterModel() = default;
    // A code of the code page (a byte, or lead byte x 256 + trail byte) to a character value.
    virtual uint16_t MapIn(uint16_t codePage, uint16_t code) const = 0;
    // A character value to a code of the code page (a result of 256 and above is two bytes,
    // high byte first).
    virtual uint16_t MapOut(uint16_t codePage, uint16_t value) const = 0;
};

// The simple model, the same for every code page: byte b below 0x80 is the set-0 value b;
// a byte from 0x80 up is the value 0x0100 + b (set 1, the upper half of the code page);
// a double-byte code is the value 0x2400 + code - 0x8000 for codes 0x8000-0xDBFF (sets 0x24-0x7F)
// and is kept out of the way at 0xEF00-0xEFFF (by its low byte) otherwise. MapOut inverts
// MapIn, set 0 mapping to itself, and writes 0x3F ("?") for a value it cannot place.
const CharacterModel& SimpleCharacterModel();

}  // namespace cvt
