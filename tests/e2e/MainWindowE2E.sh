#!/usr/bin/env bash
# End to end: the built program on a virtual display, driven with keys and clicks.
#   MainWindowE2E.sh MOTIVO EXAMPLES_DIR OUTPUT_DIR
MOTIVO=$1
EXAMPLES=$2
OUT=$3
source "$(dirname "$0")/e2e-lib.sh"

start_display
start_program
screenshot main-start

# The global zoom of the field at (109, 48) in the window: the fit zoom of the 1000 x 750
# start picture in the 640 x 273 view.
zoom_x=140
zoom_y=58
[ "$(field_text $zoom_x $zoom_y)" = "36" ] || fail "start zoom is not the fit zoom 36"

type_into $zoom_x $zoom_y 150
screenshot main-typed
[ "$(field_text $zoom_x $zoom_y)" = "150" ] || fail "typed zoom did not arrive"
changed=$(pixels_differ 109 48 70 21 main-start main-typed)
[ "$changed" -gt 20 ] || fail "the zoom field looks the same after typing ($changed pixels)"

# Out of range while typing, limited when the field loses the focus.
type_into $zoom_x $zoom_y 50000
xdotool key Tab
sleep 0.3
[ "$(field_text $zoom_x $zoom_y)" = "30000" ] || fail "50000 was not limited to 30000"

# Blinking on and off, then the program still runs and answers.
click_at 22 152
sleep 0.5
click_at 22 152
screenshot main-end
alive
xdotool search --name "Zelvano Motivo 1.0" >/dev/null || fail "the main window is gone"
echo "main window end-to-end: passed"
