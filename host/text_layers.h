// What the host does with a conversion's text beyond the drivers, around one run of a resolved
// plan: the character model of its document page, the transcoding streams put in place where
// the input or the output is not a code page, and at the end the account of every character not
// carried and of an end mark that stopped the import early, as findings.
#pragma once

#include <memory>
#include <string>

#include "common/records.h"
#include "common/stream_codes.h"
#include "host/cache_line.h"
#include "host/findings.h"
#include "host/code_page_character_model.h"
#include "host/loss_account.h"
#include "host/plan.h"

namespace cvt {

class Host;
class NulInput;
class TranscodingInput;
class TranscodingOutput;

class alignas(kCacheLine) TextLayers {
public:
    // plan is a resolved plan (ResolvePlan), which must outlive the layers.
    explicit TextLayers(const ConversionPlan& plan);
    ~TextLayers();
    // Makes the model of the plan's document page and puts the transcoding streams in place on
    // the Host. False with *failure set when a page or an encoding cannot be used.
    bool SetUp(Host& host, std::string* failure);
    const CodePageCharacterModel& model() const { return *model_; }
    // Told of each packet the export is given: counts the values of its text runs, and the
    // typographic quotes that the plain-text exports (all of plaincnv's but the Scriva document
    // body) write as ASCII quotes of their own, without the character model: the only
    // characters those exports change without asking the host. Only text runs hold either:
    // every other packet is passed in line.
    void NoteExportPacket(const CvtPacket& packet) {
        if (packet.code != stream::kTextRun) return;
        const size_t count = packet.count < kMaxTextRunValues ? packet.count : kMaxTextRunValues;
        values_ += count;
        // Most runs hold no set-4 value: the look at their high bytes, several at once, passes
        // them; a run that holds one is looked through value by value.
        if (holdsSet4_ != nullptr && holdsSet4_(packet.data, count)) NoteQuotes(packet.data, count);
    }
    // Has the transcoding input, where there is one, decode the input ahead of the import on a
    // thread of its own (TranscodingInput::DecodeAhead); false where there is none. Called
    // before the import reads.
    bool DecodeAhead();
    // The input file's bytes that the transcoding input has given the import (asked on the
    // import's thread); 0 where there is none.
    uint64_t InputBytesRead() const;
    // True when a transcoding stream is in place (it calls the model from its own side).
    bool transcodes() const { return transcodingInput_ != nullptr || transcodingOutput_ != nullptr; }
    // After the run: the files' own byte counts, the end mark and the losses into the result's
    // findings, and with a strict plan the first loss as its failure.
    void Conclude(Host& host, ConversionResult* result);

private:
    // Whether the first count values of a run's data hold a set-4 value; the look suited to the
    // machine, or none where no quote counts as a loss.
    using Set4Look = bool (*)(const uint8_t* data, size_t count);
    static Set4Look ChooseSet4Look(bool notesQuotes);
    void NoteQuotes(const uint8_t* data, size_t count);

    const ConversionPlan& plan_;
    std::unique_ptr<CodePageCharacterModel> model_;
    LossAccount losses_;
    TranscodingInput* transcodingInput_ = nullptr;    // owned by the Host's input
    TranscodingOutput* transcodingOutput_ = nullptr;  // owned by the Host's output
    NulInput* nulInput_ = nullptr;                    // owned by the Host's input
    bool plainImport_ = false;
    bool plainExport_ = false;
    // Quotes straightened as the plan asks are no loss: only without --straight-quotes does a
    // plain-text export's set-4 quote count as one.
    Set4Look holdsSet4_ = nullptr;
    uint64_t values_ = 0;  // text-run values the export was given
    bool strayBytesWritten_ = false;  // stray bytes of UTF-8 input go out as themselves
};

}  // namespace cvt
