#include <windows.h>
#include <X11/Xlib.h>
#include "host/linux/Options.h"
