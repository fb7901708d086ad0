// By-hand driver for bench/cancel_latency.py --extract: extracts a Vqz archive through libVqzLib
// the way the window and norvane-cli do, and stops the way their Cancel does: once SIGINT came,
// every event is answered 0. norvane-cli x itself ends at once on SIGINT, so it cannot show how
// fast the library lets go of an extraction.
//   cmake --build build --target vqz_extract_cancel
//   vqz_extract_cancel ARCHIVE DEST   (exit: the library's result)
#include "norvane/vqz.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
void onInterrupt(int) { g_interrupted = 1; }

int32_t NORVANE_STDCALL reply(intptr_t, ProgressInfo*) { return g_interrupted ? rcStop : rcContinue; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vqz_extract_cancel ARCHIVE DEST\n");
        return 2;
    }
    std::signal(SIGINT, onInterrupt);
    ExtractOptions options{};
    options.overwriteMode = 1;
    std::strncpy(options.destFolder, argv[2], VQZ_MAX_NAME);
    FileList all;
    VqzInitFileList(&all);
    VqzAddFileList("*.*", &all);
    const int32_t result = VqzExtractFiles(argv[1], &all, &options, reply, 0);
    VqzDoneFileList(&all);
    return result;
}
