# Shared steps of the end-to-end runs: a virtual display, the program started in a
# working directory of its own with the start pictures, and helpers to drive and look.
# Sourced by the run scripts; they set MOTIVO, EXAMPLES and OUT first.
set -euo pipefail

work=$(mktemp -d)
mkdir -p "$OUT"
cleanup() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A free display, or the one numbered MOTIVO_E2E_DISPLAY when that is set.
start_display() {
    exec {fd}<> <(:)
    Xvfb ${MOTIVO_E2E_DISPLAY:+":$MOTIVO_E2E_DISPLAY"} -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    local n=""
    for _ in $(seq 50); do
        read -r -t 0.2 n <&"$fd" && break || true
    done
    [ -n "$n" ] || fail "Xvfb did not start"
    export DISPLAY=":$n"
}

# Starts the program in a fresh working directory with the start pictures, settings kept
# apart from the user's; arguments go to the program.
start_program() {
    cp "$EXAMPLES/bild1.jpg" "$EXAMPLES/bild2.jpg" "$work/"
    mkdir -p "$work/config"
    (cd "$work" && QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" "$MOTIVO" "$@" >"$work/motivo.log" 2>&1) &
    app_pid=$!
    window=$(timeout 20 xdotool search --sync --name "Zelvano Motivo 1.0" | head -n 1) ||
        fail "the main window did not appear"
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    win_x=$X
    win_y=$Y
}

alive() {
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(cat "$work/motivo.log")"
}

# Clicks at a point of the main window's client area.
click_at() {
    xdotool mousemove $((win_x + $1)) $((win_y + $2)) click 1
    sleep 0.2
}

# The text of the field under the given point, through the clipboard.
field_text() {
    click_at "$1" "$2"
    xdotool key ctrl+a ctrl+c
    sleep 0.3
    xclip -o -selection clipboard
}

# Replaces the text of the field at the given point by typing.
type_into() {
    click_at "$1" "$2"
    xdotool key ctrl+a
    xdotool type --delay 60 "$3"
    sleep 0.3
}

# The colour of a pixel of the main window's client area in a screenshot, as "R G B".
pixel_at() {
    convert "$OUT/$3.png" -crop "1x1+$((win_x + $1))+$((win_y + $2))" +repage \
        -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}

screenshot() {
    import -window root "$OUT/$1.png"
}

# Number of pixels that differ between two screenshots within a rectangle of the window.
pixels_differ() {
    local geometry="$3x$4+$((win_x + $1))+$((win_y + $2))"
    convert "$OUT/$5.png" -crop "$geometry" +repage "$work/a.png"
    convert "$OUT/$6.png" -crop "$geometry" +repage "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true
}

# Runs the program without any display, its output in $work/out.txt and err.txt, its exit
# code in $code.
run() {
    code=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$MOTIVO" "$@" \
        >"$work/out.txt" 2>"$work/err.txt" || code=$?
}

# The first number under the JSON key $1 in the output.
field() {
    grep -o "\"$1\":-\?[0-9.]*" "$work/out.txt" | head -n 1 | cut -d: -f2
}
