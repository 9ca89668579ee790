#!/usr/bin/env bash
# Checks the includes of src/ against its layers, lowest first:
#   base, platform, report, jobfile, then conditions and journal side by side, then exec, unzip
#   and tray side by side, app.
# Fails, printing each offending line, when
#   - a file outside src/platform includes a system or desktop-library header (anything but the
#     C and C++ standard library, the compiler's intrinsics, zlib and libdeflate);
#   - a file in src/platform includes anything of src/ outside platform/ and base/;
#   - a file outside the folder of a system family (src/platform/linux, .../win32 ...) includes a
#     header of such a folder: the core and the portable platform code see the interfaces only;
#   - a file includes a folder above its own, or a folder that has no layer yet;
#   - a .cpp defines a member function of a class declared in another folder.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A layer=([base]=0 [platform]=1 [report]=2 [jobfile]=3 [conditions]=4 [journal]=4 [exec]=5 [unzip]=5 [tray]=5 [app]=6)

standard='algorithm|any|array|atomic|bitset|charconv|chrono|codecvt|complex|condition_variable|deque|exception'
standard+='|execution|filesystem|forward_list|fstream|functional|future|initializer_list|iomanip|ios|iosfwd'
standard+='|iostream|istream|iterator|limits|list|locale|map|memory|memory_resource|mutex|new|numeric|optional'
standard+='|ostream|queue|random|ratio|regex|scoped_allocator|set|shared_mutex|sstream|stack|stdexcept|streambuf'
standard+='|string|string_view|system_error|thread|tuple|type_traits|typeindex|typeinfo|unordered_map'
standard+='|unordered_set|utility|valarray|variant|vector'
standard+='|c(assert|ctype|errno|fenv|float|inttypes|iso646|limits|locale|math|setjmp|signal|stdarg|stddef|stdint'
standard+='|stdio|stdlib|string|time|uchar|wchar|wctype)'
standard+='|(assert|ctype|errno|fenv|float|inttypes|iso646|limits|locale|math|setjmp|signal|stdarg|stdbool|stddef'
standard+='|stdint|stdio|stdlib|string|time|uchar|wchar|wctype)\.h'
# The compiler's intrinsics, and zlib and libdeflate, portable libraries that the ZIP reader
# and the unpacker are built on.
allowed="^(${standard}|cpuid\.h|[a-z0-9]*intrin\.h|zlib\.h|libdeflate\.h)$"

failures=0
fail() {
    echo "$1: $2"
    failures=$((failures + 1))
}

while IFS= read -r file; do
    folder=${file#src/}
    folder=${folder%%/*}
    if [[ -z ${layer[$folder]+set} ]]; then
        fail "$file" "the folder src/$folder has no layer in scripts/check-layers.sh"
        continue
    fi
    while IFS= read -r line; do
        number=${line%%:*}
        text=${line#*:}
        if [[ $text =~ \<([^>]+)\> ]]; then
            header=${BASH_REMATCH[1]}
            if [[ $folder != platform && ! $header =~ $allowed ]]; then
                fail "$file:$number" "$text (a system header outside src/platform)"
            fi
        elif [[ $text =~ \"([^/\"]+)/[^\"]+\" ]]; then
            included=${BASH_REMATCH[1]}
            if [[ $text =~ \"platform/[^/\"]+/ && $file != src/platform/*/* ]]; then
                fail "$file:$number" "$text (only a system family's own folder includes its headers)"
            elif [[ $folder == platform && $included != platform && $included != base ]]; then
                fail "$file:$number" "$text (src/platform may include only platform/ and base/)"
            elif [[ -z ${layer[$included]+set} ]]; then
                fail "$file:$number" "$text (a folder that has no layer)"
            elif ((layer[$included] > layer[$folder])); then
                fail "$file:$number" "$text ($included lies above $folder)"
            fi
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# Definitions "Name::Member(" at the start of a line, against the folder of the header that
# declares the class Name.
while IFS=: read -r file number text; do
    [[ $text =~ ([A-Z][A-Za-z0-9_]*)::~?[A-Za-z_][A-Za-z0-9_]*\( ]] || continue
    class=${BASH_REMATCH[1]}
    declared=$(grep -rlE "^[[:space:]]*(class|struct) $class\b[^;]*$" src --include='*.h' | head -n 1 || true)
    [[ -z $declared ]] && continue
    folder=${file#src/}
    if [[ ${declared#src/} != "${folder%%/*}/"* ]]; then
        fail "$file:$number" "defines a member of $class, which $declared declares"
    fi
done < <(grep -HnE '^[A-Za-z].*\b[A-Z][A-Za-z0-9_]*::~?[A-Za-z_][A-Za-z0-9_]*\(' $(find src -name '*.cpp' | sort) || true)

if ((failures > 0)); then
    echo "$failures line(s) break the layers"
    exit 1
fi
echo "The layers hold"
