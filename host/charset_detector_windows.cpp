// The charset detector on Windows: the system's MLang (IMultiLanguage2::DetectInputCodepage),
// which answers with a Windows code page. A Windows without it (or one that does not find
// anything) gives no answer, and the host falls back as it tells.
#include "host/charset_detector.h"

#include <windows.h>
#include <mlang.h>

#include <climits>

namespace cvt {
namespace {

// IMultiLanguage2's interface id, which the import libraries leave out.
const IID kMultiLanguage2 = {0xDCCFC164, 0x2B38, 0x11D2, {0xB7, 0xEC, 0x00, 0xC0, 0x4F, 0x8F, 0x5D, 0x9A}};

// The code page the most confident of MLang's answers gives; 0 when none.
UINT AskMultiLanguage(std::string_view bytes) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    UINT found = 0;
    IMultiLanguage2* detector = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER, kMultiLanguage2,
                                   reinterpret_cast<void**>(&detector))) &&
        detector != nullptr) {
        DetectEncodingInfo info[8] = {};
        INT scores = 8;
        INT size = bytes.size() > INT_MAX ? INT_MAX : static_cast<INT>(bytes.size());
        if (detector->DetectInputCodepage(MLDETECTCP_8BIT | MLDETECTCP_DBCS, 0, const_cast<CHAR*>(bytes.data()), &size,
                                          info, &scores) == S_OK) {
            INT best = -1;
            for (INT i = 0; i < scores && i < 8; ++i) {
                if (info[i].nConfidence > best) {
                    best = info[i].nConfidence;
                    found = info[i].nCodePage;
                }
            }
        }
        detector->Release();
    }
    if (SUCCEEDED(init)) CoUninitialize();
    return found;
}

}  // namespace

const char kCharsetDetector[] = "Windows";

std::string DetectCharset(std::string_view bytes) {
    const UINT page = AskMultiLanguage(bytes);
    if (page == 0) return "";
    if (page == 51932) return "EUC-JP";
    if (page == 51949) return "EUC-KR";
    if (page == 20866) return "KOI8-R";
    if (page == 21866) return "KOI8-U";
    if (page >= 28591 && page <= 28605) return "ISO-8859-" + std::to_string(page - 28590);
    if (page == 50220 || page == 50221 || page == 50222) return "ISO-2022-JP";
    if (page == 65001) return "UTF-8";
    return "CP" + std::to_string(page);
}

}  // namespace cvt
