// A text input's encoding found from its bytes: marks, UTF-8, the charset detector.
#include "host/encoding_detection.h"

#include <algorithm>
#include <array>
#include <memory>

#include "host/charset_detector.h"
#include "host/code_page_character_model.h"
#include "host/transcoding_streams.h"
#include "host/utf8_sequence.h"

namespace cvt {
namespace {

// The detector's answers that cvthost reads, by the names uchardet and the Windows mapping in
// charset_detector_windows.cpp give. Superset pages stand for their subsets (GB18030 answers
// for GBK text, ISO-8859-8 for 1255, TIS-620 for 874).
struct Answer {
    const char* answer;
    const char* encoding;
    bool trusted;
};
constexpr Answer kAnswers[] = {
    // East Asian multi-byte encodings.
    {"SHIFT_JIS", "932", true}, {"CP932", "932", true}, {"EUC-JP", "EUC-JP", true}, {"CP20932", "EUC-JP", true},
    {"ISO-2022-JP", "ISO-2022-JP", true}, {"GB18030", "936", true}, {"GB2312", "936", true},
    {"CP936", "936", true}, {"BIG5", "950", true}, {"CP950", "950", true},
    {"EUC-TW", "EUC-TW", true}, {"EUC-KR", "949", true}, {"UHC", "949", true}, {"CP949", "949", true},
    {"ISO-2022-KR", "ISO-2022-KR", true}, {"ISO-2022-CN", "ISO-2022-CN", true},
    // Single-byte pages of non-Latin scripts.
    {"WINDOWS-1251", "1251", true}, {"CP1251", "1251", true}, {"KOI8-R", "KOI8-R", true},
    {"KOI8-U", "KOI8-U", true}, {"ISO-8859-5", "ISO-8859-5", true}, {"IBM855", "CP855", true},
    {"IBM866", "CP866", true}, {"CP866", "CP866", true}, {"MAC-CYRILLIC", "MAC-CYRILLIC", true},
    {"WINDOWS-1253", "1253", true}, {"CP1253", "1253", true}, {"ISO-8859-7", "ISO-8859-7", true},
    {"WINDOWS-1255", "1255", true}, {"CP1255", "1255", true}, {"ISO-8859-8", "1255", true},
    {"WINDOWS-1256", "1256", true}, {"CP1256", "1256", true}, {"ISO-8859-6", "ISO-8859-6", true},
    {"TIS-620", "874", true}, {"ISO-8859-11", "874", true}, {"CP874", "874", true}, {"WINDOWS-874", "874", true},
    // Windows' own Latin pages, which the detector tells apart well.
    {"WINDOWS-1250", "1250", true}, {"CP1250", "1250", true}, {"WINDOWS-1252", "1252", true},
    {"CP1252", "1252", true}, {"WINDOWS-1254", "1254", true}, {"CP1254", "1254", true},
    {"WINDOWS-1257", "1257", true}, {"CP1257", "1257", true}, {"WINDOWS-1258", "1258", true},
    {"CP1258", "1258", true},
    // Latin pages it often takes wrongly: Estonian ISO-8859-15 as IBM852, Mac Roman as
    // ISO-8859-1, UTF-8 with stray bytes as MAC-CENTRALEUROPE.
    {"ISO-8859-1", "ISO-8859-1", false}, {"ISO-8859-2", "ISO-8859-2", false}, {"ISO-8859-3", "ISO-8859-3", false},
    {"ISO-8859-4", "ISO-8859-4", false}, {"ISO-8859-9", "ISO-8859-9", false}, {"ISO-8859-10", "ISO-8859-10", false},
    {"ISO-8859-13", "ISO-8859-13", false}, {"ISO-8859-15", "ISO-8859-15", false},
    {"ISO-8859-16", "ISO-8859-16", false}, {"IBM852", "CP852", false}, {"IBM850", "CP850", false},
    {"MAC-CENTRALEUROPE", "MAC-CENTRALEUROPE", false}, {"MACINTOSH", "MACINTOSH", false},
    {"VISCII", "VISCII", false},
};

// The name a decoder opens for an encoding as the character model resolves it; "" when none.
std::string DecoderName(const std::string& encoding) {
    TextEncoding resolved;
    std::string error;
    if (!CodePageCharacterModel::ResolveEncoding(encoding, &resolved, &error)) return "";
    return resolved.isPage ? CodePageCharacterModel::IconvName(resolved.page) : resolved.iconvName;
}

// The character of each byte in an encoding that reads every byte alone (a single-byte page),
// kNotInPage where a byte is none; false when some byte is not one character or none alone (it
// begins a longer sequence, or the decoder holds it back to combine it with the next).
constexpr uint32_t kNotInPage = 0xFFFFFFFF;
bool ByteCharacters(const CharacterModel& model, const std::string& name, std::array<uint32_t, 256>* chars) {
    std::unique_ptr<UnicodeDecoder> decoder = model.OpenDecoder(name);
    if (!decoder) return false;
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        uint32_t u = 0;
        const UnicodeDecoder::Result r = decoder->Decode(&byte, 1, &u, 1);
        const bool one = r.stop == UnicodeDecoder::Stop::Done && r.consumed == 1 && r.produced == 1;
        if (!one && r.stop != UnicodeDecoder::Stop::Invalid) return false;
        (*chars)[b] = one && IsUnicodeScalar(u) ? u : kNotInPage;
    }
    return true;
}

// How often each byte value occurs in the block.
std::array<uint64_t, 256> ByteCounts(std::string_view block) {
    std::array<uint64_t, 256> count{};
    for (const char c : block) ++count[static_cast<uint8_t>(c)];
    return count;
}

// ReadsWell's counts for a single-byte page: each byte decoded once, then the block's bytes
// counted, instead of decoding the block. False, with nothing counted, for any other encoding.
bool ReadsByteByByte(const CharacterModel& model, const std::string& name, std::string_view block,
                     uint64_t* beyondAscii, uint64_t* invalid) {
    std::array<uint32_t, 256> chars;
    if (!ByteCharacters(model, name, &chars)) return false;
    const std::array<uint64_t, 256> count = ByteCounts(block);
    for (int b = 0; b < 256; ++b) {
        if (chars[b] == kNotInPage) *invalid += count[b];
        else if (chars[b] >= 0x80) *beyondAscii += count[b];
    }
    return true;
}

// True when the block reads in the encoding with hardly a byte sequence that is no character
// of it: at most one for every 50 characters from 0x80 up (a sequence cut off at the end
// allowed unless the block is whole). Real files have the odd broken pair, which the
// conversion then replaces and tells; an answer that fails this is not taken.
bool ReadsWell(const CharacterModel& model, const std::string& encoding, std::string_view block, bool whole) {
    const std::string name = DecoderName(encoding);
    std::unique_ptr<UnicodeDecoder> decoder = name.empty() ? nullptr : model.OpenDecoder(name);
    if (!decoder) return false;
    uint64_t beyondAscii = 0, invalid = 0;
    if (!ReadsByteByByte(model, name, block, &beyondAscii, &invalid)) {
        const uint8_t* in = reinterpret_cast<const uint8_t*>(block.data());
        size_t size = block.size();
        std::vector<uint32_t> chars(8192);
        while (size > 0) {
            const UnicodeDecoder::Result r = decoder->Decode(in, size, chars.data(), chars.size());
            for (size_t i = 0; i < r.produced; ++i) {
                beyondAscii += chars[i] >= 0x80 ? 1 : 0;
                invalid += IsUnicodeScalar(chars[i]) ? 0 : 1;
            }
            in += r.consumed;
            size -= r.consumed;
            if (r.stop == UnicodeDecoder::Stop::Incomplete) {
                invalid += whole ? 1 : 0;
                break;
            }
            if (r.stop == UnicodeDecoder::Stop::Invalid || (r.consumed == 0 && r.produced == 0)) {
                ++invalid;
                ++in;
                --size;
            }
        }
    }
    return beyondAscii > 0 && invalid * 50 <= beyondAscii;
}

// Whether a character is a Latin letter, as far as the Latin pages reach (Latin-1 and the
// Extended-A and -B blocks); ª º µ are letters too.
bool IsLatinLetter(uint32_t u) {
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return true;
    if (u == 0xAA || u == 0xB5 || u == 0xBA) return true;
    return u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7;
}

// The symbols of 1252 in everyday use: no-break space, ¡ ¢ £ ¥ § © « ® ° · » ¿ ª º.
bool EverydayIn1252(uint32_t u) {
    for (const uint32_t everyday : {0xA0u, 0xA1u, 0xA2u, 0xA3u, 0xA5u, 0xA7u, 0xA9u, 0xAAu, 0xABu, 0xAEu, 0xB0u,
                                    0xB7u, 0xBAu, 0xBBu, 0xBFu})
        if (u == everyday) return true;
    return false;
}

// A character of 1252 that Western text hardly has: none at all, a letter of few of its
// languages (Icelandic ð þ ý; õ and û, which Portuguese, Estonian and French have but not as
// one in 20 of their accented letters, while Hungarian's ő and ű are these bytes), or a symbol
// other than the everyday ones and the punctuation at 0x80-0x9F.
bool RareIn1252(uint8_t byte, uint32_t u) {
    if (u == kNotInPage) return true;
    if (byte < 0xA0) return false;
    for (const uint32_t fewUseIt : {0xD0u, 0xDDu, 0xDEu, 0xF0u, 0xFDu, 0xFEu, 0xD5u, 0xF5u, 0xDBu, 0xFBu})
        if (u == fewUseIt) return true;
    return !EverydayIn1252(u) && !IsLatinLetter(u);
}

}  // namespace

ByteOrderMark FindByteOrderMark(std::string_view block) {
    // UTF-32LE's mark begins with UTF-16LE's, so the longer marks are tried first.
    struct Mark {
        std::string_view bytes;
        const char* encoding;
    };
    static constexpr Mark kMarks[] = {
        {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32LE"},
        {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
        {"\xEF\xBB\xBF", "UTF-8"},
        {"\xFF\xFE", "UTF-16LE"},
        {"\xFE\xFF", "UTF-16BE"},
    };
    for (const Mark& mark : kMarks)
        if (block.substr(0, mark.bytes.size()) == mark.bytes) return {mark.encoding, mark.bytes.size()};
    return {};
}

Utf16Pattern FindUtf16Pattern(std::string_view block, bool whole) {
    Utf16Pattern found;
    const size_t units = std::min(block.size() / 2, kUtf16PatternUnits);
    if (units < 4) return found;
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    uint64_t lowFirst = 0, highFirst = 0, zeros = 0;  // ASCII with the zero after it, before it; 00 00
    for (size_t i = 0; i < units; ++i) {
        const uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
        if (a == 0 && b == 0) ++zeros;
        else if (b == 0 && a < 0x80) ++lowFirst;
        else if (a == 0 && b < 0x80) ++highFirst;
    }
    const bool little = lowFirst >= highFirst;
    const uint64_t ascii = little ? lowFirst : highFirst, other = little ? highFirst : lowFirst;
    if (ascii * 2 < units || other * 50 > units || zeros * 50 > units) return found;
    // Surrogates in pairs; one cut off by the end of the units looked at is no fault, unless
    // they are the whole input.
    for (size_t i = 0; i < units; ++i) {
        const uint8_t lo = bytes[2 * i + (little ? 0 : 1)], hi = bytes[2 * i + (little ? 1 : 0)];
        const uint16_t unit = static_cast<uint16_t>(hi << 8 | lo);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return found;
        if (unit < 0xD800 || unit > 0xDBFF) continue;
        if (i + 1 == units) {
            if (whole && units * 2 >= block.size() - 1) return found;
            break;
        }
        const uint8_t nextHi = bytes[2 * (i + 1) + (little ? 1 : 0)];
        if (nextHi < 0xDC || nextHi > 0xDF) return found;
        ++i;
    }
    found.encoding = little ? "UTF-16LE" : "UTF-16BE";
    found.units = units;
    found.asciiUnits = ascii;
    return found;
}

Utf8Account CountUtf8(std::string_view block, bool whole) {
    Utf8Account account;
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(block.data());
    const size_t size = block.size();
    size_t at = static_cast<size_t>(FindNonAscii(bytes, bytes + size) - bytes);
    if (at == size) return account;
    account.firstNonAscii = static_cast<int64_t>(at);
    bool strays[256] = {};
    auto stray = [&](size_t place) {
        if (account.stray++ == 0) {
            account.firstStray = static_cast<int64_t>(place);
            account.firstStrayByte = bytes[place];
        }
        strays[bytes[place]] = true;
    };
    while (at < size) {
        if (bytes[at] < 0x80) {
            at = static_cast<size_t>(FindNonAscii(bytes + at, bytes + size) - bytes);
            continue;
        }
        const Utf8Sequence sequence = Utf8SequenceAt(bytes + at, size - at);
        if (sequence.kind == Utf8Sequence::Kind::Valid) {
            ++account.multiByte;
            at += sequence.length;
        } else if (sequence.kind == Utf8Sequence::Kind::Incomplete) {
            // Cut off by the block's end: a character unless the input ends there.
            if (whole)
                for (; at < size; ++at) stray(at);
            break;
        } else {
            stray(at++);
        }
    }
    for (int b = 0x80; b < 0x100; ++b)
        if (strays[b]) account.strayBytes.push_back(static_cast<uint8_t>(b));
    return account;
}

bool IsMostlyUtf8(const Utf8Account& account) {
    return account.stray > 0 && account.multiByte >= 4 * account.stray;
}

DetectorReading ReadDetectorAnswer(const std::string& answer) {
    for (const Answer& a : kAnswers)
        if (answer == a.answer) return {a.encoding, a.trusted};
    return {};
}

bool LookPastAscii(InputStream& input, uint64_t skip, std::string* block, uint64_t* offset, bool* whole) {
    std::vector<uint8_t> chunk(kLaterBlockSize);
    uint64_t position = 0;
    block->clear();
    *whole = false;
    for (;;) {
        const long got = input.ReadBlock(chunk.data(), chunk.size());
        if (got < 0) return false;
        if (got == 0) {
            *whole = true;
            return !block->empty();
        }
        const uint8_t* begin = chunk.data();
        const uint8_t* end = begin + got;
        if (block->empty()) {
            // Still looking for the first byte from 0x80 up, past the bytes already seen.
            const uint8_t* from = begin + (position < skip ? std::min<uint64_t>(skip - position, got) : 0);
            from = FindNonAscii(from, end);
            position += static_cast<uint64_t>(got);
            if (from == end) continue;
            *offset = position - static_cast<uint64_t>(end - from);
            begin = from;
        }
        const size_t room = kLaterBlockSize - block->size();
        block->append(reinterpret_cast<const char*>(begin), std::min<size_t>(room, static_cast<size_t>(end - begin)));
        if (block->size() == kLaterBlockSize) return true;
    }
}

std::string_view DetectorSample(std::string_view block) {
    uint64_t high = 0;
    for (size_t i = 0; i < block.size(); ++i) {
        if (static_cast<uint8_t>(block[i]) < 0x80 || ++high < kDetectorSampleBytes) continue;
        const size_t lineEnd = block.find('\n', i);
        return lineEnd == std::string_view::npos ? block : block.substr(0, lineEnd + 1);
    }
    return block;
}

namespace {

// How a byte that the answer and 1252 read differently counts in the comparison, by what
// 1252 reads it as.
enum class Differing : uint8_t {
    Same,       // both read it alike
    ForAnswer,  // a rare symbol or a letter few Western languages use
    InWord,     // an everyday symbol: for the answer between two letters
    TildeA,     // ã Ã: for 1252 before o or e, else for the answer
    TildeO,     // õ Õ: for 1252 before e or as a word's second letter, else for the answer
    EthThorn,   // ð Ð þ Þ: for 1252 in a text with as many of á é í ó ú, else for the answer
    For1252,    // a Western letter, or no letter in the answer
};

bool IsAsciiLetter(uint8_t byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// The comparison of an answer's page with 1252 over the block, whose byte counts are given
// (see WeighLatinAnswer).
// Icelandic and Faroese write ð and þ among more acute vowels than them; the letters these
// bytes are in the other pages (Turkish ğ ş, Romanian ţ, Croatian đ, Baltic š ž) come in text
// with few. True when the block's bytes that 1252 reads as ð Ð þ Þ (and the answer as another
// letter) are outnumbered by the acute vowels both read alike.
bool IsEthOrThorn(uint32_t u) { return u == 0xF0 || u == 0xD0 || u == 0xFE || u == 0xDE; }

bool LooksIcelandic(const std::array<uint32_t, 256>& inReading, const std::array<uint32_t, 256>& in1252,
                    const std::array<uint64_t, 256>& count) {
    uint64_t acute = 0, ethThorn = 0;
    for (int b = 0x80; b < 0x100; ++b) {
        const uint32_t u = in1252[b];
        const bool isAcute = u == 0xE1 || u == 0xE9 || u == 0xED || u == 0xF3 || u == 0xFA || u == 0xC1 ||
                             u == 0xC9 || u == 0xCD || u == 0xD3 || u == 0xDA;
        if (isAcute && inReading[b] == u) acute += count[b];
        if (IsEthOrThorn(u) && inReading[b] != u && inReading[b] != kNotInPage && IsLatinLetter(inReading[b]))
            ethThorn += count[b];
    }
    return ethThorn > 0 && acute >= ethThorn;
}

void CompareWith1252(const std::array<uint32_t, 256>& inReading, const std::array<uint32_t, 256>& in1252,
                     std::string_view block, const std::array<uint64_t, 256>& count, LatinLetters* weighed) {
    std::array<Differing, 256> kind{};
    std::array<bool, 256> letter{};  // a letter in both readings
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        const uint32_t mine = inReading[b], theirs = in1252[b];
        letter[b] = IsAsciiLetter(byte) || (b >= 0x80 && mine != kNotInPage && IsLatinLetter(mine) &&
                                            theirs != kNotInPage && IsLatinLetter(theirs));
        if (b < 0x80 || mine == theirs) continue;
        if (mine == kNotInPage || !IsLatinLetter(mine)) kind[b] = Differing::For1252;
        else if (theirs == 0xE3 || theirs == 0xC3) kind[b] = Differing::TildeA;
        else if (theirs == 0xF5 || theirs == 0xD5) kind[b] = Differing::TildeO;
        else if (IsEthOrThorn(theirs)) kind[b] = Differing::EthThorn;
        else if (RareIn1252(byte, theirs)) kind[b] = Differing::ForAnswer;
        else if (EverydayIn1252(theirs)) kind[b] = Differing::InWord;
        else kind[b] = Differing::For1252;
    }
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(block.data());
    const size_t size = block.size();
    const bool icelandic = LooksIcelandic(inReading, in1252, count);
    auto letterAt = [&](size_t at) { return at < size && letter[bytes[at]]; };
    auto nextIs = [&](size_t at, std::string_view which) {
        return at + 1 < size && which.find(static_cast<char>(bytes[at + 1])) != std::string_view::npos;
    };
    for (size_t at = static_cast<size_t>(FindNonAscii(bytes, bytes + size) - bytes); at < size;
         at = static_cast<size_t>(FindNonAscii(bytes + at + 1, bytes + size) - bytes)) {
        bool forAnswer = false;
        switch (kind[bytes[at]]) {
        case Differing::Same: continue;
        case Differing::ForAnswer: forAnswer = true; break;
        case Differing::InWord:
            if (at == 0 || !letterAt(at - 1) || !letterAt(at + 1)) {
                ++weighed->differing;
                continue;
            }
            forAnswer = true;
            break;
        case Differing::TildeA: forAnswer = !nextIs(at, "oeOE"); break;
        case Differing::TildeO: {
            const bool second = at >= 1 && IsAsciiLetter(bytes[at - 1]) && (at == 1 || !letter[bytes[at - 2]]);
            forAnswer = !nextIs(at, "eE") && !second;
            break;
        }
        case Differing::EthThorn: forAnswer = !icelandic; break;
        case Differing::For1252: break;
        }
        ++weighed->differing;
        ++(forAnswer ? weighed->forAnswer : weighed->for1252);
    }
}

}  // namespace

LatinLetters WeighLatinAnswer(const CharacterModel& model, const std::string& answered, std::string_view block, bool few) {
    static constexpr struct {
        const char* iso;
        const char* windows;
    } kWindowsPages[] = {{"ISO-8859-2", "1250"}, {"ISO-8859-16", "1250"}, {"ISO-8859-9", "1254"},
                         {"ISO-8859-13", "1257"}, {"ISO-8859-15", "1252"}};
    // The answers mostly right where they are not 1252 text: weighed by the comparison too.
    static constexpr const char* kCompared[] = {"ISO-8859-2", "ISO-8859-4", "ISO-8859-9", "ISO-8859-13",
                                                "ISO-8859-16", "1250", "1254", "1257"};
    LatinLetters weighed;
    const std::array<uint64_t, 256> count = ByteCounts(block);
    bool controls = false;
    for (int b = 0x80; b < 0x100; ++b) {
        weighed.highBytes += count[b];
        controls = controls || (b < 0xA0 && count[b] > 0);
    }
    std::string reading = answered;
    if (controls)
        for (const auto& page : kWindowsPages)
            if (answered == page.iso) reading = page.windows;
    std::array<uint32_t, 256> in1252, inReading;
    const std::string name = DecoderName(reading);
    if (name.empty() || !ByteCharacters(model, DecoderName("1252"), &in1252) ||
        !ByteCharacters(model, name, &inReading))
        return weighed;
    // Icelandic text's ð and þ are no evidence for a page that reads them as other letters.
    const bool icelandic = LooksIcelandic(inReading, in1252, count);
    for (int b = 0x80; b < 0x100; ++b) {
        const uint32_t u = inReading[b];
        if (icelandic && IsEthOrThorn(in1252[b])) continue;
        if (u != kNotInPage && IsLatinLetter(u) && RareIn1252(static_cast<uint8_t>(b), in1252[b]))
            weighed.letterBytes += count[b];
    }
    bool taken = !few && weighed.letterBytes >= 2 && weighed.letterBytes * kLetterShare >= weighed.highBytes;
    if (!taken && std::find(std::begin(kCompared), std::end(kCompared), answered) != std::end(kCompared)) {
        CompareWith1252(inReading, in1252, block, count, &weighed);
        taken = weighed.compared = (weighed.forAnswer >= 1 && weighed.for1252 == 0) ||
                                   (weighed.forAnswer >= 2 && weighed.forAnswer >= weighed.for1252);
    }
    if (!taken) return weighed;
    if (reading == "ISO-8859-16") {
        // Romanian: where the letters that ISO-8859-16 and ISO-8859-2 (else 1250) read
        // differently are ș Ș ț Ț alone, which those pages have as ş Ş ţ Ţ, the text is read in
        // the page such text is mostly written in.
        for (const char* page : {"ISO-8859-2", "1250"}) {
            std::array<uint32_t, 256> inPage;
            bool same = ByteCharacters(model, DecoderName(page), &inPage);
            for (int b = 0xA0; same && b < 0x100; ++b)
                same = count[b] == 0 || inPage[b] == inReading[b] || b == 0xAA || b == 0xBA || b == 0xDE || b == 0xFE;
            if (same) {
                reading = page;
                weighed.sameLettersOf = answered;
                break;
            }
        }
    }
    weighed.encoding = reading;
    if (reading != answered && weighed.sameLettersOf.empty()) weighed.windowsPageOf = answered;
    return weighed;
}

EncodingFinding FindEncoding(const CharacterModel& model, std::string_view block, bool whole) {
    EncodingFinding finding;
    finding.mark = FindByteOrderMark(block);
    if (!finding.mark.encoding.empty()) {
        finding.reason = EncodingSource::ByteOrderMark;
        finding.encoding = finding.mark.encoding;
        return finding;
    }
    finding.utf16 = FindUtf16Pattern(block, whole);
    if (!finding.utf16.encoding.empty()) {
        finding.reason = EncodingSource::Utf16Pattern;
        finding.encoding = finding.utf16.encoding;
        return finding;
    }
    finding.utf8 = CountUtf8(block, whole);
    const Utf8Account& utf8 = finding.utf8;
    if (utf8.firstNonAscii < 0) return finding;  // ASCII alone
    if (utf8.stray == 0 && utf8.multiByte > 0) {
        finding.reason = EncodingSource::Content;
        finding.encoding = "UTF-8";
        return finding;
    }
    if (IsMostlyUtf8(utf8)) {
        finding.reason = EncodingSource::MostlyUtf8;
        finding.encoding = "UTF-8";
        return finding;
    }
    const std::string_view sample = DetectorSample(block);
    finding.detectorAnswer = DetectCharset(sample);
    finding.highBytes = static_cast<uint64_t>(
        std::count_if(sample.begin(), sample.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; }));
    const DetectorReading reading = ReadDetectorAnswer(finding.detectorAnswer);
    if (reading.encoding.empty() || !ReadsWell(model, reading.encoding, block, whole)) {
        finding.reason = EncodingSource::NoDetectorMatch;
    } else if (!reading.trusted || finding.highBytes < kFewestDetectorBytes) {
        finding.reason =
            reading.trusted ? EncodingSource::DetectorUnsure : EncodingSource::DetectorDistrusted;
        // ISO-8859-1 reads as 1252 does, but for controls, and 1252 is the default: nothing to
        // weigh. A trusted answer on few bytes is weighed where it is a Latin page.
        const bool few = finding.highBytes < kFewestDetectorBytes;
        if (reading.encoding != "ISO-8859-1" && reading.encoding != "1252") {
            finding.letters = WeighLatinAnswer(model, reading.encoding, block, few);
            if (!finding.letters.encoding.empty() && ReadsWell(model, finding.letters.encoding, block, whole)) {
                finding.reason = EncodingSource::DetectorLetters;
                if (finding.letters.encoding != "1252") finding.encoding = finding.letters.encoding;
            }
        }
    } else {
        finding.reason = EncodingSource::Detector;
        // 1252 itself is the default page: nothing to name.
        if (reading.encoding != "1252") finding.encoding = reading.encoding;
    }
    return finding;
}

}  // namespace cvt
