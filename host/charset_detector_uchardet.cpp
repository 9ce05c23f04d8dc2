// The charset detector on Linux: the uchardet library, fed the whole block at once.
#include "host/charset_detector.h"

#include <uchardet/uchardet.h>

#include <cctype>
#include <memory>

namespace cvt {

const char kCharsetDetector[] = "uchardet";

std::string DetectCharset(std::string_view bytes) {
    const std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
    if (!detector) return "";
    if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) return "";
    uchardet_data_end(detector.get());
    const char* found = uchardet_get_charset(detector.get());
    std::string name = found != nullptr ? found : "";
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace cvt
