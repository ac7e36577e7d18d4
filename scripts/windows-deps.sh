#!/usr/bin/env bash
# Builds the Windows (mingw-w64) dependencies into one prefix inside the clone:
# tinyxml2, kissfft, zlib and libsamplerate from Debian's source packages, GoogleTest from
# /usr/src/googletest.
#   scripts/windows-deps.sh [PREFIX]        (default: build/windows-deps)
# The machine's apt configuration is left alone: the source index is fetched into PREFIX/apt.
# Each part is built once; a rerun with everything in place only checks the stamps.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="${1:-$root/build/windows-deps}"
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
toolchain="$root/cmake/toolchain-mingw-w64-x86_64.cmake"
jobs="${KOVRA_JOBS:-4}"
work="$prefix/work"
stamps="$prefix/stamps"
mkdir -p "$work" "$stamps"

log() { echo "windows-deps: $*"; }

# A stamp records what a part was built from, so a changed toolchain file or script rebuilds it.
toolchain_key="$(cat "$toolchain" "${BASH_SOURCE[0]}" | sha256sum | cut -c1-16)"
is_built() { [[ -f "$stamps/$1" && "$(cat "$stamps/$1")" == "$2" ]]; }
mark_built() { echo "$2" >"$stamps/$1"; }

cmake_build() { # name source-dir [cmake options...]
    local name="$1" source="$2"
    shift 2
    local build="$work/build-$name"
    rm -rf "$build"
    cmake -S "$source" -B "$build" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_INSTALL_LIBDIR=lib \
        -DCMAKE_INSTALL_INCLUDEDIR=include \
        -DCMAKE_INSTALL_BINDIR=bin \
        -DBUILD_SHARED_LIBS=OFF \
        "$@" >"$work/$name-configure.log" 2>&1 || { cat "$work/$name-configure.log" >&2; return 1; }
    cmake --build "$build" -j "$jobs" >"$work/$name-build.log" 2>&1 || { tail -n 60 "$work/$name-build.log" >&2; return 1; }
    cmake --install "$build" >"$work/$name-install.log" 2>&1 || { cat "$work/$name-install.log" >&2; return 1; }
    rm -rf "$build"
}

# --- Debian source packages through a private apt state -------------------------------------
apt_dir="$prefix/apt"
apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
)

# deb-src entries for the Debian archive and suites this machine installs from (its .sources
# stanzas and sources.list lines whose suite is this release), and nothing else.
write_source_list() {
    local codename
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    if [[ -z "$codename" ]]; then
        echo "windows-deps: cannot tell the Debian release from /etc/os-release" >&2
        return 1
    fi
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : >"$apt_dir/sources.list"
    local out="$apt_dir/sources.list.d/debian-src.sources"
    : >"$out"
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$file" ]] || continue
        awk -v codename="$codename" -v out="$out" '
            function flush() {
                if (stanza != "" && is_deb && matches && enabled) printf "%s\n", stanza >> out
                stanza = ""; is_deb = 0; matches = 0; enabled = 1
            }
            BEGIN { enabled = 1 }
            /^[[:space:]]*$/ { flush(); next }
            /^#/ { next }
            {
                line = $0
                if (tolower($1) == "types:") { for (i = 2; i <= NF; i++) if ($i == "deb") is_deb = 1; line = "Types: deb-src" }
                if (tolower($1) == "suites:") { for (i = 2; i <= NF; i++) if ($i == codename || index($i, codename "-") == 1) matches = 1 }
                if (tolower($1) == "enabled:" && tolower($2) == "no") enabled = 0
                stanza = stanza line "\n"
            }
            END { flush() }
        ' "$file"
    done
    local list
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$list" ]] || continue
        awk -v codename="$codename" '
            $1 == "deb" {
                suite = ""; for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/ && $i ~ /:\/\//) { suite = $(i + 1); break }
                if (suite == codename || index(suite, codename "-") == 1) { sub(/^deb/, "deb-src"); print }
            }' "$list" >>"$apt_dir/sources.list"
    done
    if [[ ! -s "$out" && ! -s "$apt_dir/sources.list" ]]; then
        echo "windows-deps: no Debian archive entry for '$codename' in /etc/apt" >&2
        return 1
    fi
}

source_index_ready=0
ensure_source_index() { # run in the main shell, at most once a run, only when a package is missing
    [[ $source_index_ready -eq 1 ]] && return 0
    command -v dpkg-source >/dev/null || {
        echo "windows-deps: dpkg-source missing (apt-get install dpkg-dev)" >&2
        return 1
    }
    write_source_list
    log "fetching the Debian source index"
    apt-get "${apt_options[@]}" -q update >"$work/apt-update.log" 2>&1 || {
        cat "$work/apt-update.log" >&2
        return 1
    }
    source_index_ready=1
}

fetch_source() { # source-package -> prints the unpacked directory
    local package="$1"
    local dir="$work/src-$package"
    if [[ ! -f "$dir/.unpacked" ]]; then
        rm -rf "$dir"
        mkdir -p "$dir/download"
        log "fetching the source package $package" >&2
        (cd "$dir/download" && apt-get "${apt_options[@]}" -q source --download-only "$package") \
            >"$work/apt-source-$package.log" 2>&1 || {
            cat "$work/apt-source-$package.log" >&2
            return 1
        }
        local dsc
        dsc="$(ls "$dir"/download/*.dsc | head -n 1)"
        (cd "$dir" && dpkg-source --no-check -x "$dsc" tree) >"$work/dpkg-source-$package.log" 2>&1 || {
            cat "$work/dpkg-source-$package.log" >&2
            return 1
        }
        basename "$dsc" .dsc >"$dir/.unpacked"
    fi
    echo "$dir/tree"
}

source_key() { # source-package -> the version it was unpacked from, if any
    cat "$work/src-$1/.unpacked" 2>/dev/null || echo none
}

# --- tinyxml2 ------------------------------------------------------------------------------------
if ! is_built tinyxml2 "$(source_key tinyxml2)-$toolchain_key" || [[ ! -f "$prefix/lib/libtinyxml2.a" ]]; then
    [[ -f "$work/src-tinyxml2/.unpacked" ]] || ensure_source_index
    tree="$(fetch_source tinyxml2)"
    log "building tinyxml2 ($(source_key tinyxml2))"
    cmake_build tinyxml2 "$tree" -Dtinyxml2_BUILD_TESTING=OFF -DBUILD_TESTING=OFF
    mark_built tinyxml2 "$(source_key tinyxml2)-$toolchain_key"
fi

# --- kissfft -------------------------------------------------------------------------------------
if ! is_built kissfft "$(source_key kissfft)-$toolchain_key" || ! ls "$prefix"/lib/libkissfft*.a >/dev/null 2>&1; then
    [[ -f "$work/src-kissfft/.unpacked" ]] || ensure_source_index
    tree="$(fetch_source kissfft)"
    log "building kissfft ($(source_key kissfft))"
    cmake_build kissfft "$tree" -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF \
        -DKISSFFT_TOOLS=OFF -DKISSFFT_OPENMP=OFF -DKISSFFT_PKGCONFIG=ON
    mark_built kissfft "$(source_key kissfft)-$toolchain_key"
fi

# --- zlib (the engine's image CRC) ---------------------------------------------------------------
# Its own configure and Makefile, static library only (Debian's source lacks the files the CMake
# build of the DLL needs).
if ! is_built zlib "$(source_key zlib)-$toolchain_key" || [[ ! -f "$prefix/lib/libz.a" ]]; then
    [[ -f "$work/src-zlib/.unpacked" ]] || ensure_source_index
    tree="$(fetch_source zlib)"
    log "building zlib ($(source_key zlib))"
    build="$work/build-zlib"
    rm -rf "$build"
    cp -a "$tree" "$build"
    (cd "$build" && CHOST=x86_64-w64-mingw32 ./configure --static --prefix="$prefix" &&
        make -j "$jobs" libz.a && make install) >"$work/zlib-build.log" 2>&1 ||
        { tail -n 60 "$work/zlib-build.log" >&2; exit 1; }
    rm -rf "$build"
    mark_built zlib "$(source_key zlib)-$toolchain_key"
fi

# --- libsamplerate (kwd resamples WAV files and capture that are not at 16 kHz) ------------------
if ! is_built libsamplerate "$(source_key libsamplerate)-$toolchain_key" || [[ ! -f "$prefix/lib/libsamplerate.a" ]]; then
    [[ -f "$work/src-libsamplerate/.unpacked" ]] || ensure_source_index
    tree="$(fetch_source libsamplerate)"
    log "building libsamplerate ($(source_key libsamplerate))"
    cmake_build libsamplerate "$tree" -DBUILD_TESTING=OFF -DLIBSAMPLERATE_EXAMPLES=OFF -DLIBSAMPLERATE_INSTALL=ON
    mark_built libsamplerate "$(source_key libsamplerate)-$toolchain_key"
fi

# --- GoogleTest (gtest and gmock) ----------------------------------------------------------------
googletest_source="${KOVRA_GOOGLETEST_SOURCE:-/usr/src/googletest}"
googletest_key="$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo local)-$toolchain_key"
if ! is_built googletest "$googletest_key" || [[ ! -f "$prefix/lib/libgtest.a" ]]; then
    if [[ ! -f "$googletest_source/CMakeLists.txt" ]]; then
        echo "windows-deps: no GoogleTest sources in $googletest_source (apt-get install googletest)" >&2
        exit 1
    fi
    log "building GoogleTest from $googletest_source"
    cmake_build googletest "$googletest_source" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    mark_built googletest "$googletest_key"
fi

log "ready in $prefix"
