// libFuzzer target for the key decoder, fed the way a terminal reader feeds
// it: bytes arrive in chunks; after each chunk the reader decodes what it
// has, with more_may_follow true; when the decoder asks for more (returns 0)
// the reader waits, and either the next chunk comes in time or the wait
// expires and it asks again with more_may_follow false.
//
// Input layout: byte 0, low nibble, is the number of chunk headers that
// follow; each header byte gives a chunk length (low 6 bits + 1) and, in its
// top bit, whether the lone-Esc wait expires after that chunk. The rest is
// the byte stream; what the headers leave over is one last chunk, after
// which input ends (the wait always expires).
//
// Checked on every input: every call stays inside its bytes (each call gets
// an exact-size heap copy, so AddressSanitizer sees any read past it), a
// decided key spans 1..key_sequence_max bytes and gives one code or two (0
// and a scan code), asking for more leaves the key alone and happens only
// below key_sequence_max bytes and never once input has ended, every byte is
// consumed, printable ASCII and whole UTF-8 characters are one key each, and
// the keys are the same however the bytes were split, up to the points where
// the wait expired and forced a decision.
#include "cp437.h"
#include "terminal_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

using console::decode_key;
using console::key_sequence_max;
using console::KeyCodes;

struct Key {
    std::size_t offset;  // where in the stream the key starts
    unsigned length;
    unsigned count;
    unsigned char code[2];
    bool operator==(const Key& other) const {
        return offset == other.offset && length == other.length && count == other.count &&
               code[0] == other.code[0] && (count < 2 || code[1] == other.code[1]);
    }
};

[[noreturn]] void fail(const char* what, const unsigned char* bytes, std::size_t size) {
    std::fprintf(stderr, "key decoder: %s; bytes:", what);
    for (std::size_t i = 0; i < size && i < 64; ++i) std::fprintf(stderr, " %02x", bytes[i]);
    std::fprintf(stderr, "\n");
    std::abort();
}

// Length of the well-formed UTF-8 character of two or more bytes at bytes,
// or 0 if there is none there.
unsigned utf8_character_length(const unsigned char* bytes, std::size_t size) {
    const cp437::Utf8Character character = cp437::decode_utf8(bytes, static_cast<unsigned>(size));
    return character.status == cp437::Utf8Character::ok && character.length >= 2 ? character.length : 0;
}

// One call of the decoder on an exact-size heap copy of bytes, with the
// checks that hold for every call.
unsigned decode_checked(const unsigned char* bytes, std::size_t size, bool more_may_follow,
                        KeyCodes* key) {
    if (size == 0) fail("the reader asked about no bytes", bytes, size);
    const std::unique_ptr<unsigned char[]> copy(new unsigned char[size]);
    std::memcpy(copy.get(), bytes, size);
    KeyCodes sentinel;
    sentinel.code[0] = 0xA5;
    sentinel.code[1] = 0x5A;
    sentinel.count = 0xDEADu;
    *key = sentinel;
    const unsigned consumed =
        decode_key(copy.get(), static_cast<unsigned>(size), more_may_follow, key);
    if (std::memcmp(copy.get(), bytes, size) != 0) fail("the decoder wrote to its input", bytes, size);
    if (consumed == 0) {
        if (!more_may_follow) fail("no key decided although no more bytes will come", bytes, size);
        if (size >= key_sequence_max) fail("asked for more with key_sequence_max bytes in hand", bytes, size);
        if (std::memcmp(key, &sentinel, sizeof sentinel) != 0) fail("asked for more but changed the key", bytes, size);
        return 0;
    }
    if (consumed > size) fail("consumed more bytes than it was given", bytes, size);
    if (consumed > key_sequence_max) fail("a key longer than key_sequence_max", bytes, size);
    if (key->count != 1 && key->count != 2) fail("a key with neither one code nor two", bytes, size);
    if (key->count == 2 && key->code[0] != 0) fail("a two-code key whose first code is not 0", bytes, size);
    return consumed;
}

// Decodes the whole stream the way a reader does, given the chunk lengths
// and after which chunks the wait expires. Records every key, and the
// offsets at which an expired wait forced a decision.
std::vector<Key> read_stream(const unsigned char* stream, std::size_t size,
                             const std::vector<std::size_t>& chunk_ends,
                             const std::vector<bool>& wait_expires,
                             std::vector<std::size_t>* forced_at) {
    std::vector<Key> keys;
    std::size_t start = 0;  // first byte not yet consumed
    for (std::size_t chunk = 0; chunk < chunk_ends.size(); ++chunk) {
        const std::size_t available = chunk_ends[chunk];
        while (start < available) {
            KeyCodes codes;
            unsigned consumed = decode_checked(stream + start, available - start, true, &codes);
            if (consumed == 0) {
                if (!wait_expires[chunk]) break;  // the next chunk comes in time
                consumed = decode_checked(stream + start, available - start, false, &codes);
                if (available < size) forced_at->push_back(start);
            }
            keys.push_back(Key{start, consumed, codes.count, {codes.code[0], codes.code[1]}});
            start += consumed;
        }
    }
    if (start != size) fail("bytes left unconsumed at the end of input", stream, size);
    return keys;
}

// The keys of bytes [from, size) delivered in one read, input ending after.
const std::vector<Key>& at_once(const unsigned char* stream, std::size_t size, std::size_t from,
                                std::map<std::size_t, std::vector<Key>>* cache) {
    auto found = cache->find(from);
    if (found != cache->end()) return found->second;
    std::vector<std::size_t> forced;
    std::vector<Key> keys = read_stream(stream + from, size - from, {size - from}, {true}, &forced);
    for (Key& key : keys) key.offset += from;
    return cache->emplace(from, std::move(keys)).first->second;
}

// What holds for a key seen with all the bytes after it in hand: ordinary
// characters are one key giving their own code, a UTF-8 character one key.
void check_whole_characters(const unsigned char* stream, std::size_t size,
                            const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        const unsigned char* at = stream + key.offset;
        const unsigned char first = *at;
        if (first >= 0x20 && first <= 0x7E) {
            if (key.length != 1 || key.count != 1 || key.code[0] != first)
                fail("a printable ASCII byte is not one key of its own code", at, size - key.offset);
        }
        const unsigned utf8 = utf8_character_length(at, size - key.offset);
        if (utf8 != 0 && (key.length != utf8 || key.count != 1))
            fail("a UTF-8 character is not one key of one code", at, size - key.offset);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t headers = data[0] & 0x0Fu;
    if (size < 1 + headers) return 0;
    const unsigned char* stream = data + 1 + headers;
    const std::size_t stream_size = size - 1 - headers;
    if (stream_size == 0) return 0;

    std::vector<std::size_t> chunk_ends;
    std::vector<bool> wait_expires;
    std::size_t end = 0;
    for (std::size_t i = 0; i < headers && end < stream_size; ++i) {
        const unsigned char header = data[1 + i];
        end += (header & 0x3Fu) + 1u;
        if (end > stream_size) end = stream_size;
        chunk_ends.push_back(end);
        wait_expires.push_back((header & 0x80u) != 0);
    }
    if (chunk_ends.empty() || chunk_ends.back() != stream_size) {
        chunk_ends.push_back(stream_size);
        wait_expires.push_back(true);
    }
    wait_expires.back() = true;  // input ends: nothing more will come

    std::map<std::size_t, std::vector<Key>> references;
    const std::vector<Key>& whole = at_once(stream, stream_size, 0, &references);
    check_whole_characters(stream, stream_size, whole);

    std::vector<std::size_t> forced_at;
    const std::vector<Key> split = read_stream(stream, stream_size, chunk_ends, wait_expires, &forced_at);

    // Between forced decisions the split keys are exactly those of the same
    // bytes read at once: from the stream's start, or from the end of the
    // key a forced decision made, up to the next forced decision.
    std::size_t next_forced = 0;
    std::size_t reference_index = 0;
    const std::vector<Key>* reference = &whole;
    for (const Key& key : split) {
        if (next_forced < forced_at.size() && key.offset == forced_at[next_forced]) {
            ++next_forced;
            const std::size_t segment_from = key.offset + key.length;
            reference = segment_from < stream_size
                            ? &at_once(stream, stream_size, segment_from, &references)
                            : nullptr;
            reference_index = 0;
            continue;
        }
        if (reference == nullptr || reference_index >= reference->size() ||
            !((*reference)[reference_index] == key))
            fail("keys differ with the bytes split across reads", stream + key.offset,
                 stream_size - key.offset);
        ++reference_index;
    }
    if (next_forced != forced_at.size())
        fail("a forced decision is not where a key starts", stream, stream_size);
    if (reference != nullptr && reference_index != reference->size())
        fail("fewer keys with the bytes split across reads", stream, stream_size);
    return 0;
}
