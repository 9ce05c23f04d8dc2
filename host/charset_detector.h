// The platform's charset detector, asked about text that has no byte-order mark and is not
// UTF-8: the uchardet library on Linux, the system's MLang detector on Windows. Its answer is
// only a name; what the host makes of it (trusted or not, the encoding it reads) is decided in
// encoding_detection.cpp, the same on both platforms.
#pragma once

#include <string>
#include <string_view>

namespace cvt {

// Who answers, for messages: "uchardet" or "Windows".
extern const char kCharsetDetector[];

// The detector's name for the encoding of the bytes, in upper case as it gives it
// ("EUC-JP", "SHIFT_JIS", "WINDOWS-1251", or "CP1251" on Windows); "" when it finds none.
std::string DetectCharset(std::string_view bytes);

}  // namespace cvt
