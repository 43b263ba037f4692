#!/usr/bin/env bash
# Writes seed tiles for the EIF fuzz targets into <corpus>/fuzz_<name>: a
# JPEG tile (the committed cjpeg fixture behind an EIF header), a raw tile,
# a progressive JPEG tile that repeats its last scan 300 times and one that
# declares a width of 4097, and terrain tiles at several sample widths; for the pack reader, the
# committed sample pack inside a zip archive.
set -euo pipefail
corpus=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$corpus/fuzz_eif_imagery" "$corpus/fuzz_terrain_decode" "$corpus/fuzz_pack_reader"
/usr/bin/python3 - "$corpus" "$here/../test/fixtures/small.grey.jpg" "$here/seeds/pack_reader/sample.qmp" \
  "$here/../../../framework/image/test/fixtures/many.scans.jpg" <<'PY'
import struct, sys, zipfile
corpus, jpeg, pack, scans = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
with zipfile.ZipFile(corpus + "/fuzz_pack_reader/zipped", "w", zipfile.ZIP_DEFLATED) as z:
    z.write(pack, "fuzz.qmp")
def header(fmt):
    return b"QM_IMG" + bytes([3, 5]) + bytes(16) + bytes([fmt, 0x02, 0, 0])
out = corpus + "/fuzz_eif_imagery/"
open(out + "jpeg", "wb").write(header(3) + open(jpeg, "rb").read())
open(out + "jpeg.scans", "wb").write(header(3) + open(scans, "rb").read())
wide = bytearray(open(jpeg, "rb").read())
sof = wide.find(b"\xff\xc0")
wide[sof + 7:sof + 9] = struct.pack(">H", 4097)
open(out + "jpeg.wide", "wb").write(header(3) + bytes(wide))
info = struct.pack("<7I", 4, 2, 1, 3, 1, 1, 0)
open(out + "raw", "wb").write(header(1) + info + bytes(range(24)))
dxt = struct.pack("<7I", 4, 4, 1, 1, 1, 9, 3)
open(out + "dxt1", "wb").write(header(2) + dxt + bytes(8))
out = corpus + "/fuzz_terrain_decode/"
for bits in (1, 7, 12, 16):
    count = 33 * 33
    value, nbits = 0, 0
    for i in range(count):
        value |= ((i * 37) % (1 << bits)) << nbits
        nbits += bits
    packed = value.to_bytes((nbits + 31) // 32 * 4, "little")
    head = struct.pack("<IIHHffff", 0, 1, bits, 33, 0.0, 1000.0, 100.0, 900.0)
    open(out + "bits%d" % bits, "wb").write(header(4) + head + packed)
open(out + "flat", "wb").write(header(4) + struct.pack("<IIHHffff", 0, 1, 8, 33, 0, 1, 120, 120))
PY
