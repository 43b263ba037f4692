#!/usr/bin/env bash
# The program's capability probe on this machine's Mesa: an ES 1.1 context,
# the capability lines the device logs, and the extensions it found.
set -euo pipefail
out=$("$1" glcaps)
echo "$out"
expect() { grep -qF -- "$1" <<<"$out" || { echo "missing: $1" >&2; exit 1; }; }
expect "Rendering context created."
expect "OpenGL driver: "
expect "OpenGL ES-CM 1.1 Mesa"
expect "GL_EXT_texture_compression_s3tc supported: no"
expect "GL_ARB_vertex_buffer_object supported: yes"
expect "Stencil supported: yes"
expect "Maximum rendering profile supported: 1"
expect "extension: GL_EXT_texture_compression_dxt1"  # listed, yet not the s3tc name
