#!/usr/bin/env bash
# Installs the build under /usr into a temporary DESTDIR and checks what lands
# there: the file list, the desktop entry and the metainfo against their
# validators and against each other, the icons, the manual page against the
# programs' own --help, the udev rule, and that no installed program points
# back into the build tree.
# Usage: install_tree.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=tests/install/checks.sh
source "$here/checks.sh"
need_tools cmake desktop-file-validate appstreamcli file readelf man rsvg-convert

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dest="$work/dest"
DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install failed"; }
usr="$dest/usr"
id=com.kavro.BrontleEditor

# The whole list, so that a missing file and a stray one (a test program, a
# build-time tool) both show.
expected_files() {
    cat <<EOF
usr/bin/brontle-cli
usr/bin/brontle-editor
usr/bin/brontle-virtual-pedal
usr/lib/udev/rules.d/70-brontle-mk3.rules
usr/share/applications/$id.desktop
usr/share/icons/hicolor/128x128/apps/$id.png
usr/share/icons/hicolor/16x16/apps/$id.png
usr/share/icons/hicolor/22x22/apps/$id.png
usr/share/icons/hicolor/24x24/apps/$id.png
usr/share/icons/hicolor/32x32/apps/$id.png
usr/share/icons/hicolor/48x48/apps/$id.png
usr/share/icons/hicolor/64x64/apps/$id.png
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/man/man1/brontle-cli.1.gz
usr/share/man/man1/brontle-editor.1.gz
usr/share/man/man1/brontle-virtual-pedal.1.gz
usr/share/metainfo/$id.metainfo.xml
EOF
}
(cd "$dest" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
expected_files | LC_ALL=C sort >"$work/expected"
diff "$work/expected" "$work/installed" >"$work/files.diff" ||
    problem "installed files differ from the list (< missing, > unexpected):
$(cat "$work/files.diff")"
for program in brontle-cli brontle-editor brontle-virtual-pedal; do
    [ -x "$usr/bin/$program" ] || problem "usr/bin/$program is not executable"
done

# Desktop entry and metainfo: valid, and pointing at what is installed.
desktop="$usr/share/applications/$id.desktop"
metainfo="$usr/share/metainfo/$id.metainfo.xml"
desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 ||
    problem "desktop-file-validate: $(cat "$work/desktop.log")"
appstreamcli validate --no-net "$metainfo" >"$work/metainfo.log" 2>&1 ||
    problem "appstreamcli validate: $(cat "$work/metainfo.log")"
# The tree as a software centre reads it: the metainfo finds its desktop entry.
appstreamcli validate-tree --no-net "$dest" >"$work/tree.log" 2>&1 ||
    problem "appstreamcli validate-tree: $(cat "$work/tree.log")"
field() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
exec_program="$(field Exec | cut -d' ' -f1)"
[ -n "$exec_program" ] && [ -x "$usr/bin/$exec_program" ] ||
    problem "the desktop entry starts '$exec_program', which is not an installed program"
icon="$(field Icon)"
[ -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg" ] && [ -f "$usr/share/icons/hicolor/48x48/apps/$icon.png" ] ||
    problem "the desktop entry's icon '$icon' is not in the hicolor theme (scalable and 48x48)"
[ "$(field Name)" = "Brontle MK3 Editor" ] || problem "the menu shows '$(field Name)', not 'Brontle MK3 Editor'"
for category in AudioVideo Audio Music; do
    grep -qx "$category" <<<"$(field Categories | tr ';' '\n')" || problem "the desktop entry lacks category $category"
done
launchable="$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")"
[ "$launchable" = "$(basename "$desktop")" ] ||
    problem "the metainfo launches '$launchable', not the installed $(basename "$desktop")"
[ "$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")" = "$id" ] || problem "the metainfo's id is not its file name's"
newest_release="$(sed -n 's/.*<release [^>]*version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)"
[ "$newest_release" = "$version" ] ||
    problem "the metainfo's newest release is '$newest_release', the program is $version"

# Icons: each PNG has its folder's size, the SVG renders.
for png in "$usr"/share/icons/hicolor/*x*/apps/*.png; do
    size="$(basename "$(dirname "$(dirname "$png")")")"
    grep -q "^PNG image data, ${size%x*} x ${size#*x}," <<<"$(file -b "$png")" ||
        problem "${png#"$dest"/} is not a ${size} PNG: $(file -b "$png")"
done
rsvg-convert -w 48 -h 48 "$usr/share/icons/hicolor/scalable/apps/$id.svg" -o "$work/svg.png" 2>"$work/svg.log" &&
    grep -q "^PNG image data, 48 x 48," <<<"$(file -b "$work/svg.png")" ||
    problem "the scalable icon does not render: $(cat "$work/svg.log")"

# Manual page: formats without warnings, answers to both names, shows the
# editor's synopsis and every option either program's --help lists.
man_dir="$usr/share/man"
manual() { MAN_DISABLE_SECCOMP=1 MANPATH="$man_dir" MANWIDTH=1000 man -E ascii --warnings "$@" 2>"$work/man.log"; }
for name in brontle-editor brontle-virtual-pedal brontle-cli; do
    manual "$name" >"$work/$name.txt" || problem "man $name fails: $(cat "$work/man.log")"
    [ ! -s "$work/man.log" ] || problem "man $name warns: $(cat "$work/man.log")"
    col -b <"$work/$name.txt" >"$work/$name.plain"
    grep -q "^NAME" "$work/$name.plain" && grep -q "$name" "$work/$name.plain" || problem "man $name shows no page about it"
done
page="$work/brontle-editor.plain"
grep -qF "brontle-editor [--virtual-pedal] [--port PATH] [--help] [--version]" "$page" ||
    problem "the manual's synopsis is not 'brontle-editor [--virtual-pedal] [--port PATH] [--help] [--version]'"
for program in brontle-editor brontle-virtual-pedal; do
    help="$(QT_QPA_PLATFORM=offscreen "$usr/bin/$program" --help)" || problem "$program --help fails"
    options="$(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u)"
    [ -n "$options" ] || problem "$program --help lists no options"
    for option in $options; do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" "$page" || problem "the manual does not describe $program's $option"
    done
done

# The command-line tool's page: its synopsis, every option of its --help and
# of each command's --help, and every command.
page="$work/brontle-cli.plain"
grep -qF "brontle-cli [--port PATH | --virtual-pedal] [--json] [--yes] [--quiet|--verbose]" "$page" ||
    problem "the manual's synopsis of brontle-cli is not the program's"
cli_help="$("$usr/bin/brontle-cli" --help)" || problem "brontle-cli --help fails"
commands="$(sed -n '/^Commands:/,/^$/p' <<<"$cli_help" | awk 'NF { print $1 }' | grep -v '^Commands:$' | sort -u)"
[ -n "$commands" ] || problem "brontle-cli --help lists no commands"
for command in $commands; do
    grep -qE -- "^ *$command([^a-z-]|$)" "$page" || problem "the manual does not describe brontle-cli's command $command"
    command_help="$("$usr/bin/brontle-cli" "$command" --help)" || problem "brontle-cli $command --help fails"
    cli_help="$cli_help
$command_help"
done
for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$cli_help" | sort -u); do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" "$page" || problem "the manual does not describe brontle-cli's $option"
done

# udev rule: well-formed, and tagging FTDI serial devices for the seat's user.
rule="$usr/lib/udev/rules.d/70-brontle-mk3.rules"
check_udev_rules "$rule"
tty_rules="$(grep -E '^[^#]*SUBSYSTEM=="tty"' "$rule" || true)"
tagged="$(grep 'ATTRS{idVendor}=="0403"' <<<"$tty_rules" | grep 'TAG+="uaccess"' || true)"
[ -n "$tagged" ] || problem "the udev rule does not tag FTDI (0403) serial devices with uaccess"

# Nothing points back into the build tree at run time.
for program in brontle-cli brontle-editor brontle-virtual-pedal; do
    search_path="$(readelf -d "$usr/bin/$program" | grep -E 'R(UN)?PATH' || true)"
    [ -z "$search_path" ] || problem "$program carries a library search path: $search_path"
done

finish
