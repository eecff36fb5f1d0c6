#!/bin/bash
# Builds the JSON fuzz target with clang's libFuzzer and runs it.
#   FUZZ_SECONDS  how long to run (default 600)
# The committed seeds in fuzz/corpus are only read; inputs found while
# fuzzing go to fuzz-out/corpus and crashing inputs to fuzz-out/.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS="${FUZZ_SECONDS:-600}"
CXX="${FUZZ_CXX:-clang++-14}"
BUILD_DIR=build-fuzz
OUT_DIR=fuzz-out

mkdir -p "$BUILD_DIR" "$OUT_DIR/corpus"
echo "== building $BUILD_DIR/fuzz_json"
"$CXX" -std=c++20 -g -O2 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc -Itests src/core/*.cpp src/json/*.cpp fuzz/fuzz_json.cpp \
  -o "$BUILD_DIR/fuzz_json" -lpthread

echo "== fuzzing for ${FUZZ_SECONDS}s"
exec "$BUILD_DIR/fuzz_json" -max_total_time="$FUZZ_SECONDS" -max_len=8192 -timeout=20 \
  -rss_limit_mb=2048 -dict=fuzz/json.dict -artifact_prefix="$OUT_DIR/" -print_final_stats=1 \
  "$OUT_DIR/corpus" fuzz/corpus
