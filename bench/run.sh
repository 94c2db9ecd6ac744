#!/usr/bin/env bash
# The benchmark: texsift in the option sets none, -l, -w and -l -s, with cat
# and tr -d '{}' run alternately on the same files (the corpus beside the
# project made up to 50 MB, and a sample of each kind of text), the
# pathological inputs against real prose and the corpus, and the start-up
# against cat.
# Prints medians, MB/s, the ratio to tr and peak memory as Markdown tables.
#
#   bench/run.sh [build-dir] [corpus-dir]     (default: build, $TEXSIFT_CORPUS or ../shared/corpus)
#
# BENCH_RUNS sets the runs per figure (default 5). BENCH_AGAINST=<build-dir>
# runs that build's texsift alternately with this one in the throughput table
# (rows marked "(other)"): a change against the code before it, in one sitting.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/bench.py" "$@"
