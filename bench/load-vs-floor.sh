#!/usr/bin/env bash
# End-to-end load speed against the SQLite floor, measured side by side.
#
# For each benchmark file the script runs, RUNS times and in turn, the SQLite floor
# (C prepared INSERTs of the same rows in one transaction, from the benchmark tools'
# floor.sh) and the whole command
#   mirotab-cli load FILE -c bench/bench@DB --create --portion 1000
# into a fresh engine database, timed from outside with /usr/bin/time (start-up,
# connect, DDL and the load itself included). Each run's ratio is the load's wall
# seconds over the floor's insert seconds of the same turn; the summary gives the
# median ratio, the median seconds of both and the largest peak memory of the load. The
# load's processor seconds (user + system) are printed too: on a shared machine they move
# less than wall seconds.
#
#   bash bench/load-vs-floor.sh                     # 5 runs of main866, narrow866, wide866
#   RUNS=1 bash bench/load-vs-floor.sh wide866      # one quick run of one file
#
# Settings (environment):
#   RUNS     runs per file (default 5; quote the median of at least 5)
#   DATA     the benchmark data (default /tmp/bench-data, written by make-data.sh)
#   TOOLS    the directory of floor.sh and make-data.sh (default ../shared/bench beside
#            the checkout, else /work/shared/bench)
#   CLI      the mirotab-cli to time (default build/default/bin/mirotab-cli)
#   PORTION  portion size (default 1000)
#   KEEP     a directory that receives each load's output (default: none)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${RUNS:-5}
DATA=${DATA:-/tmp/bench-data}
PORTION=${PORTION:-1000}
CLI=${CLI:-$repo/build/default/bin/mirotab-cli}
if [[ -z ${TOOLS:-} ]]; then
  TOOLS=$repo/../shared/bench
  [[ -x $TOOLS/floor.sh ]] || TOOLS=/work/shared/bench
fi
kinds=("$@")
((${#kinds[@]})) || kinds=(main866 narrow866 wide866)

[[ -x $CLI ]] || { echo "no $CLI: build first (cmake --build --preset default)" >&2; exit 1; }
# The loads run in the scratch directory (the loader writes its file "1.1" there).
CLI=$(realpath "$CLI")
DATA=$(realpath "$DATA")
[[ -f $TOOLS/floor.sh ]] || { echo "no floor.sh in $TOOLS: set TOOLS" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-10s %4s %9s %9s %9s %7s %9s\n' file run load_s load_cpu floor_s ratio peak_kb
summary=()
for kind in "${kinds[@]}"; do
  file=$DATA/$kind.dbf
  [[ -f $file && -f $DATA/$kind.tsv ]] || { echo "no $file or its .tsv: run $TOOLS/make-data.sh" >&2; exit 1; }
  : >"$work/ratios"
  : >"$work/loads"
  : >"$work/floors"
  : >"$work/peaks"
  : >"$work/cpus"
  for ((run = 1; run <= RUNS; run++)); do
    # The floor prints "sqlite-floor/KIND SECONDS ROWS/S" for its insert phase.
    floor=$(DATA=$DATA bash "$TOOLS/floor.sh" "$kind" 2>/dev/null | awk '{ print $2 }')
    rm -f "$work"/load.db*
    log=$work/load.log
    if ! (cd "$work" && /usr/bin/time -f '%e %M %U %S' -o "$work/time" \
      "$CLI" load "$file" -c "bench/bench@$work/load.db" --create --portion "$PORTION" \
      >"$log" 2>&1); then
      echo "load of $kind failed:" >&2
      tail -5 "$log" >&2
      exit 1
    fi
    [[ -n ${KEEP:-} ]] && mkdir -p "$KEEP" && cp "$log" "$KEEP/$kind.$run.log"
    read -r secs peak user sys <"$work/time"
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    ratio=$(awk -v a="$secs" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')
    printf '%-10s %4d %9.2f %9s %9.3f %7s %9d\n' "$kind" "$run" "$secs" "$cpu" "$floor" "$ratio" "$peak"
    echo "$cpu" >>"$work/cpus"
    echo "$ratio" >>"$work/ratios"
    echo "$secs" >>"$work/loads"
    echo "$floor" >>"$work/floors"
    echo "$peak" >>"$work/peaks"
  done
  summary+=("$(printf '%-10s median of %d: load %s s (cpu %s s), floor %s s, ratio %s; peak %s KB' \
    "$kind" "$RUNS" "$(median <"$work/loads")" "$(median <"$work/cpus")" "$(median <"$work/floors")" \
    "$(median <"$work/ratios")" \
    "$(sort -n "$work/peaks" | tail -1)")")
done
echo
printf '%s\n' "${summary[@]}"
