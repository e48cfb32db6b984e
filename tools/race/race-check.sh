#!/bin/sh
# `make race-check`: the shell-state race test (tests/race) under ThreadSanitizer. Builds the
# plug-in and the test with -fsanitize=thread in a build tree of their own (build-tsan unless
# given), runs the test, and sorts ThreadSanitizer's reports: a report is ours when one of its
# racing accesses (or a crash) happens in our sources (source/, tests/, tools/), looking past the
# standard library's and JUCE's strings and containers to the code that used them; otherwise it
# lies inside JUCE. Exits non-zero when a report is ours. Not part of `make test`: the build takes a
# while and the run is slow.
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

summary=0
python3 - "$logs" "$root" <<'PY' || summary=$?
import glob, os, re, sys
logs, root = sys.argv[1], sys.argv[2]
reports = []
for path in sorted(glob.glob(os.path.join(logs, "report*"))):
    text = open(path, errors="replace").read()
    for block in re.split(r"\n(?====+\n)", text):
        if "ThreadSanitizer" in block and "#0" in block:
            reports.append(block)

def stacks(block):
    # The stacks of the racing accesses (or of a crash), not those of allocations or thread creation.
    out, cur, keep = [], None, False
    for line in block.split("\n"):
        s = line.strip()
        if re.match(r"(?i)(Previous )?(Read|Write|Atomic read|Atomic write) of size|ThreadSanitizer: SEGV|^Hint|==\d+==ERROR", s) or "SEGV on unknown address" in s:
            cur = []; out.append(cur); keep = True; continue
        if s.startswith("Location is") or s.startswith("Thread T") or s.startswith("Mutex M") or s.startswith("SUMMARY"):
            keep = False; continue
        if keep and cur is not None and re.match(r"#\d+ ", s):
            cur.append(s)
    return [c for c in out if c]

def decides(stack):
    for f in stack:
        loc = f.split(" ")[-2] if f.endswith(")") else f.split(" ")[-1]
        # Value types used by the code above them: the standard library's and JUCE's strings,
        # containers and reference counts decide nothing about whose code raced.
        if re.search(r"/usr/include/c\+\+/|libstdc\+\+|libtsan|juce_core/(text|containers|memory)/", f):
            continue
        return f
    return stack[0] if stack else ""

ours = []
juce = []
for r in reports:
    deciding = [decides(s) for s in stacks(r)]
    # Our files are named relative to the build tree or under the checkout; the VST3 SDK inside JUCE
    # has a source/ folder of its own, which is not ours.
    mine = [d for d in deciding if re.search(r"(\s|^)(\.\./|" + re.escape(root) + r"/)(source|tests|tools)/", d)]
    (ours if mine else juce).append((r, deciding))
def kind(r):
    m = re.search(r"ThreadSanitizer: ([a-zA-Z -]+?)(?: \(|\n| on )", r)
    return m.group(1).strip() if m else "report"
def where(d):
    m = re.search(r"#\d+ (.+?) (\S+:\d+)", d)
    if not m: return d[:80]
    fn = re.sub(r"\(.*", "", m.group(1))
    return fn + " " + m.group(2).replace("../", "").replace(root + "/", "")
print(f"ThreadSanitizer: {len(reports)} report(s): {len(ours)} in our code, {len(juce)} inside JUCE")
from collections import Counter
for label, group in (("ours", ours), ("JUCE", juce)):
    c = Counter(kind(r) + ": " + "  <->  ".join(where(d) for d in ds) for r, ds in group)
    for k, v in c.most_common():
        print(f"  [{label}] {v} x {k}")
sys.exit(1 if ours else 0)
PY
echo "reports kept in $logs"
[ "$status" -eq 0 ] && [ "$summary" -eq 0 ]
