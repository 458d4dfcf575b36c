// leak_probe: shows that the sanitizer build's leak check reports a leak of ours and
// only that. It opens a GL context and draws through Mesa (whose memory must not be
// reported), then, with the argument "leak", loses a mesh on purpose.
#include "engine/platform/offscreen_gl.h"
#include "engine/render/mesh.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    {
        OffscreenGl gl(64, 64);
        if (!gl.ok()) {
            std::fprintf(stderr, "leak_probe: %s\n", gl.error().c_str());
            return 1;
        }
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
    }
    if (argc > 1 && std::strcmp(argv[1], "leak") == 0) {
        Mesh* lost = new Mesh();
        lost->setName("lost on purpose");
        lost = nullptr;
    }
    return 0;
}
