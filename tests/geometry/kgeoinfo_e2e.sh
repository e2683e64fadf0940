#!/usr/bin/env bash
# kgeoinfo on small model files: the batches, attributes, bounds and BSP
# figures it prints, and its exit codes.
#   kgeoinfo_e2e.sh BUILD_DIR SOURCE_DIR
set -u
build=$1; source=$2
tool=$build/bin/kgeoinfo
models=$source/fuzz/corpus/model
fail=0
expect() {  # expect NAME PATTERN TEXT
  if ! grep -qF -- "$2" <<<"$3"; then echo "FAIL $1: no \"$2\" in:"; echo "$3"; fail=1; fi
}

out=$("$tool" --bsp "$models/two_batches.kgeo"); rc=$?
[ $rc -eq 0 ] || { echo "FAIL exit code $rc"; fail=1; }
expect batches "two_batches.kgeo: 2 batches" "$out"
expect quads "batch 0: quads, 4 vertices of 16 bytes, 4 indices of 16 bits" "$out"
expect colour "color 0: ubyte x 4 at offset 12" "$out"
expect texcoord "texcoord 0: float x 2 at offset 12" "$out"
expect bounds "bounds: (-5, -2, -4) to (5, 4, 3)" "$out"
expect bsp "bsp (costs 3, 1, 2): 2 triangles in, 2 nodes, 0 copies made by spanning, depth 2" "$out"

out=$("$tool" "$models/strip_no_indices.kgeo" "$models/triangles32.kgeo")
expect noindices "triangle strip, 3 vertices of 12 bytes, no indices" "$out"
expect index32 "6 indices of 32 bits" "$out"

out=$("$tool" "$models/empty.kgeo" /nonexistent.kgeo 2>&1); rc=$?
[ $rc -eq 1 ] || { echo "FAIL missing file gives exit code $rc"; fail=1; }
expect empty "empty.kgeo: 0 batches" "$out"
expect missing "cannot open /nonexistent.kgeo" "$out"

"$tool" --costs 3,1 "$models/empty.kgeo" >/dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || { echo "FAIL bad --costs gives exit code $rc"; fail=1; }
"$tool" >/dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || { echo "FAIL no file gives exit code $rc"; fail=1; }
exit $fail
