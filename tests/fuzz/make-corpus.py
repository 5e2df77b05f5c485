#!/usr/bin/python3
"""Writes the key decoder fuzzer's seed corpus (corpus/): what real terminals
send for keys, whole and split across reads, in the fuzzer's input layout
(byte 0: number of chunk headers; each header: chunk length - 1 in its low
6 bits, top bit set when the lone-Esc wait expires after that chunk)."""
import os

E = b"\x1b"
SEQUENCES = {
    # xterm: normal and application cursor keys, editing keys, F-keys, modifiers
    "xterm-arrows": E + b"[A" + E + b"[B" + E + b"[C" + E + b"[D",
    "xterm-app-arrows": E + b"OA" + E + b"OB" + E + b"OC" + E + b"OD",
    "xterm-home-end": E + b"[H" + E + b"[F" + E + b"OH" + E + b"OF",
    "xterm-editing": E + b"[2~" + E + b"[3~" + E + b"[5~" + E + b"[6~",
    "xterm-f1-f4": E + b"OP" + E + b"OQ" + E + b"OR" + E + b"OS",
    "xterm-f5-f12": E + b"[15~" + E + b"[17~" + E + b"[18~" + E + b"[19~" + E + b"[20~"
                    + E + b"[21~" + E + b"[23~" + E + b"[24~",
    "xterm-modified-arrows": E + b"[1;2A" + E + b"[1;3B" + E + b"[1;5C" + E + b"[1;6D"
                             + E + b"[1;7A" + E + b"[1;8B",
    "xterm-modified-fkeys": E + b"[1;2P" + E + b"[1;5Q" + E + b"[15;2~" + E + b"[24;5~"
                            + E + b"[3;5~" + E + b"[5;3~",
    "xterm-modify-other-keys": E + b"[27;5;13~" + E + b"[13;5u",
    # the Linux console
    "linux-fkeys": E + b"[[A" + E + b"[[B" + E + b"[[C" + E + b"[[D" + E + b"[[E",
    "linux-home-end": E + b"[1~" + E + b"[4~",
    # rxvt
    "rxvt-home-end": E + b"[7~" + E + b"[8~",
    "rxvt-shift-arrows": E + b"[a" + E + b"[b" + E + b"[c" + E + b"[d",
    "rxvt-ctrl-arrows": E + b"Oa" + E + b"Ob" + E + b"Oc" + E + b"Od",
    "rxvt-fkeys": E + b"[11~" + E + b"[12~" + E + b"[13~" + E + b"[14~" + E + b"[23$"
                  + E + b"[11^" + E + b"[2@",
    # screen and tmux
    "screen-keys": E + b"[1~" + E + b"[4~" + E + b"OP" + E + b"[A",
    "tmux-xterm-keys": E + b"[1;5A" + E + b"[1;2H" + E + b"[5;5~",
    # typed characters
    "utf8-letters": "ä ö € Ä Ö å".encode(),
    "lone-esc": E,
    "esc-then-key": E + b"x",
    "alt-x": E + b"x" + E + b"X" + E + b"1",
    "alt-utf8": E + "ä".encode(),
    "double-esc": E + E,
    "alt-arrow-esc-prefix": E + E + b"[A",
    "control-keys": b"\x03\x1a\x1c\r\n\t\x7f\x08\x00",
    "typing-mixed": b"hello" + E + b"[A" + "ä€".encode() + E + b"[15~q",
    # malformed, unfinished, overlong, and what is not a key at all
    "csi-overlong": E + b"[" + b"9" * 40 + b"~",
    "csi-unfinished": E + b"[1;5",
    "csi-bare": E + b"[",
    "ss3-bare": E + b"O",
    "utf8-truncated": b"\xe2\x82a\xc3",
    "utf8-invalid": b"\xff\xfe\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80",
    "csi-intermediate": E + b"[?1;2c" + E + b"[>0;1;0c",
    "mouse-x10": E + b"[M !!",
    "osc-string": E + b"]0;title\x07",
}


def whole(stream):
    return bytes([0]) + stream


def split(stream, cuts, expire):
    headers, last = [], 0
    for cut, expires in zip(cuts, expire):
        headers.append(((cut - last - 1) & 0x3F) | (0x80 if expires else 0))
        last = cut
    return bytes([len(headers)]) + bytes(headers) + stream


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out, exist_ok=True)
    seeds = {name: whole(stream) for name, stream in SEQUENCES.items()}
    # The same keys arriving a byte per read, each in time.
    for name in ["xterm-modified-arrows", "xterm-f5-f12", "utf8-letters", "rxvt-fkeys",
                 "typing-mixed"]:
        stream = SEQUENCES[name][:15]
        cuts = list(range(1, len(stream) + 1))
        seeds[name + "-bytewise"] = split(stream, cuts, [False] * len(cuts))
    # Esc alone in one read and the rest in the next: in time, and too late.
    seeds["esc-split-in-time"] = split(E + b"[A", [1], [False])
    seeds["esc-split-too-late"] = split(E + b"[A", [1], [True])
    seeds["utf8-split"] = split("ä€".encode(), [1, 3], [False, False])
    seeds["utf8-split-too-late"] = split("ä€".encode(), [1, 3], [True, True])
    for name, seed in seeds.items():
        with open(os.path.join(out, name), "wb") as file:
            file.write(seed)


if __name__ == "__main__":
    main()
