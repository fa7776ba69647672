#!/usr/bin/env bash
# End to end: wrong calls without any display. Each is told in German on standard error and
# ends with code 2; none may need a display, so none may end in the toolkit's abort.
#   WrongCallE2E.sh MOTIVO EXAMPLES_DIR OUTPUT_DIR
MOTIVO=$1
EXAMPLES=$2
OUT=$3
source "$(dirname "$0")/e2e-lib.sh"

# Each call: its arguments, separated by "|", and a part of the message it must print.
calls=(
    "--farbe|a.png|Unbekannte Option „--farbe“."
    "-x|Unbekannte Option „-x“."
    "--align=1|a.png|b.png|Die Option „--align“ nimmt keinen Wert"
    "-align|a.png|b.png|lange Optionen beginnen mit zwei Strichen, gemeint ist wohl „--align“."
    "--ALIGN|a.png|b.png|Optionen werden klein geschrieben, gemeint ist wohl „--align“."
    "--|--align|a.png|„--align“ steht nach „--“"
    "a.png|b.png|c.png|Höchstens zwei Bilder"
    "-platform|offscreen|--farbe|Unbekannte Option „--farbe“."
    "--modell|auto|a.png|gelten nur zusammen mit --align"
)
for call in "${calls[@]}"; do
    IFS='|' read -r -a words <<<"$call"
    expected=${words[-1]}
    unset 'words[-1]'
    code=0
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$MOTIVO" "${words[@]}" \
        >"$work/out.txt" 2>"$work/err.txt") || code=$?
    [ "$code" = 2 ] || fail "motivo ${words[*]} ended with $code, not 2: $(cat "$work/err.txt")"
    [ ! -s "$work/out.txt" ] || fail "motivo ${words[*]} printed to standard output"
    grep -qF "$expected" "$work/err.txt" ||
        fail "motivo ${words[*]} printed: $(cat "$work/err.txt")"
    grep -q "^Aufruf: motivo \[OPTIONEN\] \[BILD1 \[BILD2\]\]$" "$work/err.txt" ||
        fail "motivo ${words[*]} shows no usage: $(cat "$work/err.txt")"
done
echo "wrong calls end-to-end: passed"
