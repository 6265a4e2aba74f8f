// How the platform's code marks what a shared object exports.
#pragma once

#define _EXPORT __attribute__((visibility("default")))
#define _IMPORT
