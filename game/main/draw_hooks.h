#pragma once
// The port's frame-interpolation and aspect hooks inside the model renderer
// and the draw list's culling (the port's host layer defines them).

#include "aspect_hooks.h"
#include "dl_hooks.h"
