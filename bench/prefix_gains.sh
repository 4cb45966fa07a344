#!/bin/sh
# What zxsqz --prefix gains on related corpus files: each second file packed alone and
# after the first (the first's last 8191 bytes as the dictionary), greedy and --best;
# each prefixed stream is unpacked again with unzxsqz --prefix and compared.
#
#   bench/prefix_gains.sh [BUILD [CORPUS]]    (defaults: build ../shared/corpus)
BUILD=${1:-build}
CORPUS=${2:-../shared/corpus}
TMP=$(mktemp -d) || exit 1
trap 'rm -rf "$TMP"' EXIT
printf '%-28s %-28s %6s %15s %15s\n' dictionary file bytes "greedy alone/after" "best alone/after"
for pair in "mus_redplanet_menu.mus mus_redplanet_level1.mus" \
            "game_tritone_tapblock3.bin game_tritone_tapblock5.bin" \
            "mus_z88dk_ballquest2_1.pt3 mus_z88dk_ballquest2_2.pt3" \
            "scr_midiplayer_menu.scr scr_midiplayer_help.scr" \
            "scr_midiplayer_help.scr scr_midiplayer_menu.scr" \
            "font_fzx_Sinclair.fzx font_fzx_crash.fzx"; do
  set -- $pair
  row=""
  for parse in "" --best; do
    "$BUILD/zxsqz" -q $parse -o "$TMP/alone" "$CORPUS/$2" || exit 1
    "$BUILD/zxsqz" -q $parse --prefix "$CORPUS/$1" -o "$TMP/after" "$CORPUS/$2" || exit 1
    "$BUILD/unzxsqz" -c --prefix "$CORPUS/$1" "$TMP/after" | cmp -s - "$CORPUS/$2" ||
      { echo "$2 after $1: does not unpack" >&2; exit 1; }
    row="$row $(printf '%15s' "$(stat -c %s "$TMP/alone")/$(stat -c %s "$TMP/after")")"
  done
  printf '%-28s %-28s %6s%s\n' "$1" "$2" "$(stat -c %s "$CORPUS/$2")" "$row"
done
