# bash completion for orvel                                  -*- shell-script -*-
#
# orvel takes every option value glued to its letter (-aFILE, -cu8, -hHOST:PORT), so values are
# completed inside the option's own word: "-a<TAB>" offers "-afile", "-afirst,<TAB>" the second
# file of the list.

# letter, whether a value follows in the same word, description
_orvel_options=(
  "h value SMTP server, optionally :port"
  "f value sender: addr or Name <addr>"
  "s value subject"
  "T value body text (\\n is a line break)"
  "F value body file (- is standard input)"
  "a value attachments, separated by commas"
  "c value character set and encoding"
  "m value Message-Id (generated when empty)"
  "n value read receipt to this address"
  "r value Reply-To (the sender when empty)"
  "p value priority: 1-4 high, 5 and above low"
  "t flag adjust the Date line to TZ"
  "x flag send .htm/.html attachments as text/html"
  "L flag TLS 1.2 or newer only"
  "l flag start TLS with STARTTLS"
  "i flag print the information block"
  "d flag print the protocol trace"
  "S flag silent: no result line"
  "B value print the stored form of a text, send nothing"
  "? flag option help"
)

_orvel_charsets=(
  "j ISO-2022-JP, 7bit (default)"
  "u8 UTF-8, 8bit"
  "ub UTF-8, base64"
  "uq UTF-8, quoted-printable"
)

# Offers the candidates "word<TAB>description": the descriptions are shown while more than one
# candidate is left, and only the word is inserted once one remains.
_orvel_offer() {
  local -a words=() texts=()
  local entry width=0
  for entry in "$@"; do
    words+=("${entry%%$'\t'*}")
    texts+=("${entry#*$'\t'}")
    [ ${#words[-1]} -gt $width ] && width=${#words[-1]}
  done
  if [ ${#words[@]} -eq 1 ]; then
    COMPREPLY=("${words[0]}")
    return
  fi
  local i
  for i in "${!words[@]}"; do
    COMPREPLY+=("$(printf '%-*s  -- %s' "$width" "${words[i]}" "${texts[i]}")")
  done
}

# Completes the last file of a comma-separated list; prefix is the text before it.
_orvel_files() {
  local prefix=$1 partial=$2 file
  local -a files=()
  mapfile -t files < <(compgen -f -- "$partial")
  compopt -o filenames -o nospace 2>/dev/null
  for file in "${files[@]}"; do
    [ -d "$file" ] && file+=/
    COMPREPLY+=("$prefix$file")
  done
}

_orvel() {
  COMPREPLY=()
  # The word as typed, from the last blank that no backslash escapes: bash itself also splits
  # words at ":" (COMP_WORDBREAKS), which -hHOST:PORT contains.
  local line=${COMP_LINE:0:COMP_POINT} cur=
  local word_pattern='(^|[^\\])[[:space:]]((\\[[:space:]]|[^[:space:]])*)$'
  [[ $line =~ $word_pattern ]] && cur=${BASH_REMATCH[2]//\\ / }
  [[ $cur == *:* ]] && return 0

  local entry letter kind text
  local -a offers=()
  case $cur in
    --*)
      mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
      ;;
    -a*)
      local list=${cur#-a}
      if [[ $list == *,* ]]; then
        _orvel_files "-a${list%,*}," "${list##*,}"
      else
        _orvel_files "-a" "$list"
      fi
      ;;
    -F*)
      _orvel_files "-F" "${cur#-F}"
      [[ $cur == -F ]] && COMPREPLY+=("-F-")
      ;;
    -c*)
      for entry in "${_orvel_charsets[@]}"; do
        [[ -c${entry%% *} == "$cur"* ]] && offers+=("-c${entry%% *}"$'\t'"${entry#* }")
      done
      [ ${#offers[@]} -gt 0 ] && _orvel_offer "${offers[@]}"
      ;;
    -h*)
      mapfile -t COMPREPLY < <(compgen -P -h -A hostname -- "${cur#-h}")
      compopt -o nospace 2>/dev/null
      ;;
    -|-?)
      for entry in "${_orvel_options[@]}"; do
        read -r letter kind text <<<"$entry"
        [[ -$letter == "$cur"* ]] && offers+=("-$letter"$'\t'"$text")
      done
      [ ${#offers[@]} -gt 0 ] && _orvel_offer "${offers[@]}"
      # A letter that takes a value is followed by the value, not by a blank.
      if [ ${#COMPREPLY[@]} -eq 1 ]; then
        for entry in "${_orvel_options[@]}"; do
          read -r letter kind text <<<"$entry"
          if [[ -$letter == "${COMPREPLY[0]}" && $kind == value ]]; then
            compopt -o nospace 2>/dev/null
          fi
        done
      fi
      ;;
  esac
  return 0
}
complete -F _orvel orvel
