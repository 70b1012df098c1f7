#!/usr/bin/env bash
# Installs everything, then builds and runs the whole test suite: unit and
# scenario tests under AddressSanitizer/UBSan, the threading tests under
# ThreadSanitizer, and a bounded run of every fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export SDL_RENDER_DRIVER=${SDL_RENDER_DRIVER:-software}

echo "== Layout (.clang-format)"
LUMAVELL_FORMAT_STRICT=1 bash scripts/check-format.sh

echo "== Unit and scenario tests (ASan + UBSan)"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"

echo "== Threading tests (ThreadSanitizer)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

echo "== Fuzzers (bounded run)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
bash scripts/run-fuzzers.sh build/fuzz "${LUMAVELL_FUZZ_SECONDS:-60}"
