#include <wayland-client.h>
#include <X11/Xlib.h>
