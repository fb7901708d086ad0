// runBelowCaller on Linux: nice values are per thread there.
#include "common/worker_priority.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace norvane {
namespace {

constexpr int kNiceSteps = 5;
constexpr int kLowestNice = 19;

}  // namespace

void runBelowCaller() {
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (errno != 0) return;
    ::setpriority(PRIO_PROCESS, self, std::min(now + kNiceSteps, kLowestNice));
}

}  // namespace norvane
