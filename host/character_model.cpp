// The simple character model: a fixed arithmetic mapping, the same for every code page.
#include "host/character_model.h"

namespace cvt {
namespace {

class SimpleModel : public CharacterModel {
public:
    uint16_t MapIn(uint16_t, uint16_t code) const override {
        if (code < 0x80) return code;
        if (code < 0x100) return static_cast<uint16_t>(0x0100 + code);
        if (code >= 0x8000 && code < 0xDC00) return static_cast<uint16_t>(0x2400 + (code - 0x8000));
        return static_cast<uint16_t>(0xEF00 | (code & 0xFF));
    }

    uint16_t MapOut(uint16_t, uint16_t value) const override {
        if (value < 0x80) return value;
        if (value >= 0x0180 && value < 0x0200) return static_cast<uint16_t>(value - 0x0100);
        if (value == 0x041B || value == 0x041C) return '\'';
        if (value == 0x041F || value == 0x0420) return '"';
        if (value >= 0x2400 && value < 0x8000) return static_cast<uint16_t>(value - 0x2400 + 0x8000);
        return '?';
    }
};

}  // namespace

uint32_t JisPairPartner(uint32_t unicode) {
    // The JIS character (EUC-JP, ISO-2022-JP) and code page 932's for one code of both.
    constexpr uint32_t kPairs[][2] = {
        {0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2212, 0xFF0D}, {0x00A2, 0xFFE0},
        {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}, {0x2014, 0x2015},
    };
    for (const auto& pair : kPairs) {
        if (unicode == pair[0]) return pair[1];
        if (unicode == pair[1]) return pair[0];
    }
    return 0;
}

const CharacterModel& SimpleCharacterModel() {
    static const SimpleModel model;
    return model;
}

}  // namespace cvt
