#!/bin/sh
# Checks the engine's layering from its #include lines:
#   - a folder includes headers of its own folder and the folders below it only
#     (core < math < platform < render < scene), never demo/, app/ or tools/;
#   - only engine/platform includes SDL, FreeType, fontconfig,
#     libopenmpt, libsndfile, libpng or FFmpeg, and neither core nor math includes OpenGL.
# Usage: check_layers.sh [SOURCE_ROOT]. Prints every violation as FILE:LINE: text
# and exits 1 when there is one, 0 otherwise.
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2
[ -d engine ] || { echo "check_layers: no engine/ folder in $root" >&2; exit 2; }

layers="core math platform render scene"
rank() {
    i=0
    for layer in $layers; do
        [ "$layer" = "$1" ] && { echo $i; return; }
        i=$((i + 1))
    done
    echo -1
}

status=0
fail() { echo "$1"; status=1; }

for dir in engine/*/; do
    folder=$(basename "$dir")
    own=$(rank "$folder")
    if [ "$own" -lt 0 ]; then
        fail "$dir: a folder the layer order does not know (add it to engine/CMakeLists.txt and $0)"
        continue
    fi
    # Every include line of the folder: FILE:LINE:#include ...
    includes=$(grep -nE '^[[:space:]]*#[[:space:]]*include' "$dir"*.h "$dir"*.cpp 2>/dev/null)
    while IFS= read -r hit; do
        [ -n "$hit" ] || continue
        target=$(echo "$hit" | sed -nE 's/.*#[[:space:]]*include[[:space:]]*["<]([^">]*)[">].*/\1/p')
        case "$target" in
        engine/*/*)
            other=$(echo "$target" | cut -d/ -f2)
            theirs=$(rank "$other")
            if [ "$theirs" -lt 0 ] || [ "$theirs" -gt "$own" ]; then
                fail "$hit: engine/$folder includes a header of engine/$other, a layer above it"
            fi
            ;;
        demo/* | app/* | tools/*)
            fail "$hit: the engine includes the production or a tool" ;;
        SDL*.h | SDL2/* | ft2build.h | freetype/* | FT_* | fontconfig/* | libopenmpt/* | sndfile.h | sndfile.hh | png.h | \
        libav*/* | libsw*/*)
            [ "$folder" = platform ] || fail "$hit: only engine/platform talks to this library" ;;
        GL/* | GLES*/*)
            case "$folder" in core | math) fail "$hit: engine/$folder must not call OpenGL" ;; esac ;;
        esac
    done <<LINES
$includes
LINES
done
exit $status
