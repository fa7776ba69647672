#!/usr/bin/env bash
# End to end: the misalignment meter and Ctrl+E "Feinabgleich" in the built program on a
# virtual display. The example pictures start unaligned (picture 2 is the scene at 90 %,
# turned 4 degrees); Ctrl+E typed in a focused number field aligns them, the difference
# mode then shows black over the scene, and Ctrl+Z takes the whole fine alignment back.
#   MeterE2E.sh MOTIVO EXAMPLES_DIR OUTPUT_DIR
MOTIVO=$1
EXAMPLES=$2
OUT=$3
source "$(dirname "$0")/e2e-lib.sh"

start_display
start_program bild1.jpg bild2.jpg

view_x=2
view_y=195
x_field="323 58"
y_field="323 82"
angle_field="323 105"

# Between two bounds, as decimals.
within() {
    awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'
}

sleep 1.5
screenshot meter-unaligned

# Ctrl+E from the X field, which has the focus after reading it.
[ "$(field_text $x_field)" = "0" ] || fail "the X shift does not start at 0"
xdotool key ctrl+e
sleep 4
x=$(field_text $x_field)
y=$(field_text $y_field)
angle=$(field_text $angle_field)
within "$x" -71 -69 || fail "after Ctrl+E the X shift is $x, not about -70"
within "$y" -71 -69 || fail "after Ctrl+E the Y shift is $y, not about -70"
within "$angle" -4.1 -3.9 || fail "after Ctrl+E the angle is $angle, not about -4"

# The difference mode: black where the houses and the meadow lie on each other.
click_at $((view_x + 300)) $((view_y + 150))
xdotool key 2
sleep 1
screenshot meter-aligned-difference
dark=0
for at in "40 40" "120 60" "200 220" "260 120" "60 200"; do
    set -- $at
    read -r r g b <<<"$(pixel_at $((view_x + $1)) $((view_y + $2)) meter-aligned-difference)"
    [ $((r + g + b)) -lt 90 ] && dark=$((dark + 1))
done
[ "$dark" -ge 4 ] || fail "the aligned pictures do not cancel in the difference mode ($dark of 5 dark)"

# One undo step takes it all back.
xdotool key ctrl+z
sleep 0.5
[ "$(field_text $x_field)" = "0" ] || fail "Ctrl+Z did not put the X shift back"
[ "$(field_text $angle_field)" = "0.00" ] || fail "Ctrl+Z did not put the angle back"
alive
echo "meter end-to-end: passed"
