// Kernel-level identifiers the interface kits pass around.
#pragma once

#include <SupportDefs.h>

typedef int32 image_id;
