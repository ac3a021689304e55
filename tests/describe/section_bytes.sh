#!/bin/sh
# Writes the bytes of LIBRARY's .zelm_describe section to standard output,
# read at the offset and size its section header gives (readelf reads the
# ELF of any architecture). Exits 1 when there is no such section.
#
#   sh section_bytes.sh LIBRARY
set -eu
lib=$1
header=$(readelf -S -W "$lib" | sed -n 's/^ *\[ *[0-9]*\] \.zelm_describe  *//p')
if [ -z "$header" ]; then
    echo "no .zelm_describe section in $lib" >&2
    exit 1
fi
# TYPE ADDRESS OFFSET SIZE ES FLAGS ...
set -- $header
offset=$((0x$3))
size=$((0x$4))
tail -c +$((offset + 1)) "$lib" | head -c "$size"
