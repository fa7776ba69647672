#!/usr/bin/env bash
# End to end: `motivo --align` and `motivo --refine` without any display. The two example pictures give one JSON
# object with the overlay of the second shot (90 % of the size, turned 4 degrees); unrelated
# pictures end with code 1; a wrong call or a picture that cannot be read with code 2.
#   AlignE2E.sh MOTIVO EXAMPLES_DIR OUTPUT_DIR
MOTIVO=$1
EXAMPLES=$2
OUT=$3
source "$(dirname "$0")/e2e-lib.sh"

run() {
    code=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$MOTIVO" "$@" \
        >"$work/out.txt" 2>"$work/err.txt" || code=$?
}

# The value of one number field of the JSON object in out.txt.
field() {
    grep -o "\"$1\":-\?[0-9.]*" "$work/out.txt" | cut -d: -f2
}

# Between two bounds, as decimals.
within() {
    awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'
}

run --align "$EXAMPLES/bild1.jpg" "$EXAMPLES/bild2.jpg"
[ "$code" = 0 ] || fail "aligning the examples ended with $code: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/out.txt")" = 1 ] || fail "not one line: $(cat "$work/out.txt")"
grep -q '^{.*}$' "$work/out.txt" || fail "not a JSON object: $(cat "$work/out.txt")"
for key in Zoomed2 StauchYEd WinkelEd XmoveEd YMoveEd rms pairs; do
    [ -n "$(field $key)" ] || fail "no $key in $(cat "$work/out.txt")"
done
cp "$work/out.txt" "$OUT/align-examples.json"
# Drawn at 100 / 0.9 % and turned back by 4 degrees, picture 2 covers picture 1.
within "$(field Zoomed2)" 110.6 111.6 || fail "Zoomed2 $(field Zoomed2), not about 111.1"
within "$(field WinkelEd)" -4.3 -3.7 || fail "WinkelEd $(field WinkelEd), not about -4"
[ "$(field StauchYEd)" = 100 ] || fail "StauchYEd $(field StauchYEd) with rotation only"
within "$(field rms)" 0 1.5 || fail "rms $(field rms)"
within "$(field pairs)" 6 12 || fail "pairs $(field pairs)"

# Without rotation: picture 1 squeezed to 900 x 600 is drawn at 1000 / 900 = 111.11 % and
# stretched by (750 / 600) / (1000 / 900) = 112.5 %, unshifted.
convert "$EXAMPLES/bild1.jpg" -resize '900x600!' -quality 90 "$work/squeezed.jpg"
run --align --ohne-rotation "$EXAMPLES/bild1.jpg" "$work/squeezed.jpg"
[ "$code" = 0 ] || fail "--ohne-rotation ended with $code: $(cat "$work/err.txt")"
cp "$work/out.txt" "$OUT/align-squeezed.json"
[ "$(field WinkelEd)" = 0 ] || fail "--ohne-rotation turned: $(cat "$work/out.txt")"
within "$(field Zoomed2)" 110.9 111.3 || fail "squeezed: Zoomed2 $(field Zoomed2)"
within "$(field StauchYEd)" 112.3 112.7 || fail "squeezed: StauchYEd $(field StauchYEd)"
[ "$(field XmoveEd)" = 0 ] && [ "$(field YMoveEd)" = 0 ] ||
    fail "squeezed: shifted $(cat "$work/out.txt")"

# Unrelated pictures: the example against a cloud of noise.
convert -seed 7 -size 900x680 plasma:fractal "$work/clouds.jpg"
run --align "$EXAMPLES/bild1.jpg" "$work/clouds.jpg"
[ "$code" = 1 ] || fail "unrelated pictures ended with $code: $(cat "$work/out.txt")"
[ ! -s "$work/out.txt" ] || fail "unrelated pictures printed $(cat "$work/out.txt")"
grep -q "Keine übereinstimmenden Punkte gefunden." "$work/err.txt" ||
    fail "unrelated pictures said: $(cat "$work/err.txt")"

# Fine alignment from values a little off the examples' overlay (111.11 %, -3.98 degrees,
# -70/-70): back to it within a pixel.
run --refine "$EXAMPLES/bild1.jpg" "$EXAMPLES/bild2.jpg" 108 100 -2.5 -60 -80
[ "$code" = 0 ] || fail "--refine ended with $code: $(cat "$work/err.txt")"
grep -q '^{.*}$' "$work/out.txt" || fail "--refine: not a JSON object: $(cat "$work/out.txt")"
cp "$work/out.txt" "$OUT/refine-examples.json"
within "$(field Zoomed2)" 110.8 111.4 || fail "--refine: Zoomed2 $(field Zoomed2)"
within "$(field WinkelEd)" -4.1 -3.85 || fail "--refine: WinkelEd $(field WinkelEd)"
within "$(field XmoveEd)" -71 -69 || fail "--refine: XmoveEd $(field XmoveEd)"
within "$(field YMoveEd)" -71 -69 || fail "--refine: YMoveEd $(field YMoveEd)"
within "$(field rms)" 0 0.5 || fail "--refine: rms $(field rms)"
run --refine "$EXAMPLES/bild1.jpg" "$work/clouds.jpg" 100 100 0 0 0
[ "$code" = 1 ] || fail "--refine on unrelated pictures ended with $code"
grep -q "Versatz nicht messbar" "$work/err.txt" || fail "--refine said: $(cat "$work/err.txt")"

# Wrong calls and pictures that cannot be read.
printf 'kein Bild' >"$work/text.jpg"
for call in "--align $EXAMPLES/bild1.jpg" \
    "--align --ohne-rotation --mit-stauchung $EXAMPLES/bild1.jpg $EXAMPLES/bild2.jpg" \
    "--mit-stauchung $EXAMPLES/bild1.jpg $EXAMPLES/bild2.jpg" \
    "--align $EXAMPLES/bild1.jpg $work/text.jpg" \
    "--align $work/fehlt.jpg $EXAMPLES/bild2.jpg" \
    "--refine $EXAMPLES/bild1.jpg $EXAMPLES/bild2.jpg 110 100 -4" \
    "--refine $EXAMPLES/bild1.jpg $EXAMPLES/bild2.jpg 110 100 -4 x -70" \
    "--refine $work/fehlt.jpg $EXAMPLES/bild2.jpg 110 100 -4 -70 -70"; do
    # shellcheck disable=SC2086
    run $call
    [ "$code" = 2 ] || fail "'$call' ended with $code, not 2"
    [ ! -s "$work/out.txt" ] || fail "'$call' printed to standard output"
    [ -s "$work/err.txt" ] || fail "'$call' said nothing"
done
grep -q "lässt sich nicht laden" "$work/err.txt" || fail "missing picture: $(cat "$work/err.txt")"
echo "align end-to-end: passed"
