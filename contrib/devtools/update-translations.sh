#!/usr/bin/env bash
# Brings every translation source src/qt/locale/klqcoin_<locale>.ts up to
# date with the texts of src/qt (sources and forms): new texts come in
# untranslated (the program shows them in English), texts no longer used are
# dropped. With locale names as arguments, creates those files as well.
# The build compiles the .ts files with lrelease.
set -euo pipefail
shopt -s nullglob
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top/src/qt"
files=(locale/klqcoin_*.ts)
for locale in "$@"; do
  files+=("locale/klqcoin_${locale}.ts")
done
lupdate -silent -no-obsolete -locations none -I .. -extensions cpp,h,ui . -ts "${files[@]}"
