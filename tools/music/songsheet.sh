#!/bin/bash
# Draws songs.png: one spectrogram strip per song (through midi2wav, as the game plays it), from its
# start until four seconds after its loop point, titled with its length, peak and loudness.
# Usage: songsheet.sh MIDI2WAV WORLD_DIR OUT.png
set -eu
midi2wav=$1 world=$2 out=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
strips=()
for name in $(cd "$world" && ls *.MID | sort -V); do
  song=${name%.MID}
  "$midi2wav" "$world/$name" "$tmp/$song.wav" > /dev/null
  length=$(soxi -D "$tmp/$song.wav")
  stats=$(sox "$tmp/$song.wav" -n stats 2>&1 | awk '/Pk lev dB/{p=$4}/RMS lev dB/{r=$4}END{print "peak " p " dB, RMS " r " dB"}')
  "$midi2wav" "$world/$name" "$tmp/$song.loop.wav" "$(awk -v l="$length" 'BEGIN{printf "%d", l + 4.5}')" > /dev/null
  sox "$tmp/$song.loop.wav" -n remix 1 rate 16k spectrogram -x 1400 -y 129 -z 80 \
    -t "$song: loops after $(printf %.1f "$length") s, $stats" -o "$tmp/$song.png"
  strips+=("$tmp/$song.png")
done
convert "${strips[@]}" -append "$out"
echo "songsheet: ${#strips[@]} songs -> $out"
