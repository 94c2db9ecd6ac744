# Fish completion for texsift-spell: its option letters, the dictionaries
# of DICPATH and the system's for -d, a file for -p, the long options, and
# .tex files for the rest.

function __texsift_spell_dictionaries
    set -l directories (string split : -- "$DICPATH") /usr/share/hunspell /usr/share/myspell /usr/share/myspell/dicts
    for directory in $directories
        test -n "$directory"; or continue
        for dic in $directory/*.dic
            test -f (string replace -r '\.dic$' '.aff' -- $dic); and basename $dic .dic
        end
    end
end

complete -c texsift-spell -s b -d 'Columns counted in bytes, not characters'
complete -c texsift-spell -s c -d 'Echo LaTeX \cite, \ref, and \pageref values'
complete -c texsift-spell -s d -x -a '(__texsift_spell_dictionaries)' -d 'Hunspell dictionary'
complete -c texsift-spell -s e -x -d 'List of LaTeX environments to ignore'
complete -c texsift-spell -s l -d 'Force latex mode'
complete -c texsift-spell -s n -d 'Do not follow \input and \include'
complete -c texsift-spell -s p -r -F -d 'Personal word list, one word a line'
complete -c texsift-spell -s s -d 'Replace control sequences with space'
complete -c texsift-spell -s S -d 'Suggest corrections'
complete -c texsift-spell -s t -d 'Force tex mode'
complete -c texsift-spell -s w -d 'Word only output'
complete -c texsift-spell -l format -x -a 'text json sarif' -d 'How findings are written'
complete -c texsift-spell -l list -d 'Each unknown word once, with its count'
complete -c texsift-spell -l list-defaults -d 'The recommended commands and environments'
complete -c texsift-spell -l lsp -d 'A language server on standard input and output'
complete -c texsift-spell -l help -d 'The usage text'
complete -c texsift-spell -l version -d 'The version'
complete -c texsift-spell -k -a '(__fish_complete_suffix .tex)'
