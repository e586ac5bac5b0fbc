#!/usr/bin/env bash
# Checks photos as a user sees them: under a virtual X server, the editor beside ImageMagick's
# `display` with a portrait JPEG stored on its side (Exif orientation 6) and a PNG with a
# wide-gamut profile (which ImageMagick converts to sRGB), the open dialog's camera lines, and
# `exiv2 -pa` of a file the editor saved. Screenshots go to docs/screenshots/photo-*.png (or the
# folder given).
# Needs: xvfb openbox xdotool imagemagick exiv2 mate-backgrounds python3-skimage (installed when
# missing).
# Environment: DISPLAY_NUMBER (default 74), KORVANE_BUILD (default build/release).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
KORVANE_PACKAGES+=(xvfb openbox xdotool imagemagick exiv2 mate-backgrounds python3-skimage)
korvane_install_packages
out="${1:-$KORVANE_ROOT/docs/screenshots}"
mkdir -p "$out"
build="${KORVANE_BUILD:-$KORVANE_ROOT/build/release}"
if [ ! -x "$build/src/korvane" ]; then
  cmake -S "$KORVANE_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --target korvane korvane-cli >/dev/null
fi
magick=/usr/bin/convert

scratch=$(mktemp -d)
display=":${DISPLAY_NUMBER:-74}"
xvfb="" wm="" editor="" viewer=""
cleanup() {
  kill $editor $viewer $wm $xvfb 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp &
xvfb=$!
export DISPLAY="$display"
sleep 1
openbox &
wm=$!
sleep 1
cd "$scratch"

# A portrait photo as a camera held on its side stores it: a real photograph (mate-backgrounds'
# LadyBird.jpg, cut to portrait) turned a quarter anticlockwise, with orientation 6 and the
# camera's data.
"$magick" /usr/share/backgrounds/mate/nature/LadyBird.jpg -gravity center -crop 1000x1600+180+0 \
  +repage -resize 480x768 upright.png
"$magick" upright.png -rotate -90 -quality 92 portrait.jpg
exiv2 -M"set Exif.Image.Orientation 6" -M"set Exif.Image.Make Korvane" \
  -M"set Exif.Image.Model Korvane Test Camera" -M"set Exif.Photo.DateTimeOriginal 2024:05:17 09:41:07" \
  -M"set Exif.Photo.ExposureTime 1/320" -M"set Exif.Photo.FNumber 56/10" \
  -M"set Exif.Photo.ISOSpeedRatings 200" -M"set Exif.GPSInfo.GPSLatitudeRef N" \
  -M"set Exif.GPSInfo.GPSLatitude 48/1 51/1 3024/100" -M"set Exif.GPSInfo.GPSLongitudeRef E" \
  -M"set Exif.GPSInfo.GPSLongitude 2/1 17/1 4020/100" portrait.jpg

# A real photograph (python3-skimage's coffee.png) whose numbers are taken as wide-gamut colours:
# the profile is the fuzz corpus's, assigned by ImageMagick (-profile on a picture without one
# assigns it, on one with a profile converts).
"$magick" /usr/lib/python3/dist-packages/skimage/data/coffee.png -strip numbers.png
"$magick" numbers.png -profile "$KORVANE_ROOT/tests/fuzz/corpus/profile/wide-gamut.icc" wide.png
"$magick" wide.png -profile /usr/share/color/icc/ghostscript/srgb.icc wide-srgb-by-imagemagick.png

# The visible window of that name, once it has stayed the same for a moment (a window that maps
# early may be replaced by the real one).
window_of() {
  local name="$1" id="" seen=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | tail -n 1)
    [ -n "$id" ] && [ "$id" = "$seen" ] && break
    seen="$id"
    sleep 0.5
  done
  [ -n "$id" ] || { echo "no window named $name" >&2; exit 1; }
  echo "$id"
}

# The editor on the left, ImageMagick on the right (and below it, a second file when given).
side_by_side() {
  local file="$1" shown="$2" shot="$3" second="${4:-}"
  QT_QPA_PLATFORM=xcb "$build/src/korvane" "$file" &
  editor=$!
  local w
  w=$(window_of 'Korvane_24')
  xdotool windowsize --sync "$w" 900 900 windowmove --sync "$w" 0 0
  # shellcheck disable=SC2086  # options and the file, split on purpose
  display -title ImageMagick $shown &
  viewer=$!
  local v
  v=$(window_of 'ImageMagick')
  xdotool windowmove --sync "$v" 920 40
  local other=""
  if [ -n "$second" ]; then
    display -title "numbers as stored" "$second" &
    other=$!
    xdotool windowmove --sync "$(window_of 'numbers as stored')" 920 420
  fi
  sleep 2
  import -window root "$out/$shot"
  kill "$viewer" $other
  viewer=""
}

side_by_side portrait.jpg "-auto-orient portrait.jpg" photo-portrait-korvane-and-display.png
kill "$editor"
editor=""
side_by_side wide.png wide-srgb-by-imagemagick.png photo-wide-gamut-korvane-and-imagemagick.png \
  wide.png
# The same conversion in numbers: Korvane's against ImageMagick's, both through Little CMS.
"$build/src/korvane-cli" convert wide.png wide-srgb-by-korvane.png
echo "Korvane's conversion against ImageMagick's:"
compare -metric AE wide-srgb-by-korvane.png wide-srgb-by-imagemagick.png null: 2>&1 || true
echo " pixels differ; by at most (of 65535):"
compare -metric PAE wide-srgb-by-korvane.png wide-srgb-by-imagemagick.png null: 2>&1 || true
echo
for at in 80,80 240,80 400,80 80,240 240,240 400,240; do
  echo "$at stored $("$magick" wide.png -format "%[pixel:p{$at}]" info:) " \
    "Korvane $("$magick" wide-srgb-by-korvane.png -format "%[pixel:p{$at}]" info:) " \
    "ImageMagick $("$magick" wide-srgb-by-imagemagick.png -format "%[pixel:p{$at}]" info:)"
done

# Save As: the editor writes a JPEG of the converted picture; then the portrait through the
# open dialog, whose panel shows the camera's lines, and saved again.
kill "$editor"
QT_QPA_PLATFORM=xcb "$build/src/korvane" &
editor=$!
w=$(window_of 'Korvane_24')
xdotool windowsize --sync "$w" 900 900 windowmove --sync "$w" 0 0
xdotool windowactivate --sync "$w" key --clearmodifiers ctrl+o
sleep 1.5
xdotool type --delay 40 "$scratch/portrait.jpg"
sleep 2
import -window root "$out/photo-open-dialog-camera-lines.png"
xdotool key Return
sleep 2
xdotool windowactivate --sync "$w" key --clearmodifiers ctrl+shift+s
sleep 1.5
xdotool type --delay 40 "$scratch/saved-by-korvane.jpg"
xdotool key Return
for _ in $(seq 50); do [ -f saved-by-korvane.jpg ] && break; sleep 0.2; done
sleep 1
exiv2 -pa saved-by-korvane.jpg > exiv2.txt 2>&1 || true
echo "\$ exiv2 -pa saved-by-korvane.jpg" | cat - exiv2.txt > exiv2-shown.txt
"$magick" -background white -fill black -font DejaVu-Sans-Mono -pointsize 14 \
  label:"$(cat exiv2-shown.txt)" "$out/photo-exiv2-after-save.png"
cat exiv2-shown.txt
# Reopened: upright, and the same size as it was saved.
"$build/src/korvane-cli" info saved-by-korvane.jpg | grep -E "Width|Height|EXIF_Orientation"
