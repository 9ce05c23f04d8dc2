// The fixed table from encodings to document pages.
#include "host/encoding_pages.h"

#include <cctype>

namespace cvt {
namespace {

// The name as the table compares it: upper case, without separators.
std::string Folded(std::string_view name) {
    std::string folded;
    for (char c : name) {
        if (c == '-' || c == '_' || c == ' ' || c == '.') continue;
        folded.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return folded;
}

}  // namespace

// Each Windows page takes the legacy encodings of its script: the East Asian multi-byte
// encodings go to the Windows page that holds their repertoire (a superset, or the nearest
// one), the single-byte ones to the Windows page of their language group.
const std::vector<EncodingPageRow>& EncodingPageTable() {
    static const std::vector<EncodingPageRow> kTable = {
        {932, {"EUC-JP", "EUCJP-MS", "EUC-JISX0213", "ISO-2022-JP", "ISO-2022-JP-1", "ISO-2022-JP-2",
               "ISO-2022-JP-3", "Shift_JIS", "SJIS", "SHIFT_JISX0213", "CP932", "WINDOWS-31J", "MS932"}},
        {949, {"EUC-KR", "UHC", "CP949", "ISO-2022-KR", "JOHAB", "CP1361"}},
        {936, {"GB2312", "EUC-CN", "GBK", "CP936", "GB18030", "ISO-2022-CN", "ISO-2022-CN-EXT", "HZ"}},
        {950, {"Big5", "CP950", "BIG5-HKSCS", "EUC-TW"}},
        {1251, {"KOI8-R", "KOI8-U", "KOI8-RU", "ISO-8859-5", "CP866", "IBM866", "CP855", "MAC-CYRILLIC",
                "CP10007", "WINDOWS-1251", "CP1251"}},
        {1250, {"ISO-8859-2", "CP852", "IBM852", "MAC-CENTRALEUROPE", "ISO-8859-16", "WINDOWS-1250", "CP1250"}},
        {1253, {"ISO-8859-7", "CP737", "CP869", "WINDOWS-1253", "CP1253"}},
        {1254, {"ISO-8859-9", "CP857", "WINDOWS-1254", "CP1254"}},
        {1255, {"ISO-8859-8", "ISO-8859-8-I", "CP862", "WINDOWS-1255", "CP1255"}},
        {1256, {"ISO-8859-6", "CP864", "WINDOWS-1256", "CP1256"}},
        {1257, {"ISO-8859-4", "ISO-8859-13", "CP775", "WINDOWS-1257", "CP1257"}},
        {1258, {"TCVN", "VISCII", "WINDOWS-1258", "CP1258"}},
        {874, {"TIS-620", "ISO-8859-11", "CP874", "WINDOWS-874"}},
        {1252, {"ISO-8859-1", "LATIN1", "ISO-8859-15", "LATIN-9", "CP437", "IBM437", "CP850", "IBM850", "CP858",
                "CP860", "CP861", "CP863", "CP865", "MACINTOSH", "MAC", "MACROMAN", "WINDOWS-1252", "CP1252",
                "US-ASCII", "ASCII"}},
    };
    return kTable;
}

uint16_t TablePageOf(std::string_view encoding) {
    const std::string wanted = Folded(encoding);
    if (wanted.empty()) return 0;
    for (const EncodingPageRow& row : EncodingPageTable())
        for (std::string_view name : row.encodings)
            if (Folded(name) == wanted) return row.page;
    return 0;
}

uint16_t DocumentPageOf(const TextEncoding& encoding) {
    if (encoding.isPage) return encoding.page;
    return TablePageOf(encoding.iconvName);
}

}  // namespace cvt
