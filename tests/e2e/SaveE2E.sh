#!/usr/bin/env bash
# End to end: the composed view saved through the margins and save dialogs, driven with
# keys and clicks on a virtual display; the file is checked pixel by pixel.
#   SaveE2E.sh MOTIVO EXAMPLES_DIR OUTPUT_DIR
MOTIVO=$1
EXAMPLES=$2
OUT=$3
source "$(dirname "$0")/e2e-lib.sh"

start_display
start_program

# Picture 2 opaque: transparency 0 in the field at (109, 96).
type_into 140 106 0
# A global zoom of 50: the 1000 x 750 start picture becomes 500 x 375.
type_into 140 58 50
screenshot save-view

# "Bild speichern..." at (504, 8): the margins dialog comes first; Enter takes its OK.
click_at 560 24
sleep 1
screenshot save-margins
xdotool key Return
sleep 1
# The save dialog: type a name without extension, Enter; ".bmp" is added.
xdotool type --delay 30 "$work/ergebnis"
xdotool key Return
sleep 1.5
screenshot save-done
alive

[ -f "$work/ergebnis.bmp" ] || fail "no file was written: $(ls "$work")"
size=$(identify -format '%wx%h' "$work/ergebnis.bmp")
[ "$size" = "500x375" ] || fail "saved picture is $size, not 500x375"
# Picture 2 lies opaque over picture 1 at its top-left corner: the second shot's sky.
pixel=$(convert "$work/ergebnis.bmp" -format '%[fx:int(255*p{20,20}.b)]' info:)
[ "$pixel" -gt 150 ] || fail "the top-left of the saved view is not sky ($pixel)"
echo "saving end-to-end: passed"
