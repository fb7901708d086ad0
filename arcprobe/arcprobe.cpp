// libArcProbe's one export: runs the engine's type detection in its probe variant and answers
// archive or not. Everything is created per call, so concurrent calls share nothing.
#include "norvane/arcprobe.h"

#include <string>

#include "engine/detect/detect.h"

extern "C" NORVANE_EXPORT int32_t NORVANE_STDCALL IsArc(const char* path) {
    try {
        if (path == nullptr) return -1;
        // DetectArchiveType gives atNA for a missing file, a folder or an unreadable one.
        norvane::Detection d = norvane::DetectArchiveType(path, norvane::DetectMode::Probe);
        return norvane::IsArchiveType(d.type) ? 1 : -1;
    } catch (...) {
        return -1;
    }
}
