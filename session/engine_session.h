// The engine session: every format but Vqz, through the engine's components (engine/components),
// which the format rows of engine/formats/registry.h choose by the archive's detected type.
#pragma once

#include "session/archive_session.h"

namespace norvane::session {

std::unique_ptr<ArchiveSession> MakeEngineSession(const std::string& path);

// What the program may do with an engine archive of the type, from its format row.
Capabilities EngineCapabilities(TArcType type);

}  // namespace norvane::session
