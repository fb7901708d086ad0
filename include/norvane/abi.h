/* Calling convention, export marking and record-size checks shared by Norvane's C headers.
 * The records crossing a library boundary are the same byte for byte in 32- and 64-bit builds,
 * except that pointer fields (and intptr_t fields that may carry one) take the native width. */
#ifndef NORVANE_ABI_H
#define NORVANE_ABI_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define NORVANE_STDCALL __stdcall
#else
#define NORVANE_STDCALL
#endif

#if defined(_WIN32)
#define NORVANE_EXPORT __declspec(dllexport)
#else
#define NORVANE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define NORVANE_SIZE_CHECK(type, size32, size64) \
    static_assert(sizeof(type) == (sizeof(void *) == 4 ? (size32) : (size64)), #type " layout")
#endif

#endif /* NORVANE_ABI_H */
