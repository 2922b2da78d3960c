# Sourced by the benchmark scripts, which set $data (a writable folder).
# peak_kib COUNT COMMAND...: the median of COUNT runs' maximum resident set
# size, in KiB (GNU time).
peak_kib() {
  local count=$1 peaks=()
  shift
  for ((run = 0; run < count; run++)); do
    /usr/bin/time -f %M -o "$data/time.out" "$@" >/dev/null
    peaks+=("$(tail -n 1 "$data/time.out")")
  done
  printf '%s\n' "${peaks[@]}" | sort -n | sed -n "$(((count + 1) / 2))p"
}
