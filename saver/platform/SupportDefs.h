// Basic integer, status and time types of the platform.
#pragma once

#include <BeBuild.h>

#include <cstddef>
#include <cstdint>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;  // microseconds

enum {
    B_OK = 0,
    B_ERROR = -1,
};
