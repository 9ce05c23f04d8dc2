// Operations of the plain-text import reader, shared with the delimited filter.
#pragma once

#include <cstdint>

void FlushText();
void SendPacket(uint8_t code, uint8_t subcode);

// The delimited filter (delimited_filter.cpp): 0xFF when it consumed the byte, 0 otherwise.
uint8_t CheckDelimiters(uint8_t b);
