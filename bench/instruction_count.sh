#!/bin/sh
# Instructions of one whole run of the invitation, keys from a file and
# output to /dev/null, against cat writing the same output to /dev/null.
# Counted by callgrind, so the figure is exact on a busy machine; both run
# in the same environment of their own, in the UTF-8 locale every glibc
# has (a locale's loading is much of either's cost).
# tests/posix/door/footprint_test.py holds the ratio to its bound.
#
# usage: instruction_count.sh INVITE WORKDIR (invite-facts beside INVITE)
set -eu
invite=$1
work=$2
mkdir -p "$work"

# A key for every wait walks a whole run; invite-facts tells how many.
waits=$("$(dirname "$invite")/invite-facts" screens | sed -n 's/.*"key_reads":\([0-9]*\).*/\1/p')
[ -n "$waits" ] || { echo "instruction_count: no key count from invite-facts" >&2; exit 1; }
head -c "$waits" /dev/zero | tr '\0' x > "$work/keys"
timeout 60 "$invite" < "$work/keys" > "$work/output"

total_ir() {
    out=$1
    shift
    env -i PATH="$PATH" LANG=C.UTF-8 timeout 300 valgrind --tool=callgrind --callgrind-out-file="$out" "$@" \
        > /dev/null 2> "$out.log" || {
        cat "$out.log" >&2
        exit 1
    }
    sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out"
}

program=$(total_ir "$work/invite.callgrind" "$invite" < "$work/keys")
reference=$(total_ir "$work/cat.callgrind" cat "$work/output")
[ -n "$program" ] && [ -n "$reference" ] || { echo "instruction_count: no totals from callgrind" >&2; exit 1; }

echo "Whole run, output $(wc -c < "$work/output") bytes to /dev/null, counted by callgrind (total Ir)"
awk -v p="$program" -v c="$reference" 'BEGIN {
    printf "instructions: invitation %d, cat %d, ratio %.3f\n", p, c, p / c
}'
