// The resource id of the face the program carries (shared with the .rc file).
#pragma once
#define QUORVELS_FONT_RESOURCE 300
