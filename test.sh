#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
# ccache keys on paths relative to the checkout, so a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
BUILD_DIR="${VEYRA_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEYRA_BUILD_TESTS=ON ${VEYRA_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
# Sanitizer builds: Qt's own allocations that outlive the test binaries are not ours.
# The leak check does not track the thread-local blocks of libraries loaded later (the GL
# driver's LLVM): GCC 12's runtime guesses each block's extent from the 16 bytes before it,
# which today's glibc does not put there, and about one block in 128 sends the check to an
# unmapped address, crashing it at exit ("Tracer caught signal 11"). The blocks are still
# scanned, as allocations of the dynamic linker.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:intercept_tls_get_addr=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The 3D views need a real GL display: run the whole suite inside a virtual X server.
if command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
else
  exec ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
fi
