#!/usr/bin/env bash
# Installs everything the build and the tests need, from Debian's archive and the npm registry.
# Idempotent and quiet: packages already present are skipped, npm runs only when its lock changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config git
    # JUCE 7.0.5 and what its modules link on Linux
    juce-modules-source libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxdamage-dev libxfixes-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libcurl4-openssl-dev
    # the editor's web view helper
    libwebkit2gtk-4.1-dev libgtk-3-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth sox
    # the pitch shifters users know, linked into the side-by-side benchmark only
    librubberband-dev libsoundtouch-dev
    # real X input (keys, pointer drags and wheel) for the editor tests
    xdotool
    # browser tests of the page; DejaVu Sans is cut into the page's symbol font
    chromium fonts-dejavu-core
    # the LV2 bundle's checks: Debian's LV2 tools, the LV2 standard's bundles and lilv for a headless host
    lilv-utils sordi lv2-dev liblilv-dev
)
# Node.js may come from elsewhere than Debian (the machine image ships it); only fill the gap.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "bootstrap: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The page's fonts, JUCE's front-end library and the browser-test driver.
if [ -f package-lock.json ]; then
    stamp=node_modules/.tavrin-lock
    if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
        echo "bootstrap: npm ci"
        npm ci --no-audit --no-fund --loglevel=error >/dev/null
        cp package-lock.json "$stamp"
    fi
fi
