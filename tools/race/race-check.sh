#!/bin/sh
# `make race-check`: the shell-state race test (tests/race) under ThreadSanitizer. Builds the
# plug-in and the test with -fsanitize=thread in a build tree of their own (build-tsan unless
# given), runs the test, and sorts ThreadSanitizer's reports into those that touch our sources
# (source/, tests/, tools/) and those that lie wholly inside JUCE or the system. Exits non-zero when
# a report touches our code. Not part of `make test`: the build takes a while and the run is slow.
set -eu
cd "$(dirname "$0")/../.."
root=$(pwd)
build=${1:-build-tsan}
flags="-fsanitize=thread"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" --target tavrin_tests_race

logs="$build/tsan-reports"
rm -rf "$logs"
mkdir -p "$logs"
status=0
TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 history_size=4 log_path=$root/$logs/report" \
    "$build/tavrin_tests_race" || status=$?

python3 - "$logs" "$root" <<'PY'
import glob, os, re, sys
logs, root = sys.argv[1], sys.argv[2]
reports = []
for path in sorted(glob.glob(os.path.join(logs, "report*"))):
    text = open(path, errors="replace").read()
    for block in re.split(r"\n(?====+\n)", text):
        if "WARNING: ThreadSanitizer" in block:
            reports.append(block)
ours = [r for r in reports if re.search(r"/(source|tests|tools)/", r)]
def title(r):
    m = re.search(r"WARNING: ThreadSanitizer: ([^\n(]+)", r)
    return m.group(1).strip() if m else "report"
print(f"ThreadSanitizer: {len(reports)} report(s), {len(ours)} touching our sources")
for r in ours:
    frames = re.findall(r"#\d+ (\S+) (\S+/(?:source|tests|tools)/\S+)", r)
    where = ", ".join(f"{f} {p.replace(root + '/', '')}" for f, p in frames[:3])
    print(f"  {title(r)}: {where}")
sys.exit(1 if ours else 0)
PY
summary=$?
echo "reports kept in $logs"
[ "$status" -eq 0 ] && [ "$summary" -eq 0 ]
