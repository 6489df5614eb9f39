#!/usr/bin/env bash
# CPU time of the real standalone program while its editor sits still, under a private Xvfb
# display: the empty display, eight bands added by double-clicks with the band panel open, and
# 32 bands with the panel open. Prints the percentage of one core per state (median of the
# rounds). Not run by CI.
#
#   bench/editor/standalone-cpu.sh [PROGRAM ...]
#
# PROGRAM defaults to the Release build's standalone; give two (say, an older copy and the new
# build) to compare them: the programs take turns within every round. SECONDS_PER_STATE (10) and
# ROUNDS (3) set the sampling. The program runs with its own empty data and preset folders.
# It is single-instance machine-wide, so a run waits while another copy (a test's) is running.
# With no sound card the processor is never prepared, so no analyser frames arrive: the analyser's
# running cost is measured by qiv_editor_paint_bench --analyser instead.
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${SECONDS_PER_STATE:-10}
rounds=${ROUNDS:-3}
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("$top/build/QivEq_artefacts/Release/Standalone/QIV EQ")

if [ -z "${QIV_BENCH_INSIDE_XVFB:-}" ]; then
    export QIV_BENCH_INSIDE_XVFB=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" "${programs[@]}"
fi

scratch=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Percent of one core that process $1 used over the next $seconds seconds.
sample_cpu() {
    local before after
    before=$(cpu_ticks "$1")
    sleep "$seconds"
    after=$(cpu_ticks "$1")
    awk -v d=$((after - before)) -v t="$ticks_per_second" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * d / (t * s) }'
}

# Starts program $1 and sets pid and the editor's top-left screen position (editor_x, editor_y).
start_program() {
    local data="$scratch/data" presets="$scratch/presets"
    rm -rf "$data" "$presets"
    mkdir -p "$data" "$presets"
    while :; do
        QIV_EQ_DATA_DIR="$data" QIV_EQ_PRESET_DIR="$presets" "$1" >"$scratch/program.log" 2>&1 &
        pid=$!
        sleep 2
        kill -0 "$pid" 2>/dev/null && break
        # Another copy holds the machine-wide instance lock: wait for it to end.
        wait "$pid" 2>/dev/null || true
        pid=
        sleep 5
    done
    local window
    window=$(xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The editor (1280 x 820 at 100 %) fills the window's lower part inside a 4-pixel border.
    editor_x=$((X + 4))
    editor_y=$((Y + HEIGHT - 4 - 820))
    sleep 2 # the first frames settle
}

stop_program() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
}

# A band by a double-click at design point ($1, $2) of the display.
add_band() {
    xdotool mousemove $((editor_x + $1)) $((editor_y + $2))
    xdotool click --repeat 2 --delay 60 1
    sleep 0.3
}

# Bands $1 .. $2 of 32, spread over the display's width on two rows, so that no click lands on
# an earlier band's node or readout bubble.
add_bands() {
    for ((i = $1; i < $2; ++i)); do
        add_band $((30 + (i * 9 % 32) * 37)) $((i % 2 == 0 ? 150 : 450))
    done
    xdotool mousemove $((editor_x + 640)) $((editor_y + 10)) # rest the pointer on the header
    sleep 1
}

declare -A results
for ((round = 0; round < rounds; ++round)); do
    for index in "${!programs[@]}"; do
        start_program "${programs[$index]}"
        results[$index,empty]+="$(sample_cpu "$pid") "
        add_bands 0 8
        results[$index,eight]+="$(sample_cpu "$pid") "
        add_bands 8 32
        results[$index,all]+="$(sample_cpu "$pid") "
        stop_program
    done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "Standalone CPU at rest, % of one core (median of $rounds rounds of $seconds s; all rounds in brackets)"
printf '%-12s %-28s %-28s %-28s %s\n' "" "empty display" "8 bands, panel open" "32 bands, panel open" "program"
for index in "${!programs[@]}"; do
    row=()
    for state in empty eight all; do
        values=${results[$index,$state]}
        row+=("$(echo "$values" | median) [${values% }]")
    done
    printf '%-12s %-28s %-28s %-28s %s\n' "#$index" "${row[0]}" "${row[1]}" "${row[2]}" "${programs[$index]}"
done
