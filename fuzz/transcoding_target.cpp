// The transcoding streams: text of an encoding decoded into a document page and the page's
// bytes encoded back. The choices (page, encoding, refill sizes, the reader's calls, the writer's
// pieces, a byte-order mark) come from the front of the input, the text is the rest. What must
// hold: the decoded bytes, the losses and their first places are the same whatever the refills
// and calls (compared with one refill and one block read); so is the encoded output whatever
// the pieces; every character that passes is a Unicode scalar (the bytes written in UTF-8 read
// back with no byte that is no character); and text of a Unicode form read with no loss comes
// back byte for byte, its leading mark dropped and the one asked for added.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "host/code_page_character_model.h"
#include "host/statuses.h"
#include "host/transcoding_streams.h"

namespace cvt::fuzz {
namespace {

struct Encoding {
    const char* name;
    const char* mark;  // the byte-order mark in this form; nullptr where the form has no exact round trip
    size_t markSize;
};

constexpr Encoding kEncodings[] = {
    {"UTF-8", "\xEF\xBB\xBF", 3},     {"UTF-16LE", "\xFF\xFE", 2}, {"UTF-16BE", "\xFE\xFF", 2},
    {"UTF-32LE", "\xFF\xFE\0\0", 4},  {"UCS-4LE", nullptr, 0},     {"EUC-JP", nullptr, 0},
    {"SHIFT_JIS", nullptr, 0},        {"GB18030", nullptr, 0},     {"BIG5", nullptr, 0},
    {"ISO-2022-JP", nullptr, 0},      {"UTF-7", nullptr, 0},       {"EUC-KR", nullptr, 0},
};

// Mostly single-byte pages, whose tables build fast; now and then a double-byte one.
constexpr uint16_t kPages[] = {1252, 1252, 1250, 1251, 1253, 1257, 874, 932, 936, 949, 950};

// A reader's call: ReadByte, ReadWord, ReadBlock of a size, or a byte read, stepped back
// over and read again.
struct ReadCall {
    enum Kind : uint8_t { Byte, Word, Block, Back } kind;
    size_t size;
};

std::vector<ReadCall> DrawReads(FuzzInput& in) {
    std::vector<ReadCall> calls(1 + in.Byte() % 8);
    for (ReadCall& call : calls) {
        const uint8_t b = in.Byte();
        call.kind = static_cast<ReadCall::Kind>(b % 4);
        call.size = b < 0xF0 ? 1 + (b >> 2) % 32 : 65536;
    }
    return calls;
}

// Reads the whole stream with the calls in turn.
std::string ReadWith(InputStream& input, const std::vector<ReadCall>& calls, Problems& problems) {
    std::string bytes;
    std::vector<uint8_t> block(65536);
    for (size_t i = 0;; ++i) {
        const ReadCall& call = calls[i % calls.size()];
        if (call.kind == ReadCall::Byte || call.kind == ReadCall::Back) {
            uint8_t b = 0;
            const uint16_t status = input.ReadByte(&b);
            if (status != 0) {
                problems.Check(status == kStatusEndOfInput, "ReadByte ended with " + std::to_string(status));
                return bytes;
            }
            if (call.kind == ReadCall::Back) {
                uint8_t again = 0;
                problems.Check(input.UnreadByte() == 0 && input.ReadByte(&again) == 0 && again == b,
                               "a byte stepped back over read again as another");
            }
            bytes.push_back(static_cast<char>(b));
        } else if (call.kind == ReadCall::Word) {
            uint16_t w = 0;
            const uint16_t status = input.ReadWord(&w);
            if (status == kStatusOddByte) {
                bytes.push_back(static_cast<char>(input.oddByte()));
                return bytes;
            }
            if (status != 0) {
                problems.Check(status == kStatusEndOfInput, "ReadWord ended with " + std::to_string(status));
                return bytes;
            }
            bytes.push_back(static_cast<char>(w & 0xFF));
            bytes.push_back(static_cast<char>(w >> 8));
        } else {
            const long got = input.ReadBlock(block.data(), call.size);
            problems.Check(got >= 0, "ReadBlock failed");
            if (got <= 0) return bytes;
            bytes.append(reinterpret_cast<const char*>(block.data()), static_cast<size_t>(got));
        }
    }
}

struct Side {
    std::string bytes;
    LossAccount losses;
    int64_t firstEndMark = -1;
};

Side Decode(const CodePageCharacterModel& model, const Encoding& encoding, const std::string& text,
            const std::vector<size_t>& fills, const std::vector<ReadCall>& reads, Problems& problems) {
    Side side;
    TranscodingInput input(std::make_unique<ShapedInput>(text, fills), model.OpenDecoder(encoding.name), model,
                           &side.losses, std::string(encoding.name) == "UTF-8");
    side.bytes = ReadWith(input, reads, problems);
    side.firstEndMark = input.firstEndMark();
    return side;
}

// Writes bytes in pieces of the sizes in turn, flushing after every other piece, and finishes.
Side Encode(const CodePageCharacterModel& model, const char* encoding, const std::string& bytes,
            const std::vector<size_t>& pieces, bool mark, Problems& problems) {
    Side side;
    auto memory = std::make_unique<MemoryOutput>();
    MemoryOutput* target = memory.get();
    TranscodingOutput output(std::move(memory), model.OpenEncoder(encoding), model, &side.losses, mark);
    size_t at = 0;
    for (size_t i = 0; at < bytes.size(); ++i) {
        const size_t n = std::min(pieces[i % pieces.size()], bytes.size() - at);
        if (n == 1) output.WriteByte(static_cast<uint8_t>(bytes[at]));
        else output.WriteBlock(reinterpret_cast<const uint8_t*>(bytes.data()) + at, n);
        if (i % 2 == 1) output.Flush();
        at += n;
    }
    problems.Check(output.Finish() == 0, "the output's Finish failed");
    side.bytes = target->bytes();
    return side;
}

// True when the decoder reads every byte as part of a character.
bool IsUtf8(const CharacterModel& model, const std::string& bytes) {
    std::unique_ptr<UnicodeDecoder> decoder = model.OpenDecoder("UTF-8");
    std::vector<uint32_t> chars(4096);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t size = bytes.size();
    while (size > 0) {
        const UnicodeDecoder::Result r = decoder->Decode(in, size, chars.data(), chars.size());
        for (size_t i = 0; i < r.produced; ++i)
            if (!IsUnicodeScalar(chars[i])) return false;
        if (r.stop != UnicodeDecoder::Stop::Done || (r.consumed == 0 && r.produced == 0)) return false;
        in += r.consumed;
        size -= r.consumed;
    }
    return true;
}

bool SamePlace(const TextPlace& a, const TextPlace& b) {
    return a.line == b.line && a.column == b.column && a.offset == b.offset;
}

void CompareLosses(const LossAccount& a, const LossAccount& b, const std::string& what, Problems& problems) {
    for (size_t k = 0; k < kLossKinds; ++k) {
        const LossKind kind = static_cast<LossKind>(k);
        const std::string where = what + ", loss kind " + std::to_string(k) + ": ";
        problems.Check(a.Count(kind) == b.Count(kind), where + std::to_string(a.Count(kind)) + " against " +
                                                           std::to_string(b.Count(kind)));
        problems.Check(SamePlace(a.First(kind), b.First(kind)), where + "another first place");
        problems.Check(a.FirstCharacter(kind) == b.FirstCharacter(kind), where + "another first character");
    }
}

}  // namespace

int FuzzTranscoding(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint16_t page = kPages[in.Below(std::size(kPages))];
    const Encoding& encoding = kEncodings[in.Below(std::size(kEncodings))];
    const std::vector<size_t> fills = DrawFills(in);
    const std::vector<ReadCall> reads = DrawReads(in);
    const std::vector<size_t> pieces = DrawFills(in);
    const bool mark = (in.Byte() & 1) != 0;
    const std::string text = in.Rest();
    Problems problems;
    const std::string where = std::string(encoding.name) + " through page " + std::to_string(page);

    // Each run has a model of its own: carried characters take the page's free codes in the
    // order they come.
    CodePageCharacterModel wholeModel(page), shapedModel(page);
    for (CodePageCharacterModel* model : {&wholeModel, &shapedModel}) {
        model->AllowCarriersIn(true);
        model->AllowCarriersOut(true);
    }
    const Side whole = Decode(wholeModel, encoding, text, {}, {{ReadCall::Block, 65536}}, problems);
    const Side shaped = Decode(shapedModel, encoding, text, fills, reads, problems);
    problems.Check(whole.bytes == shaped.bytes, where + ": other bytes in other refills");
    problems.Check(whole.firstEndMark == shaped.firstEndMark, where + ": another first end mark");
    CompareLosses(whole.losses, shaped.losses, where + " decoded", problems);

    const Side back = Encode(wholeModel, encoding.name, whole.bytes, {65536}, mark, problems);
    const Side pieced = Encode(shapedModel, encoding.name, shaped.bytes, pieces, mark, problems);
    problems.Check(back.bytes == pieced.bytes, where + ": other output in other pieces");
    CompareLosses(back.losses, pieced.losses, where + " encoded", problems);

    // Nothing that passed is a value beyond Unicode: written in UTF-8 it is valid UTF-8.
    const Side utf8 = Encode(wholeModel, "UTF-8", whole.bytes, {65536}, false, problems);
    problems.Check(IsUtf8(wholeModel, utf8.bytes), where + ": UTF-8 written that is no UTF-8");

    if (encoding.mark != nullptr && whole.losses.Total() == 0) {
        const std::string markBytes(encoding.mark, encoding.markSize);
        std::string expected = text.compare(0, markBytes.size(), markBytes) == 0 ? text.substr(markBytes.size()) : text;
        if (mark) expected = markBytes + expected;
        problems.Check(back.bytes == expected, where + ": the text did not come back");
        problems.Check(back.losses.Total() == 0, where + ": losses writing back what was read with none");
    }
    problems.Finish();
    return 0;
}

}  // namespace cvt::fuzz
