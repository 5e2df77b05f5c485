// The locale's character set, through the C library or iconv (locale_charset.h).
#include "locale_charset.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iconv.h>
#include <initializer_list>
#include <langinfo.h>

namespace console {
namespace {

int byte_in_locale(char32_t character) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(character), &state);
    return length == 1 ? static_cast<unsigned char>(bytes[0]) : -1;
}

char32_t character_in_locale(unsigned char byte) {
    const char bytes[1] = {static_cast<char>(byte)};
    wchar_t character = 0;
    std::mbstate_t state{};
    return std::mbrtowc(&character, bytes, 1, &state) == 1 ? static_cast<char32_t>(character) : 0;
}

// A locale that is named but not installed (usual over ssh: the client
// sends its LANG, the server lacks it) still names its set after the dot,
// "fi_FI.ISO-8859-1@euro" as the C library reads it; iconv knows the set
// without the locale. The name is that of LC_ALL, else LC_CTYPE, else LANG,
// the first one set and not empty.
struct NamedSet {
    iconv_t to = reinterpret_cast<iconv_t>(-1);    // from UTF-32LE
    iconv_t from = reinterpret_cast<iconv_t>(-1);  // to UTF-32LE
};

NamedSet named;

// One UTF-32 (little-endian) character through `conversion`, or one byte.
size_t convert(iconv_t conversion, const char* in, size_t in_size, char* out, size_t out_size) {
    iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    char* from = const_cast<char*>(in);
    char* to = out;
    size_t to_left = out_size;
    if (iconv(conversion, &from, &in_size, &to, &to_left) == static_cast<size_t>(-1) || in_size != 0) return 0;
    return out_size - to_left;
}

int byte_in_named_set(char32_t character) {
    const char in[4] = {static_cast<char>(character), static_cast<char>(character >> 8),
                        static_cast<char>(character >> 16), static_cast<char>(character >> 24)};
    char out[8];
    return convert(named.to, in, 4, out, sizeof out) == 1 ? static_cast<unsigned char>(out[0]) : -1;
}

char32_t character_in_named_set(unsigned char byte) {
    const char in[1] = {static_cast<char>(byte)};
    unsigned char out[8];
    if (convert(named.from, in, 1, reinterpret_cast<char*>(out), sizeof out) != 4) return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24);
}

// Whether the set named is one byte a character with more than ASCII: every
// byte is a character or none, never the start of a longer one.
bool named_set_is_eight_bit() {
    int beyond_ascii = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char in[1] = {static_cast<char>(byte)};
        char* from = const_cast<char*>(in);
        size_t from_left = 1;
        char out[8];
        char* to = out;
        size_t to_left = sizeof out;
        iconv(named.from, nullptr, nullptr, nullptr, nullptr);
        if (iconv(named.from, &from, &from_left, &to, &to_left) == static_cast<size_t>(-1)) {
            if (errno == EINVAL) return false;  // the start of a multibyte character
            continue;                           // no character
        }
        if (byte >= 128 && to_left != sizeof out) ++beyond_ascii;
    }
    return beyond_ascii > 0;
}

bool take_the_named_set(EightBitCharset* set) {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name && *name) break;
    }
    const char* dot = name ? std::strchr(name, '.') : nullptr;
    if (!dot) return false;
    char set_name[64];
    size_t length = 0;
    for (const char* at = dot + 1; *at && *at != '@' && length < sizeof set_name - 1; ++at) set_name[length++] = *at;
    set_name[length] = 0;
    named.to = iconv_open(set_name, "UTF-32LE");
    named.from = iconv_open("UTF-32LE", set_name);
    if (named.to == reinterpret_cast<iconv_t>(-1) || named.from == reinterpret_cast<iconv_t>(-1) ||
        !named_set_is_eight_bit())
        return false;
    build_eight_bit_charset(byte_in_named_set, character_in_named_set, set);
    return true;
}

}  // namespace

bool take_the_locales_set(EightBitCharset* set) {
    if (!std::setlocale(LC_CTYPE, "")) return take_the_named_set(set);
    const char* codeset = nl_langinfo(CODESET);
    const bool ascii = std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0;
    if (MB_CUR_MAX != 1 || ascii) return false;
    build_eight_bit_charset(byte_in_locale, character_in_locale, set);
    return true;
}

}  // namespace console
