#!/usr/bin/env bash
# Memory growth while serving: the headless desktop's resident set after rounds of requests.
#
#   bench/memory_growth.sh ORIGIN COOKIE PID FIGURES [SECONDS_PER_STEP]
#
# Each round is three steps with wrk: GET / (the page) at 4 connections, GET /api/version at 32,
# and GET / at 32 (SECONDS_PER_STEP each, default 4). The resident set (VmRSS) is read before the
# first round (after one request of each kind) and after each; rounds go on until at least a
# million requests were served and then two more, so that the last rounds show whether it has
# stopped growing. Prints one line a round
# and the growth; appends "rss_growth_mib" (the growth over all rounds) and "rss_last_rounds_mib"
# (the growth over the last two) to FIGURES. Each line also splits the resident set into what the
# process holds on its own (anonymous: heap, thread stacks) and pages of files it maps (the
# program's own file: code and built-in data such as the page, which the first GET / reads in).
set -euo pipefail
origin=$1 cookie=$2 pid=$3 figures=$4 step=${5:-4}
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"; }
rss_split() { awk '/^RssAnon:/ {a = $2} /^RssFile:/ {f = $2} END {print a, f}' "/proc/$pid/status"; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
# One request of each kind first: the first GET / reads the built-in page in from the program's
# file (about its size, once), which is the page being there, not memory that serving holds.
for target in / /api/version; do
  curl -s -o /dev/null -H "Cookie: $cookie" "$origin$target"
done
start=$(rss)
read -r start_anon start_file <<<"$(rss_split)"
total=0
rounds=0
after_million=0
declare -a history
printf '%-10s %12s %12s %12s %12s\n' round requests "RSS (MiB)" anonymous file
printf '%-10s %12s %12s %12s %12s\n' start 0 "$(mib "$start")" "$(mib "$start_anon")" "$(mib "$start_file")"
while ((after_million < 2)); do
  for spec in "4 /" "32 /api/version" "32 /"; do
    read -r conns target <<<"$spec"
    n=$(wrk -t2 -c"$conns" -d"${step}s" -H "Cookie: $cookie" "$origin$target" | awk '/requests in/ {print $1}')
    total=$((total + n))
  done
  rounds=$((rounds + 1))
  now=$(rss)
  history+=("$now")
  read -r anon file <<<"$(rss_split)"
  printf '%-10s %12s %12s %12s %12s\n' "$rounds" "$total" "$(mib "$now")" "$(mib "$anon")" "$(mib "$file")"
  ((total >= 1000000)) && after_million=$((after_million + 1))
done
last=${history[-1]}
before_last=${history[-3]:-$start}
growth=$(awk -v a="$start" -v b="$last" 'BEGIN {printf "%.1f", (b - a) / 1024}')
tail=$(awk -v a="$before_last" -v b="$last" 'BEGIN {printf "%.1f", (b - a) / 1024}')
echo "memory growth while serving: +$growth MiB after $total requests; +$tail MiB over the last two rounds"
echo "  of it anonymous +$(mib $((anon - start_anon))) MiB, mapped files +$(mib $((file - start_file))) MiB"
printf 'rss_growth_mib\t%s\nrss_last_rounds_mib\t%s\n' "$growth" "$tail" >>"$figures"
