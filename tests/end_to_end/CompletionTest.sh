#!/usr/bin/env bash
# The bash completion offers each subcommand the options it takes, as kwd itself lists them.
#   CompletionTest.sh KWD COMPLETION_SCRIPT
set -euo pipefail
kwd="$1"
source "$2"
complete_words() {
    COMP_WORDS=("$kwd" "$@")
    COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
    COMPREPLY=()
    _kwd
    echo "${COMPREPLY[*]}"
}
failed=0
expect() {
    local want="$1"; shift
    local got
    got="$(complete_words "$@")"
    if [ "$got" != "$want" ]; then
        echo "kwd $*: offered '$got', expected '$want'"
        failed=1
    fi
}
expect "--seconds" record --se
expect "--seconds" listen --se
expect "" verify --se
expect "--min-takes --model" enroll --m
expect "--out" arm --o
expect "record" rec
exit "$failed"
