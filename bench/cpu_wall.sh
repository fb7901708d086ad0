# Sourced by the benchmark scripts.
# cpu_wall DIR COMMAND... : runs the command in DIR with its output dropped and prints
# "cpu wall" in seconds. CPU (user + system, children included) is the figure that holds on a
# shared machine; wall time also shows what a second thread gains. A failing command is reported
# and fails the call.
cpu_wall() {
    local dir=$1 TIMEFORMAT='%U %S %R' t user sys wall
    shift
    t=$( { time (cd "$dir" && "$@" >/dev/null 2>&1); } 2>&1 ) || { echo "bench: failed: $*" >&2; return 1; }
    read -r user sys wall <<<"$t"
    printf '%s %s\n' "$(echo "$user + $sys" | bc)" "$wall"
}
