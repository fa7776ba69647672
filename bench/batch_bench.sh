#!/usr/bin/env bash
# Times `motivo --stapel` on 20 pairs (16 related ones made from the examples at four sizes,
# three unrelated, one file that is no picture) against `motivo --align` on the same pairs
# one after another, and prints both times and their ratio; then a run into an output
# folder and its rerun, which must align nothing again. Run it under the build lock so that
# no build disturbs the figures:
#   flock /tmp/motivo-build.lock bench/batch_bench.sh [MOTIVO] [EXAMPLES]
set -euo pipefail
cd "$(dirname "$0")/.."
MOTIVO=$(realpath "${1:-build/release/app/motivo}")
EXAMPLES=$(realpath "${2:-examples}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for scale in 100 130 160 200; do
    convert "$EXAMPLES/bild1.jpg" -resize "$scale%" -quality 92 "$work/a-$scale.jpg"
    convert "$EXAMPLES/bild2.jpg" -resize "$scale%" -quality 92 "$work/b-$scale.jpg"
    for copy in 1 2 3 4; do
        cp "$work/a-$scale.jpg" "$work/a-$scale-$copy.jpg"
        cp "$work/b-$scale.jpg" "$work/b-$scale-$copy.jpg"
    done
done
convert -seed 7 -size 1300x980 xc:gray +noise Random -blur 0x1.5 "$work/grain.jpg"
convert -seed 8 -size 1300x980 plasma:fractal "$work/clouds.jpg"
printf 'kein Bild' >"$work/kaputt.jpg"
{
    echo "bild1,bild2"
    for scale in 100 130 160 200; do
        for copy in 1 2 3 4; do echo "a-$scale-$copy.jpg,b-$scale-$copy.jpg"; done
    done
    echo "a-130.jpg,grain.jpg"
    echo "a-160.jpg,clouds.jpg"
    echo "grain.jpg,b-100.jpg"
    echo "a-100.jpg,kaputt.jpg"
} >"$work/liste.csv"

now() { date +%s.%N; }
quiet() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }

start=$(now)
tail -n +2 "$work/liste.csv" | while IFS=, read -r one two; do
    (cd "$work" && quiet "$MOTIVO" --align "$one" "$two" >/dev/null 2>&1) || true
done
sequential=$(echo "$(now) - $start" | bc)

start=$(now)
quiet "$MOTIVO" --stapel "$work/liste.csv" >"$work/lines.jsonl" 2>"$work/progress.txt"
batch=$(echo "$(now) - $start" | bc)
lines=$(wc -l <"$work/lines.jsonl")
failures=$(grep -c '"error"' "$work/lines.jsonl" || true)

# The same batch held to one core: what the side-by-side pairs gain within the program,
# without the cost of starting it once a pair.
start=$(now)
quiet taskset -c 0 "$MOTIVO" --stapel "$work/liste.csv" >/dev/null 2>&1
oneCore=$(echo "$(now) - $start" | bc)

start=$(now)
quiet "$MOTIVO" --stapel "$work/liste.csv" --ausgabe-ordner "$work/aus" >"$work/stored.jsonl" 2>/dev/null
stored=$(echo "$(now) - $start" | bc)
start=$(now)
quiet "$MOTIVO" --stapel "$work/liste.csv" --ausgabe-ordner "$work/aus" >"$work/rerun.jsonl" \
    2>"$work/rerun.txt"
rerun=$(echo "$(now) - $start" | bc)

printf 'cores:                        %s\n' "$(nproc)"
printf 'pairs, lines, failed lines:   20, %s, %s\n' "$lines" "$failures"
printf 'one after another (--align):  %.2f s\n' "$sequential"
printf 'batch (--stapel):             %.2f s\n' "$batch"
printf 'ratio:                        %.2f\n' "$(echo "$batch / $sequential" | bc -l)"
printf 'batch on one core (taskset):  %.2f s, ratio to it %.2f\n' "$oneCore" \
    "$(echo "$batch / $oneCore" | bc -l)"
printf 'batch with output folder:     %.2f s\n' "$stored"
printf 'rerun:                        %.2f s (%s)\n' "$rerun" "$(tail -n 1 "$work/rerun.txt")"
cmp -s "$work/stored.jsonl" "$work/rerun.jsonl" && echo "rerun lines: identical" ||
    echo "rerun lines: DIFFERENT"
