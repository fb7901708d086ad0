// Walks the FileSpec lines on disk and names every item for the archive.
#include "engine/writing/source_gathering.h"

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <set>
#include <unistd.h>

#include "engine/model/entry_patterns.h"
#include "engine/model/error_codes.h"

namespace norvane::engine {
namespace {

constexpr int kMaxDepth = 1000;

bool hasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// An absolute path with "." and ".." resolved by name and no trailing '/'.
std::string normalAbsolute(const std::string& path) {
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char cwd[PATH_MAX];
        full = std::string(::getcwd(cwd, sizeof cwd) ? cwd : "/") + "/" + full;
    }
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= full.size()) {
        size_t next = full.find('/', at);
        if (next == std::string::npos) next = full.size();
        const std::string part = full.substr(at, next - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = next + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

// path below root, or path without its leading '/' when it lies elsewhere.
std::string relativeTo(const std::string& path, const std::string& root) {
    if (root == "/") return path.substr(1);
    if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/')
        return path.substr(root.size() + 1);
    if (path == root) return {};
    return path.substr(1);
}

bool matchesAll(const std::string& pattern) { return IsMatchAllPattern(pattern); }

class Gatherer {
public:
    Gatherer(const GatherOptions& o, const GatherEvents& e) : opt_(o), ev_(e) {}

    std::vector<SourceItem> run() {
        base_ = automaticBase();
        if (opt_.storedDirNames == sdExplorer_UserDefineDefaultDir && !opt_.defaultDir.empty())
            base_ = normalAbsolute(opt_.defaultDir);
        for (const std::string& line : opt_.fileSpec) takeLine(line);
        return std::move(items_);
    }

private:
    // The folder of the first line (for a folder line that is its parent folder).
    std::string automaticBase() const {
        return opt_.fileSpec.empty() ? "/" : parentOf(normalAbsolute(opt_.fileSpec.front()));
    }

    void error(int code, const std::string& file) {
        if (ev_.error) ev_.error(code, file);
    }

    void takeLine(const std::string& line) {
        if (line.empty()) return;
        const bool slash = line.back() == '/';
        const std::string abs = normalAbsolute(line);
        struct stat st {};
        if (!slash && hasWildcard(baseName(abs))) {
            const std::string folder = parentOf(abs);
            walk(folder, baseName(abs), folder, /*lineIsFolder=*/false, 0);
            return;
        }
        if (::stat(abs.c_str(), &st) != 0) {
            error(errFileNotFound, line);
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            walk(abs, "*", abs, /*lineIsFolder=*/true, 0);
        } else if (slash) {
            error(errFileNotFound, line);
        } else {
            const std::string folder = parentOf(abs);
            consider(abs, folder, false);
        }
    }

    std::string storedName(const std::string& path, const std::string& lineRoot,
                           bool lineIsFolder) const {
        switch (opt_.storedDirNames) {
            case sdNone: return baseName(path);
            case sdAbsolute:
            case sdAbsoluteNoDrv:
            case sdAbsoluteNoRoot: return path.substr(1);
            case sdRelative: return relativeTo(path, lineRoot);
            case sdRelativeStoreStart:
                return relativeTo(path, lineIsFolder ? parentOf(lineRoot) : lineRoot);
            case sdExplorer_Auto:
            case sdExplorer_UserDefineDefaultDir: return relativeTo(path, base_);
        }
        return relativeTo(path, lineRoot);
    }

    bool leftOut(const struct stat& st) const {
        return std::find(opt_.leaveOut.begin(), opt_.leaveOut.end(),
                         std::make_pair(st.st_dev, st.st_ino)) != opt_.leaveOut.end();
    }

    bool excluded(const std::string& path) const {
        for (const auto& p : opt_.excludeSpec)
            if (matchesNamePattern(p, baseName(path)) || matchesNamePattern(p, path)) return true;
        return false;
    }

    // A file (or link) met on disk: filters, then one item. True when an item was added.
    bool consider(const std::string& path, const std::string& lineRoot, bool lineIsFolder) {
        if (!seen_.insert(path).second) return false;
        struct stat lst {};
        if (::lstat(path.c_str(), &lst) != 0) {
            error(errFileNotFound, path);
            return false;
        }
        SourceItem item;
        item.diskPath = path;
        item.st = lst;
        if (S_ISLNK(lst.st_mode)) {
            if (opt_.keepLinks) {
                char target[PATH_MAX];
                const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
                if (n < 0) {
                    error(errOpeningFile, path);
                    return false;
                }
                item.isLink = true;
                item.linkTarget.assign(target, static_cast<size_t>(n));
            } else if (::stat(path.c_str(), &item.st) != 0 || !S_ISREG(item.st.st_mode)) {
                return false;  // a dangling link, or one to a folder: nothing to store
            }
        } else if (!S_ISREG(lst.st_mode)) {
            error(errUnknownFileType, path);
            return false;
        }
        const std::string name = baseName(path);
        if (name[0] == '.' && !opt_.attributes.contains(fsHidden)) return false;
        if (!item.isLink && !(item.st.st_mode & S_IWUSR) && !opt_.attributes.contains(fsReadOnly))
            return false;
        if (excluded(path) || leftOut(item.st)) return false;
        if (!item.isLink && ::access(path.c_str(), R_OK) != 0) {
            error(errOpeningFile, path);
            return false;
        }
        item.storedName = storedName(path, lineRoot, lineIsFolder);
        if (item.storedName.empty()) return false;
        if (lineIsFolder) item.lineFolder = lineRoot;
        items_.push_back(std::move(item));
        return true;
    }

    void walk(const std::string& folder, const std::string& pattern, const std::string& lineRoot,
              bool lineIsFolder, int depth) {
        if (depth > kMaxDepth) {
            error(25265, folder);  // "Too many nested dirs"
            return;
        }
        if (ev_.recurseDir) ev_.recurseDir(folder);
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) {
            error(errOpeningFile, folder);
            return;
        }
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(dir)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());

        const size_t before = items_.size();
        const std::string prefix = folder == "/" ? "/" : folder + "/";
        std::vector<std::string> subfolders;
        for (const auto& n : names) {
            const std::string path = prefix + n;
            struct stat lst {};
            if (::lstat(path.c_str(), &lst) != 0) continue;
            if (S_ISDIR(lst.st_mode)) {
                subfolders.push_back(path);
            } else if (matchesNamePattern(pattern, n)) {
                consider(path, lineRoot, lineIsFolder);
            }
        }
        if (opt_.recurseDirs) {
            for (const auto& sub : subfolders) {
                if (baseName(sub)[0] == '.' && !opt_.includeHiddenDirs) continue;
                if (excluded(sub)) continue;
                walk(sub, pattern, lineRoot, lineIsFolder, depth + 1);
            }
        }
        // A folder that gave no item keeps its place in the archive as a folder entry.
        if (items_.size() == before && opt_.storeEmptySubDirs && matchesAll(pattern) &&
            opt_.storedDirNames != sdNone) {
            SourceItem item;
            item.diskPath = folder;
            ::stat(folder.c_str(), &item.st);
            item.storedName = storedName(folder, lineRoot, lineIsFolder);
            item.lineFolder = lineRoot;
            if (!item.storedName.empty() && seen_.insert(folder + "/").second) {
                item.storedName += '/';
                items_.push_back(std::move(item));
            }
        }
    }

    const GatherOptions& opt_;
    const GatherEvents& ev_;
    std::string base_;
    std::vector<SourceItem> items_;
    std::set<std::string> seen_;
};

}  // namespace

std::vector<SourceItem> gatherSources(const GatherOptions& options, const GatherEvents& events) {
    return Gatherer(options, events).run();
}

}  // namespace norvane::engine
