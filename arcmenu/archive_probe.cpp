// A question that outlives its deadline keeps running on its own thread and is dropped; while one
// is still running no second one is started, so a hanging file system costs one thread, not one
// per right-click.
#include "arcmenu/archive_probe.h"

#include <atomic>
#include <condition_variable>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace arcmenu {
namespace {

struct PendingAnswer {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    int answer = -1;
};

std::atomic<bool> g_questionOutstanding{false};

// The folder of this module's own file, links resolved: libArcProbe.so is installed beside it.
std::string OwnFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || !info.dli_fname) return {};
    char resolved[4096];
    if (!realpath(info.dli_fname, resolved)) return {};
    std::string path(resolved);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

IsArcFunction LoadIsArc() {
    void* handle = nullptr;
    const std::string folder = OwnFolder();
    if (!folder.empty()) handle = dlopen((folder + "/libArcProbe.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = dlopen("libArcProbe.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    return reinterpret_cast<IsArcFunction>(dlsym(handle, "IsArc"));
}

}  // namespace

ArchiveProbe::ArchiveProbe(IsArcFunction isArc, std::chrono::milliseconds deadline)
    : isArc_(isArc), loaded_(isArc != nullptr), deadline_(deadline) {}

IsArcFunction ArchiveProbe::Function() {
    if (!loaded_) {
        loaded_ = true;
        isArc_ = LoadIsArc();
    }
    return isArc_;
}

int ArchiveProbe::operator()(const std::string& path) {
    const IsArcFunction isArc = Function();
    if (!isArc) return -1;  // no probe library: a program file is treated as no archive
    bool expected = false;
    if (!g_questionOutstanding.compare_exchange_strong(expected, true)) return -1;
    auto pending = std::make_shared<PendingAnswer>();
    try {
        std::thread([pending, isArc, path] {
            int answer = -1;
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) answer = isArc(path.c_str());
            {
                std::lock_guard<std::mutex> lock(pending->mutex);
                pending->answer = answer;
                pending->done = true;
            }
            pending->ready.notify_all();
            g_questionOutstanding = false;
        }).detach();
    } catch (...) {
        g_questionOutstanding = false;
        return -1;
    }
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (!pending->ready.wait_for(lock, deadline_, [&] { return pending->done; })) return -1;
    return pending->answer == 1 ? 1 : -1;
}

ArchiveProbe& SharedArchiveProbe() {
    static ArchiveProbe probe;
    return probe;
}

}  // namespace arcmenu
