// Detection, the document page, the record delimiter, the transcoding streams and the account
// of losses, around one run of a conversion plan.
#include "host/text_layers.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "common/stream_codes.h"
#include "host/code_page_tables.h"
#include "host/conversion.h"
#include "host/host.h"
#include "host/transcoding_streams.h"

namespace cvt {
namespace {

constexpr uint16_t kDelimitedFormat = 163;
constexpr uint8_t kOptionRawInput = 0x04;

// The plain-text formats of the drivers: these read and write bytes of a code page.
bool IsPlainTextImport(const FormatChoice& f) {
    if (f.stream) return false;
    for (uint16_t id : {160, 161, 163, 166, 656, 660, 706, 707})
        if (f.id == id) return true;
    return false;
}

bool IsPlainTextExport(const FormatChoice& f) {
    if (f.stream) return false;
    for (uint16_t id : {160, 161, 163, 165, 656, 657})
        if (f.id == id) return true;
    return false;
}

bool HasUtf8Mark(std::string_view block) { return block.substr(0, 3) == "\xEF\xBB\xBF"; }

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

// The distinct characters from 0x80 up, a leading byte-order mark left out, in ascending order.
std::vector<uint32_t> DistinctCharacters(const CharacterModel& model, const std::string& encoding,
                                         std::string_view block) {
    std::unordered_set<uint32_t> seen;
    bool first = true;
    DecodeChunks(model, encoding, block, [&](const uint32_t* chars, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (chars[i] >= 0x80 && !(first && i == 0 && chars[i] == 0xFEFF)) seen.insert(chars[i]);
        }
        if (n > 0) first = false;
    });
    std::vector<uint32_t> characters(seen.begin(), seen.end());
    std::sort(characters.begin(), characters.end());
    return characters;
}

std::string DelimiterName(const std::string& delimiter) {
    if (delimiter == "\r\n") return "CR LF";
    if (delimiter == "\n") return "LF";
    if (delimiter == "\r") return "CR";
    std::string name = "'";
    for (unsigned char c : delimiter) {
        if (c >= 0x20 && c < 0x7F) {
            name.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            name += hex;
        }
    }
    return name + "'";
}

std::string Plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

const std::vector<uint16_t>& DocumentPageOrder() {
    static const std::vector<uint16_t> kOrder = {1252, 1250, 1251, 1253, 1254, 1255, 1256,
                                                 1257, 1258, 874,  932,  936,  949,  950};
    return kOrder;
}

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

uint16_t ChooseDocumentPage(const std::vector<uint32_t>& characters, size_t* lacking) {
    struct Fit {
        uint16_t page;
        size_t lacking;
        size_t room;
    };
    std::vector<Fit> fits;
    for (uint16_t page : DocumentPageOrder()) {
        IconvCharacterModel model(page);
        size_t missing = 0;
        for (uint32_t u : characters) missing += model.HoldsCharacter(u) ? 0 : 1;
        if (missing == 0) {
            *lacking = 0;
            return page;
        }
        fits.push_back({page, missing, model.CarrierRoom()});
    }
    for (const Fit& fit : fits) {
        if (fit.lacking <= fit.room) {
            *lacking = fit.lacking;
            return fit.page;
        }
    }
    const Fit* best = &fits.front();
    for (const Fit& fit : fits)
        if (fit.lacking - fit.room < best->lacking - best->room) best = &fit;
    *lacking = best->lacking;
    return best->page;
}

namespace {

// A delimiter or quote string as text of the character type searched: each byte one character.
template <typename Char>
std::basic_string<Char> Widen(const std::string& bytes) {
    std::basic_string<Char> wide;
    for (unsigned char c : bytes) wide.push_back(static_cast<Char>(c));
    return wide;
}

// The record delimiter in text of any character type: bytes of a page or of an ASCII-compatible
// encoding, or decoded characters.
template <typename Char>
std::string FindDelimiterIn(std::basic_string_view<Char> text, const std::string& quote) {
    const std::basic_string<Char> q = Widen<Char>(quote);
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!q.empty() && text.compare(i, q.size(), q) == 0) {
            quoted = !quoted;
            i += q.size() - 1;
            continue;
        }
        if (quoted) continue;
        if (text[i] == '\n') return "\n";
        if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? "\r\n" : "\r";
    }
    return "";
}

// True when text has a line end but never the delimiter.
template <typename Char>
bool LinesWithoutDelimiter(std::basic_string_view<Char> text, const std::string& delimiter) {
    const std::basic_string<Char> wanted = Widen<Char>(delimiter), ends = Widen<Char>("\r\n");
    return !wanted.empty() && text.find_first_of(ends) != text.npos && text.find(wanted) == text.npos;
}

// The first line end outside quoted stretches that is not the record delimiter (a line end
// itself), and its line (from 1); "" when every one is the delimiter. The import reads such a
// line end as one inside a field, so that its record runs on into the next.
template <typename Char>
std::string FindOtherLineEnd(std::basic_string_view<Char> text, const DelimiterStrings& d, uint64_t* line) {
    const std::string& quote = d.quote;
    const std::string& record = d.record;
    if (record != "\n" && record != "\r\n" && record != "\r") return "";
    // A stripped line-end byte never reaches the import.
    const bool keepCr = d.strip.find('\r') == std::string::npos, keepLf = d.strip.find('\n') == std::string::npos;
    const std::basic_string<Char> q = Widen<Char>(quote);
    bool quoted = false;
    *line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!q.empty() && text.compare(i, q.size(), q) == 0) {
            quoted = !quoted;
            i += q.size() - 1;
            continue;
        }
        if (!(text[i] == '\r' && keepCr) && !(text[i] == '\n' && keepLf)) continue;
        const bool pair = text[i] == '\r' && keepLf && i + 1 < text.size() && text[i + 1] == '\n';
        const std::string end = pair ? "\r\n" : text[i] == '\r' ? "\r" : "\n";
        if (!quoted && end != record) return end;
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
    const std::basic_string<Char> q = Widen<Char>(d.quote), field = Widen<Char>(d.field),
                                  record = Widen<Char>(d.record);
    if (q.empty()) return false;
    bool quoted = false, fieldStart = true, afterClose = false;
    uint64_t lines = 1, opened = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == q[0] && text.compare(i, q.size(), q) == 0) {
            if (!quoted && !fieldStart && !afterClose) {
                *line = lines;
                *unclosed = false;
                return true;
            }
            quoted = !quoted;
            afterClose = !quoted;
            if (quoted) opened = lines;
            fieldStart = false;
            i += q.size() - 1;
            continue;
        }
        size_t end = i + 1;  // past this byte, or past the delimiter that starts here
        fieldStart = false;
        for (const auto* delimiter : {&field, &record}) {
            if (!quoted && !fieldStart && !delimiter->empty() && text[i] == (*delimiter)[0] &&
                text.compare(i, delimiter->size(), *delimiter) == 0) {
                end = i + delimiter->size();
                fieldStart = true;
            }
        }
        for (; i < end; ++i)
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
        --i;
        afterClose = false;
    }
    if (quoted && whole) {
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

TextLayers::TextLayers(const ConversionPlan& plan) : plan_(std::make_unique<ConversionPlan>(plan)) {}

TextLayers::~TextLayers() = default;

bool TextLayers::Prepare(Host& host, ConversionResult* result) {
    ConversionPlan& plan = *plan_;
    const TextOptions& text = plan.text;
    plainImport_ = IsPlainTextImport(plan.from);
    plainExport_ = IsPlainTextExport(plan.to);
    TextEncoding input;
    input.page = plan.fromCodePage;
    input.label = std::to_string(input.page);
    if (text.input) input = *text.input;
    std::string_view block;  // the first block: the bytes the Host's input holds to replay them
    bool whole = false;
    if (plainImport_ && host.input() != nullptr) {
        std::unique_ptr<InputStream> source = host.TakeInput();
        std::string error;
        const bool read = ReadFirstBlock(&source, kFirstBlockSize, &block, &whole, &error);
        host.SetInput(std::move(source));
        if (!read) {
            result->failure = error.empty() ? plan.inputName + ": read error" : error;
            return false;
        }
    }
    // A probe model: decoders need no document page.
    const IconvCharacterModel probe(1252);
    if (plainImport_ && text.detect && LooksLikeUtf8(probe, block, whole)) {
        input.isPage = false;
        input.iconvName = "UTF-8";
        input.label = "UTF-8";
        result->notes.push_back(plan.inputName + ": read as UTF-8 (" +
                                (HasUtf8Mark(block) ? "byte-order mark" : "found in its content") +
                                "; --code-page names another)");
    }

    // The document page: named, else the input's page, else chosen from the first block.
    uint16_t page = text.documentPage;
    bool chosen = false;
    // Decoded characters of the first block, when the record delimiter is to be found in a wide
    // encoding.
    std::u32string firstText;
    const bool delimited = plainImport_ && plan.from.id == kDelimitedFormat;
    if (delimited && !AsciiCompatible(input)) firstText = DecodeBlock(probe, input.iconvName, block);
    if (page == 0 && input.isPage) page = input.page;
    if (page == 0 && plainImport_) {
        const std::vector<uint32_t> characters = DistinctCharacters(probe, input.iconvName, block);
        size_t lacking = 0;
        page = ChooseDocumentPage(characters, &lacking);
        chosen = true;
        std::string how = lacking == 0 ? "it holds every character of the first block"
                                       : "it lacks " + Plural(lacking, "character", "characters") +
                                             " of the first block, carried or replaced";
        result->notes.push_back(plan.inputName + ": document page " + std::to_string(page) + " (" + how +
                                "; --document-page names another)");
    }
    if (page == 0) page = 1252;
    model_ = std::make_unique<IconvCharacterModel>(page);
    std::string error;
    if (!IconvCharacterModel::CheckAvailable(page, &error)) {
        result->failure = error;
        return false;
    }
    plan.fromCodePage = input.isPage ? input.page : page;

    if (plainImport_ && !input.isPage) {
        std::unique_ptr<UnicodeDecoder> decoder = model_->OpenDecoder(input.iconvName);
        if (!decoder) {
            result->failure = std::string(kCodePageTables) + " cannot read " + input.label;
            return false;
        }
        auto layer = std::make_unique<TranscodingInput>(host.TakeInput(), std::move(decoder), *model_, &losses_,
                                                        input.iconvName == "UTF-8");
        transcodingInput_ = layer.get();
        host.SetInput(std::move(layer));
        model_->AllowCarriersIn(true);
    }

    // The output: written as the input was read unless named, through the document page.
    TextEncoding output;
    output.page = plan.toCodePage;
    output.label = std::to_string(output.page);
    if (text.output) output = *text.output;
    else if (!input.isPage) output = input;
    plan.toCodePage = output.isPage ? output.page : page;
    if (plainExport_ && !output.isPage) {
        std::unique_ptr<UnicodeEncoder> encoder = model_->OpenEncoder(output.iconvName);
        if (!encoder) {
            result->failure = std::string(kCodePageTables) + " cannot write " + output.label;
            return false;
        }
        auto layer = std::make_unique<TranscodingOutput>(host.TakeOutput(), std::move(encoder), *model_, &losses_,
                                                         text.bom);
        transcodingOutput_ = layer.get();
        host.SetOutput(std::move(layer));
        model_->AllowCarriersOut(true);
    }

    // The delimited import's record delimiter, found outside quoted stretches.
    if (delimited) {
        const bool bytes = AsciiCompatible(input);
        const std::string& quote = plan.importDelimiters.quote;
        const std::string found = bytes ? FindDelimiterIn(std::string_view(block), quote)
                                        : FindDelimiterIn(std::u32string_view(firstText), quote);
        if (text.detectRecordDelimiter && !found.empty()) {
            plan.importDelimiters.record = found;
            result->notes.push_back(plan.inputName + ": record delimiter " + DelimiterName(found) +
                                    " (the first line end; --record-delimiter names another)");
        }
        if (text.exportDelimiterFollows) plan.exportDelimiters.record = plan.importDelimiters.record;
        const std::string& record = plan.importDelimiters.record;
        if (bytes ? LinesWithoutDelimiter(std::string_view(block), record)
                  : LinesWithoutDelimiter(std::u32string_view(firstText), record)) {
            result->warnings.push_back("warning: " + plan.inputName + ": no record delimiter " +
                                       DelimiterName(plan.importDelimiters.record) +
                                       " found; the whole input is one record (see --record-delimiter)");
        }
        // A quote that the import reads otherwise than a reader of CSV expects.
        uint64_t line = 0;
        bool unclosed = false;
        const bool stray = bytes ? FindStrayQuote(std::string_view(block), plan.importDelimiters, whole, &line, &unclosed)
                                 : FindStrayQuote(std::u32string_view(firstText), plan.importDelimiters, whole, &line,
                                                  &unclosed);
        if (stray)
            result->warnings.push_back(
                "warning: " + plan.inputName + ": line " + std::to_string(line) +
                (unclosed ? ": a quote opens a quoted stretch that never closes: the rest of the input is one field"
                          : ": a quote inside a field opens a quoted stretch: the quote is dropped and the text up "
                            "to the next quote is one field's, delimiters included") +
                " (--quote '' reads quotes as characters)");
        // Mixed line ends, looked for in the first block.
        const std::string other =
            bytes ? FindOtherLineEnd(std::string_view(block), plan.importDelimiters, &line)
                  : FindOtherLineEnd(std::u32string_view(firstText), plan.importDelimiters, &line);
        if (!other.empty())
            result->warnings.push_back("warning: " + plan.inputName + ": line " + std::to_string(line) + " ends in " +
                                       DelimiterName(other) + ", not the record delimiter " + DelimiterName(record) +
                                       ": read as a line end inside a field, its record runs on into the next "
                                       "(--record-delimiter '\\n' --strip '\\r' ends records at both)");
    }

    if (chosen && plan.to.stream && host.output() != nullptr) {
        const std::string comment = "# document page " + std::to_string(page) + "\n";
        host.output()->WriteBlock(reinterpret_cast<const uint8_t*>(comment.data()), comment.size());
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

void TextLayers::NoteStraightQuotes(const CvtPacket& packet) {
    if (!plainExport_ || packet.code != stream::kTextRun) return;
    // The characters behind set 4's quote values, by their low byte.
    struct Quote {
        uint8_t lo;
        uint32_t unicode;
    };
    constexpr Quote kQuotes[] = {{0x1B, 0x2018}, {0x1C, 0x2019}, {0x1F, 0x201C}, {0x20, 0x201D}};
    const size_t count = std::min<size_t>(packet.count, kPacketDataSize / 2);
    // Most runs hold no set-4 value, and then no byte 0x04 at all: those are passed at once.
    if (std::memchr(packet.data, 0x04, 2 * count) == nullptr) return;
    for (size_t i = 0; i < count; ++i) {
        if (packet.data[2 * i + 1] != 0x04) continue;
        for (const Quote& quote : kQuotes)
            if (packet.data[2 * i] == quote.lo) losses_.Note(LossKind::StraightQuote, {}, quote.unicode);
    }
}

void TextLayers::Conclude(Host& host, ConversionResult* result) {
    const ConversionPlan& plan = *plan_;
    // The files' own byte counts where a transcoding stream stands between a file and a driver;
    // the output's last characters are encoded first, so that a loss among them is told too.
    if (transcodingInput_ != nullptr) result->bytesIn = transcodingInput_->source().BytesRead();
    if (transcodingOutput_ != nullptr) {
        transcodingOutput_->Finish();
        result->bytesOut = transcodingOutput_->TargetBytes();
    }
    // An end mark that stopped the import before the end of the input.
    if (result->ok() && plainImport_ && (plan.importOptions & kOptionRawInput) == 0 && host.input() != nullptr) {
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
        if (offset >= 0 && notRead > 0)
            result->warnings.push_back("warning: " + plan.inputName + ": the end mark 0x1A at byte " +
                                       std::to_string(offset) + " ended the import; " +
                                       Plural(static_cast<uint64_t>(notRead), "byte", "bytes") +
                                       " after it not read (--end-mark-is-character reads them as text)");
    }

    struct KindText {
        LossKind kind;
        bool input;
        const char* what;
    };
    const KindText kKinds[] = {
        {LossKind::InvalidInput, true, "byte sequence(s) that are no character of the input's encoding, replaced by '?'"},
        {LossKind::NotInDocumentPage, true, "character(s) that the document page can neither hold nor carry, replaced"},
        {LossKind::NoCharacter, true, "code(s) with no character in the input's code page, replaced"},
        {LossKind::NotInTargetPage, false, "character(s) with no code in the output's encoding, written as '?'"},
        {LossKind::NotPortable, false,
         "character(s) with no value of their own, stored with values that only this conversion knows"},
        {LossKind::StraightQuote, false, "typographic quote(s) written as ASCII quotes, as the plain-text and delimited exports write them"},
    };
    // A straightened quote is a replaced character of the output, counted as one.
    result->replacementsOut += losses_.Count(LossKind::StraightQuote);
    const bool stored = !plan.to.stream && !plainExport_;
    if (stored)
        for (uint32_t u : model_->reservedCharacters()) losses_.Note(LossKind::NotPortable, {}, u);
    std::string firstLoss;
    for (const KindText& k : kKinds) {
        const uint64_t count = losses_.Count(k.kind);
        if (count == 0 || (k.kind == LossKind::NotPortable && !stored)) continue;
        const std::string& file = k.input ? plan.inputName : plan.outputName;
        std::string where = DescribePlace(losses_.First(k.kind));
        if (!k.input && losses_.First(k.kind).line == 0 && !where.empty()) where = "output " + where;
        const std::string character = DescribeCharacter(losses_.FirstCharacter(k.kind));
        std::string first;
        if (!where.empty() || !character.empty()) {
            first = "; the first";
            if (!character.empty()) first += " " + character;
            if (!where.empty()) first += " at " + where;
        }
        const std::string line = file + ": " + std::to_string(count) + " " + k.what + first;
        if (firstLoss.empty()) firstLoss = line;
        result->warnings.push_back("warning: " + line);
    }
    if (plan.text.strict && !firstLoss.empty() && result->ok()) {
        result->failure = "--strict: " + firstLoss;
        result->warnings.clear();
    }
}

}  // namespace cvt
