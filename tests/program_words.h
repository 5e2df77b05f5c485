// The program's words for the C++ tests and benches, from invite-facts
// (`invite-facts words`): the pre-prompt and the interlude's remark as UTF-8,
// the bell and the line feed as written. The facts test holds them against
// the screen layout (screen_layout.h), where a change of wording is made.
#ifndef INVITE_TESTS_PROGRAM_WORDS_H
#define INVITE_TESTS_PROGRAM_WORDS_H

#include "../console/cp437.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace program_words {

struct Words {
    std::string pre_prompt, remark;
};

// The string value named `name` in invite-facts' JSON, its escapes undone.
inline std::string json_string(const std::string& json, const std::string& name) {
    std::string text;
    std::size_t at = json.find("\"" + name + "\":\"");
    if (at == std::string::npos) return text;
    for (at += name.size() + 4; at < json.size() && json[at] != '"'; ++at) {
        if (json[at] != '\\' || at + 1 == json.size()) {
            text += json[at];
        } else if (json[++at] == 'u') {
            char utf8[4];
            const char32_t code = static_cast<char32_t>(std::strtoul(json.substr(at + 1, 4).c_str(), nullptr, 16));
            text.append(utf8, cp437::append_utf8(utf8, code));
            at += 4;
        } else {
            text += json[at];
        }
    }
    return text;
}

// Words in the sets the program writes them in: code page 437 (a
// redirected run, a door), ISO 8859-1 (a Latin-1 terminal); and as a
// terminal shows them, the bell and the line feed left out.
inline std::string in_code_page_437(const std::string& utf8) {
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto character = cp437::decode_utf8(utf8.data() + at, static_cast<unsigned>(utf8.size() - at));
        bytes += static_cast<char>(cp437::from_unicode(character.code));
        at += character.length;
    }
    return bytes;
}
inline std::string in_latin1(const std::string& utf8) {
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto character = cp437::decode_utf8(utf8.data() + at, static_cast<unsigned>(utf8.size() - at));
        bytes += static_cast<char>(character.code < 0x100 ? character.code : U'?');
        at += character.length;
    }
    return bytes;
}
inline std::string shown(std::string bytes) {
    std::erase_if(bytes, [](char c) { return c == '\a' || c == '\n'; });
    return bytes;
}

// Asks the invite-facts at `facts_binary`; empty words if it cannot tell.
inline Words words_of(const char* facts_binary) {
    std::string json;
    if (FILE* facts = popen((std::string("'") + facts_binary + "' words").c_str(), "r")) {
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, facts)) > 0;) json.append(chunk, got);
        pclose(facts);
    }
    return {json_string(json, "pre_prompt"), json_string(json, "remark")};
}

}  // namespace program_words

#endif
