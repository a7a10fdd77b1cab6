# bash completion for orvandel-cli: commands, their options, the type, effect and target names
# for --type, --effect and --target, and file names for ROMs and tables.

# The program folder whose Effects.dat and Targets.dat the command line will use: --profiles
# when given, else the folder of the executable being run, links followed.
_orvandel_cli_folder()
{
    local i
    for ((i = 1; i < ${#COMP_WORDS[@]}; i++)); do
        if [[ ${COMP_WORDS[i]} == --profiles ]]; then
            if [[ ${COMP_WORDS[i + 1]} == = ]]; then
                printf '%s\n' "${COMP_WORDS[i + 2]/#\~/$HOME}"
            else
                printf '%s\n' "${COMP_WORDS[i + 1]/#\~/$HOME}"
            fi
            return
        fi
    done
    local exe
    exe=$(type -P -- "${COMP_WORDS[0]/#\~/$HOME}") || return
    exe=$(readlink -f -- "$exe") || return
    printf '%s\n' "${exe%/*}"
}

# Offers the names that start with the current word (as typed, quotes and backslashes left
# out), each quoted for the shell, since many hold blanks and brackets.
_orvandel_cli_names()
{
    local typed=$1 name
    shift
    typed=${typed//\\/}
    typed=${typed#[\"\']}
    COMPREPLY=()
    for name in "$@"; do
        [[ $name == "$typed"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
    done
}

# The entries of a settings list, CR LF or LF line ends.
_orvandel_cli_list()
{
    local file line
    file="$(_orvandel_cli_folder)/$1"
    [[ -r $file ]] || return
    while IFS= read -r line || [[ -n $line ]]; do
        line=${line%$'\r'}
        [[ -n $line ]] && printf '%s\n' "$line"
    done < "$file"
}

_orvandel_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--type=Fi" arrives as "--type" "=" "Fi".
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    local commands="info locate list show set rename export import history undo redo diff decode encode help"
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[1]} names=()
    case $prev in
    --type)
        names=(Normal Fighting Flying Poison Ground Rock Bug Ghost Steel Unknown Fire Water Grass
               Electric Psychic Ice Dragon Dark)
        _orvandel_cli_names "$cur" "${names[@]}"
        return
        ;;
    --effect | --target)
        local list=Effects.dat
        [[ $prev == --target ]] && list=Targets.dat
        # One name a line, as it stands: no splitting at blanks, no globbing of a '*' in it.
        mapfile -t names < <(_orvandel_cli_list "$list")
        _orvandel_cli_names "$cur" "${names[@]}"
        return
        ;;
    --format)
        COMPREPLY=($(compgen -W "json csv" -- "$cur"))
        return
        ;;
    --tables)
        COMPREPLY=($(compgen -W "profile auto" -- "$cur"))
        return
        ;;
    --profiles)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
    -o | --output | --description-file)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    --power | --accuracy | --pp | --chance | --priority | --flags | --description | -n)
        return
        ;;
    esac

    if [[ $command == help ]]; then
        ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        local options
        case $command in
        info | list) options="--tables --profiles" ;;
        show) options="--json --tables --profiles" ;;
        locate) options="--json --profiles" ;;
        set) options="--effect --power --type --accuracy --pp --chance --target --priority --flags
                      --description --description-file --in-place --json --force --no-history --tables
                      --profiles" ;;
        rename) options="--force --no-history --tables --profiles" ;;
        export) options="--format -o --output --tables --profiles" ;;
        import) options="--dry-run --force --no-history --tables --profiles" ;;
        history) options="--json -n" ;;
        undo | redo) options="--force --no-history --tables --profiles" ;;
        diff) options="--json --profiles" ;;
        decode) options="--japanese --json" ;;
        encode) options="--json" ;;
        *) return ;;
        esac
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        return
    fi
    case $command in
    decode | encode) return ;;
    esac
    # undo and redo take a count after the ROM.
    if [[ $command == undo || $command == redo ]] && ((COMP_CWORD > 2)); then
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _orvandel_cli orvandel-cli
