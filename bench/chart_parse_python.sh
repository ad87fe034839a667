#!/usr/bin/env bash
# The chart parse of one pass side by side: the C++ readers (the benchmark) and CPython's
# json.loads on the very same 25 bodies. Usage: bench/chart_parse_python.sh [build dir]
set -euo pipefail
build=${1:-build}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
HALVORN_CHART_BODIES_DIR=$dir "$build/bench/halvorn-bench" --benchmark_filter='ChartParse' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true
/usr/bin/python3 - "$dir" <<'PY'
import json, pathlib, sys, time
bodies = [p.read_bytes() for p in sorted(pathlib.Path(sys.argv[1]).glob('*.json'))]
best = []
for _ in range(5):
    rounds, start = 0, time.perf_counter()
    while time.perf_counter() - start < 1.0:
        for b in bodies:
            json.loads(b)
        rounds += 1
    best.append((time.perf_counter() - start) / rounds * 1000)
print(f"python3 json.loads: {len(bodies)} bodies, {sum(map(len, bodies))} bytes: "
      f"median {sorted(best)[2]:.3f} ms per pass, best {min(best):.3f} ms")
PY
