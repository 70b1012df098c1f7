#!/bin/sh
# midi-info must exit non-zero and name the file and the problem.
tool=$1
here=$2
fail=0
check() {
  file=$1
  expected=$2
  if message=$("$tool" "$file" 2>&1 >/dev/null); then
    echo "accepted $file"; fail=1
  elif ! printf '%s\n' "$message" | grep -q "^midi-info: $file: .*$expected"; then
    echo "unexpected message for $file: $message"; fail=1
  fi
}
check "$here/no-such-file.mid" "cannot open"
check "$here/main.cpp" "header chunk length"
check "$here/refuses-bad-files.sh" "header chunk length"
exit $fail
