# bash completion for fontrefit. Installed as
# /usr/share/bash-completion/completions/fontrefit.
_fontrefit() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    -m | --mode)
      COMPREPLY=($(compgen -W 'rebase repack' -- "$cur"))
      return
      ;;
    -j | --jobs)
      COMPREPLY=($(compgen -W "1 2 4 8 $(nproc 2>/dev/null)" -- "$cur"))
      return
      ;;
    -T | --files-from)
      COMPREPLY=($(compgen -f -- "$cur") -)
      compopt -o filenames 2>/dev/null
      return
      ;;
  esac
  case $cur in
    --mode=*)
      COMPREPLY=($(compgen -W 'rebase repack' -- "${cur#--mode=}"))
      return
      ;;
    -*)
      COMPREPLY=($(compgen -W '--mode= --all --dry-run --check --jobs= --files-from= --null
        --follow-symlinks --json --quiet --verbose --help --version
        -m -a -n -c -j -T -0 -L -J -q -v -h -V' -- "$cur"))
      [[ ${COMPREPLY-} == *= ]] && compopt -o nospace 2>/dev/null
      return
      ;;
  esac
  # Folders, and files whose names end in .ttf in any case.
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[tT][tT][fF]' -- "$cur"))
}
complete -F _fontrefit fontrefit
