#!/usr/bin/env bash
# End to end: `motivo --align`, `motivo --refine` and `motivo --stapel` without any display.
# The two example pictures give one JSON object with the overlay of the second shot (90 % of
# the size, turned 4 degrees); unrelated pictures end with code 1; a wrong call or a picture
# that cannot be read with code 2. A batch gives one line a pair and ends with 0.
#   AlignE2E.sh MOTIVO EXAMPLES_DIR OUTPUT_DIR
MOTIVO=$1
EXAMPLES=$2
OUT=$3
source "$(dirname "$0")/e2e-lib.sh"

# Between two bounds, as decimals.
within() {
    awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'
}

run --align "$EXAMPLES/bild1.jpg" "$EXAMPLES/bild2.jpg"
[ "$code" = 0 ] || fail "aligning the examples ended with $code: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/out.txt")" = 1 ] || fail "not one line: $(cat "$work/out.txt")"
grep -q '^{.*}$' "$work/out.txt" || fail "not a JSON object: $(cat "$work/out.txt")"
for key in Zoomed2 StauchYEd WinkelEd XmoveEd YMoveEd rms largest pairs coverage rotation \
    stauchung beide; do
    [ -n "$(field $key)" ] || fail "no $key in $(cat "$work/out.txt")"
done
cp "$work/out.txt" "$OUT/align-examples.json"
# Drawn at 100 / 0.9 % and turned back by 4 degrees, picture 2 covers picture 1.
within "$(field Zoomed2)" 110.6 111.6 || fail "Zoomed2 $(field Zoomed2), not about 111.1"
within "$(field WinkelEd)" -4.3 -3.7 || fail "WinkelEd $(field WinkelEd), not about -4"
[ "$(field StauchYEd)" = 100 ] || fail "StauchYEd $(field StauchYEd) with rotation only"
within "$(field rms)" 0 1.5 || fail "rms $(field rms)"
within "$(field pairs)" 6 24 || fail "pairs $(field pairs)"
grep -q '"model":"rotation"' "$work/out.txt" || fail "model: $(cat "$work/out.txt")"
grep -q '"warnings":\[\]' "$work/out.txt" || fail "warned: $(cat "$work/out.txt")"

# Without rotation: picture 1 squeezed to 900 x 600 is drawn at 1000 / 900 = 111.11 % and
# stretched by (750 / 600) / (1000 / 900) = 112.5 %, unshifted.
convert "$EXAMPLES/bild1.jpg" -resize '900x600!' -quality 90 "$work/squeezed.jpg"
run --align --ohne-rotation "$EXAMPLES/bild1.jpg" "$work/squeezed.jpg"
[ "$code" = 0 ] || fail "--ohne-rotation ended with $code: $(cat "$work/err.txt")"
cp "$work/out.txt" "$OUT/align-squeezed.json"
[ "$(field WinkelEd)" = 0 ] || fail "--ohne-rotation turned: $(cat "$work/out.txt")"
within "$(field Zoomed2)" 110.9 111.3 || fail "squeezed: Zoomed2 $(field Zoomed2)"
within "$(field StauchYEd)" 112.3 112.7 || fail "squeezed: StauchYEd $(field StauchYEd)"
# The shifts carry hundredths now: unshifted within a tenth of a pixel.
within "$(field XmoveEd)" -0.1 0.1 && within "$(field YMoveEd)" -0.1 0.1 ||
    fail "squeezed: shifted $(cat "$work/out.txt")"

# The squeezed picture with rotation alone: the model does not fit, and the reason names the
# one that does; chosen by the pairs, the right values.
run --align "$EXAMPLES/bild1.jpg" "$work/squeezed.jpg"
[ "$code" = 1 ] || fail "squeezed with rotation ended with $code: $(cat "$work/out.txt")"
grep -q "„Mit Rotation“ passt nicht.*„Ohne Rotation, mit Stauchung Y“ nur" "$work/err.txt" ||
    fail "squeezed with rotation said: $(cat "$work/err.txt")"
run --align --modell auto "$EXAMPLES/bild1.jpg" "$work/squeezed.jpg"
[ "$code" = 0 ] || fail "--modell auto ended with $code: $(cat "$work/err.txt")"
grep -q '"model":"stauchung"' "$work/out.txt" || fail "--modell auto: $(cat "$work/out.txt")"
within "$(field StauchYEd)" 112.3 112.7 || fail "--modell auto: StauchYEd $(field StauchYEd)"

# Stretched, then turned: no overlay holds it. The error --align gives is what the fine
# alignment from its values still measures, and it is warned of.
convert "$EXAMPLES/bild1.jpg" -resize '100%x105%!' -virtual-pixel edge -distort SRT 20 \
    -quality 92 "$work/stretched.jpg"
run --align "$EXAMPLES/bild1.jpg" "$work/stretched.jpg"
[ "$code" = 0 ] || fail "stretched ended with $code: $(cat "$work/err.txt")"
cp "$work/out.txt" "$OUT/align-stretched.json"
rms=$(field rms)
within "$rms" 3 100 || fail "stretched: rms $rms hides the misfit"
grep -q "Kein Modell legt Bild 2 überall genau auf Bild 1" "$work/out.txt" ||
    fail "stretched: not warned: $(cat "$work/out.txt")"
run --refine "$EXAMPLES/bild1.jpg" "$work/stretched.jpg" "$(field Zoomed2 <"$work/out.txt")" \
    "$(field StauchYEd)" "$(field WinkelEd)" "$(field XmoveEd)" "$(field YMoveEd)"
[ "$code" = 0 ] || fail "--refine from the stretched result ended with $code"
awk -v a="$rms" -v b="$(field rms)" 'BEGIN { d = a - b; exit !(d <= 0.2 && d >= -0.2) }' ||
    fail "stretched: --align says $rms px, --refine from there $(field rms) px"

# A picture too small to search: a plain reason, no library's own text.
convert -size 2x2 xc:gray "$work/tiny.png"
run --align "$EXAMPLES/bild1.jpg" "$work/tiny.png"
[ "$code" = 1 ] || fail "tiny picture ended with $code"
grep -q "Bild 2 ist mit 2 × 2 Pixeln zu klein" "$work/err.txt" ||
    fail "tiny picture said: $(cat "$work/err.txt")"

# Unrelated pictures: the example against a cloud of noise (too little structure for any
# landmark) and against grain (landmarks enough, none in common).
convert -seed 7 -size 900x680 plasma:fractal "$work/clouds.jpg"
run --align "$EXAMPLES/bild1.jpg" "$work/clouds.jpg"
[ "$code" = 1 ] || fail "clouds ended with $code: $(cat "$work/out.txt")"
[ ! -s "$work/out.txt" ] || fail "clouds printed $(cat "$work/out.txt")"
grep -q "Die Bilder haben zu wenig Struktur" "$work/err.txt" ||
    fail "clouds said: $(cat "$work/err.txt")"
convert -seed 7 -size 900x680 xc:gray +noise Random -blur 0x1.5 "$work/grain.jpg"
run --align "$EXAMPLES/bild1.jpg" "$work/grain.jpg"
[ "$code" = 1 ] || fail "grain ended with $code: $(cat "$work/out.txt")"
grep -q "Die Bilder zeigen wohl nicht dieselbe Szene." "$work/err.txt" ||
    fail "grain said: $(cat "$work/err.txt")"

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
run --refine "$EXAMPLES/bild1.jpg" "$work/grain.jpg" 100 100 0 0 0
[ "$code" = 1 ] || fail "--refine on unrelated pictures ended with $code"
grep -q "nicht dieselbe Szene" "$work/err.txt" || fail "--refine said: $(cat "$work/err.txt")"

# Wrong calls and pictures that cannot be read.
printf 'kein Bild' >"$work/text.jpg"
for call in "--align $EXAMPLES/bild1.jpg" \
    "--align --ohne-rotation --mit-stauchung $EXAMPLES/bild1.jpg $EXAMPLES/bild2.jpg" \
    "--mit-stauchung $EXAMPLES/bild1.jpg $EXAMPLES/bild2.jpg" \
    "--align $EXAMPLES/bild1.jpg $work/text.jpg" \
    "--align $work/fehlt.jpg $EXAMPLES/bild2.jpg" \
    "--refine $EXAMPLES/bild1.jpg $EXAMPLES/bild2.jpg 110 100 -4" \
    "--refine $EXAMPLES/bild1.jpg $EXAMPLES/bild2.jpg 110 100 -4 x -70" \
    "--refine $EXAMPLES/bild1.jpg $EXAMPLES/bild2.jpg 100 100 0 1e19 0" \
    "--align --modell schief $EXAMPLES/bild1.jpg $EXAMPLES/bild2.jpg" \
    "--refine $work/fehlt.jpg $EXAMPLES/bild2.jpg 110 100 -4 -70 -70"; do
    # shellcheck disable=SC2086
    run $call
    [ "$code" = 2 ] || fail "'$call' ended with $code, not 2"
    [ ! -s "$work/out.txt" ] || fail "'$call' printed to standard output"
    [ -s "$work/err.txt" ] || fail "'$call' said nothing"
done
grep -q "lässt sich nicht laden" "$work/err.txt" || fail "missing picture: $(cat "$work/err.txt")"
# A batch: the examples, a copy of them under a name with a space, the unrelated grain and a
# file that is no picture, one malformed row. One line a row in the list's order, code 0
# with the failures in their lines; the aligned pictures in the output folder; a rerun
# prints the same lines and aligns nothing again.
mkdir -p "$work/stapel"
cp "$EXAMPLES/bild1.jpg" "$work/stapel/erstes bild.jpg"
cp "$EXAMPLES/bild2.jpg" "$work/stapel/zweites.jpg"
cat >"$work/stapel/liste.csv" <<LIST
bild1,bild2,modell
$EXAMPLES/bild1.jpg,$EXAMPLES/bild2.jpg
"erstes bild.jpg",zweites.jpg,auto
$EXAMPLES/bild1.jpg,../grain.jpg
$EXAMPLES/bild1.jpg,../text.jpg
nur-eines.jpg
LIST
run --stapel "$work/stapel/liste.csv" --ausgabe-ordner "$work/stapel/aus"
[ "$code" = 0 ] || fail "--stapel ended with $code: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/out.txt")" = 5 ] || fail "--stapel: not 5 lines: $(cat "$work/out.txt")"
cp "$work/out.txt" "$OUT/batch.jsonl"
[ "$(grep -c '"error"' "$work/out.txt")" = 3 ] || fail "--stapel failures: $(cat "$work/out.txt")"
sed -n 1p "$work/out.txt" | grep -q '"WinkelEd":-[34]\.' || fail "--stapel row 1: $(sed -n 1p "$work/out.txt")"
sed -n 2p "$work/out.txt" | grep -q '"bild1":"erstes bild.jpg"' || fail "--stapel row 2"
sed -n 3p "$work/out.txt" | grep -q "nicht dieselbe Szene" || fail "--stapel row 3"
sed -n 4p "$work/out.txt" | grep -q "Bild 2 „../text.jpg“ lässt sich nicht laden" ||
    fail "--stapel row 4: $(sed -n 4p "$work/out.txt")"
sed -n 5p "$work/out.txt" | grep -q '"error":"Zeile 6: ' || fail "--stapel row 5"
[ "$(ls "$work/stapel/aus"/*.png | wc -l)" = 2 ] || fail "--stapel: not 2 pictures"
grep -q "^Fertig: 5 Paare, 2 ausgerichtet, 0 übersprungen, 3 fehlgeschlagen" "$work/err.txt" ||
    fail "--stapel summary: $(tail -n 1 "$work/err.txt")"
cp "$work/out.txt" "$work/first.jsonl"
run --stapel "$work/stapel/liste.csv" --ausgabe-ordner "$work/stapel/aus"
[ "$code" = 0 ] || fail "--stapel rerun ended with $code"
cmp -s "$work/out.txt" "$work/first.jsonl" || fail "--stapel rerun: other lines: $(cat "$work/out.txt")"
grep -q "^Fertig: 5 Paare, 0 ausgerichtet, 3 übersprungen, 2 fehlgeschlagen" "$work/err.txt" ||
    fail "--stapel rerun summary: $(tail -n 1 "$work/err.txt")"
# From standard input, paths from the current folder.
(cd "$work/stapel" && printf 'erstes bild.jpg;zweites.jpg\n' |
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$MOTIVO" --stapel - >"$work/out.txt" 2>"$work/err.txt") ||
    fail "--stapel - failed: $(cat "$work/err.txt")"
grep -q '"bild2":"zweites.jpg"' "$work/out.txt" && ! grep -q '"error"' "$work/out.txt" ||
    fail "--stapel -: $(cat "$work/out.txt")"
run --stapel "$work/fehlt.csv"
[ "$code" = 2 ] || fail "--stapel with a missing list ended with $code"
grep -q "Die Liste „.*“ lässt sich nicht öffnen" "$work/err.txt" || fail "missing list: $(cat "$work/err.txt")"
echo "align end-to-end: passed"
