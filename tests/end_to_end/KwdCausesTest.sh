#!/usr/bin/env bash
# What kwd says when an input it is handed through the shell is unusable: each message names the
# real cause, on one line starting "kwd: ", with exit code 3.
#   KwdCausesTest.sh KWD FIXTURES
set -uo pipefail
kwd="$1"
fixtures="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0
# expect CODE TEXT COMMAND...: the command exits CODE and its standard error holds TEXT.
expect() {
    local code="$1" text="$2"; shift 2
    local err got
    err="$("$@" 2>&1 >/dev/null)"; got=$?
    if [ "$got" != "$code" ] || [[ "$err" != *"$text"* ]]; then
        echo "$*: exit $got, said: $err"
        echo "  expected exit $code and: $text"
        failed=1
    fi
}

# libsndfile's FLAC decoder must seek: from a pipe it loses sync; a redirected file is fine.
expect 3 "kwd: FLAC cannot be read from a pipe" sh -c "cat '$fixtures/tone.flac' | '$kwd' verify -"
expect 1 "" sh -c "'$kwd' verify - < '$fixtures/tone.flac'"

# A registry file named relative to where kwd started is read, although kwd then enters the
# configuration's folder: its LoggerLevel 4 lets the adapter's entry lines through.
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovra\\KeywordDetectorAdapter]\r\n"LoggerLevel"=dword:00000004\r\n' \
    > "$scratch/level4.reg"
out="$(cd "$scratch" && KOVRA_REGISTRY_FILE=level4.reg "$kwd" capabilities 2>&1)"
if [[ "$out" != *"[GetCapabilities] Entry."* ]] || [[ "$out" == *"cannot read"* ]]; then
    echo "a relative KOVRA_REGISTRY_FILE was not applied: $out"
    failed=1
fi
printf 'not a registry export\n' > "$scratch/bad.reg"
expect 3 "kwd: the registry file bad.reg (named by KOVRA_REGISTRY_FILE), line 1: " \
    env -C "$scratch" KOVRA_REGISTRY_FILE=bad.reg "$kwd" capabilities
expect 3 "kwd: cannot read the registry file gone.reg (named by KOVRA_REGISTRY_FILE): No such file" \
    env -C "$scratch" KOVRA_REGISTRY_FILE=gone.reg "$kwd" capabilities

# A file kwd may not read says so, not that it is no audio. Root reads everything: the case runs
# as nobody then, where setpriv can switch.
cp "$fixtures/tone.flac" "$scratch/private.flac"
chmod 000 "$scratch/private.flac"
chmod 755 "$scratch"
if [ "$(id -u)" != 0 ]; then
    expect 3 "kwd: cannot read $scratch/private.flac: Permission denied" "$kwd" verify "$scratch/private.flac"
elif command -v setpriv >/dev/null && setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null &&
     setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$kwd"; then
    expect 3 "kwd: cannot read $scratch/private.flac: Permission denied" \
        setpriv --reuid=nobody --regid=nogroup --clear-groups "$kwd" verify "$scratch/private.flac"
else
    echo "the unreadable-file case was skipped: running as root without a way to drop to nobody"
fi
exit "$failed"
