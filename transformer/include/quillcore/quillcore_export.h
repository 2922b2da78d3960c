// QUILLCORE_EXPORT marks what the quillcore shared library offers to other
// programs; everything else in the library stays hidden.
#pragma once

#if defined(_WIN32)
#if defined(QUILLCORE_BUILDING)
#define QUILLCORE_EXPORT __declspec(dllexport)
#else
#define QUILLCORE_EXPORT __declspec(dllimport)
#endif
#else
#define QUILLCORE_EXPORT __attribute__((visibility("default")))
#endif
