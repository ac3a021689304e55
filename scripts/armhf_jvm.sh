#!/bin/sh
# Makes a 32-bit ARM JVM that runs under qemu-arm, for the JVM scenarios of
# the armhf build, and prints the path of its launcher.
#
# Debian's openjdk-17-jre-headless:armhf cannot be installed beside the host's
# JDK unless both are the very same version, so the package is downloaded
# (apt-get download) and unpacked into build/armhf-jdk/, its /etc links
# pointed at the unpacked copies, and build/armhf-jdk/java runs it under
# qemu-arm. Kept between runs; delete build/armhf-jdk to fetch it again.
#
#   java=$(sh scripts/armhf_jvm.sh)
set -eu
cd "$(dirname "$0")/.."
dir=$(pwd)/build/armhf-jdk
home=$dir/root/usr/lib/jvm/java-17-openjdk-armhf

if [ ! -x "$home/bin/java" ]; then
    rm -rf "$dir"
    mkdir -p "$dir/debs"
    if ! (cd "$dir/debs" && apt-get download -q openjdk-17-jre-headless:armhf) >"$dir/download.log" 2>&1; then
        echo "armhf-jvm: cannot download openjdk-17-jre-headless:armhf (log: $dir/download.log)" >&2
        exit 1
    fi
    dpkg-deb -x "$dir"/debs/openjdk-17-jre-headless_*_armhf.deb "$dir/root"
    # Its configuration links point into /etc/java-17-openjdk; the package's
    # own copy of those files is in the unpacked tree. (A list first, so that
    # a failing ln stops the script: a pipe into a loop would hide it.)
    find "$dir/root" -type l >"$dir/links"
    while read -r link; do
        target=$(readlink "$link")
        case $target in
            /etc/*) ln -sfn "$dir/root$target" "$link" ;;
        esac
    done <"$dir/links"
    [ -x "$home/bin/java" ] || { echo "armhf-jvm: no $home/bin/java in the package" >&2; exit 1; }
fi

cat >"$dir/java" <<WRAPPER
#!/bin/sh
# The 32-bit ARM JVM under qemu-arm (made by scripts/armhf_jvm.sh).
exec qemu-arm "$home/bin/java" "\$@"
WRAPPER
chmod +x "$dir/java"
echo "$dir/java"
