// Joining a rename answer to the original's folder.
#include "session/rename_target.h"

#include <filesystem>

namespace norvane::session {

// Normalizing first turns "x/../b.txt" into "b.txt" and "a/.." into ".", so the checks below judge
// where the answer really leads; with original "d/a.txt" the first gives "d/b.txt".
std::string RenameTarget(const std::string& original, const std::string& answer) {
    namespace fs = std::filesystem;
    const fs::path rel = fs::path(answer).lexically_normal();
    if (answer.empty() || rel.is_absolute() || rel.empty() || rel == ".") return {};
    // Any ".." that is still there after normalizing, as in "../b", leads above the folder, so the
    // answer is refused.
    for (const auto& part : rel)
        if (part == "..") return {};
    std::string name = rel.string();
    while (!name.empty() && name.back() == '/') name.pop_back();
    if (name.empty()) return {};
    const fs::path folder = fs::path(original).parent_path();
    // A bare original name has an empty parent, so the cleaned answer is the whole target.
    return folder.empty() ? name : (folder / name).string();
}

}  // namespace norvane::session
