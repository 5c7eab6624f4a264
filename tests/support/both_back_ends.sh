# Sourced by the tests that run one command on a SQLite file and on a server's database: each side's
# standard output and error are in $out/sqlite.out|err and $out/postgres.out|err, and what it wrote in
# $out/sqlite/ and $out/postgres/. The test defines `out`, `fail` and the count `compared`.

# CASE LABEL : both sides printed the same bytes on each stream and wrote the same page and metrics file
# (where either wrote one); the comparison is counted in `compared`.
expect_both_back_ends_alike() {
  local case_name=$1 label=$2 stream written
  for stream in out err; do
    cmp -s "$out/sqlite.$stream" "$out/postgres.$stream" ||
      fail "$case_name, $label: standard $stream differs: $(diff "$out/sqlite.$stream" "$out/postgres.$stream" | head -20)"
  done
  for written in page.html fleet.prom; do
    if [ -e "$out/sqlite/$written" ] || [ -e "$out/postgres/$written" ]; then
      cmp "$out/sqlite/$written" "$out/postgres/$written" || fail "$case_name, $label: $written differs"
    fi
  done
  compared=$((compared + 1))
}
