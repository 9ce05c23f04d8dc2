// The text form of a packet stream: one packet per line, readable names for the codes, every
// data byte kept. Load(Dump(s)) == s for every stream whose text runs fit a packet's buffer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/iconv_character_model.h"
#include "host/packet.h"

namespace cvt {

// The most values a loaded text run holds: a full data buffer. A longer text line is loaded as
// several runs, as an import would send them.
constexpr size_t kMaxRunValues = kPacketDataSize / 2;

std::string DumpPacket(const Packet& packet);
std::string DumpStream(const std::vector<Packet>& packets);

// Parses one line, appending its packets (none for a blank or comment line, several for a long
// text run); false with *error ("column N: ...") for a bad line, nothing appended. Characters
// outside ASCII in strings are mapped through the model's document page; without a model they
// are an error.
bool LoadStreamLine(std::string_view line, std::vector<Packet>* packets, std::string* error,
                    const IconvCharacterModel* model = nullptr);

// Parses a whole text; false with *error ("line N, column M: ...") on the first bad line.
bool LoadStream(std::string_view text, std::vector<Packet>* packets, std::string* error,
                const IconvCharacterModel* model = nullptr);

// Sink that writes each packet's line to an output stream.
class DumpSink : public PacketSink {
public:
    explicit DumpSink(OutputStream* out) : out_(out) {}
    uint16_t Put(CvtContext* ctx) override;

private:
    OutputStream* out_;
    std::string line_;  // the line being written, kept for its capacity
};

}  // namespace cvt
