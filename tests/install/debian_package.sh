#!/usr/bin/env bash
# Builds the Debian package from the build with CPack, as scripts/package
# does, into a temporary folder and checks it: the control fields with the
# dependencies dpkg-shlibdeps computed, the unpacked programs (stripped, free
# of build-tree paths) and the unpacked editor answering --version offscreen.
# Usage: debian_package.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build="$(cd "$1" && pwd -P)"
source_dir="$(cd "$2" && pwd -P)"
version="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/install/checks.sh
source "$here/checks.sh"
need_tools cpack dpkg-deb dpkg-shlibdeps file strings

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
shopt -s nullglob
debs=("$work"/out/brontle-editor_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} brontle-editor_*.deb files, not one"
deb="${debs[0]}"

# Control fields.
dpkg-deb --info "$deb" >"$work/info"
control() { dpkg-deb --field "$deb" "$1"; }
[ "$(control Package)" = brontle-editor ] || problem "the package is named '$(control Package)'"
[ "$(control Version)" = "$version" ] || problem "the package's version is '$(control Version)', the program is $version"
[ "$(control Architecture)" = "$(dpkg --print-architecture)" ] ||
    problem "the package is for '$(control Architecture)', this machine is $(dpkg --print-architecture)"
grep -q '^ Depends: ' "$work/info" || problem "dpkg-deb --info lists no Depends"
# Every library the programs link, with the minimum version dpkg-shlibdeps
# takes from the symbols used.
depends="$(control Depends | tr ',' '\n' | sed 's/^ *//')"
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6network6; do
    grep -qE "^${library//+/\\+} \(>= [^)]+\)" <<<"$depends" ||
        problem "Depends lacks '$library (>= version)': $(control Depends)"
done

# Contents.
root="$work/root"
dpkg-deb -x "$deb" "$root"
for path in usr/bin/brontle-editor usr/bin/brontle-virtual-pedal usr/bin/brontle-cli \
    usr/share/applications/com.kavro.BrontleEditor.desktop \
    usr/share/metainfo/com.kavro.BrontleEditor.metainfo.xml \
    usr/lib/udev/rules.d/70-brontle-mk3.rules usr/share/man/man1/brontle-editor.1.gz \
    usr/share/man/man1/brontle-cli.1.gz; do
    [ -f "$root/$path" ] || problem "the package lacks /$path"
done
for program in brontle-editor brontle-virtual-pedal brontle-cli; do
    binary="$root/usr/bin/$program"
    [ -x "$binary" ] || continue
    grep -q ', stripped' <<<"$(file -b "$binary")" || problem "$program is not stripped: $(file -b "$binary")"
    # The looks, the effect list and the images are embedded; a path into
    # the build or source tree would break once the build is gone.
    strings -a "$binary" >"$work/strings"
    for tree in "$build" "$source_dir"; do
        ! grep -qF "$tree" "$work/strings" || problem "$program holds the path $tree"
    done
done

# The unpacked editor starts offscreen and tells its version; the virtual
# pedal answers --help.  A home of their own keeps the machine's untouched.
mkdir -p "$work/home"
run() { HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen "$@"; }
answer="$(run "$root/usr/bin/brontle-editor" --version 2>&1)" || problem "brontle-editor --version fails: $answer"
[[ "$answer" == *" $version" ]] || problem "brontle-editor --version says '$answer', not version $version"
run "$root/usr/bin/brontle-virtual-pedal" --help >"$work/pedal-help" 2>&1 ||
    problem "brontle-virtual-pedal --help fails: $(cat "$work/pedal-help")"
grep -q -- '--firmware' "$work/pedal-help" || problem "brontle-virtual-pedal --help lists no --firmware"
answer="$(run "$root/usr/bin/brontle-cli" --version 2>&1)" || problem "brontle-cli --version fails: $answer"
[[ "$answer" == *" $version" ]] || problem "brontle-cli --version says '$answer', not version $version"
run "$root/usr/bin/brontle-cli" --virtual-pedal list >"$work/cli-list" 2>&1 ||
    problem "brontle-cli --virtual-pedal list fails: $(cat "$work/cli-list")"
grep -q '^virtual' "$work/cli-list" || problem "the packaged brontle-cli lists no virtual pedal: $(cat "$work/cli-list")"

finish
