// The text form of a packet stream: one packet per line, readable names for the codes, every
// data byte kept. Load(Dump(s)) == s for every stream.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/packet.h"

namespace cvt {

std::string DumpPacket(const Packet& packet);
std::string DumpStream(const std::vector<Packet>& packets);

// Parses a whole text; false with *error ("line N: ...") on the first bad line.
bool LoadStream(std::string_view text, std::vector<Packet>* packets, std::string* error);

// Parses one line (without its line end) and appends its packets: none for a blank or comment
// line. False with *error (without a line number) when the line is bad.
bool LoadStreamLine(std::string_view line, std::vector<Packet>* packets, std::string* error);

// Sink that writes each packet's line to an output stream.
class DumpSink : public PacketSink {
public:
    explicit DumpSink(OutputStream* out) : out_(out) {}
    uint16_t Put(CvtContext* ctx) override;

private:
    OutputStream* out_;
};

}  // namespace cvt
