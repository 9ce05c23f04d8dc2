// The bytes that the plain-text export writes of its own: line ends, fill and the characters
// it puts in for functions. Used by the text writer, the layout and the delimited writer.
#pragma once

#include <cstdint>

constexpr uint8_t kTabByte = 0x09;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kEndOfFileByte = 0x1A;
constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kHyphenByte = 0x2D;
constexpr uint8_t kDot = 0x2E;
