// cvthost's messages on standard error. Every message passes through Printable, so that bytes
// of an input, a file name or an argument never reach the terminal as control sequences.
#pragma once

#include <string>
#include <string_view>

namespace cvt::cli {

// The text with every byte that is not printable written as \xHH: the C0 controls, DEL, and
// every byte that is not part of a valid UTF-8 sequence of a printable character (C1 controls
// included). A backslash stays as it is.
std::string Printable(std::string_view text);

// "cvthost: MESSAGE" and a line end on standard error.
void Say(const std::string& message);

// Text as a JSON string, with its quotes; bytes that are not valid UTF-8 become \u00HH escapes
// of their byte values, so that the line stays valid JSON.
std::string JsonString(std::string_view text);

}  // namespace cvt::cli
