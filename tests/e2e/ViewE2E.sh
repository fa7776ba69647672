#!/usr/bin/env bash
# End to end: the view follows the window's size while it shows the fit, and keeps the
# zoom the user chose once zoomed.
#   ViewE2E.sh MOTIVO EXAMPLES_DIR OUTPUT_DIR
MOTIVO=$1
EXAMPLES=$2
OUT=$3
source "$(dirname "$0")/e2e-lib.sh"

# Red 400 x 300 under blue, half transparent: purple wherever the pictures lie.
mkdir -p "$work/named"
convert -size 400x300 xc:'#ff0000' "$work/named/a.png"
convert -size 400x300 xc:'#0000ff' "$work/named/b.png"
start_display
start_program "$work/named/a.png" "$work/named/b.png"
zoom_x=140
zoom_y=58
# The view starts at (2, 195) of the window: the panel is 193 high, the frame 2 wide.
view_x=2
view_y=195
is_purple() {
    read -r r g b <<<"$(pixel_at "$1" "$2" "$3")"
    [ "$r" -gt 100 ] && [ "$b" -gt 100 ] && [ "$g" -lt 40 ]
}
is_white() {
    read -r r g b <<<"$(pixel_at "$1" "$2" "$3")"
    [ "$r" -gt 240 ] && [ "$g" -gt 240 ] && [ "$b" -gt 240 ]
}
# The first start: the window's own size, the fit of 640 x 273: min(160, 91).
[ "$(field_text $zoom_x $zoom_y)" = "91" ] || fail "the start zoom is not the fit 91"

# Made large as a maximised window on a large screen: the view 1179 x 686, the fit
# min(294, 228) = 228, picture 1 drawn 912 x 684 and no longer small in the corner.
xdotool windowmove "$window" 0 0 windowsize "$window" 1200 900
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
win_x=$X
win_y=$Y
screenshot view-large
alive
is_purple $((view_x + 900)) $((view_y + 680)) view-large ||
    fail "the pictures did not grow with the window: $(pixel_at $((view_x + 900)) $((view_y + 680)) view-large)"
is_white $((view_x + 950)) $((view_y + 300)) view-large || fail "the view is not white beside the pictures"
[ "$(field_text $zoom_x $zoom_y)" = "228" ] || fail "the zoom did not follow the window's size"

# Zoomed by the wheel: the window's size leaves the zoom alone.
xdotool mousemove $((win_x + view_x + 100)) $((win_y + view_y + 100)) click 4
sleep 0.5
[ "$(field_text $zoom_x $zoom_y)" = "285" ] || fail "the wheel did not zoom to 285"
xdotool windowsize "$window" 661 487
sleep 1
screenshot view-small
alive
[ "$(field_text $zoom_x $zoom_y)" = "285" ] || fail "resizing changed the zoom the user chose"
is_purple $((view_x + 100)) $((view_y + 100)) view-small || fail "the view is blank after resizing"
echo "view end-to-end: passed"
