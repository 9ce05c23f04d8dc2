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
    : plan_(plan), plainImport_(ReadsPlainText(plan.from)), plainExport_(WritesPlainText(plan.to)) {}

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

void TextLayers::DecodeAhead() {
    if (transcodingInput_ != nullptr) transcodingInput_->DecodeAhead(true);
}

void TextLayers::NoteTextRun(const CvtPacket& packet) {
    values_ += std::min<size_t>(packet.count, kMaxTextRunValues);
    // Quotes straightened as the plan asks are no loss.
    if (!plainExport_ || plan_.text.straightQuotes) return;
    // The characters behind set 4's quote values, by their low byte.
    struct Quote {
        uint8_t lo;
        uint32_t unicode;
    };
    static constexpr Quote kQuotes[] = {{0x1B, 0x2018}, {0x1C, 0x2019}, {0x1F, 0x201C}, {0x20, 0x201D}};
    const size_t count = std::min<size_t>(packet.count, kMaxTextRunValues);
    // Most runs hold no set-4 value, and then no byte 0x04 at all: a long one is passed at once
    // by memchr; a short one (a field of CSV) is looked through below.
    if (count >= 32 && std::memchr(packet.data, 0x04, 2 * count) == nullptr) return;
    for (size_t i = 0; i < count; ++i) {
        if (packet.data[2 * i + 1] != 0x04) continue;
        for (const Quote& quote : kQuotes)
            if (packet.data[2 * i] == quote.lo) losses_.Note(LossKind::StraightQuote, {}, quote.unicode);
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
