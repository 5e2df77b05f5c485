// Writes the screen layout (screen_layout.h) as JSON, for the tests that are
// not C++:
//   {"rows_per_screen":[...], "interlude_after_screens":N,
//    "screens":[[{"kind","prefix","indent","body","terminator","width"},...],...],
//    "colour_points":[{"screen","row","first","last","colour","bright","text"},...],
//    "colours":["black","red",...], "pre_prompt":"...", "remark":"..."}
// Strings are UTF-8 (escapes and bells as JSON escapes), null where a row has
// none; indent -1: none; last -1: to the end of the row; colour a name from
// "colours", whose order is the driver's colour numbers.
// Usage: screen_layout_json OUTPUT
#include "screen_layout.h"

#include <cstdio>
#include <iterator>
#include <string>

namespace {

using namespace screen_layout;

std::string quoted_json(const char* text) {
    if (!text) return "null";
    std::string out = "\"";
    for (const char* at = text; *at; ++at) {
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string quoted_json(const char8_t* text) { return quoted_json(reinterpret_cast<const char*>(text)); }

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::empty: return "empty";
        case Kind::quoted: return "quoted";
        case Kind::prose: return "prose";
        case Kind::banner: return "banner";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: screen_layout_json OUTPUT\n", stderr);
        return 2;
    }
    std::string json = "{\"rows_per_screen\":[";
    for (std::size_t s = 0; s < std::size(layouts); ++s) json += (s ? "," : "") + std::to_string(layouts[s]->size());
    json += "],\n\"interlude_after_screens\":" + std::to_string(interlude_after_screens);
    json += ",\n\"screens\":[";
    for (std::size_t s = 0; s < std::size(layouts); ++s) {
        json += s ? ",\n [" : "\n [";
        for (std::size_t r = 0; r < layouts[s]->size(); ++r) {
            const Row& row = (*layouts[s])[r];
            json += std::string(r ? ",\n  " : "\n  ") + "{\"kind\":\"" + kind_name(row.kind) +
                    "\",\"prefix\":" + quoted_json(row.prefix) + ",\"indent\":" + std::to_string(row.indent) +
                    ",\"body\":" + quoted_json(row.body) + ",\"terminator\":" + quoted_json(row.terminator) +
                    ",\"width\":" + std::to_string(row.width) + "}";
        }
        json += "]";
    }
    json += "],\n\"colour_points\":[";
    bool first = true;
    for (const Painted& p : painted) {
        json += std::string(first ? "\n " : ",\n ") + "{\"screen\":" + std::to_string(p.screen) +
                ",\"row\":" + std::to_string(p.row) + ",\"first\":" + std::to_string(p.first) +
                ",\"last\":" + std::to_string(p.last) + ",\"colour\":" + quoted_json(colour_names[p.colour]) +
                ",\"bright\":" + (p.bright ? "true" : "false") + ",\"text\":" + quoted_json(p.text) + "}";
        first = false;
    }
    json += "],\n\"colours\":[";
    for (int c = 0; c < 8; ++c) json += (c ? "," : "") + quoted_json(colour_names[c]);
    json += "],\n\"pre_prompt\":" + quoted_json(pre_prompt) + ",\n\"remark\":" + quoted_json(closing_remark) + "}\n";

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(json.data(), 1, json.size(), out) == json.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
