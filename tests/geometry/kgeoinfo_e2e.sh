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

# Damaged files: what can be read is shown, the damage is told on standard
# error and the exit code is 1.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
head -c 60 "$models/two_batches.kgeo" > "$scratch/cut.kgeo"
printf 'this is not a model file at all, just some text\n' > "$scratch/garbage.kgeo"
cat "$models/two_batches.kgeo" > "$scratch/tail.kgeo"; printf 'xyz' >> "$scratch/tail.kgeo"
# One batch of three positions, the second one NaN: version 1, 1 batch;
# 3 vertices, 0 indices, 12 bytes each, index size 0, triangles, 1 attribute
# (position, float, 3, offset 0, index 0); then the positions 1,2,3 NaN,0,0 4,5,6.
u32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
{
  for v in 1 1 3 0 12 0 0 1 0 0 3 0 0; do printf "$(u32 $v)"; done
  for v in 0x3f800000 0x40000000 0x40400000 0x7fc00000 0 0 0x40800000 0x40a00000 0x40c00000; do printf "$(u32 $((v)))"; done
} > "$scratch/nan.kgeo"
for name in cut garbage tail; do
  err=$("$tool" "$scratch/$name.kgeo" 2>&1 >/dev/null); rc=$?
  [ $rc -eq 1 ] || { echo "FAIL damaged $name.kgeo gives exit code $rc"; fail=1; }
  expect "damaged-$name" "$name.kgeo is damaged" "$err"
done
err=$("$tool" "$scratch/cut.kgeo" 2>&1 >/dev/null)
expect cut-reason "it ends inside a batch or its header" "$err"
err=$("$tool" "$scratch/tail.kgeo" 2>&1 >/dev/null)
expect tail-reason "3 bytes follow the last batch" "$err"
out=$("$tool" "$scratch/nan.kgeo"); rc=$?
[ $rc -eq 1 ] || { echo "FAIL NaN positions give exit code $rc"; fail=1; }
expect nan "1 positions are not finite numbers (NaN or infinite)" "$out"
expect nan-bounds "bounds: (1, 2, 3) to (4, 5, 6)" "$out"

"$tool" --costs 3,1 "$models/empty.kgeo" >/dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || { echo "FAIL bad --costs gives exit code $rc"; fail=1; }
"$tool" >/dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || { echo "FAIL no file gives exit code $rc"; fail=1; }
exit $fail
