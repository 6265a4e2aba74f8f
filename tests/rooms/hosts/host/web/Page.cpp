#include <emscripten.h>
#include "host/core/Step.h"
#include "host/x11/Window.h"
