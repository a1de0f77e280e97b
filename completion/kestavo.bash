# bash completion for kestavo                                  -*- shell-script -*-
#
# Installed as share/bash-completion/completions/kestavo; for a try without installing,
# source this file in bash.
#
# The lists below follow the program's usage text (kestavo --help): a new option or file
# type is added here by name. The architecture names of -a and the device names of -p are
# the program's own, asked from it at completion time.

_kestavo_options='
    -o --out-file
    -a --arch
    -t --file-type
    -p --processor --list-processors
    -l --address-label
    -n --names --include
    -f --trace --entry --symbols --write-symbols
    --json
    --original --no-addresses --no-destination-comments
    --literal-hex --literal-bin --literal-dec --literal-ascii
    -h --help
    -v --version'
_kestavo_file_types='ihex srecord'

# $1 is the command, $2 the word being completed, $3 the word before it.
_kestavo() {
    local command=$1 cur=${COMP_WORDS[COMP_CWORD]} prev=
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # bash splits --arch=NAME at the "=": "--arch" "=" "NAME".
    if [ "$cur" = = ]; then
        cur=
    elif [ "$prev" = = ] && [ "$COMP_CWORD" -gt 1 ]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()

    case $prev in
    -a | --arch)
        # The last word of each line of the usage text's list of architectures; nothing
        # when the program cannot give it.
        local architectures
        architectures=$("$command" --help 2>&1 >/dev/null </dev/null |
            awk '/^Supported 8-bit PIC Architectures:$/ { list = 1; next }
                 list && NF == 0 { exit }
                 list { sub(/ *\(default\)$/, ""); print $NF }') || architectures=
        mapfile -t COMPREPLY < <(compgen -W "$architectures" -- "$cur")
        return
        ;;
    -t | --file-type)
        mapfile -t COMPREPLY < <(compgen -W "$_kestavo_file_types" -- "$cur")
        return
        ;;
    -p | --processor)
        # Nothing when the program cannot list them. The program takes a name in any case,
        # with or without a "pic" or "p" in front: each name that fits is offered as typed
        # so far, the rest of the name added.
        local devices name typed=${cur,,} prefix rest
        devices=$("$command" --list-processors 2>/dev/null </dev/null) || devices=
        for prefix in '' pic p; do
            [[ $typed == "$prefix"* ]] || continue
            rest=${typed:${#prefix}}
            for name in $devices; do
                [[ $name == "$rest"* ]] && COMPREPLY+=("$cur${name:${#rest}}")
            done
        done
        [ ${#COMPREPLY[@]} -eq 0 ] ||
            mapfile -t COMPREPLY < <(printf '%s\n' "${COMPREPLY[@]}" | sort -u)
        return
        ;;
    --include | --symbols | --write-symbols)
        # A device include file, a symbols file.
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    -l | --address-label | --entry)
        # A label prefix, an entry address: the user's own text.
        return
        ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$_kestavo_options" -- "$cur")
        return
    fi
    # The program file, or the file of -o.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _kestavo kestavo
