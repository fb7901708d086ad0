// Scanning. Folders are searched depth first, each folder before its contents, names in byte
// order (the order must not depend on the file system). A symbolic link to a file is stored as the
// file it names; a link to a folder is stored as a folder entry but not descended into, so a link
// cycle cannot make the scan loop. Other special files (fifos, devices, sockets) are left out.
#include "vqzlib/scan.h"

#include "common/dos_time.h"
#include "common/file_attributes.h"
#include "vqzlib/container.h"
#include "vqzlib/io.h"
#include "vqzlib/operation.h"

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>

namespace norvane::vqz {
namespace {

// Only A to Z are folded, so bytes of multibyte names always compare exactly.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns everything after the last '/', or the whole path when there is none: "/a/b" gives "b"
// and "a" gives "a".
std::string_view lastComponent(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "/a/b" gives "/a", "/a" gives "/" and "a" (no slash) gives ".".
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Joining to the root folder avoids a doubled slash: "/" and "x" give "/x", not "//x".
std::string childOf(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The root of a POSIX path plays the drive's part: path mode 3 cuts it off.
int rootLength(const std::string& path) {
    // Counts every leading '/', so "/home/ann" gives 1 and its stored name starts at "home".
    int n = 0;
    while (n < static_cast<int>(path.size()) && path[n] == '/') ++n;
    return n;
}

// A folder that cannot be opened yields no names, so the folder itself is stored but nothing below
// it; sorting std::string compares bytes, which keeps the order independent of readdir.
std::vector<std::string> sortedNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view n = d->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Collects entries across all items of one add; call scanItem for each item, then take once at the
// end.
class Scanner {
public:
    Scanner(int32_t pathMode, bool noRecurse) : pathMode_(pathMode), noRecurse_(noRecurse) {}

    void scanItem(const std::string& item) {
        if (item.empty()) return;  // names nothing (it must not become the current folder)
        const std::string path = normalizeItemPath(item);
        struct ::stat st {};
        // An item containing "*." is never taken literally as a file; stat follows links, so an
        // item that is a link to a file is stored as that file.
        if (item.find("*.") == std::string::npos && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            raiseScan(item);
            add(path, st, 'f', storedPathOffset(path, pathMode_));
            return;
        }
        std::string folder, mask;
        if (isFolder(path)) {
            folder = path;
            mask = "*.*";
        } else if (item.find("*.") != std::string::npos && isFolder(parentOf(path))) {
            folder = parentOf(path);
            mask = std::string(lastComponent(path));
        } else {
            return;  // neither file nor folder: skipped without a message
        }
        // The offset is worked out once from the item's folder, so every entry below it is cut at
        // the same place.
        const int offset = storedPathOffset(folder, pathMode_);
        // The folder entry goes in before its contents; under path mode 3 the root "/" gets an
        // empty stored name, and add drops it.
        if (::stat(folder.c_str(), &st) == 0) add(folder, st, 'd', offset);
        raiseScan(item);
        scanFolder(folder, mask, offset);
    }

    ScanList take() { return std::move(list_); }

private:
    void raiseScan(const std::string& item) {
        setField(operation().info.name, item);
        raiseEvent(evScan);
    }

    void scanFolder(const std::string& folder, const std::string& mask, int offset) {
        for (const std::string& name : sortedNames(folder)) {
            // The mask filters subfolders too, so a folder whose name does not match is neither
            // stored nor descended into.
            if (!maskMatches(mask, name)) continue;
            const std::string full = childOf(folder, name);
            struct ::stat st {};
            // lstat shows whether the name is a link; the second stat then reads its target, and a
            // link whose target is gone is skipped.
            if (::lstat(full.c_str(), &st) != 0) continue;
            const bool link = S_ISLNK(st.st_mode);
            if (link && ::stat(full.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                add(full, st, 'd', offset);
                if (!noRecurse_ && !link) scanFolder(full, mask, offset);
            } else if (S_ISREG(st.st_mode)) {
                add(full, st, 'f', offset);
            }
        }
    }

    void add(const std::string& fullPath, const struct ::stat& st, char kind, int offset) {
        ScanEntry e;
        e.kind = kind;
        e.fullPath = fullPath;
        e.storedName = storedNameFor(fullPath, offset);
        // An offset at or past the end of the path leaves nothing to store.
        if (e.storedName.empty()) return;  // the root folder itself has no name to store
        e.size = kind == 'f' ? static_cast<int64_t>(st.st_size) : 0;
        e.attributes = windowsAttributes(st, lastComponent(fullPath));
        e.dateTime = dosDateTimeFromUnix(st.st_mtime);
        if (e.storedName.size() > kMaxNameBytes || e.fullPath.size() > kMaxNameBytes || e.size > kMaxArchiveBytes) {
            ProgressInfo& info = operation().info;
            setField(info.name, e.storedName);
            setField(info.name2, e.fullPath);
            raiseEvent(evAddFailed, 0);
            return;
        }
        // Only entries that pass the limit check count towards totalBytes.
        list_.totalBytes += e.size;
        list_.entries.push_back(std::move(e));
    }

    int32_t pathMode_;
    bool noRecurse_;
    ScanList list_;
};

}  // namespace

std::string normalizeItemPath(const std::string& item) {
    std::filesystem::path p(item);
    std::error_code ec;
    if (p.is_relative()) p = std::filesystem::current_path(ec) / p;
    // lexically_normal resolves ".." by name without touching the disk: "/a/b/../c/" becomes
    // "/a/c/", and the loop then removes the trailing '/' but keeps a lone "/".
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

int storedPathOffset(const std::string& path, int32_t pathMode) {
    if (path.empty()) return 0;
    if (isRegularFile(path)) {
        // For "/w/docs/a.txt" this is 13 - 5 = 8, so the stored name is "a.txt" in both mode 1 and
        // mode 2.
        if (pathMode == 1 || pathMode == 2) return static_cast<int>(path.size() - lastComponent(path).size());
        return pathMode == 3 ? rootLength(path) : -1;
    }
    // For the folder "/w/docs" this is 3, so its entries are stored as "docs", "docs\a.txt" and so
    // on; mode 1 gets -1, and each entry keeps its bare name.
    if (pathMode == 2) return static_cast<int>(path.rfind('/') + 1);  // npos + 1 == 0
    return pathMode == 3 ? rootLength(path) : -1;
}

std::string storedNameFor(const std::string& fullPath, int offset) {
    std::string name(offset < 0 ? lastComponent(fullPath)
                                : std::string_view(fullPath).substr(std::min<size_t>(offset, fullPath.size())));
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

bool maskMatches(std::string_view mask, std::string_view name) {
    if (mask == "*.*" || mask == "*") return true;
    // Iterative wildcard match with one backtrack point for the last '*'.
    size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == '?' || lowerAscii(mask[m]) == lowerAscii(name[n]))) {
            ++m;
            ++n;
        } else if (starM != std::string_view::npos) {
            // On a mismatch the last '*' swallows one more name byte: "*.c" against "a.b.c" tries
            // ".b" (fails), then "b." (fails), then ".c" (matches).
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

ScanList scanItems(const FileList* items, int32_t pathMode, bool noRecurse) {
    Scanner scanner(pathMode, noRecurse);
    // A null list gives an empty result, and nodes without a name are skipped.
    for (const FileListNode* node = items ? items->head : nullptr; node; node = node->next) {
        if (node->name) scanner.scanItem(node->name);
        // goOn is read only between items, so a stop from evScan ends the scan after the current
        // item.
        if (operation().goOn == 0) break;
    }
    return scanner.take();
}

}  // namespace norvane::vqz
