#!/usr/bin/env bash
# Builds the Debian packages orvel and orvel-setup with CPack in their own build folder (dialog
# included), checks them with lintian (any error fails), unpacks both into a scratch root with
# dpkg -x and runs the unpacked orvel from there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh build package

build="${PACKAGE_BUILD_DIR:-$root/build-package}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_GUI=ON \
  -DORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -- -j2 >/dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)

version="$(sed -n 's/^project(orvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
arch="$(dpkg --print-architecture)"
orvel_deb="$build/orvel_${version}_$arch.deb"
setup_deb="$build/orvel-setup_${version}_$arch.deb"

passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "package_test: FAILED: $what" >&2
    failed=$((failed + 1))
  fi
}

check "both packages were built" test -f "$orvel_deb" -a -f "$setup_deb"

echo "== lintian"
lintian_log="$build/lintian.log"
lintian "$orvel_deb" "$setup_deb" >"$lintian_log" 2>&1 || true
grep -v '^running with root privileges' "$lintian_log" || true
check "lintian reports no error" bash -c "! grep -q '^E:' '$lintian_log'"

field() { dpkg-deb -f "$1" "$2"; }
check "orvel is in section mail" test "$(field "$orvel_deb" Section)" = mail
check "orvel-setup is in section mail" test "$(field "$setup_deb" Section)" = mail
check "orvel depends on the OpenSSL library it was linked with" \
  grep -q 'libssl3' <<<"$(field "$orvel_deb" Depends)"
check "orvel does not pull in Qt" bash -c "! grep -q qt6 <<<'$(field "$orvel_deb" Depends)'"
check "orvel-setup depends on orvel of the same version" \
  grep -qF "orvel (= $version)" <<<"$(field "$setup_deb" Depends)"
check "orvel-setup depends on Qt Widgets" \
  grep -q 'libqt6widgets6' <<<"$(field "$setup_deb" Depends)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$orvel_deb" "$scratch"
dpkg -x "$setup_deb" "$scratch"
echo "== unpacked files"
(cd "$scratch" && find . -type f | sort)

for path in usr/bin/orvel usr/bin/orvel-setup \
  usr/share/man/man1/orvel.1.gz usr/share/man/man5/orvel.ini.5.gz \
  usr/share/man/ja/man1/orvel.1.gz usr/share/man/ja/man5/orvel.ini.5.gz \
  usr/share/man/man1/orvel-setup.1.gz usr/share/man/ja/man1/orvel-setup.1.gz \
  usr/share/bash-completion/completions/orvel usr/share/zsh/vendor-completions/_orvel \
  usr/share/doc/orvel/README.md usr/share/doc/orvel/copyright usr/share/doc/orvel-setup/copyright; do
  check "$path is packaged" test -f "$scratch/$path"
done
for binary in orvel orvel-setup; do
  check "$binary is stripped" grep -q ', stripped' <<<"$(file -L "$scratch/usr/bin/$binary")"
done
check "the English manual page renders from the package" \
  grep -q 'EXIT STATUS' <<<"$(MANWIDTH=80 man -l "$scratch/usr/share/man/man1/orvel.1.gz" 2>&1)"

echo "== $scratch/usr/bin/orvel --version"
status=0
output="$("$scratch/usr/bin/orvel" --version 2>&1)" || status=$?
echo "$output"
check "orvel --version exits with 0 (got $status)" test "$status" -eq 0
check "orvel --version names ORVEL $version on its first line" \
  test "$(head -n1 <<<"$output")" = "ORVEL $version"
check "orvel --version names the OpenSSL version on its second line" \
  grep -qE 'OpenSSL|^[0-9]+\.[0-9]+' <<<"$(sed -n 2p <<<"$output")"

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
