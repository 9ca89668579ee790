# Sourced by the benchmarks that set two ways of doing one thing side by side.
# compare_width: the width of the first column (default 52).

median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }

# compare_header: the line above the rows.
compare_header() {
  printf "%-${compare_width:-52}s %9s %9s %7s   %s\n" "median of 5, alternating" "ms" "other ms" "ratio" "goal"
}

# compare LABEL GOAL A B ARGS...: five runs of each with ARGS, alternating, each printing its
# milliseconds; prints the medians and their ratio.
compare() {
  local label=$1 goal=$2 a=$3 b=$4 as=() bs=() i
  shift 4
  for i in 1 2 3 4 5; do
    as+=("$($a "$@")")
    bs+=("$($b "$@")")
  done
  local ma mb
  ma=$(median "${as[@]}"); mb=$(median "${bs[@]}")
  printf "%-${compare_width:-52}s %9s %9s %7s   %s\n" "$label" "$ma" "$mb" \
    "$(python3 -c "print(f'{$ma/max($mb,1):.2f}')")" "$goal"
}
