# bash completion for zekplay: its options, the files that --render and --log name, and song
# files (*.zek) and directories as the songs to play.

_zekplay()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --render | --log)
            _filedir
            return
            ;;
        --seed | --volume | --seconds | --threads | --device)
            # a number or a device's index or name: nothing to offer
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-h --help --version --render --threads --seed --volume --seconds
            --quiet --list-devices --device --info --json --log' -- "$cur"))
        return
    fi
    _filedir zek
} &&
    complete -F _zekplay zekplay
