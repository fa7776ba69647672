#!/usr/bin/env bash
# End to end, without any display: `--aenderungen` on the example pictures. Aligned first
# or placed by given values, it prints the values, the brightness match, the noise and the
# changed parts as regions in picture 1's pixels, and writes the marked difference; the
# same picture twice has no region; every failure ends with its code and no toolkit error.
#   ChangesE2E.sh MOTIVO EXAMPLES_DIR OUTPUT_DIR
MOTIVO=$1
EXAMPLES=$2
OUT=$3
source "$(dirname "$0")/e2e-lib.sh"

regions() {
    grep -o '{"h":[0-9]*,"score":[0-9.e+]*,"w":[0-9]*,"x":[0-9]*,"y":[0-9]*}' "$work/out.txt" |
        wc -l
}

B1=$EXAMPLES/bild1.jpg
B2=$EXAMPLES/bild2.jpg
size1=$(identify -format '%wx%h' "$B1")

# Aligned first: the two shots differ (a tree gone, the car's colour, a chimney, a window,
# the birds), so there are regions, and the marked difference is picture 1's size.
run --aenderungen "$B1" "$B2" --ausgabe "$work/marked.png"
[ "$code" = 0 ] || fail "--aenderungen ended with $code: $(cat "$work/err.txt")"
cp "$work/out.txt" "$OUT/changes.json"
grep -q '"aligned":true' "$work/out.txt" || fail "not aligned first: $(cat "$work/out.txt")"
grep -q '"measured":true' "$work/out.txt" || fail "brightness not measured: $(cat "$work/out.txt")"
n=$(regions)
[ "$n" -ge 3 ] || fail "only $n regions: $(cat "$work/out.txt")"
[ -s "$work/marked.png" ] || fail "no marked difference"
cp "$work/marked.png" "$OUT/"
[ "$(identify -format '%wx%h' "$work/marked.png")" = "$size1" ] || fail "marked.png is not $size1"
# The best region's outline is drawn in yellow just outside its box.
x=$(field x)
y=$(field y)
convert "$work/marked.png" -format "%[pixel:p{$((x - 1)),$((y - 1))}]" info: | grep -q '(255,255,0' ||
    fail "no outline at ($((x - 1)), $((y - 1)))"

# The values from --align give the same regions without aligning again.
run --align "$B1" "$B2"
values=("$(field Zoomed2)" "$(field StauchYEd)" "$(field WinkelEd)" "$(field XmoveEd)" "$(field YMoveEd)")
run --aenderungen "$B1" "$B2" "${values[@]}"
[ "$code" = 0 ] || fail "--aenderungen with values ended with $code: $(cat "$work/err.txt")"
grep -q '"aligned":false' "$work/out.txt" || fail "aligned although values were given"
[ "$(regions)" = "$n" ] || fail "$(regions) regions with the values, $n aligned"

# The same picture twice, in place: nothing changed, and that is a success.
run --aenderungen "$B1" "$B1" 100 100 0 0 0
[ "$code" = 0 ] || fail "the same picture ended with $code: $(cat "$work/err.txt")"
grep -q '"regions":\[\]' "$work/out.txt" || fail "regions on the same picture: $(cat "$work/out.txt")"

expect() {
    local want=$1 text=$2
    shift 2
    run "$@"
    [ "$code" = "$want" ] || fail "$* ended with $code, not $want: $(cat "$work/err.txt")"
    grep -q "$text" "$work/err.txt" || fail "$*: no „$text“ in $(cat "$work/err.txt")"
    ! grep -qi 'platform\|xcb' "$work/err.txt" || fail "$*: a toolkit error"
}
expect 1 "überdeckt Bild 1 zu wenig" --aenderungen "$B1" "$B2" 100 100 0 5000 0
expect 2 "genannt sind 3 Angaben" --aenderungen "$B1" "$B2" 100
expect 2 "lässt sich nicht laden" --aenderungen "$B1" "$work/fehlt.jpg"
expect 3 "lässt sich nicht schreiben" --aenderungen "$B1" "$B2" 100 100 0 0 0 --ausgabe "$work/fehlt/d.png"
[ ! -e "$work/fehlt" ] || fail "a failed output left something behind"
echo "ChangesE2E: ok"
