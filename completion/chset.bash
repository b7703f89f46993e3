# Bash completion for chset: encoding names after -f/-t and their long forms,
# options otherwise, file names for operands.
_chset() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  local encoding_option=
  case $prev in
    -f|-t|--f*|--t*) [[ $prev == --*=* ]] || encoding_option=1 ;;
  esac
  if [[ $cur == --from-code=* || $cur == --to-code=* ]]; then
    local prefix=${cur%%=*}=
    cur=${cur#*=}
    mapfile -t COMPREPLY < <(compgen -P "$prefix" -W "$("${COMP_WORDS[0]}" -l 2>/dev/null)" -- "$cur")
    return
  fi
  if [[ -n $encoding_option ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$("${COMP_WORDS[0]}" -l 2>/dev/null)" -- "$cur")
    return
  fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "-c -s -f -t -l --from-code= --to-code= --list --silent
      --byte-subst= --widechar-subst= --unicode-subst= --help --version" -- "$cur")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -o filenames -F _chset chset
