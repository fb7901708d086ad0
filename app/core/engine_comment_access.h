// The comment window's access to a ZIP archive's comment through the engine: the lister reads
// it, the ZIP writer replaces it (all entries are kept byte for byte).
#pragma once

#include "dialogs/comment_dialog.h"

#include <QString>
#include <memory>

std::unique_ptr<norvane::TArchiveCommentAccess> MakeEngineCommentAccess(const QString& archivePath);
