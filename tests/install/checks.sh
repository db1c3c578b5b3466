# shellcheck shell=bash
# Shared by the install and package checks: a check reports every problem it
# finds and fails at the end, so one run shows them all.
problems=0

problem() {
    echo "FAIL: $*" >&2
    problems=$((problems + 1))
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

finish() {
    [ "$problems" -eq 0 ] || fail "$problems problem(s)"
    echo "all checks passed"
}

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is missing; scripts/setup installs it"
    done
}

# udev reads a rule line as comma-separated KEY{attribute}OPERATOR"value"
# pairs; a wrong operator or a missing quote makes it skip or misread the line
# without a word to the user.
check_udev_rules() {
    local file="$1" line rest key op number=0
    local pair_re='^[[:space:]]*([A-Z_]+)(\{[^}]+\})?(==|!=|\+=|-=|:=|=)"(([^"\\]|\\.)*)"[[:space:]]*(,|$)'
    local labels gotos
    labels="$(grep -oE 'LABEL="[^"]*"' "$file" | sort -u)"
    gotos="$(grep -oE 'GOTO="[^"]*"' "$file" | sed 's/^GOTO/LABEL/' | sort -u)"
    [ -z "$(comm -23 <(echo "$gotos") <(echo "$labels"))" ] || problem "$file jumps to a label it does not have"
    while IFS= read -r line || [ -n "$line" ]; do
        number=$((number + 1))
        [[ "$line" =~ ^[[:space:]]*(#|$) ]] && continue
        rest="$line"
        while [ -n "$rest" ]; do
            if ! [[ "$rest" =~ $pair_re ]]; then
                problem "$file:$number: '$rest' does not start with KEY OPERATOR \"value\""
                break
            fi
            rest="${rest:${#BASH_REMATCH[0]}}"
            key="${BASH_REMATCH[1]}"
            op="${BASH_REMATCH[3]}"
            case "$key" in
            ACTION | DEVPATH | KERNEL | KERNELS | SUBSYSTEM | SUBSYSTEMS | DRIVER | DRIVERS | ATTRS | TAGS | PROGRAM | RESULT | CONST)
                [[ "$op" == "==" || "$op" == "!=" ]] || problem "$file:$number: $key only compares (== or !=), not $op" ;;
            GOTO | LABEL | MODE | OWNER | GROUP | RUN | OPTIONS)
                [[ "$op" != "==" && "$op" != "!=" ]] || problem "$file:$number: $key only assigns, not $op" ;;
            ATTR | ENV | TAG | NAME | SYMLINK | SYSCTL | TEST | IMPORT | SECLABEL) ;;
            *) problem "$file:$number: udev has no key $key" ;;
            esac
        done
    done <"$file"
}
