#include "host/x11/Window.h"
