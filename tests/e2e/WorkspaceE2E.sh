#!/usr/bin/env bash
# End to end: the comparing workspace of the built program on a virtual display. The
# same picture named twice on the command line, compared in the difference mode (black
# where they agree), then picture 2 dragged with Shift and the drag undone.
#   WorkspaceE2E.sh MOTIVO EXAMPLES_DIR OUTPUT_DIR
MOTIVO=$1
EXAMPLES=$2
OUT=$3
source "$(dirname "$0")/e2e-lib.sh"

start_display
start_program bild1.jpg bild1.jpg

# The view begins below the 193-pixel panel, inside a 2-pixel frame.
view_x=2
view_y=195
x_field="323 58"
y_field="323 82"

# Focus the view with a click, Ctrl+1 for zoom 100 (where both are drawn pixel for pixel),
# then key 2: the difference mode.
click_at $((view_x + 300)) $((view_y + 150))
xdotool key ctrl+1 2
sleep 0.5
screenshot workspace-difference
for at in "100 100" "300 50" "200 200"; do
    set -- $at
    [ "$(pixel_at $((view_x + $1)) $((view_y + $2)) workspace-difference)" = "0 0 0" ] ||
        fail "the same picture over itself is not black in the difference mode at $at"
done

# Shift + drag: picture 2 follows the pointer by 40 and 20 pixels.
xdotool mousemove $((win_x + view_x + 300)) $((win_y + view_y + 150))
xdotool keydown shift mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove $((win_x + view_x + 300 + 10 * step)) $((win_y + view_y + 150 + 5 * step))
    sleep 0.1
done
xdotool mouseup 1 keyup shift
sleep 0.5
screenshot workspace-moved
[ "$(field_text $x_field)" = "40" ] || fail "the X shift after the drag is not 40"
[ "$(field_text $y_field)" = "20" ] || fail "the Y shift after the drag is not 20"
changed=$(pixels_differ $view_x $view_y 640 273 workspace-difference workspace-moved)
[ "$changed" -gt 10000 ] || fail "the view hardly changed after moving picture 2 ($changed pixels)"

# Ctrl+Z, here from the number field that has the focus, takes the drag back.
xdotool key ctrl+z
sleep 0.5
[ "$(field_text $x_field)" = "0" ] || fail "undo did not put the X shift back"
[ "$(field_text $y_field)" = "0" ] || fail "undo did not put the Y shift back"
screenshot workspace-undone
[ "$(pixel_at $((view_x + 100)) $((view_y + 100)) workspace-undone)" = "0 0 0" ] ||
    fail "the view is not black again after undo"
alive
echo "workspace end-to-end: passed"
