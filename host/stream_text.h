// The text form of a packet stream: one packet per line, readable names for the codes, every
// data byte kept. Load(Dump(s)) == s for every stream whose text runs fit a packet's buffer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/code_page_character_model.h"
#include "host/packet.h"

namespace cvt {

std::string DumpPacket(const Packet& packet);
std::string DumpStream(const std::vector<Packet>& packets);

// Parses one line, appending its packets (none for a blank or comment line, several for a long
// text run); false with *error ("column N: ...") for a bad line, nothing appended. Characters
// outside ASCII in strings are mapped through the model's document page; without a model they
// are an error.
bool LoadStreamLine(std::string_view line, std::vector<Packet>* packets, std::string* error,
                    const CodePageCharacterModel* model = nullptr);

// Parses a whole text; false with *error ("line N, column M: ...") on the first bad line.
bool LoadStream(std::string_view text, std::vector<Packet>* packets, std::string* error,
                const CodePageCharacterModel* model = nullptr);

// Sink that writes each packet's line to an output stream: every packet that one import puts,
// in order (it follows the data's extent from packet to packet, see DataExtentTracker). Lines
// are gathered in a block and handed to the stream a block at a time; Finish hands over the
// rest, and the import's end must call it before the stream is flushed.
class DumpSink : public PacketSink {
public:
    explicit DumpSink(OutputStream* out) : out_(out) {}
    ~DumpSink() override {
        if (used_ != 0) Finish();
    }
    uint16_t Put(CvtContext* ctx) override;
    // Writes the lines gathered so far to the stream; its status.
    uint16_t Finish();

private:
    OutputStream* out_;
    DataExtentTracker extent_;
    std::vector<char> block_ = std::vector<char>(kBlockSize);  // lines not yet written
    size_t used_ = 0;                                          // bytes of block_ they fill
    static constexpr size_t kBlockSize = 64 * 1024;
};

}  // namespace cvt
