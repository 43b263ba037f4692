#!/usr/bin/env bash
# Seeds of the image decoders' fuzz targets: the committed image fixtures,
# copied into the corpus folder given (scripts/fuzz.sh).
set -euo pipefail
corpus=$1
fixtures=$(dirname "$0")/../test/fixtures
cp "$fixtures"/*.bmp "$corpus/fuzz_bmp_decode/"
cp "$fixtures"/*.dds "$corpus/fuzz_dds_decode/"
cp "$fixtures"/*.jpg "$corpus/fuzz_jpeg_decode/"
