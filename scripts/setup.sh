#!/usr/bin/env bash
# Installs the Debian packages ORVEL needs. Groups: build (always), test, bench, interop, package.
# Only asks apt for what is missing, so a second run on a prepared machine costs nothing.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config libssl-dev openssl locales qt6-base-dev
          qt6-qpa-plugins fonts-ipafont-gothic libcurl4-openssl-dev nlohmann-json3-dev)
for group in "$@"; do
  case "$group" in
    build) ;;
    test) packages+=(googletest libgtest-dev libgmock-dev python3 clang libclang-rt-14-dev) ;;
    bench) packages+=(libbenchmark-dev curl msmtp s-nail hyperfine time) ;;
    interop) packages+=(python3 python3-aiosmtpd dovecot-pop3d dovecot-submissiond) ;;
    package) packages+=(dpkg-dev lintian file mandoc groff-base man-db zsh) ;;
    *) echo "setup.sh: unknown group $group" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
