#!/usr/bin/env bash
# End to end: picture 2 mirrored from the view's menu, undone with Ctrl+Z, and turned by a
# quarter with Ctrl+Shift+Left, each seen on the screen.
#   MirrorE2E.sh MOTIVO EXAMPLES_DIR OUTPUT_DIR
MOTIVO=$1
EXAMPLES=$2
OUT=$3
source "$(dirname "$0")/e2e-lib.sh"

# Picture 2: its left half red, its right half blue, over a grey picture 1 of its size.
mkdir -p "$work/named"
convert -size 400x300 xc:'#808080' "$work/named/a.png"
convert -size 200x300 xc:'#ff0000' -size 200x300 xc:'#0000ff' +append "$work/named/b.png"
start_display
start_program "$work/named/a.png" "$work/named/b.png"
# The view starts at (2, 195) of the window; at the fit of 91 % both pictures cover
# 364 x 273 pixels of it from its top-left corner, picture 2's centre at (182, 136).
view_x=2
view_y=195
hue_at() {
    read -r r g b <<<"$(pixel_at $((view_x + $1)) $((view_y + $2)) "$3")"
    if [ "$r" -gt $((b + 60)) ]; then echo red; elif [ "$b" -gt $((r + 60)) ]; then echo blue; else echo "other ($r $g $b)"; fi
}
expect() { # x y shot hue what
    local got
    got=$(hue_at "$1" "$2" "$3")
    [ "$got" = "$4" ] || fail "$5: $got at ($1, $2) instead of $4"
}
screenshot mirror-start
expect 60 136 mirror-start red "picture 2's left half"
expect 300 136 mirror-start blue "picture 2's right half"

# The view's menu: six modes, then Einpassen, Zoom 100 %, Bild 2 zurücksetzen, the two
# quarter turns, and "Bild 2 spiegeln", whose first entry exchanges left and right.
xdotool mousemove $((win_x + view_x + 182)) $((win_y + view_y + 136)) click 3
sleep 0.5
xdotool key --delay 80 Down Down Down Down Down Down Down Down Down Down Down Down Right Return
sleep 0.7
screenshot mirror-mirrored
alive
expect 60 136 mirror-mirrored blue "mirrored, the left"
expect 300 136 mirror-mirrored red "mirrored, the right"

# Ctrl+Z undoes the mirroring as one step.
xdotool key ctrl+z
sleep 0.5
screenshot mirror-undone
expect 60 136 mirror-undone red "undone, the left"
expect 300 136 mirror-undone blue "undone, the right"

# A quarter counter-clockwise about the centre: the left half now lies below it.
xdotool key ctrl+shift+Left
sleep 0.5
screenshot mirror-turned
alive
expect 182 230 mirror-turned red "turned, below the centre"
expect 182 40 mirror-turned blue "turned, above the centre"
echo "mirror end-to-end: passed"
