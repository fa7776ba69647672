#!/usr/bin/env bash
# End to end: the control-point dialog opened from the main window, two pairs placed with
# clicks in its panes; the main window's view and controls follow at once, and Esc puts
# them back.
#   ControlPointsE2E.sh MOTIVO EXAMPLES_DIR OUTPUT_DIR
MOTIVO=$1
EXAMPLES=$2
OUT=$3
source "$(dirname "$0")/e2e-lib.sh"

start_display
start_program

# The main window at the bottom left, so that the dialog above it leaves its view free.
xdotool windowmove "$window" 0 520
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
win_x=$X
win_y=$Y
# Picture 2 opaque, so that where it lies shows in the view.
type_into 140 106 0
zoom2_x=140
zoom2_y=82
zoom2_before=$(field_text $zoom2_x $zoom2_y)
screenshot cp-before

# "Passpunkte..." at (384, 88), 161 x 27.
click_at 464 101
dialog=$(timeout 10 xdotool search --sync --name "^Passpunkte$" | head -n 1) ||
    fail "the dialog Passpunkte did not appear"
xdotool windowmove "$dialog" 0 0
xdotool windowsize "$dialog" 1000 480
sleep 1
eval "$(xdotool getwindowgeometry --shell "$dialog")"
dlg_x=$X
dlg_y=$Y
screenshot cp-dialog-open
# The main window stays usable: the dialog is not modal.
[ "$(field_text $zoom2_x $zoom2_y)" = "$zoom2_before" ] || fail "the main window did not answer"

# Two pairs: each a click in picture 1 (left pane), then in picture 2 (right pane); the
# panes fill the dialog's width above the table.
dialog_click() {
    xdotool mousemove $((dlg_x + $1)) $((dlg_y + $2)) click 1
    sleep 0.4
}
dialog_click 150 100
dialog_click 650 110
dialog_click 350 210
dialog_click 850 200
screenshot cp-placed
alive

changed=$(pixels_differ 2 195 630 280 cp-before cp-placed)
[ "$changed" -gt 2000 ] || fail "the view did not follow the fit ($changed pixels changed)"
# The markers stand out in the panes.
markers=$(convert "$OUT/cp-dialog-open.png" -crop "600x400+$((dlg_x))+$((dlg_y + 40))" +repage "$work/p0.png" &&
    convert "$OUT/cp-placed.png" -crop "600x400+$((dlg_x))+$((dlg_y + 40))" +repage "$work/p1.png" &&
    compare -metric AE "$work/p0.png" "$work/p1.png" null: 2>&1 || true)
[ "$markers" -gt 200 ] || fail "no markers appeared in the panes ($markers pixels changed)"
zoom2_fitted=$(field_text $zoom2_x $zoom2_y)
[ "$zoom2_fitted" != "$zoom2_before" ] || fail "Zoom Bild 2 stayed $zoom2_before"

# Esc in the dialog is Abbrechen: the controls and the view are as before.
xdotool mousemove $((dlg_x + 700)) $((dlg_y + 20)) click 1
xdotool key Escape
sleep 1
xdotool search --name "^Passpunkte$" >/dev/null 2>&1 &&
    xdotool getwindowgeometry "$dialog" >/dev/null 2>&1 &&
    [ "$(xdotool search --onlyvisible --name '^Passpunkte$' | wc -l)" -gt 0 ] &&
    fail "Esc did not close the dialog"
[ "$(field_text $zoom2_x $zoom2_y)" = "$zoom2_before" ] || fail "Abbrechen did not put Zoom Bild 2 back"
screenshot cp-cancelled
back=$(pixels_differ 2 195 630 280 cp-before cp-cancelled)
[ "$back" -lt 200 ] || fail "the view is not as before after Abbrechen ($back pixels differ)"
alive
echo "control points end-to-end: passed"
