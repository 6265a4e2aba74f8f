#!/usr/bin/env bash
# The face the page embeds: Debian's DejaVu Sans, the one the Linux kit
# finds through fontconfig, cut down to the scripts a saver's text is likely
# to use (Latin, Greek, Cyrillic, punctuation, currency, arrows, maths,
# shapes), which keeps the page small. Outlines, advances and the face's
# metrics are kept as they are, so this text measures and draws as on Linux.
#
# Usage: host/web/deps/face.sh OUT_DIR
set -euo pipefail
out=${1:?usage: face.sh OUT_DIR}
source=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -f "$source" ] || { echo "web: $source is missing (install fonts-dejavu-core)" >&2; exit 1; }
mkdir -p "$out"
/usr/bin/python3 -m fontTools.subset "$source" \
  --unicodes="U+0000-024F,U+0370-03FF,U+0400-04FF,U+1E00-1EFF,U+2000-206F,U+20A0-20CF,U+2100-214F,U+2190-21FF,U+2200-22FF,U+25A0-25FF,U+FFFD" \
  --layout-features='*' --glyph-names --name-IDs='*' --name-languages='*' --notdef-outline \
  --no-recalc-bounds --no-prune-unicode-ranges --drop-tables+=FFTM \
  --output-file="$out/DejaVuSans.ttf.part" 2>&1 | grep -v "FFTM" >&2 || true
[ -s "$out/DejaVuSans.ttf.part" ] || { echo "web: cannot cut down $source (python3-fonttools)" >&2; exit 1; }
# The same face again keeps its date, so that the page is not built again.
if cmp -s "$out/DejaVuSans.ttf.part" "$out/DejaVuSans.ttf"; then
  rm -f "$out/DejaVuSans.ttf.part"
else
  mv -f "$out/DejaVuSans.ttf.part" "$out/DejaVuSans.ttf"
fi
