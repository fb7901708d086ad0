// How many worker threads an operation uses to work ahead of the caller's thread, from
// NORVANE_THREADS: unset or 0 one per core, 1 none (every item handled in its turn on the
// caller's thread). Archives, files and events are the same either way.
#pragma once

namespace norvane::vqz {

unsigned workerThreadsSetting();

}  // namespace norvane::vqz
