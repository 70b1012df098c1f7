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
  elif ! printf '%s\n' "$message" | grep -q "^midi-info: .*$file: .*$expected"; then
    echo "unexpected message for $file: $message"; fail=1
  fi
}
check "$here/no-such-file.mid" "No such file"
check "$here" "not a regular file"
check "$here/main.cpp" "not a MIDI file"
check "$here/refuses-bad-files.sh" "not a MIDI file"
# Asking for help is no file name.
if ! "$tool" --help | grep -q "^usage: midi-info FILE"; then echo "--help prints no usage"; fail=1; fi
if "$tool" --bogus 2>/dev/null; then echo "accepted --bogus"; fail=1; fi
exit $fail
