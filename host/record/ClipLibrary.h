/* The boundary between saverhost and libquorvels_record.so: plain C, so the
 * two need to agree on nothing but this file. The host asks for the table of
 * the version it was built with; a library of another version answers NULL,
 * and a table whose version or size differs is not used. */
#ifndef QUORVELS_CLIP_LIBRARY_H
#define QUORVELS_CLIP_LIBRARY_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUORVELS_CLIP_VERSION 1u

/* One clip being written; only the library knows what it holds. */
typedef struct quorvels_clip quorvels_clip;

/* What a clip's name asks for. */
typedef struct {
    char name[48];       /* for messages: "H.264 in MP4" */
    int even_sides;      /* 4:2:0 H.264 needs an even width and height */
    int32_t max_side;    /* the largest width or height the format takes */
    int64_t max_pixels;  /* the largest width x height */
} quorvels_clip_format;

typedef struct {
    int32_t width;   /* the clip's size */
    int32_t height;
    double rate;     /* frames per second */
    int live;        /* frames come at a display's pace: favour speed */
} quorvels_clip_settings;

/* A frame as the frame buffer holds it: 32-bit native-endian 0xAARRGGBB
 * words, at any size (the library scales it to the clip's). */
typedef struct {
    const uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t stride; /* bytes */
} quorvels_clip_frame;

/* How far finishing has come: done of total steps. */
typedef void (*quorvels_clip_progress)(void* context, int64_t done, int64_t total);

/* Every call that can fail returns 0 and puts a one-line reason in error
 * (error_size bytes, always terminated); 1 on success. */
typedef struct {
    uint32_t version; /* QUORVELS_CLIP_VERSION */
    uint32_t size;    /* sizeof(quorvels_clip_library) */
    /* The format path's extension asks for, if this machine can write it. */
    int (*format)(const char* path, quorvels_clip_format* format, char* error,
                  size_t error_size);
    /* A clip of path's format into file, which must stay open until
     * quorvels_clip_free. NULL with a reason. */
    quorvels_clip* (*begin)(const char* path, const quorvels_clip_settings* settings, FILE* file,
                            char* error, size_t error_size);
    /* One frame, shown from index / rate seconds on; indices only grow. */
    int (*add)(quorvels_clip* clip, const quorvels_clip_frame* frame, int64_t index, char* error,
               size_t error_size);
    /* The rest of the clip; progress (may be NULL) is told how far it is. */
    int (*finish)(quorvels_clip* clip, quorvels_clip_progress progress, void* context,
                  char* error, size_t error_size);
    /* Frees the clip, finished or not. */
    void (*free)(quorvels_clip* clip);
} quorvels_clip_library;

/* The table of this version, or NULL when the library is of another. */
const quorvels_clip_library* quorvels_clip_library_get(uint32_t version);

#ifdef __cplusplus
}
#endif

#endif
