// The identify command: each file planned as 'convert' plans it and run by the same runner into
// an output that keeps nothing, then told in one line (or one JSON line) from the run's findings.
#include "cli/identify.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "cli/findings_text.h"
#include "cli/formats.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/plan.h"
#include "cli/usage.h"
#include "host/conversion.h"
#include "host/host.h"
#include "host/streams.h"

namespace cvt::cli {
namespace {

// An output that keeps nothing and never fails: the conversion runs to its end as it would
// into a file, and no byte is written anywhere.
class DiscardOutput : public OutputStream {
protected:
    bool Emit(const uint8_t*, size_t) override { return true; }
};

// An output of the stream text form that keeps nothing but counts the delimited import's
// records: the lines whose packet is a record end (one packet a line, its name first).
class RecordCounter : public OutputStream {
public:
    uint64_t records() const { return records_; }

protected:
    bool Emit(const uint8_t* bytes, size_t size) override {
        static constexpr std::string_view kRecordEnd = "delimited-record-end";
        for (size_t i = 0; i < size; ++i) {
            const char c = static_cast<char>(bytes[i]);
            if (c == '\n') {
                matched_ = 0;
                atLineStart_ = true;
                continue;
            }
            if (atLineStart_ && matched_ < kRecordEnd.size() && c == kRecordEnd[matched_]) {
                if (++matched_ == kRecordEnd.size()) ++records_;
                continue;
            }
            atLineStart_ = false;
        }
        return true;
    }

private:
    uint64_t records_ = 0;
    size_t matched_ = 0;
    bool atLineStart_ = true;
};

// The files named: a folder stands for its regular files, in name order (not its subfolders).
std::vector<std::string> ExpandInputs(const std::vector<std::string>& inputs) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        std::error_code ec;
        if (input == "-" || !fs::is_directory(input, ec)) {
            files.push_back(input);
            continue;
        }
        std::vector<std::string> inFolder;
        for (const fs::directory_entry& entry : fs::directory_iterator(input, ec))
            if (entry.is_regular_file(ec)) inFolder.push_back(entry.path().generic_string());
        std::sort(inFolder.begin(), inFolder.end());
        files.insert(files.end(), inFolder.begin(), inFolder.end());
    }
    return files;
}

// What one file showed.
struct Look {
    std::string input;
    ConversionPlan plan;      // as given, before the first block completed it
    ConversionResult result;  // the run's findings, or its failure
    std::string problem;      // the file could not be planned or opened
    bool usage = false;       // the problem is a wrong command line
    std::optional<uint64_t> records;  // a delimited import's records
};

// Runs the plan on the file into *output, which is handed back once the run is over (a
// counter is read after it); false with *problem when the file cannot be opened.
bool RunOn(const ConversionPlan& plan, const std::string& input, std::unique_ptr<OutputStream>* output,
           ConversionResult* result, std::string* problem) {
    std::unique_ptr<InputStream> stream = FileInput(input, problem);
    if (!stream) return false;
    Host host;
    host.SetInput(std::move(stream));
    host.SetOutput(std::move(*output));
    *result = RunPlan(plan, host);
    *output = host.TakeOutput();
    return true;
}

bool IsDelimitedImport(const FormatChoice& from) { return !from.stream && from.id == kDelimitedFormat; }

Look LookAt(const ConvertOptions& given, const std::string& input) {
    Look look;
    look.input = input;
    ConvertOptions options = given;
    options.inputs = {input};
    options.output = "-";
    // Without -t the import alone is looked at: its packets go to the stream text form. A file
    // whose extension names no format is looked at as text (the line names the format).
    if (options.to.empty()) options.to = "stream";
    if (options.from.empty() && FormatOfExtension(input).empty()) options.from = "text";
    CommandPlan command;
    std::string error;
    const int status = BuildPlan(options, &command, &error);
    if (status != kExitSuccess) {
        look.problem = error;
        look.usage = status == kExitUsage;
        return look;
    }
    look.plan = command.conversion;
    look.plan.output = "";
    look.plan.outputName = "the output";
    // The records of a delimited import are counted in its stream text form: in the run itself
    // without -t, else in a run of its own.
    auto counter = std::make_unique<RecordCounter>();
    const RecordCounter* records = counter.get();
    const bool countInRun = IsDelimitedImport(look.plan.from) && look.plan.to.stream;
    std::unique_ptr<OutputStream> output;
    if (countInRun) output = std::move(counter);
    else output = std::make_unique<DiscardOutput>();
    if (!RunOn(look.plan, input, &output, &look.result, &look.problem))
        return look;
    if (!look.result.ok()) {
        look.problem = FailureLine(look.plan, look.result);
        return look;
    }
    if (countInRun) {
        look.records = records->records();
    } else if (IsDelimitedImport(look.plan.from)) {
        ConversionPlan dump = look.plan;
        dump.to = FormatChoice{true, 0, nullptr, "stream"};
        ConversionResult counted;
        output = std::move(counter);
        if (RunOn(dump, input, &output, &counted, &look.problem) && counted.ok())
            look.records = records->records();
    }
    return look;
}

// True when the conversion would lose something: a character not carried, or bytes after an
// end mark left unread (a stray quote or another line end is told, but loses nothing).
bool Loses(const Look& look) {
    const Findings& f = look.result.findings;
    return !look.problem.empty() || !f.losses.empty() || f.endMark.has_value();
}

// A message without the file name in front that every message of the conversion starts with.
std::string WithoutFile(const std::string& message, const std::string& file) {
    const std::string prefix = file + ": ";
    return message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message;
}

// A warning as the line tells it: without "warning: " and the file it names.
std::string WarningText(const Look& look, const std::string& warning) {
    const std::string text = warning.rfind("warning: ", 0) == 0 ? warning.substr(9) : warning;
    return WithoutFile(WithoutFile(text, look.plan.inputName), look.plan.outputName);
}

// "FILE (FORMAT to FORMAT): NOTES; N record(s); loses nothing", or each warning the
// conversion gives in its place, in the conversion's own words.
std::string TextLine(const Look& look, bool withTarget) {
    if (!look.problem.empty()) return look.input + ": " + look.problem;
    std::string line = look.input + " (" + look.plan.from.label + (withTarget ? " to " + look.plan.to.label : "") + ")";
    std::string told;
    for (const std::string& note : NoteLines(look.plan, look.result.findings))
        told += (told.empty() ? "" : "; ") + WithoutFile(note, look.plan.inputName);
    if (look.records) told += (told.empty() ? "" : "; ") + std::to_string(*look.records) + " record(s)";
    if (!told.empty()) line += ": " + told;
    const std::vector<std::string> warnings = WarningLines(look.plan, look.result.findings);
    if (warnings.empty()) return line + (withTarget ? "; loses nothing" : "; nothing lost in reading");
    for (const std::string& warning : warnings) line += "; " + WarningText(look, warning);
    return line;
}

const char* SourceName(EncodingSource source) {
    switch (source) {
    case EncodingSource::Plan: return "plan";
    case EncodingSource::ByteOrderMark: return "byte-order mark";
    case EncodingSource::Utf16Pattern: return "UTF-16 pattern";
    case EncodingSource::Content: return "content";
    case EncodingSource::MostlyUtf8: return "mostly UTF-8";
    case EncodingSource::Detector: return "detector";
    case EncodingSource::DetectorDistrusted: return "detector distrusted";
    case EncodingSource::DetectorLetters: return "detector letters";
    case EncodingSource::DetectorUnsure: return "detector unsure";
    case EncodingSource::NoDetectorMatch: return "no detector match";
    case EncodingSource::AsciiUnseen: return "ASCII first block";
    }
    return "";
}

const char* KindName(LossKind kind) {
    switch (kind) {
    case LossKind::InvalidInput: return "invalid input";
    case LossKind::NotInDocumentPage: return "not in document page";
    case LossKind::NoCharacter: return "no character";
    case LossKind::NotInTargetPage: return "not in output encoding";
    case LossKind::NotPortable: return "not portable";
    case LossKind::StraightQuote: return "straight quote";
    case LossKind::UnknownToDocumentPage: return "unknown to document page";
    case LossKind::DroppedNul: return "dropped NUL";
    case LossKind::StrayByte: return "stray byte";
    }
    return "";
}

std::string Number(int64_t n) { return std::to_string(n); }

// One JSON line: the file's findings as data, and the conversion's messages as it words them.
std::string JsonLine(const Look& look, bool withTarget) {
    std::string line = "{\"input\":" + JsonString(look.input) + ",\"from\":" + JsonString(look.plan.from.label);
    if (withTarget) line += ",\"to\":" + JsonString(look.plan.to.label);
    if (!look.problem.empty()) return line + ",\"status\":\"failed\",\"error\":" + JsonString(look.problem) + "}\n";
    const Findings& f = look.result.findings;
    const EncodingEvidence& e = f.encodingEvidence;
    line += ",\"encoding\":" + JsonString(f.encodingRead) + ",\"why\":\"" + SourceName(f.encoding) + "\"";
    if (!e.detectorAnswer.empty()) line += ",\"detector_answer\":" + JsonString(e.detectorAnswer);
    if (e.firstNotUtf8 >= 0) line += ",\"first_not_utf8\":" + Number(e.firstNotUtf8);
    if (f.encoding == EncodingSource::MostlyUtf8) line += ",\"stray_bytes\":" + Number(static_cast<int64_t>(e.strayBytes));
    line += ",\"document_page\":" + Number(f.documentPage);
    if (f.documentPageChosen != 0) line += ",\"document_page_lacks\":" + Number(static_cast<int64_t>(f.documentPageLacks));
    if (IsDelimitedImport(look.plan.from)) {
        const std::string record = f.recordDelimiterFound.empty() ? look.plan.importDelimiters.record : f.recordDelimiterFound;
        line += ",\"field_delimiter\":" + JsonString(look.plan.importDelimiters.field) +
                ",\"record_delimiter\":" + JsonString(record);
    }
    if (look.records) line += ",\"records\":" + Number(static_cast<int64_t>(*look.records));
    line += ",\"losses\":[";
    for (size_t i = 0; i < f.losses.size(); ++i) {
        const LossFinding& loss = f.losses[i];
        line += std::string(i == 0 ? "" : ",") + "{\"kind\":\"" + KindName(loss.kind) + "\",\"count\":" +
                Number(static_cast<int64_t>(loss.count));
        if (loss.first.line != 0)
            line += ",\"line\":" + Number(static_cast<int64_t>(loss.first.line)) +
                    ",\"column\":" + Number(static_cast<int64_t>(loss.first.column));
        if (loss.first.offset >= 0) line += std::string(",\"") + (IsInputLoss(loss.kind) ? "byte" : "output_byte") +
                                            "\":" + Number(loss.first.offset);
        const std::string character = DescribeCharacter(loss.character);
        if (!character.empty()) line += ",\"character\":" + JsonString(character);
        line += "}";
    }
    line += "],\"messages\":[";
    const std::vector<std::string> warnings = WarningLines(look.plan, f);
    for (size_t i = 0; i < warnings.size(); ++i) line += (i == 0 ? "" : ",") + JsonString(WarningText(look, warnings[i]));
    line += std::string("],\"status\":\"") + (Loses(look) ? "lossy" : "lossless") + "\",\"error\":null}\n";
    return line;
}

}  // namespace

int RunIdentify(const std::vector<std::string>& args) {
    ConvertOptions options;
    std::string error;
    switch (ParseArgs(args, kIdentify, &options, &error)) {
    case ParseResult::Help:
        std::fputs(IdentifyHelp().c_str(), stdout);
        return kExitSuccess;
    case ParseResult::Error:
        Say("identify: " + error);
        std::fputs("Try 'cvthost identify --help'.\n", stderr);
        return kExitUsage;
    case ParseResult::Run:
        break;
    }
    if (options.inputs.empty()) {
        Say("identify: no files given");
        std::fputs("Try 'cvthost identify --help'.\n", stderr);
        return kExitUsage;
    }
    const bool withTarget = !options.to.empty();
    FILE* report = nullptr;
    if (!options.report.empty()) {
        report = options.report == "-" ? stdout : std::fopen(options.report.c_str(), "ab");
        if (report == nullptr) {
            Say(options.report + ": cannot be written");
            return kExitFailure;
        }
    }
    int status = kExitSuccess;
    for (const std::string& input : ExpandInputs(options.inputs)) {
        if (input == "-") {
            Say("identify: reads files, not standard input ('-')");
            return kExitUsage;
        }
        const Look look = LookAt(options, input);
        if (look.usage) {
            Say("identify: " + look.problem);
            std::fputs("Try 'cvthost identify --help'.\n", stderr);
            if (report != nullptr && report != stdout) std::fclose(report);
            return kExitUsage;
        }
        if (Loses(look)) status = kExitFailure;
        if (report != stdout) std::fputs((Printable(TextLine(look, withTarget)) + "\n").c_str(), stdout);
        if (report != nullptr) std::fputs(JsonLine(look, withTarget).c_str(), report);
    }
    if (report != nullptr && report != stdout && std::fclose(report) != 0) {
        Say(options.report + ": write error");
        return kExitFailure;
    }
    return status;
}

}  // namespace cvt::cli
