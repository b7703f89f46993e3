# Bash completion for chset: encoding names after -f/-t and their long forms
# (also after `--from-code=` and `--to-code=`, and ignoring letter case; AUTO
# for the source), file names after -o and `--output=`, the
# //TRANSLIT and //IGNORE suffixes after a target name, options otherwise,
# file names for operands.

# Adds to COMPREPLY every encoding name of `chset -l` that begins with $1,
# ignoring case; when $2 is not empty (the name is a target), the suffixes
# after `NAME//` instead.
_chset_encodings() {
  local cur=$1 target=$2 program=${COMP_WORDS[0]} name
  local lower=${cur,,}
  if [[ -n $target && $cur == *//* ]]; then
    local base=${cur%%//*} suffix
    for suffix in //TRANSLIT //IGNORE //TRANSLIT//IGNORE; do
      [[ ${base,,}${suffix,,} == "$lower"* ]] && COMPREPLY+=("$base$suffix")
    done
    return
  fi
  # One spelling of a name that the list holds in several letter cases.
  local -A seen=()
  for name in $("$program" -l 2>/dev/null); do
    [[ ${name,,} == "$lower"* && -z ${seen[${name,,}]} ]] || continue
    seen[${name,,}]=1
    COMPREPLY+=("$name")
  done
}

# Which encoding option $1 is, abbreviations included: "from", "to", or
# nothing when it takes no encoding.
_chset_encoding_option() {
  case $1 in
    --f|--fr|--fro|--from|--from-|--from-c|--from-co|--from-cod|--from-code) echo from ;;
    --t|--to|--to-|--to-c|--to-co|--to-cod|--to-code) echo to ;;
    -f) echo from ;;
    -o|--o|--ou|--out|--outp|--outpu|--output) echo file ;;
    -t) echo to ;;
  esac
}

_chset() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local before=${COMP_WORDS[COMP_CWORD-2]} option=
  COMPREPLY=()
  # Bash splits `--to-code=UTF` at the `=` when `=` is one of COMP_WORDBREAKS
  # (the default); otherwise the word arrives whole.
  if [[ $cur == = && $prev == --* ]]; then
    option=$(_chset_encoding_option "$prev")
    cur=
  elif [[ $prev == = && $before == --* ]]; then
    option=$(_chset_encoding_option "$before")
  elif [[ $cur == --*=* ]]; then
    option=$(_chset_encoding_option "${cur%%=*}")
    if [[ -n $option ]]; then
      local prefix=${cur%%=*}= value=${cur#*=}
      if [[ $option == file ]]; then
        mapfile -t COMPREPLY < <(compgen -f -- "$value")
      else
        [[ $option == from && auto == "${value,,}"* ]] && COMPREPLY+=(AUTO)
        _chset_encodings "$value" "${option/from/}"
      fi
      COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
      return
    fi
  elif [[ $prev != --*=* ]]; then
    option=$(_chset_encoding_option "$prev")
  fi
  if [[ $option == file ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
  fi
  if [[ -n $option ]]; then
    # AUTO, for the source: the encoding told from each input.
    [[ $option == from && auto == "${cur,,}"* ]] && COMPREPLY+=(AUTO)
    _chset_encodings "$cur" "${option/from/}"
    return
  fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "-c -s -f -t -o -l --from-code= --to-code= --output=
      --detect --list --silent --byte-subst= --widechar-subst= --unicode-subst= --help
      --version" -- "$cur")
    # An option that takes its value after `=` is followed by the value, not a space.
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _chset chset
