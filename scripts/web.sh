#!/usr/bin/env bash
# Builds the game for web browsers into build-web/, which then holds the site and nothing else:
# index.html, glimber2.js, .wasm and .data (with gzip copies of the large files for servers that
# send them precompressed), the web app manifest, its icons and the service worker that keeps the
# game for offline play.
# SDL2, SDL2_mixer (WAV only), SDL2_gfx and zlib are compiled with Debian's emscripten from
# Debian's own source packages into build-web-work/prefix, once; later runs reuse that prefix. The data files
# are built by the native tools (build-web-work/native) and preloaded into the page; the game's
# own build is in build-web-work/game.
# Usage: bash scripts/web.sh [--no-deps] [--data RUN_DIR] [--libs-only]
#   --no-deps       do not check the Debian packages
#   --data RUN_DIR  take data/ and world/ from the run folder of a native build already made
#   --libs-only     build the library prefix (when it is missing) and stop
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build-web"
work="$root/build-web-work"
prefix="$work/prefix"
jobs="$(nproc)"
deps=1
data=""
libs_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --no-deps) deps=0 ;;
    --data) data="$(cd "$2" && pwd)"; shift ;;
    --libs-only) libs_only=1 ;;
    *) echo "usage: bash scripts/web.sh [--no-deps] [--data RUN_DIR] [--libs-only]"; exit 2 ;;
  esac
  shift
done
if [ "$deps" = 1 ]; then bash "$root/scripts/deps.sh" --web; fi

# Debian's emscripten runs its JavaScript tools with the machine's node; they need Debian's
# node modules (acorn) whatever node that is.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$out" "$work"
started=$(date +%s)
# Builds before the site had a folder of its own kept the prefix inside it.
if [ -f "$out/prefix/stamp" ] && [ ! -e "$prefix" ]; then mv "$out/prefix" "$prefix"; fi
rm -rf "$out/prefix" "$out/libs" "$out/zlib" "$out/native" "$out/game"

# The libraries, from the source packages of the suite the machine runs. The stamp names the
# versions built; another version (a point release) builds the prefix again.
versions=$(for p in libsdl2 libsdl2-mixer libsdl2-gfx; do
  apt-cache showsrc "$p" 2>/dev/null | awk -v p="$p" '/^Version:/ {print p, $2; exit}'
done)
if [ -z "$versions" ]; then
  echo "web: no source packages known to apt; run bash scripts/deps.sh --web first"
  exit 1
fi
# One build of the prefix at a time: a second run (the test command starts one early, in the
# background) waits for the first and then finds the prefix made.
exec 9> "$work/prefix.lock"
flock 9
if [ ! -f "$prefix/stamp" ] || [ "$(cat "$prefix/stamp")" != "$versions" ]; then
  echo "web: building SDL2, SDL2_mixer and SDL2_gfx for the browser into $prefix"
  rm -rf "$prefix" "$work/libs"
  mkdir -p "$work/libs/src" "$prefix"
  src="$work/libs/src"
  # apt-get source unpacks a package with Debian's patches when all its parts arrive; when the
  # registry lacks the Debian part (seen for libsdl2-gfx), the upstream tarball it did fetch is
  # unpacked as it is (apt has checked its hash against the signed source index).
  # unpack PACKAGE UPSTREAM_NAME: prints the folder of the package's sources.
  unpack() {
    (cd "$src" && apt-get source -qq "$1" > "$src/$1.log" 2>&1) || true
    local dir tarball
    dir=$(find "$src" -maxdepth 1 -type d -name "$1-[0-9]*" | head -1)
    if [ -z "$dir" ]; then
      tarball=$(find "$src" -maxdepth 1 -name "$1_*.orig.tar.*" | head -1)
      if [ -z "$tarball" ]; then
        echo "web: the source package $1 could not be fetched:" >&2
        tail -3 "$src/$1.log" >&2
        return 1
      fi
      tar -xf "$tarball" -C "$src"
      dir=$(find "$src" -maxdepth 1 -type d -name "$2-[0-9]*" | head -1)
    fi
    [ -n "$dir" ] || return 1
    echo "$dir"
  }
  sdl_src=$(unpack libsdl2 SDL2)
  mixer_src=$(unpack libsdl2-mixer SDL2_mixer)
  gfx_src=$(unpack libsdl2-gfx SDL2_gfx)
  echo "web: sources $sdl_src $mixer_src $gfx_src"

  emcmake cmake -S "$sdl_src" -B "$work/libs/sdl2" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF > "$work/libs/sdl2.log"
  cmake --build "$work/libs/sdl2" -j"$jobs" >> "$work/libs/sdl2.log"
  cmake --install "$work/libs/sdl2" >> "$work/libs/sdl2.log"

  emcmake cmake -S "$mixer_src" -B "$work/libs/mixer" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON > "$work/libs/mixer.log"
  cmake --build "$work/libs/mixer" -j"$jobs" >> "$work/libs/mixer.log"
  cmake --install "$work/libs/mixer" >> "$work/libs/mixer.log"

  # SDL2_gfx is four C files; its autotools build is not needed for a static archive.
  mkdir -p "$work/libs/gfx"
  for f in SDL2_gfxPrimitives SDL2_rotozoom SDL2_framerate SDL2_imageFilter; do
    emcc -O2 -I"$prefix/include/SDL2" -c "$gfx_src/$f.c" -o "$work/libs/gfx/$f.o"
  done
  emar rcs "$prefix/lib/libSDL2_gfx.a" "$work/libs/gfx"/*.o
  cp "$gfx_src"/SDL2_gfxPrimitives.h "$gfx_src"/SDL2_gfxPrimitives_font.h "$gfx_src"/SDL2_rotozoom.h \
    "$gfx_src"/SDL2_framerate.h "$gfx_src"/SDL2_imageFilter.h "$prefix/include/SDL2/"
  echo "$versions" > "$prefix/stamp"
  rm -rf "$work/libs"
  echo "web: libraries built in $(($(date +%s) - started)) s"
fi
# zlib (replays are deflated), from Debian's source package too, into the same prefix; its own
# stamp, so that adding it does not build SDL again. The newest version apt knows may not be on the
# mirror yet (a security update): the versions are tried newest first.
zlib_versions=$(apt-cache showsrc zlib 2>/dev/null | awk '/^Version:/ {print $2}' | sort -u -V -r | tr '\n' ' ')
if [ ! -f "$prefix/zlib.stamp" ] || [ "$(cat "$prefix/zlib.stamp")" != "zlib $zlib_versions" ]; then
  echo "web: building zlib for the browser into $prefix"
  rm -rf "$work/zlib"
  mkdir -p "$work/zlib/obj" "$prefix/lib" "$prefix/include"
  zlib_src=""
  for v in $zlib_versions; do
    (cd "$work/zlib" && apt-get source -qq "zlib=$v" > "$work/zlib/source.log" 2>&1) || true
    zlib_src=$(find "$work/zlib" -maxdepth 1 -type d -name "zlib-[0-9]*" | head -1)
    [ -n "$zlib_src" ] && [ -f "$zlib_src/zlib.h" ] && break
    zlib_src=""
  done
  if [ -z "$zlib_src" ]; then
    echo "web: the source package zlib could not be fetched:" >&2
    tail -3 "$work/zlib/source.log" >&2
    exit 1
  fi
  # Deflate, inflate and the checksums; the gz* file functions are not used.
  for f in adler32 compress crc32 deflate inffast inflate inftrees trees uncompr zutil; do
    emcc -O2 -c "$zlib_src/$f.c" -o "$work/zlib/obj/$f.o"
  done
  emar rcs "$prefix/lib/libz.a" "$work/zlib/obj"/*.o
  cp "$zlib_src/zlib.h" "$zlib_src/zconf.h" "$prefix/include/"
  echo "zlib $zlib_versions" > "$prefix/zlib.stamp"
  rm -rf "$work/zlib"
fi

flock -u 9
if [ "$libs_only" = 1 ]; then exit 0; fi

# The data files, made by the native tools from assets/ exactly as for the desktop game, and
# the tool that draws the icons.
if [ -z "$data" ]; then
  cmake -S "$root" -B "$work/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DG2_BUILD_TESTS=OFF > "$work/native.log"
  cmake --build "$work/native" --target gamedata icons -j"$jobs" >> "$work/native.log"
  data="$work/native/run"
  icons="$work/native/tools/icons/icons"
else
  icons="$(dirname "$data")/tools/icons/icons"
  if [ ! -x "$icons" ]; then
    cmake -S "$root" -B "$work/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DG2_BUILD_TESTS=OFF > "$work/native.log"
    cmake --build "$work/native" --target icons -j"$jobs" >> "$work/native.log"
    icons="$work/native/tools/icons/icons"
  fi
fi
for f in data/palette0.pal data/sprites.bmp world/GLIMBER2.GLD; do
  [ -f "$data/$f" ] || { echo "web: $data/$f is missing"; exit 1; }
done

# The game itself, from the same sources, and the page around it.
game_out="$work/game/out"
emcmake cmake -S "$root/web" -B "$work/game" -DCMAKE_BUILD_TYPE=Release -DG2_WEB_PREFIX="$prefix" \
  -DG2_WEB_DATA="$data" -DG2_WEB_OUT="$game_out" > "$work/game.log"
cmake --build "$work/game" -j"$jobs" >> "$work/game.log" || { tail -30 "$work/game.log"; exit 1; }
for f in glimber2.html glimber2.js glimber2.wasm glimber2.data; do
  [ -f "$game_out/$f" ] || { echo "web: $game_out/$f was not made"; exit 1; }
done

# The site: made afresh in a folder beside build-web/, then put in its place.
site="$work/site"
rm -rf "$site"
mkdir -p "$site/icons"
cp "$game_out/glimber2.js" "$game_out/glimber2.wasm" "$game_out/glimber2.data" "$site/"
"$icons" "$data/data/sprites.bmp" 0 "$site/icons" glimber2 48 192 512 > "$work/icons.log" ||
  { cat "$work/icons.log"; exit 1; }
cp "$root/web/manifest.webmanifest" "$site/"
# The page learns the bytes it will fetch, for its loading bar.
js_bytes=$(stat -c %s "$site/glimber2.js")
wasm_bytes=$(stat -c %s "$site/glimber2.wasm")
data_bytes=$(stat -c %s "$site/glimber2.data")
sed -e "s/G2_JS_BYTES/$js_bytes/; s/G2_WASM_BYTES/$wasm_bytes/; s/G2_DATA_BYTES/$data_bytes/" \
  "$game_out/glimber2.html" > "$site/index.html"
# The service worker keeps the files of this build: its name carries their hash, so a new build
# is a new worker, which fetches the new files and drops the old ones.
files="index.html glimber2.js glimber2.wasm glimber2.data manifest.webmanifest icons/glimber2-48.png icons/glimber2-192.png icons/glimber2-512.png"
version=$(cd "$site" && cat $files | sha256sum | cut -c1-16)
list=$(for f in $files; do printf "'%s', " "$f"; done)
sed -e "s/G2_VERSION/$version/; s|G2_FILES|${list%, }|" "$root/web/sw.js" > "$site/sw.js"
# The old address of the page leads to the new one.
cp "$root/web/glimber2.html" "$site/"
# Precompressed copies for servers that send them as they are (gzip_static and the like).
for f in index.html glimber2.js glimber2.wasm glimber2.data; do gzip -9 -n -k "$site/$f"; done
rm -rf "$out"
mv "$site" "$out"
total=$((js_bytes + wasm_bytes + data_bytes))
gz=0
for f in "$out"/*.gz; do gz=$((gz + $(stat -c %s "$f"))); done
echo "web: built $out in $(($(date +%s) - started)) s; .js + .wasm + .data: $total bytes ($gz gzipped with index.html)"
