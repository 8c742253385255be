#!/bin/sh
# tests/cli/catalogue_test.sh SOURCE WORK
# Every message of mosaic-cut marked for translation in cli/ (_ and N_) has a
# translation in each catalogue of po/, none of them fuzzy, and each catalogue
# compiles with its formats checked.
set -eu
source=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
xgettext --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_ --output="$work/mosaic-cut.pot" \
  "$source"/cli/*.cpp "$source"/cli/*.h
status=0
for catalogue in "$source"/po/*.po; do
  msgfmt --check --output-file=/dev/null "$catalogue" || status=1
  msgcmp "$catalogue" "$work/mosaic-cut.pot" || status=1
done
exit $status
