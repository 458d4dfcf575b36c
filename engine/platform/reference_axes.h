// drawReferenceAxes: the three axes of a reference frame as lines from the origin of
// the current transform, x red, y green, z blue. The console's "ref" overlay draws
// the world's axes with it, a mesh's pivot overlay its own. Immediate mode; changes
// the current colour and nothing else.
#pragma once

void drawReferenceAxes(float length);      // scene units
