// What the host does with a conversion's text beyond the drivers: the input's encoding found
// (a byte-order mark or UTF-8 content, else the code page), the document page chosen, the
// transcoding streams put in place, the delimited import's record delimiter found, and at the
// end the account of every character not carried (warnings, --strict) and of an end mark that
// stopped the import early. The runner of a conversion plan uses it around each run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "host/iconv_character_model.h"
#include "host/loss_account.h"

namespace cvt {

class Host;
class TranscodingInput;
class TranscodingOutput;
struct ConversionPlan;
struct ConversionResult;

// The text choices of a conversion plan. By default a plan reads and writes the pages
// fromCodePage and toCodePage as they are, with nothing found from the input.
struct TextOptions {
    bool detect = false;                 // UTF-8 by its mark or its content, else as set below
    std::optional<TextEncoding> input;   // unset: the page fromCodePage
    std::optional<TextEncoding> output;  // unset: as the input was read when it was transcoded,
                                         // else the page toCodePage
    uint16_t documentPage = 0;           // the page the drivers see; 0: the input's page, or
                                         // chosen from the input when it is transcoded
    bool bom = false;                    // a byte-order mark in front of transcoded output
    bool strict = false;                 // any character not carried fails the conversion
    bool detectRecordDelimiter = false;  // the delimited import's record delimiter found
    bool exportDelimiterFollows = false; // and the delimited export writes the same
};

// Bytes looked at for detection, the document page and the record delimiter.
constexpr size_t kFirstBlockSize = 1 << 20;

// The pages tried for a document page, in order.
const std::vector<uint16_t>& DocumentPageOrder();

// True when the block starts with a UTF-8 byte-order mark, or is valid UTF-8 (a character cut
// off at its end allowed unless whole) with at least one multi-byte sequence.
bool LooksLikeUtf8(const CharacterModel& model, std::string_view block, bool whole);

// The first page of DocumentPageOrder that holds every character (none of them below 0x80);
// else the first whose unassigned codes can carry the characters it lacks; else the one that
// loses fewest. *lacking is then the number of characters it lacks.
uint16_t ChooseDocumentPage(const std::vector<uint32_t>& characters, size_t* lacking);

// The record delimiter of delimited text: the first line end outside quoted stretches, "\r\n",
// "\n" or "\r"; "" when there is none.
std::string FindRecordDelimiter(const std::u32string& text, const std::string& quote);

// Around one run of a plan on a Host.
class TextLayers {
public:
    explicit TextLayers(const ConversionPlan& plan);
    ~TextLayers();
    // Looks at the input, completes the plan with what it found, and puts the transcoding
    // streams in place. False with result->failure set when the input cannot be read.
    bool Prepare(Host& host, ConversionResult* result);
    const ConversionPlan& plan() const { return *plan_; }
    const IconvCharacterModel& model() const { return *model_; }
    // Counts the typographic quotes of a text run that the plain-text exports (all of plaincnv's
    // but the Scriva document body) write as ASCII quotes of their own, without the character
    // model: the only characters those exports change without asking the host.
    void NoteStraightQuotes(const CvtPacket& packet);
    // True when a transcoding stream is in place (it calls the model from its own side).
    bool transcodes() const { return transcodingInput_ != nullptr || transcodingOutput_ != nullptr; }
    // After the run: the end mark, the losses (warnings, or the failure with --strict).
    void Conclude(Host& host, ConversionResult* result);

private:
    std::unique_ptr<ConversionPlan> plan_;
    std::unique_ptr<IconvCharacterModel> model_;
    LossAccount losses_;
    TranscodingInput* transcodingInput_ = nullptr;    // owned by the Host's input
    TranscodingOutput* transcodingOutput_ = nullptr;  // owned by the Host's output
    bool plainImport_ = false;
    bool plainExport_ = false;
};

}  // namespace cvt
