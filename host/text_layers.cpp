// The character model, the transcoding streams and the account of losses, around one run of a
// resolved conversion plan.
#include "host/text_layers.h"

#include <algorithm>
#include <cstring>

#include "common/format_ids.h"
#include "common/stream_codes.h"
#include "host/code_page_tables.h"
#include "host/host.h"
#include "host/nul_input.h"
#include "host/resolve.h"
#include "host/transcoding_streams.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace cvt {
namespace {

// The byte that stands for a NUL on its way through the import: one that the import maps as a
// single byte in every code page (never printable ASCII, a line end, a tab, a form feed or the
// end mark, never a lead byte), and that no delimiter, quote or strip string of a delimited
// import holds, so that the import's filter passes it on. DEL first; 0 when every candidate
// is taken.
uint8_t NulSubstitute(const ConversionPlan& plan) {
    const DelimiterStrings& d = plan.importDelimiters;
    const std::string taken = plan.from.id == kDelimitedFormat ? d.field + d.record + d.quote + d.strip : "";
    std::string candidates = "\x7F";
    for (uint8_t b = 0x01; b < 0x20; ++b)
        if (b < 0x09 || (b > 0x0D && b != 0x1A)) candidates.push_back(static_cast<char>(b));
    for (char c : candidates)
        if (taken.find(c) == std::string::npos) return static_cast<uint8_t>(c);
    return 0;
}

}  // namespace

TextLayers::TextLayers(const ConversionPlan& plan)
    : plan_(plan),
      plainImport_(ReadsPlainText(plan.from)),
      plainExport_(WritesPlainText(plan.to)),
      holdsSet4_(ChooseSet4Look(plainExport_ && !plan.text.straightQuotes)) {}

TextLayers::~TextLayers() = default;

bool TextLayers::SetUp(Host& host, std::string* failure) {
    const TextOptions& text = plan_.text;
    const uint16_t page = text.documentPage;
    model_ = std::make_unique<CodePageCharacterModel>(page);
    if (!CodePageCharacterModel::CheckAvailable(page, failure)) return false;

    const TextEncoding& input = *text.input;
    if (plainImport_ && !input.isPage) {
        std::unique_ptr<UnicodeDecoder> decoder = model_->OpenDecoder(input.iconvName);
        if (!decoder) {
            *failure = std::string(kCodePageTables) + " cannot read " + input.label;
            return false;
        }
        auto layer = std::make_unique<TranscodingInput>(host.TakeInput(), std::move(decoder), *model_, &losses_,
                                                        input.iconvName == "UTF-8");
        layer->KeepStrayBytes(text.keepStrayBytes);
        layer->StopAtEndMark((plan_.importOptions & kOptionRawInput) == 0);
        transcodingInput_ = layer.get();
        host.SetInput(std::move(layer));
        model_->AllowCarriersIn(true);
    }

    const TextEncoding& output = *text.output;
    if (plainExport_ && !output.isPage) {
        std::unique_ptr<UnicodeEncoder> encoder = model_->OpenEncoder(output.iconvName);
        if (!encoder) {
            *failure = std::string(kCodePageTables) + " cannot write " + output.label;
            return false;
        }
        auto layer = std::make_unique<TranscodingOutput>(host.TakeOutput(), std::move(encoder), *model_, &losses_,
                                                         text.bom);
        strayBytesWritten_ = text.keepStrayBytes && output.iconvName == "UTF-8";
        layer->WriteStrayBytes(strayBytesWritten_);
        layer->EncodesUtf8(output.iconvName == "UTF-8");
        transcodingOutput_ = layer.get();
        host.SetOutput(std::move(layer));
        model_->AllowCarriersOut(true);
    }

    // The typographic quotes that the output holds come out as themselves, unless asked not to.
    if (plainExport_ && !text.straightQuotes) {
        model_->KeepQuotes(model_->QuotesHeldBy(output));
    }
    // The NULs the import reads: carried from text to text, else counted.
    if (plainImport_ && host.input() != nullptr) {
        const uint8_t substitute = plainExport_ ? NulSubstitute(plan_) : 0;
        auto layer = std::make_unique<NulInput>(host.TakeInput(), substitute);
        nulInput_ = layer.get();
        host.SetInput(std::move(layer));
        if (substitute != 0) {
            NulInput* nuls = nulInput_;
            model_->CarryNul(substitute, [nuls]() { return nuls->LastWasSubstitute(); });
        }
    }

    InputStream* in = host.input();
    OutputStream* out = host.output();
    TranscodingInput* tin = transcodingInput_;
    model_->SetLossAccount(
        &losses_,
        [in, tin]() {
            if (tin != nullptr) return tin->place();
            TextPlace place;
            place.offset = in != nullptr && in->BytesRead() > 0 ? static_cast<int64_t>(in->BytesRead() - 1) : 0;
            return place;
        },
        [out]() {
            TextPlace place;
            if (out != nullptr) place.offset = static_cast<int64_t>(out->BytesWritten());
            return place;
        });
    return true;
}

bool TextLayers::DecodeAhead() {
    if (transcodingInput_ == nullptr) return false;
    transcodingInput_->DecodeAhead(true);
    return true;
}

uint64_t TextLayers::InputBytesRead() const {
    return transcodingInput_ != nullptr ? transcodingInput_->SourceBytesRead() : 0;
}

namespace {

// The characters behind set 4's quote values, by their low byte.
struct Quote {
    uint8_t lo;
    uint32_t unicode;
};
constexpr Quote kSet4Quotes[] = {{0x1B, 0x2018}, {0x1C, 0x2019}, {0x1F, 0x201C}, {0x20, 0x201D}};

uint32_t Load32(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Whether a 32-bit word of two values (little-endian) holds one of set 4: the high bytes are
// made zero where they are 0x04, and a zero high byte is found by the borrow of a subtraction
// (a borrow runs upward only from a high byte that is zero, so it never shows one that is not).
uint32_t Set4In(uint32_t word) {
    const uint32_t high = (word ^ 0x04000400u) & 0xFF00FF00u;
    return (high - 0x01000100u) & ~high & 0x80008000u;
}

// Whether any of the first `bytes` bytes of data (an even count) stands as the high byte of a
// set-4 value, reading no byte beyond them: two values a word, an odd last value alone. A
// short run (a field of CSV) is looked at so, without a loop over its values.
bool HoldsSet4Words(const uint8_t* data, size_t bytes) {
    uint32_t found = 0;
    size_t at = 0;
    for (; at + 4 <= bytes; at += 4) found |= Set4In(Load32(data + at));
    if (at < bytes) found |= Set4In(static_cast<uint32_t>(data[at] | data[at + 1] << 8));
    return found != 0;
}

#if defined(__i386__) || defined(__x86_64__)
// The same for the values of a run, 16 bytes a step through SSE2 (fewer than 16 bytes by
// words), the last step overlapping the one before it where the run's bytes are no multiple
// of 16.
__attribute__((target("sse2"))) uint32_t Set4In16(const uint8_t* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x04)))) & 0xAAAAu;
}

__attribute__((target("sse2"))) bool HoldsSet4Sse2(const uint8_t* data, size_t count) {
    const size_t bytes = 2 * count;
    if (bytes < 16) return HoldsSet4Words(data, bytes);
    uint32_t found = 0;
    size_t at = 0;
    for (; at + 16 <= bytes; at += 16) found |= Set4In16(data + at);
    if (at < bytes) found |= Set4In16(data + bytes - 16);
    return found != 0;
}
#endif

bool HoldsSet4Plain(const uint8_t* data, size_t count) { return HoldsSet4Words(data, 2 * count); }

}  // namespace

TextLayers::Set4Look TextLayers::ChooseSet4Look(bool notesQuotes) {
    if (!notesQuotes) return nullptr;
#if defined(__i386__) || defined(__x86_64__)
    if (__builtin_cpu_supports("sse2")) return HoldsSet4Sse2;
#endif
    return HoldsSet4Plain;
}

void TextLayers::NoteQuotes(const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (data[2 * i + 1] != 0x04) continue;
        for (const Quote& quote : kSet4Quotes)
            if (data[2 * i] == quote.lo) losses_.Note(LossKind::StraightQuote, {}, quote.unicode);
    }
}

void TextLayers::Conclude(Host& host, ConversionResult* result) {
    // The files' own byte counts where a transcoding stream stands between a file and a driver;
    // the output's last characters are encoded first, so that a loss among them is counted too.
    // The input's, as far as the import was given the text (a thread that decoded ahead is
    // stopped first: the rest of the input is read below).
    if (transcodingInput_ != nullptr) {
        transcodingInput_->StopAhead();
        result->bytesIn = transcodingInput_->SourceBytesRead();
    }
    if (transcodingOutput_ != nullptr) {
        transcodingOutput_->Finish();
        result->bytesOut = transcodingOutput_->TargetBytes();
    }
    Findings& findings = result->findings;
    // An end mark that stopped the import before the end of the input.
    if (result->ok() && plainImport_ && (plan_.importOptions & kOptionRawInput) == 0 && host.input() != nullptr) {
        int64_t offset = -1, notRead = 0;
        if (transcodingInput_ != nullptr) {
            InputStream& source = transcodingInput_->source();
            const int64_t rest = CountRest(source);
            offset = transcodingInput_->firstEndMark();
            if (offset >= 0 && rest >= 0) notRead = static_cast<int64_t>(source.BytesRead()) - offset - 1;
        } else {
            const uint64_t position = host.input()->BytesRead();
            const int64_t rest = CountRest(*host.input());
            if (rest > 0 && position > 0) {
                offset = static_cast<int64_t>(position) - 1;
                notRead = rest;
            }
        }
        if (offset >= 0 && notRead > 0) findings.endMark = EarlyEndMark{offset, static_cast<uint64_t>(notRead)};
    }

    findings.characters = values_;
    // The NULs that the import dropped, where they could not be carried.
    if (nulInput_ != nullptr && !model_->nulValue()) {
        const uint64_t nuls = nulInput_->NulsRead();
        if (nuls > 0) {
            TextPlace first;
            first.offset = transcodingInput_ != nullptr ? transcodingInput_->firstNul() : nulInput_->firstNul();
            for (uint64_t i = 0; i < nuls; ++i) losses_.Note(LossKind::DroppedNul, first);
            result->replacementsIn += nuls;
        }
    }
    // A straightened quote is a replaced character of the output, counted as one.
    result->replacementsOut += losses_.Count(LossKind::StraightQuote);
    // Values that only this conversion knows matter where the output stores character values.
    const bool stored = !plan_.to.stream && !plainExport_;
    if (stored)
        for (uint32_t u : model_->reservedCharacters())
            if (!IsStrayByteCharacter(u)) losses_.Note(LossKind::NotPortable, {}, u);
    // Stray bytes written back as themselves are lost only where the first block's finding did
    // not tell them all: a stray byte past it shows that finding wrong.
    findings.strayBytesWritten = strayBytesWritten_;
    const bool straysTold = strayBytesWritten_ && losses_.Count(LossKind::StrayByte) == findings.encodingEvidence.strayBytes;
    for (size_t i = 0; i < kLossKinds; ++i) {
        const LossKind kind = static_cast<LossKind>(i);
        const uint64_t count = losses_.Count(kind);
        if (count == 0 || (kind == LossKind::NotPortable && !stored) || (kind == LossKind::StrayByte && straysTold))
            continue;
        findings.losses.push_back({kind, count, losses_.First(kind), losses_.FirstCharacter(kind)});
    }
    if (plan_.text.strict && !findings.losses.empty() && result->ok()) {
        const LossFinding& first = findings.losses.front();
        result->failure = (IsInputLoss(first.kind) ? plan_.inputName : plan_.outputName) + ": " +
                          std::to_string(first.count) + " character(s) not carried, and the plan is strict";
        result->failedOnLoss = true;
    }
}

}  // namespace cvt
