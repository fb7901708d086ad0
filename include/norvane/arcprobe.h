/* libArcProbe: tells a caller outside the main program whether a file is an archive the engine
 * can read. One export, no state between calls; safe to call from several threads at once. */
#ifndef NORVANE_ARCPROBE_H
#define NORVANE_ARCPROBE_H

#include <stdint.h>

#include "norvane/abi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* path: zero-terminated narrow path, used exactly as given (may be null).
 * Returns 1 when the file is an archive of any kind (self-extracting programs and multi-volume
 * ZIP parts included), -1 otherwise: no file, a folder, a file that cannot be read, or a file
 * that is not an archive. Never any other value; nothing is shown and nothing is kept. */
int32_t NORVANE_STDCALL IsArc(const char *path);

#ifdef __cplusplus
}
#endif

#endif /* NORVANE_ARCPROBE_H */
