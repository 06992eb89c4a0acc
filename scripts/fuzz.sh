#!/usr/bin/env bash
# Builds the remote-control fuzz target with clang in its own build folder and runs it for a
# bounded time. Usage: scripts/fuzz.sh [SECONDS] [libFuzzer options...]; SECONDS defaults to 60.
# Inputs that break it are written into the build folder as crash-* files.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ROLVANE_FUZZ_BUILD_DIR:-$here/build-fuzz}
seconds=${1:-60}
shift || true

packages=(clang libclang-rt-14-dev cmake ninja-build qt6-base-dev qt6-base-dev-tools qt6-tools-dev
  qt6-l10n-tools libqt6opengl6-dev libgl1-mesa-dev)
source "$here/scripts/packages.sh"
rv_install_missing "${packages[@]}"

if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DROLVANE_FUZZ=ON
fi
cmake --build "$build_dir" --target fuzz_remote

# A small seed corpus: the two message forms and a few near misses.
corpus="$build_dir/fuzz-corpus"
mkdir -p "$corpus"
seed() { printf '%b' "$2" >"$corpus/seed-$1"; }
seed fetch '\x00get_content_and_setting'
seed fetch-crlf '\x05get_content_and_setting\r\n'
seed update '\x11settings_2404_[style]\nalignment=1\nbackgroundColor="rgb(0, 0, 0)"\nfontFamily=\\x5b8b\\x4f53\nfontSize=72\nlineHeight=100\ncontent_2404_[roler_A]Hello \xe5\xae\x8b\n'
seed typed '\x21settings_2404_[style]\nfontFamily=@Variant(\\0\\0\\0\\x43)\ncontent_2404_x'
seed http '\x31POST / HTTP/1.1\r\nHost: a\r\n\r\nsettings_2404_content_2404_x'
seed nul '\x41settings_2404_a\x00content_2404_b'

cd "$build_dir"
# Qt keeps a few allocations until exit; only leaks within one input count.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exec ./fuzz_remote -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$@" "$corpus"
