#!/usr/bin/env bash
# End to end: a session saved with Ctrl+S on a virtual display, the program ended and
# started again with the session file; the view must look as it did before, and not like
# the view of a plain start.
#   SessionE2E.sh MOTIVO EXAMPLES_DIR OUTPUT_DIR
MOTIVO=$1
EXAMPLES=$2
OUT=$3
source "$(dirname "$0")/e2e-lib.sh"

# The view begins below the 193-pixel panel, inside a 2-pixel frame.
view_x=2
view_y=195
view_w=620
view_h=250

# A view that shows something: not one flat colour, not black.
shows_pictures() {
    local geometry="${view_w}x${view_h}+$((win_x + view_x))+$((win_y + view_y))"
    local spread mean
    spread=$(convert "$OUT/$1.png" -crop "$geometry" +repage -colorspace gray \
        -format '%[fx:int(1000*standard_deviation)]' info:)
    mean=$(convert "$OUT/$1.png" -crop "$geometry" +repage -colorspace gray \
        -format '%[fx:int(1000*mean)]' info:)
    [ "$spread" -gt 20 ] || fail "the view in $1 is flat (spread $spread)"
    [ "$mean" -gt 30 ] || fail "the view in $1 is black (mean $mean)"
}

end_program() {
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

start_display
start_program
screenshot session-plain

# Transparency 30, global zoom 50, picture 2 shifted by 40 and 15.
type_into 140 106 30
type_into 140 58 50
type_into 323 58 40
type_into 323 82 15
# Picture 2 turned by 2 degrees in the angle field at (293, 96).
type_into 323 106 2
# A drag in the view pans it: the zoomed picture is taller than the view.
xdotool mousemove $((win_x + view_x + 300)) $((win_y + view_y + 200))
xdotool mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove $((win_x + view_x + 300)) $((win_y + view_y + 200 - 10 * step))
    sleep 0.1
done
xdotool mouseup 1
sleep 0.5
screenshot session-before
shows_pictures session-before

# Ctrl+S from the view, the file named in the dialog.
click_at $((view_x + 300)) $((view_y + 100))
xdotool key ctrl+s
sleep 1
# The dialog suggests a name beside picture 1: typed over.
xdotool key ctrl+a
xdotool type --delay 30 "$work/vergleich"
xdotool key Return
sleep 1.5
alive
[ -f "$work/vergleich.motivo" ] || fail "no session was written: $(ls "$work")"
grep -q '"format": "motivo-session"' "$work/vergleich.motivo" || fail "not a session file"
title=$(xdotool getwindowname "$window")
case "$title" in
vergleich\ *) ;;
*) fail "the caption does not name the session: $title" ;;
esac

end_program
start_program vergleich.motivo
sleep 1
screenshot session-after
alive
shows_pictures session-after
title=$(xdotool getwindowname "$window")
case "$title" in
"vergleich – Zelvano Motivo 1.0 – bild1.jpg / bild2.jpg") ;;
*) fail "the caption after opening is: $title" ;;
esac

# The same view as before the end; a plain start's view is far from it, so the
# comparison can tell.
same=$(pixels_differ $view_x $view_y $view_w $view_h session-before session-after)
[ "$same" -lt 200 ] || fail "the view after opening the session differs in $same pixels"
plain=$(pixels_differ $view_x $view_y $view_w $view_h session-plain session-after)
[ "$plain" -gt 10000 ] || fail "the session's view hardly differs from a plain start ($plain pixels)"
echo "session end-to-end: passed"
