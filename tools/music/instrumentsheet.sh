#!/bin/bash
# Draws instruments.png: for every bank program the built songs use, a spectrogram of one held note
# (1 s held, then its release) as the game renders it, titled with the program and its harmonics.
# Usage: instrumentsheet.sh INSTRUMENTS WORLD_DIR OUT.png
set -eu
instruments=$1 world=$2 out=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$instruments" --used "$world" --wav "$tmp" > "$tmp/table.txt"
tiles=()
while IFS= read -r line; do
  program=$(cut -c1-3 <<< "$line" | tr -d ' ')
  [[ $program =~ ^[0-9]+$ ]] || continue
  name=$(cut -c5-30 <<< "$line" | sed 's/ *$//')
  sox "$tmp/$program.wav" -n rate 16k spectrogram -x 300 -y 257 -z 70 -h \
    -t "$program $name" -o "$tmp/$program.png"
  tiles+=("$tmp/$program.png")
done < "$tmp/table.txt"
montage "${tiles[@]}" -tile 6x -geometry +2+2 -background '#202020' "$out"
echo "instrumentsheet: ${#tiles[@]} programs -> $out"
