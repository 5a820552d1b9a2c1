#!/usr/bin/env bash
# Builds the game for web browsers into build-web/: glimber2.html, .js, .wasm and .data.
# SDL2, SDL2_mixer (WAV only), SDL2_gfx and zlib are compiled with Debian's emscripten from Debian's
# own source packages into build-web/prefix, once; later runs reuse that prefix. The data files are
# built by the native tools (build-web/native) and preloaded into the page.
# Usage: bash scripts/web.sh [--no-deps] [--data RUN_DIR]
#   --no-deps       do not check the Debian packages
#   --data RUN_DIR  take data/ and world/ from the run folder of a native build already made
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build-web"
prefix="$out/prefix"
jobs="$(nproc)"
deps=1
data=""
while [ $# -gt 0 ]; do
  case "$1" in
    --no-deps) deps=0 ;;
    --data) data="$(cd "$2" && pwd)"; shift ;;
    *) echo "usage: bash scripts/web.sh [--no-deps] [--data RUN_DIR]"; exit 2 ;;
  esac
  shift
done
if [ "$deps" = 1 ]; then bash "$root/scripts/deps.sh" --web; fi

# Debian's emscripten runs its JavaScript tools with the machine's node; they need Debian's
# node modules (acorn) whatever node that is.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$out"
started=$(date +%s)

# The libraries, from the source packages of the suite the machine runs. The stamp names the
# versions built; another version (a point release) builds the prefix again.
versions=$(for p in libsdl2 libsdl2-mixer libsdl2-gfx; do
  apt-cache showsrc "$p" 2>/dev/null | awk -v p="$p" '/^Version:/ {print p, $2; exit}'
done)
if [ -z "$versions" ]; then
  echo "web: no source packages known to apt; run bash scripts/deps.sh --web first"
  exit 1
fi
if [ ! -f "$prefix/stamp" ] || [ "$(cat "$prefix/stamp")" != "$versions" ]; then
  echo "web: building SDL2, SDL2_mixer and SDL2_gfx for the browser into $prefix"
  rm -rf "$prefix" "$out/libs"
  mkdir -p "$out/libs/src" "$prefix"
  src="$out/libs/src"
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

  emcmake cmake -S "$sdl_src" -B "$out/libs/sdl2" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF > "$out/libs/sdl2.log"
  cmake --build "$out/libs/sdl2" -j"$jobs" >> "$out/libs/sdl2.log"
  cmake --install "$out/libs/sdl2" >> "$out/libs/sdl2.log"

  emcmake cmake -S "$mixer_src" -B "$out/libs/mixer" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON > "$out/libs/mixer.log"
  cmake --build "$out/libs/mixer" -j"$jobs" >> "$out/libs/mixer.log"
  cmake --install "$out/libs/mixer" >> "$out/libs/mixer.log"

  # SDL2_gfx is four C files; its autotools build is not needed for a static archive.
  mkdir -p "$out/libs/gfx"
  for f in SDL2_gfxPrimitives SDL2_rotozoom SDL2_framerate SDL2_imageFilter; do
    emcc -O2 -I"$prefix/include/SDL2" -c "$gfx_src/$f.c" -o "$out/libs/gfx/$f.o"
  done
  emar rcs "$prefix/lib/libSDL2_gfx.a" "$out/libs/gfx"/*.o
  cp "$gfx_src"/SDL2_gfxPrimitives.h "$gfx_src"/SDL2_gfxPrimitives_font.h "$gfx_src"/SDL2_rotozoom.h \
    "$gfx_src"/SDL2_framerate.h "$gfx_src"/SDL2_imageFilter.h "$prefix/include/SDL2/"
  echo "$versions" > "$prefix/stamp"
  rm -rf "$out/libs"
  echo "web: libraries built in $(($(date +%s) - started)) s"
fi

# zlib (replays are deflated), from Debian's source package too, into the same prefix; its own
# stamp, so that adding it does not build SDL again. The newest version apt knows may not be on the
# mirror yet (a security update): the versions are tried newest first.
zlib_versions=$(apt-cache showsrc zlib 2>/dev/null | awk '/^Version:/ {print $2}' | sort -u -V -r | tr '\n' ' ')
if [ ! -f "$prefix/zlib.stamp" ] || [ "$(cat "$prefix/zlib.stamp")" != "zlib $zlib_versions" ]; then
  echo "web: building zlib for the browser into $prefix"
  rm -rf "$out/zlib"
  mkdir -p "$out/zlib/obj" "$prefix/lib" "$prefix/include"
  zlib_src=""
  for v in $zlib_versions; do
    (cd "$out/zlib" && apt-get source -qq "zlib=$v" > "$out/zlib/source.log" 2>&1) || true
    zlib_src=$(find "$out/zlib" -maxdepth 1 -type d -name "zlib-[0-9]*" | head -1)
    [ -n "$zlib_src" ] && [ -f "$zlib_src/zlib.h" ] && break
    zlib_src=""
  done
  if [ -z "$zlib_src" ]; then
    echo "web: the source package zlib could not be fetched:" >&2
    tail -3 "$out/zlib/source.log" >&2
    exit 1
  fi
  # Deflate, inflate and the checksums; the gz* file functions are not used.
  for f in adler32 compress crc32 deflate inffast inflate inftrees trees uncompr zutil; do
    emcc -O2 -c "$zlib_src/$f.c" -o "$out/zlib/obj/$f.o"
  done
  emar rcs "$prefix/lib/libz.a" "$out/zlib/obj"/*.o
  cp "$zlib_src/zlib.h" "$zlib_src/zconf.h" "$prefix/include/"
  echo "zlib $zlib_versions" > "$prefix/zlib.stamp"
  rm -rf "$out/zlib"
fi

# The data files, made by the native tools from assets/ exactly as for the desktop game.
if [ -z "$data" ]; then
  cmake -S "$root" -B "$out/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DG2_BUILD_TESTS=OFF > "$out/native.log"
  cmake --build "$out/native" --target gamedata -j"$jobs" >> "$out/native.log"
  data="$out/native/run"
fi
for f in data/palette0.pal world/GLIMBER2.GLD; do
  [ -f "$data/$f" ] || { echo "web: $data/$f is missing"; exit 1; }
done

# The game itself, from the same sources, and the page around it.
emcmake cmake -S "$root/web" -B "$out/game" -DCMAKE_BUILD_TYPE=Release -DG2_WEB_PREFIX="$prefix" \
  -DG2_WEB_DATA="$data" -DG2_WEB_OUT="$out" > "$out/game.log"
cmake --build "$out/game" -j"$jobs" >> "$out/game.log" || { tail -30 "$out/game.log"; exit 1; }
for f in glimber2.html glimber2.js glimber2.wasm glimber2.data; do
  [ -f "$out/$f" ] || { echo "web: $out/$f was not made"; exit 1; }
done
total=$(($(stat -c %s "$out/glimber2.js") + $(stat -c %s "$out/glimber2.wasm") + $(stat -c %s "$out/glimber2.data")))
echo "web: built $out/glimber2.html in $(($(date +%s) - started)) s; .js + .wasm + .data: $total bytes"
