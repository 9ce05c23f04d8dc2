// Completing a conversion plan from the input's first block: the encoding, the document page
// and the delimited import's record delimiter, each found by a routine of its own.
#include "host/resolve.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_set>

#include "common/format_ids.h"
#include "host/code_page_character_model.h"
#include "host/encoding_detection.h"
#include "host/encoding_pages.h"
#include "host/page_choice.h"
#include "host/field_delimiter.h"
#include "host/quoted_text.h"
#include "host/transcoding_streams.h"
#include "host/utf8_sequence.h"

namespace cvt {
namespace {


// Decodes the block chunk by chunk, handing each chunk of characters to take; characters cut
// off at its end are left out, bytes that are no character skipped.
template <typename Take>
void DecodeChunks(const CharacterModel& model, const std::string& encoding, std::string_view block, Take take) {
    std::unique_ptr<UnicodeDecoder> decoder = model.OpenDecoder(encoding);
    if (!decoder) return;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(block.data());
    size_t size = block.size();
    std::vector<uint32_t> chars(8192);
    while (size > 0) {
        const UnicodeDecoder::Result r = decoder->Decode(in, size, chars.data(), chars.size());
        take(chars.data(), r.produced);
        in += r.consumed;
        size -= r.consumed;
        if (r.stop == UnicodeDecoder::Stop::Incomplete) break;
        if (r.stop == UnicodeDecoder::Stop::Invalid || (r.consumed == 0 && r.produced == 0)) {
            ++in;
            --size;
        }
    }
}

// Decodes the whole block through the encoding.
std::u32string DecodeBlock(const CharacterModel& model, const std::string& encoding, std::string_view block) {
    std::u32string text;
    DecodeChunks(model, encoding, block, [&](const uint32_t* chars, size_t n) { text.append(chars, chars + n); });
    return text;
}

// The characters from 0x80 up with their occurrences, in the order of first occurrence, a
// leading byte-order mark left out.
std::vector<CharacterOccurrences> CountCharacters(const CharacterModel& model, const std::string& encoding,
                                                  std::string_view block) {
    OccurrenceCounter counter;
    if (encoding == "UTF-8") {
        // Read in place: ASCII counts for nothing, so only the multi-byte sequences are decoded.
        const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(block.data());
        size_t at = HasUtf8Mark(block) ? 3 : 0;
        while (at < block.size()) {
            if (bytes[at] < 0x80) {
                at = static_cast<size_t>(FindNonAscii(bytes + at, bytes + block.size()) - bytes);
                continue;
            }
            const Utf8Sequence sequence = Utf8SequenceAt(bytes + at, block.size() - at);
            if (sequence.kind == Utf8Sequence::Kind::Incomplete) break;
            if (sequence.kind == Utf8Sequence::Kind::Invalid) {
                ++at;
                continue;
            }
            counter.Add(Utf8Value(bytes + at, sequence.length));
            at += sequence.length;
        }
        return counter.characters();
    }
    bool first = true;
    DecodeChunks(model, encoding, block, [&](const uint32_t* chars, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (!(first && i == 0 && chars[i] == 0xFEFF)) counter.Add(chars[i]);
        if (n > 0) first = false;
    });
    return counter.characters();
}
}  // namespace

bool ReadsPlainText(const FormatChoice& from) { return !from.stream && IsPlainTextImportFormat(from.id); }

bool WritesPlainText(const FormatChoice& to) { return !to.stream && IsPlainTextExportFormat(to.id); }

bool HasUtf8Mark(std::string_view block) { return block.substr(0, 3) == "\xEF\xBB\xBF"; }

bool LooksLikeUtf8(const CharacterModel& model, std::string_view block, bool whole) {
    if (HasUtf8Mark(block)) return true;
    std::unique_ptr<UnicodeDecoder> decoder = model.OpenDecoder("UTF-8");
    if (!decoder) return false;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(block.data());
    size_t size = block.size();
    std::vector<uint32_t> chars(8192);
    bool multiByte = false;
    while (size > 0) {
        const UnicodeDecoder::Result r = decoder->Decode(in, size, chars.data(), chars.size());
        for (size_t i = 0; i < r.produced; ++i) {
            if (!IsUnicodeScalar(chars[i])) return false;
            multiByte = multiByte || chars[i] >= 0x80;
        }
        in += r.consumed;
        size -= r.consumed;
        if (r.stop == UnicodeDecoder::Stop::Invalid || (r.consumed == 0 && r.produced == 0)) return false;
        if (r.stop == UnicodeDecoder::Stop::Incomplete)
            return !whole && multiByte &&
                   BeginsUtf8Character(model, std::string_view(reinterpret_cast<const char*>(in), size));
    }
    return multiByte;
}

namespace {

// The record delimiter in text of any character type: bytes of a page or of an ASCII-compatible
// encoding, or decoded characters.
template <typename Char>
std::string FindDelimiterIn(std::basic_string_view<Char> text, const std::string& quote) {
    QuotedStretches<Char> stretches(quote);
    for (size_t i = 0; i < text.size(); ++i) {
        if (stretches.Step(text, i) || stretches.quoted()) continue;
        if (text[i] == '\n') return "\n";
        if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? "\r\n" : "\r";
    }
    return "";
}

// True when text has a line end but never the delimiter.
template <typename Char>
bool LinesWithoutDelimiter(std::basic_string_view<Char> text, const std::string& delimiter) {
    const std::basic_string<Char> wanted = WidenBytes<Char>(delimiter), ends = WidenBytes<Char>("\r\n");
    return !wanted.empty() && text.find_first_of(ends) != text.npos && text.find(wanted) == text.npos;
}

// The first line end outside quoted stretches that is not the record delimiter (a line end
// itself), and its line (from 1); "" when every one is the delimiter. The import reads such a
// line end as one inside a field, so that its record runs on into the next.
template <typename Char>
std::string FindOtherLineEnd(std::basic_string_view<Char> text, const DelimiterStrings& d, uint64_t* line) {
    const std::string& record = d.record;
    if (record != "\n" && record != "\r\n" && record != "\r") return "";
    // A stripped line-end byte never reaches the import.
    const bool keepCr = d.strip.find('\r') == std::string::npos, keepLf = d.strip.find('\n') == std::string::npos;
    QuotedStretches<Char> stretches(d.quote);
    *line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (stretches.Step(text, i)) continue;
        if (!(text[i] == '\r' && keepCr) && !(text[i] == '\n' && keepLf)) continue;
        const bool pair = text[i] == '\r' && keepLf && i + 1 < text.size() && text[i + 1] == '\n';
        const std::string_view end = pair ? "\r\n" : text[i] == '\r' ? "\r" : "\n";
        if (!stretches.quoted() && end != record) return std::string(end);
        if (pair) ++i;
        ++*line;
    }
    return "";
}

// The first quote outside quoted stretches that opens one in the middle of a field (not at the
// field's start, nor right after a closing quote, as a doubled quote does), or a stretch still
// open at the end of a whole input: the import drops that quote and reads on to the next one as
// quoted text, delimiters and line ends included. Its line (from 1) goes to *line; false when
// there is none. Line ends count as in FindOtherLineEnd.
template <typename Char>
bool FindStrayQuote(std::basic_string_view<Char> text, const DelimiterStrings& d, bool whole, uint64_t* line,
                    bool* unclosed) {
    QuotedStretches<Char> stretches(d.quote);
    const std::basic_string<Char> field = WidenBytes<Char>(d.field), record = WidenBytes<Char>(d.record);
    if (d.quote.empty()) return false;
    bool fieldStart = true, afterClose = false;
    uint64_t lines = 1, opened = 0;
    // A character that begins no quote, delimiter or line end only ends the field's start and
    // what follows a closing quote.
    const Char quote0 = stretches.quote()[0];
    const Char field0 = field.empty() ? quote0 : field[0], record0 = record.empty() ? quote0 : record[0];
    for (size_t i = 0; i < text.size(); ++i) {
        const Char c = text[i];
        if (c != quote0 && c != field0 && c != record0 && c != '\n' && c != '\r') {
            fieldStart = afterClose = false;
            continue;
        }
        if (stretches.QuoteAt(text, i)) {
            if (!stretches.quoted() && !fieldStart && !afterClose) {
                *line = lines;
                *unclosed = false;
                return true;
            }
            stretches.Step(text, i);
            afterClose = !stretches.quoted();
            if (stretches.quoted()) opened = lines;
            fieldStart = false;
            continue;
        }
        size_t end = i + 1;  // past this byte, or past the delimiter that starts here
        fieldStart = false;
        if (!stretches.quoted()) {
            for (const auto* delimiter : {&field, &record}) {
                if (!fieldStart && !delimiter->empty() && BeginsAt(text, i, *delimiter)) {
                    end = i + delimiter->size();
                    fieldStart = true;
                }
            }
        }
        for (; i < end; ++i)
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
        --i;
        afterClose = false;
    }
    if (stretches.quoted() && whole) {
        *line = opened;
        *unclosed = true;
        return true;
    }
    return false;
}

// Encodings whose line ends and quotes are the ASCII bytes themselves.
bool AsciiCompatible(const TextEncoding& encoding) {
    if (encoding.isPage) return true;
    for (const char* wide : {"UTF-16", "UTF-32", "UCS-2", "UCS-4", "UTF16", "UTF32", "UNICODE"})
        if (encoding.iconvName.rfind(wide, 0) == 0) return false;
    return true;
}

}  // namespace

std::string FindRecordDelimiter(const std::u32string& text, const std::string& quote) {
    return FindDelimiterIn(std::u32string_view(text), quote);
}


TextEncoding DetectInputEncoding(const ConversionPlan& plan, std::string_view block, bool whole,
                                 const LaterLook* later, EncodingFinding* found) {
    TextEncoding input;
    input.page = plan.fromCodePage;
    input.label = std::to_string(input.page);
    if (plan.text.input) input = *plan.text.input;
    *found = EncodingFinding{};
    if (!ReadsPlainText(plan.from) || !plan.text.detect) return input;
    // A probe model: decoders need no document page.
    const CodePageCharacterModel probe(kDefaultCodePage);
    *found = FindEncoding(probe, block, whole);
    if (found->reason == EncodingSource::Plan && !whole && later != nullptr) {
        if (!later->possible) {
            // Nothing more to look at: UTF-8, which keeps a later stray byte as itself.
            found->reason = EncodingSource::AsciiUnseen;
            found->encoding = "UTF-8";
        } else if (!later->block.empty()) {
            *found = FindEncoding(probe, later->block, later->whole);
            found->lookedFrom = later->offset;
            found->laterBlock = later->block;
        }
    }
    TextEncoding detected;
    std::string error;
    if (!found->encoding.empty() && CodePageCharacterModel::ResolveEncoding(found->encoding, &detected, &error))
        input = detected;
    return input;
}

namespace {

// The document page: named, else the input's page, else the page of the input's encoding by the
// fixed table (the same for a text import and for a Scriva or stream import told the encoding),
// else chosen from the first block (both noted in the findings), else 1252.
uint16_t ResolveDocumentPage(const ConversionPlan& plan, const TextEncoding& input, std::string_view block,
                             const EncodingFinding& found, bool keepStrays, Findings* findings) {
    uint16_t page = plan.text.documentPage;
    if (page == 0 && input.isPage) page = input.page;
    if (page == 0 && (page = DocumentPageOf(input)) != 0) findings->documentPageOfEncoding = page;
    if (page == 0 && ReadsPlainText(plan.from)) {
        const CodePageCharacterModel probe(kDefaultCodePage);
        // The characters looked at: the first block's, or those past its ASCII.
        const std::string_view sample = found.lookedFrom > 0 ? std::string_view(found.laterBlock) : block;
        std::vector<CharacterOccurrences> characters = CountCharacters(probe, input.iconvName, sample);
        // Stray bytes are characters the page lacks, to be carried in its free codes.
        if (keepStrays)
            for (uint8_t b : found.utf8.strayBytes) characters.push_back({kStrayByteBase + b, 1});
        const PageFit fit = ChooseDocumentPage(characters);
        page = fit.page;
        findings->documentPageChosen = page;
        findings->documentPageLacks = fit.lacking;
    }
    return page == 0 ? kDefaultCodePage : page;
}

// The output: written as the input was read unless named.
// An encoding found from the input is the output's too, a page included.
TextEncoding ResolveOutputEncoding(const ConversionPlan& plan, const TextEncoding& input, bool found) {
    TextEncoding output;
    output.page = plan.toCodePage;
    output.label = std::to_string(output.page);
    if (plan.text.output) output = *plan.text.output;
    else if (!input.isPage || found) output = input;
    return output;
}

// The finding as data: the encoding read, and what showed it.
void NoteEncoding(const EncodingFinding& found, Findings* findings) {
    findings->encoding = found.reason;
    EncodingEvidence& e = findings->encodingEvidence;
    e.detectorAnswer = found.detectorAnswer;
    e.highBytes = found.highBytes;
    if (found.reason == EncodingSource::DetectorLetters) {
        e.letterBytes = found.letters.letterBytes;
        e.blockHighBytes = found.letters.highBytes;
        e.windowsPageOf = found.letters.windowsPageOf;
        e.sameLettersOf = found.letters.sameLettersOf;
        e.compared = found.letters.compared;
        e.differingBytes = found.letters.differing;
        e.forAnswer = found.letters.forAnswer;
        e.for1252 = found.letters.for1252;
    }
    if (found.utf8.firstStray >= 0) {
        e.firstNotUtf8 = static_cast<int64_t>(found.lookedFrom) + found.utf8.firstStray;
        e.firstNotUtf8Byte = found.utf8.firstStrayByte;
    }
    e.strayBytes = found.reason == EncodingSource::MostlyUtf8 ? found.utf8.stray : 0;
    e.utf16Units = found.utf16.units;
    e.utf16AsciiUnits = found.utf16.asciiUnits;
    e.lookedFrom = found.lookedFrom;
}

// The delimited import's record delimiter found outside quoted stretches and put in the plan
// where it asks for that, and what the import will read otherwise than expected: a record
// delimiter never met, a stray quote, another line end. In bytes where the encoding's line ends
// and quotes are ASCII bytes, else in the block's decoded characters.
template <typename Char>
void ResolveRecords(std::basic_string_view<Char> text, bool whole, ConversionPlan* plan, Findings* findings) {
    // The field delimiter first: the stray quotes are looked for between fields.
    if (plan->text.detectFieldDelimiter) {
        const FieldDelimiterFinding field = FindFieldDelimiter(text, plan->importDelimiters.quote, whole);
        if (field.found()) {
            plan->importDelimiters.field = field.delimiter;
            if (plan->text.exportFieldDelimiterFollows) plan->exportDelimiters.field = field.delimiter;
        }
        if (field.lines > 0) findings->fieldDelimiter = field;
    }
    const std::string found = FindDelimiterIn(text, plan->importDelimiters.quote);
    if (plan->text.detectRecordDelimiter && !found.empty()) {
        plan->importDelimiters.record = found;
        findings->recordDelimiterFound = found;
    }
    if (plan->text.exportDelimiterFollows) plan->exportDelimiters.record = plan->importDelimiters.record;
    const DelimiterStrings& d = plan->importDelimiters;
    if (LinesWithoutDelimiter(text, d.record)) findings->recordDelimiterMissing = d.record;
    uint64_t line = 0;
    bool unclosed = false;
    if (FindStrayQuote(text, d, whole, &line, &unclosed)) findings->strayQuote = StrayQuote{line, unclosed};
    const std::string other = FindOtherLineEnd(text, d, &line);
    if (!other.empty()) findings->otherLineEnd = OtherLineEnd{line, other, d.record};
}

}  // namespace

ResolvedPlan ResolvePlan(const ConversionPlan& given, std::string_view block, bool whole, const LaterLook* later) {
    ResolvedPlan resolved{given, {}};
    ConversionPlan& plan = resolved.plan;
    Findings& findings = resolved.findings;
    const bool plain = ReadsPlainText(plan.from);
    if (!plain) block = {};
    EncodingFinding found;
    const TextEncoding input = DetectInputEncoding(plan, block, whole, later, &found);
    NoteEncoding(found, &findings);
    // UTF-8 found (not by its mark, which a file with stray bytes would not have) carries each
    // stray byte as itself.
    plan.text.keepStrayBytes = !input.isPage && input.iconvName == "UTF-8" &&
                               found.reason != EncodingSource::Plan && found.reason != EncodingSource::ByteOrderMark;
    const uint16_t page = ResolveDocumentPage(plan, input, block, found, plan.text.keepStrayBytes, &findings);
    const bool outputNamed = plan.text.output.has_value();
    const TextEncoding output = ResolveOutputEncoding(plan, input, !found.encoding.empty());
    // Written as it was read, a file that began with a byte-order mark begins with one again:
    // a program that reads the output (a spreadsheet, an editor on Windows) tells UTF-16 and
    // UTF-8 from a legacy page by it. A named output encoding takes a mark only with --bom.
    if (found.reason == EncodingSource::ByteOrderMark && !outputNamed && !output.isPage && WritesPlainText(plan.to) &&
        !plan.text.bom) {
        plan.text.bom = true;
        findings.markKept = true;
    }
    plan.fromCodePage = input.isPage ? input.page : page;
    plan.toCodePage = output.isPage ? output.page : page;
    if (plain && plan.from.id == kDelimitedFormat) {
        if (AsciiCompatible(input)) {
            ResolveRecords(block, whole, &plan, &findings);
        } else {
            const std::u32string text = DecodeBlock(CodePageCharacterModel(kDefaultCodePage), input.iconvName, block);
            ResolveRecords(std::u32string_view(text), whole, &plan, &findings);
        }
    }
    if (plain && plan.text.lookForTabbedLines) {
        const FieldDelimiterFinding tabs =
            AsciiCompatible(input)
                ? FindFieldDelimiter(block, "\"", whole, "\t")
                : FindFieldDelimiter(std::u32string_view(DecodeBlock(CodePageCharacterModel(kDefaultCodePage),
                                                                     input.iconvName, block)),
                                     "\"", whole, "\t");
        if (tabs.basis == FieldDelimiterBasis::Alike && tabs.lines >= 2) findings.tabbedLines = tabs;
    }
    plan.text.input = input;
    findings.encodingRead = input.label;
    findings.documentPage = page;
    plan.text.output = output;
    plan.text.documentPage = page;
    plan.text.detect = false;
    plan.text.detectRecordDelimiter = false;
    plan.text.exportDelimiterFollows = false;
    plan.text.detectFieldDelimiter = false;
    plan.text.exportFieldDelimiterFollows = false;
    plan.text.lookForTabbedLines = false;
    return resolved;
}

}  // namespace cvt
