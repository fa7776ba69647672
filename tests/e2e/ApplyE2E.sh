#!/usr/bin/env bash
# End to end, without any display: what leaves the program. `--align` writes the transform,
# picture 2 aligned into picture 1's frame and the difference; `--apply` places picture 2 by
# that transform or by values and writes the same picture; transparency where picture 2
# does not reach; every failure with its code and no toolkit error.
#   ApplyE2E.sh MOTIVO EXAMPLES_DIR OUTPUT_DIR
MOTIVO=$1
EXAMPLES=$2
OUT=$3
source "$(dirname "$0")/e2e-lib.sh"

# Mean absolute difference of two pictures, 0 to 1.
mean_error() {
    { compare -metric MAE "$1" "$2" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/'
}

below() {
    awk -v v="$1" -v hi="$2" 'BEGIN { exit !(v <= hi) }'
}

B1=$EXAMPLES/bild1.jpg
B2=$EXAMPLES/bild2.jpg
size1=$(identify -format '%wx%h' "$B1")

run --align "$B1" "$B2" --transform "$work/t.json" --ausgabe "$work/a.png" --differenz "$work/d.png"
[ "$code" = 0 ] || fail "--align with outputs ended with $code: $(cat "$work/err.txt")"
values=("$(field Zoomed2)" "$(field StauchYEd)" "$(field WinkelEd)" "$(field XmoveEd)" "$(field YMoveEd)")
for f in t.json a.png d.png; do
    [ -s "$work/$f" ] || fail "--align wrote no $f"
done
cp "$work/t.json" "$work/a.png" "$work/d.png" "$OUT/"
[ "$(identify -format '%wx%h' "$work/a.png")" = "$size1" ] || fail "a.png is not $size1"
[ "$(identify -format '%wx%h' "$work/d.png")" = "$size1" ] || fail "d.png is not $size1"
grep -q '"format": "motivo-transform"' "$work/t.json" || fail "t.json: $(cat "$work/t.json")"
grep -q '"file": "bild2.jpg"' "$work/t.json" || fail "t.json names no bild2.jpg"
# Laid over picture 1, the aligned picture 2 is picture 1 again up to the two shots' JPEG
# noise; a blank or black picture would be far off.
convert "$B1" "$work/a.png" -composite "$work/over.png"
err=$(mean_error "$B1" "$work/over.png")
below "$err" 0.03 || fail "aligned picture 2 differs from picture 1 by $err"
[ "$(convert "$work/a.png" -format '%[fx:standard_deviation > 0.05]' info:)" = 1 ] ||
    fail "a.png is flat"
# The difference of aligned pictures is dark.
dmean=$(convert "$work/d.png" -alpha off -colorspace Gray -format '%[fx:mean]' info:)
below "$dmean" 0.06 || fail "the difference is not dark: mean $dmean"

# The transform file and the values give the same picture.
run --apply "$B1" "$B2" --transform "$work/t.json" --ausgabe "$work/b.png"
[ "$code" = 0 ] || fail "--apply --transform ended with $code: $(cat "$work/err.txt")"
[ ! -s "$work/out.txt" ] || fail "--apply printed $(cat "$work/out.txt")"
[ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)" = 0 ] ||
    fail "--apply with the transform differs from --align's picture"
run --apply "$B1" "$B2" "${values[@]}" --ausgabe "$work/c.png"
[ "$code" = 0 ] || fail "--apply with values ended with $code: $(cat "$work/err.txt")"
[ "$(compare -metric AE "$work/a.png" "$work/c.png" null: 2>&1)" = 0 ] ||
    fail "--apply with the values differs from --align's picture"

# Shifted 300 px right, picture 2 leaves picture 1's left strip: transparent there, opaque
# in the middle. A JPEG has no alpha and is written all the same.
run --apply "$B1" "$B2" 100 100 0 300 0 --ausgabe "$work/shifted.png"
[ "$code" = 0 ] || fail "shifted --apply ended with $code: $(cat "$work/err.txt")"
[ "$(convert "$work/shifted.png" -crop 290x100+0+0 +repage -format '%[fx:maxima.a]' info:)" = 0 ] ||
    fail "the strip picture 2 does not reach is not transparent"
[ "$(convert "$work/shifted.png" -crop 100x100+500+300 +repage -format '%[fx:minima.a]' info:)" = 1 ] ||
    fail "picture 2 is not opaque where it lies"
run --apply "$B1" "$B2" 100 100 0 300 0 --ausgabe "$work/shifted.jpg"
[ "$code" = 0 ] && [ -s "$work/shifted.jpg" ] || fail "JPEG output: $code $(cat "$work/err.txt")"

# Failures: a wrong call and an unreadable file end with 2, an output that cannot be written
# with 3, each with a German message and without the toolkit's own error.
expect() {
    local want=$1 text=$2
    shift 2
    run "$@"
    [ "$code" = "$want" ] || fail "$* ended with $code, not $want: $(cat "$work/err.txt")"
    grep -q "$text" "$work/err.txt" || fail "$*: no „$text“ in $(cat "$work/err.txt")"
    ! grep -qi 'platform\|xcb' "$work/err.txt" || fail "$*: a toolkit error"
}
expect 2 "braucht --ausgabe" --apply "$B1" "$B2" 100 100 0 0 0
expect 2 "Unbekannte Option" --apply "$B1" "$B2" --ausgabe "$work/x.png" --schnell
expect 2 "gilt nur zusammen" --ausgabe "$work/x.png" "$B1"
expect 2 "lässt sich nicht laden" --apply "$B1" "$work/fehlt.jpg" 100 100 0 0 0 --ausgabe "$work/x.png"
expect 2 "lässt sich nicht lesen" --apply "$B1" "$B2" --transform "$work/fehlt.json" --ausgabe "$work/x.png"
expect 3 "lässt sich nicht schreiben" --apply "$B1" "$B2" 100 100 0 0 0 --ausgabe "$work/fehlt/x.png"
expect 3 "lässt sich nicht schreiben" --align "$B1" "$B2" --transform "$work/fehlt/t.json"
echo "ApplyE2E: ok"
