#!/usr/bin/env bash
# Checks the manual pages and the shell completion:
#  - mandoc's lint, groff's warnings (English pages) and man's own rendering at 80 columns (what
#    lintian runs) report nothing for any page;
#  - every option letter, result code, result text and settings key of the program is documented;
#  - the bash completion offers what it should inside the option's word; the zsh file parses.
# Prints one line per finding and exits 1 when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

failures=0
fail() {
  echo "check_docs: $*" >&2
  failures=$((failures + 1))
}

# Runs a command and fails when it prints anything at all.
quiet() {
  local what=$1 output
  shift
  output="$("$@" 2>&1)" || fail "$what: exit status $?"
  [ -z "$output" ] || fail "$what:"$'\n'"$output"
}

# man's own formatting, as lintian runs it: only the warnings are kept.
render() {
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null
}

pages=(man/*.[15] man/ja/*.[15])
for page in "${pages[@]}"; do
  quiet "mandoc lint $page" mandoc -T lint -W warning "$page"
  quiet "man $page" render "$page"
done
for page in man/*.[15]; do
  quiet "groff $page" groff -ww -z -man "$page"
done

# The man source as plain text: "\-" is a minus sign.
plain() { sed 's/\\-/-/g' "$1"; }

# Option letters: the cases of the option switch.
# "--help" and "--version" are checked on their own below.
letters=$(sed -n "s/^ *case '\(.\)':.*/\1/p" src/driver/options.cpp | grep -v '^-$' || true)
[ -n "$letters" ] || fail "no option letters found in src/driver/options.cpp"
for page in man/orvel.1 man/ja/orvel.1; do
  for letter in $letters; do
    grep -qE "^\.(B|BI|BR) -[$letter]( |\[|\$)" <(plain "$page") ||
      fail "$page: option -$letter is not described"
  done
  for long in --help --version; do
    grep -qx "\.B $long" <(plain "$page") || fail "$page: option $long is not described"
  done
done
for letter in $letters; do
  [ "$letter" = u ] && continue  # accepted and ignored: not offered
  grep -q "\"$letter " completions/orvel.bash || fail "orvel.bash: -$letter is not offered"
  # '-s-[...', '-t[...', '*-B-[...', '(- *)-\?[...'
  grep -qE "^ *'(\([^)]*\))?[*]?-[\\]?[$letter]-?\[" completions/_orvel ||
    fail "_orvel: -$letter is not offered"
done

# Result codes: every code of the table, 26 included, with its exact text in the Japanese page.
mapfile -t messages < <(sed -n '/result_messages\[\] = {/,/^};/s/^ *"\(.*\)",$/\1/p' src/driver/result.cpp)
[ ${#messages[@]} -ge 26 ] || fail "the result table of src/driver/result.cpp was not found"
last=$(( ${#messages[@]} > 27 ? ${#messages[@]} - 1 : 26 ))
for page in man/orvel.1 man/ja/orvel.1; do
  for code in $(seq 0 "$last"); do
    grep -qx "\.B $code" "$page" || fail "$page: result code $code is not described"
  done
done
for message in "${messages[@]}"; do
  grep -qF -- "$message" <(plain man/ja/orvel.1) || fail "man/ja/orvel.1: result text $message is missing"
done
grep -qF "OAuth 2.0 のトークンを取得できません。" man/ja/orvel.1 || fail "man/ja/orvel.1: result text 26 is missing"

# Settings keys: every key in a settings table of src/ is described in both pages of the file.
keys=$(grep -rhoE '\{"(POP3|SMTP|SSL|MAIL|OAUTH2)", "[A-Z0-9_]+"' src | sed 's/.*"\([A-Z0-9_]*\)"$/\1/' | sort -u)
keys+=" SMTP_TIME_OUT MESSAGE_ID HELO_NAME OAUTH2_PROVIDER OAUTH2_GRANT OAUTH2_TENANT OAUTH2_CLIENT_ID"
keys+=" OAUTH2_CLIENT_SECRET OAUTH2_SCOPE OAUTH2_TOKEN_URL OAUTH2_DEVICE_URL OAUTH2_AUTH_URL"
keys+=" OAUTH2_TOKEN_COMMAND"
for page in man/orvel.ini.5 man/ja/orvel.ini.5; do
  for key in $keys; do
    grep -qE "^\.(BR|BI) $key= " "$page" || fail "$page: key $key is not described"
  done
done

# bash completion, driven as bash drives it.
bash -n completions/orvel.bash || fail "completions/orvel.bash does not parse"
if command -v zsh >/dev/null; then
  zsh -n completions/_orvel || fail "completions/_orvel does not parse"
else
  fail "zsh is not installed (scripts/setup.sh package)"
fi
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/minutes.pdf" "$scratch/memo.txt"
mkdir "$scratch/mail"
complete_line() {
  (
    cd "$scratch"
    # shellcheck source=/dev/null
    source "$OLDPWD/completions/orvel.bash"
    COMP_LINE="orvel $1" COMP_POINT=$((6 + ${#1})) COMPREPLY=()
    _orvel 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | sort
  )
}
expect() {
  local got
  got="$(complete_line "$1")"
  [ "$got" = "$2" ] || fail "bash completion of '$1': expected"$'\n'"$2"$'\n'"got"$'\n'"$got"
}
expect "-cu" $'-cu8  -- UTF-8, 8bit\n-cub  -- UTF-8, base64\n-cuq  -- UTF-8, quoted-printable'
expect "-cub" "-cub"
expect "-am" $'-amail/\n-amemo.txt\n-aminutes.pdf'
expect "-amai" "-amail/"
expect "-amemo.txt,mi" "-amemo.txt,minutes.pdf"
expect "-Fmin" "-Fminutes.pdf"
expect "-F" $'-F-\n-Fmail/\n-Fmemo.txt\n-Fminutes.pdf'
expect "-S" "-S"
expect "--v" "--version"
[ "$(complete_line "-" | wc -l)" -gt 15 ] || fail "bash completion of '-' does not list the options"

if [ "$failures" -ne 0 ]; then
  echo "check_docs: $failures finding(s)" >&2
  exit 1
fi
echo "check_docs: ${#pages[@]} manual pages and 2 completion files clean"
