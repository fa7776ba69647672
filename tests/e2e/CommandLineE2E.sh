#!/usr/bin/env bash
# End to end: the command line. Help and version without any display; a wrong call ends
# with code 2; two pictures named on the command line are the ones the window starts with.
#   CommandLineE2E.sh MOTIVO EXAMPLES_DIR OUTPUT_DIR
MOTIVO=$1
EXAMPLES=$2
OUT=$3
source "$(dirname "$0")/e2e-lib.sh"

# No display at all: nothing may need one.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$MOTIVO" --version) ||
    fail "--version ended with $?"
[ "$version" = "Zelvano Motivo 1.0" ] || fail "--version printed: $version"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$MOTIVO" -h) || fail "-h ended with $?"
[ "$(head -n 1 <<<"$help")" = "Aufruf: motivo [OPTIONEN] [BILD1 [BILD2]]" ] ||
    fail "-h printed: $help"
code=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$MOTIVO" a.png b.png c.png \
    >"$work/out.txt" 2>"$work/err.txt" || code=$?
[ "$code" = 2 ] || fail "three pictures ended with $code, not 2"
[ ! -s "$work/out.txt" ] || fail "a wrong call printed to standard output"
grep -q "Höchstens zwei Bilder" "$work/err.txt" || fail "three pictures: $(cat "$work/err.txt")"

# Two pictures by name, in a folder of their own, while bild1.jpg and bild2.jpg lie in the
# working directory: red 400 x 300 under blue, half transparent.
mkdir -p "$work/named"
convert -size 400x300 xc:'#ff0000' "$work/named/a.png"
convert -size 400x300 xc:'#0000ff' "$work/named/b.png"
start_display
start_program "$work/named/a.png" "$work/named/b.png"
screenshot cmdline-start
alive
# The global zoom fits the named picture 1: min(640 * 100 / 400, 273 * 100 / 300).
[ "$(field_text 140 58)" = "91" ] || fail "the zoom does not fit the named picture 1"
# Inside the view both lie over each other, half and half: no trace of the example photos.
read -r r g b <<<"$(pixel_at 40 240 cmdline-start)"
[ "$r" -gt 100 ] && [ "$b" -gt 100 ] && [ "$g" -lt 40 ] ||
    fail "the view at (40, 240) is $r $g $b, not red under blue"
xdotool search --name "Zelvano Motivo 1.0" >/dev/null || fail "the main window is gone"
echo "command line end-to-end: passed"
