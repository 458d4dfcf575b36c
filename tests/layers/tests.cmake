# The engine's layers: the include check on the real tree, and the same check shown
# to catch an upward include, a platform library outside the platform folder and an
# unknown folder in a small planted tree.
set(CHECK_LAYERS ${CMAKE_CURRENT_LIST_DIR}/check_layers.sh)

add_test(NAME layers_include_check COMMAND sh ${CHECK_LAYERS} ${CMAKE_SOURCE_DIR})

add_test(NAME layers_check_catches_violations
  COMMAND sh -c "d=$(mktemp -d) && mkdir -p $d/engine/core $d/engine/math $d/engine/render $d/engine/extra && \
printf '#include \"engine/core/error.h\"\\n' > $d/engine/math/ok.h && \
printf '#include <vector>\\n  #include \"engine/scene/scene.h\"\\n' > $d/engine/render/up.cpp && \
printf '#include <SDL.h>\\n' > $d/engine/core/sdl.cpp && \
printf '#include <GL/gl.h>\\n' > $d/engine/math/gl.h && \
printf '\\n' > $d/engine/extra/x.h && \
sh \"$0\" $d > $d/out; r=$?; cat $d/out; \
test $r -eq 1 && test $(wc -l < $d/out) -eq 4 && \
grep -q 'engine/render/up.cpp:2:.*engine/render includes a header of engine/scene' $d/out && \
grep -q 'engine/core/sdl.cpp:1:.*only engine/platform' $d/out && \
grep -q 'engine/math/gl.h:1:.*must not call OpenGL' $d/out && \
grep -q 'engine/extra/: a folder the layer order does not know' $d/out; r=$?; rm -rf $d; exit $r" ${CHECK_LAYERS})
