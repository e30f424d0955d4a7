#!/usr/bin/env bash
# Runs every thumbnail benchmark in a process of its own, so that each peak memory figure
# belongs to that benchmark alone. Usage: bench/run-thumbnail-bench.sh [build dir]
set -euo pipefail
build=${1:-build}
bench="$build/bench/vantelor-thumbnail-bench"
"$bench" --benchmark_filter=BM_DurationText >/dev/null 2>&1  # generates the library on first use
for name in VideoThumbnail VideoThumbnailAllAtOnce FfmpegVideoThumbnail FfmpegVideoThumbnailAllAtOnce \
            DurationText PictureThumbnail PictureThumbnailFullDecode PictureFolderThumbnail \
            FfmpegPictureThumbnail; do
  "$bench" --benchmark_filter="^BM_${name}/" 2>/dev/null | grep "^BM_"
done
