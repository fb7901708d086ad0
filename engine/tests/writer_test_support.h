// Shared helpers of the writer tests: temporary folders, files, running the reference tools, a
// parsed 7z listing to compare archives with, and an UpdateEvents recorder with settable answers.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "engine/writing/update_job.h"

namespace writer_test {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (fs::temp_directory_path() / "nvwtestXXXXXX").string();
        // mkdtemp fills in the XXXXXX of tmpl's buffer in place, so the buffer then holds the name
        // of the folder it created.
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempFolder() {
        std::error_code ec;
        // Owner permissions are added back to the folder itself before removal, and errors are
        // ignored in both steps.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    // Gives a plain string path, so tmp / "src/a" passes straight to the string-taking helpers.
    std::string operator/(const std::string& rel) const { return (path_ / rel).string(); }

private:
    fs::path path_;
};

inline void writeFile(const std::string& path, const std::string& content) {
    // Creates the parent folders first, so a file can be written into new nested folders.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Bytes that deflate cannot shrink.
inline std::string randomBytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    // The state is seeded with seed * 2654435761 + 1; seed 0 gives 1, and the state never becomes
    // zero, which xorshift could not leave. The same seed always gives the same bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each byte is the low 8 bits of the state after one xorshift step.
        c = static_cast<char>(x);
    }
    return s;
}

inline std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    // Each single quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct RunResult {
    int status = -1;
    std::string output;
};

// Runs a shell command line (stdin from /dev/null), collecting stdout and stderr.
inline RunResult run(const std::string& command) {
    RunResult r;
    // Standard input from /dev/null means a tool that asks a question reads end of input instead
    // of waiting; 2>&1 merges errors into the output.
    FILE* p = ::popen((command + " </dev/null 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int st = ::pclose(p);
    // status stays -1 when popen fails or the process did not exit normally; otherwise it is the
    // exit code.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

struct ListedEntry {
    std::string size, packed, crc, method, encrypted, folder;
    bool operator==(const ListedEntry&) const = default;
};

// `7z l -slt` of an archive: path -> its technical fields. Empty when 7z cannot list it.
inline std::map<std::string, ListedEntry> listWith7z(const std::string& archive,
                                                     const std::string& password = "") {
    std::map<std::string, ListedEntry> out;
    // The password is always passed, quoted, with -p.
    const RunResult r = run("7z l -slt -p" + shellQuoted(password) + " " + shellQuoted(archive));
    if (r.status != 0) return out;
    // Entries are read from the first dashed line on, skipping the lines about the archive itself.
    std::istringstream in(r.output.substr(r.output.find("----------")));
    std::string line, path;
    ListedEntry e;
    // Stores the fields gathered for the current path and starts afresh. It runs at each new Path
    // line and once after the last line.
    auto flush = [&] {
        if (!path.empty()) out[path] = e;
        path.clear();
        e = {};
    };
    while (std::getline(in, line)) {
        auto value = [&](const char* key) {
            const std::string k = std::string(key) + " = ";
            // "\x01" marks a line without this key, so an empty value can still be told from no
            // match.
            return line.rfind(k, 0) == 0 ? line.substr(k.size()) : std::string("\x01");
        };
        std::string v;
        // Keys are matched with " = " appended at the start of the line, so Size never matches a
        // Packed Size line.
        if ((v = value("Path")) != "\x01") {
            flush();
            path = v;
        } else if ((v = value("Size")) != "\x01") {
            e.size = v;
        } else if ((v = value("Packed Size")) != "\x01") {
            e.packed = v;
        } else if ((v = value("CRC")) != "\x01") {
            e.crc = v;
        } else if ((v = value("Method")) != "\x01") {
            e.method = v;
        } else if ((v = value("Encrypted")) != "\x01") {
            e.encrypted = v;
        } else if ((v = value("Folder")) != "\x01") {
            e.folder = v;
        }
    }
    flush();
    return out;
}

// Every file below root, relative path -> content.
inline std::map<std::string, std::string> treeContents(const fs::path& root) {
    std::map<std::string, std::string> out;
    // A missing root gives an empty map.
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = readFile(e.path());
    return out;
}

// Records the events of one job and answers them as told.
class RecordingEvents : public norvane::engine::UpdateEvents {
public:
    // -1 never cancels; for example, 2 cancels from the second counted begin on.
    bool cancelRequested() override { return cancelAfterBegins >= 0 && begins >= cancelAfterBegins; }
    void error(int code, const std::string& file, const std::string&) override {
        errors.push_back(code);
        errorFiles.push_back(file);
    }
    bool begin(const std::string& file, int count) override {
        // A negative count is not counted and does not move the cancel point.
        if (count >= 0) {
            ++begins;
            beginCounts.push_back(count);
        }
        // Without skip every file is taken; skip returning true declines the file.
        return !skip || !skip(file);
    }
    void end(const std::string& file, bool) override { ended.push_back(file); }
    void progress(int byFile, int byArchive) override {
        // Keeps the archive-wide figure and passes the per-file one to onProgress.
        lastProgress = byArchive;
        if (onProgress) onProgress(byFile);
    }
    bool replaceEntry(const norvane::engine::ExistingEntry& old,
                      const norvane::engine::SourceItem&) override {
        replaceAsked.push_back(old.name);
        return allowReplace;
    }
    bool renameDuplicate(const std::string& name, std::string* newName) override {
        renameAsked.push_back(name);
        // An empty renameTo declines the rename and leaves newName untouched.
        if (renameTo.empty()) return false;
        *newName = renameTo;
        return true;
    }
    void deleted(const std::string& name, int, int) override { deletedNames.push_back(name); }
    void tempMoveBegin(const std::string&, const std::string&) override { ++moveBegins; }
    void tempMoveProgress(int) override {}
    void tempMoveEnd() override { ++moveEnds; }

    // Answers.
    int cancelAfterBegins = -1;
    bool allowReplace = true;
    std::string renameTo;
    std::function<bool(const std::string&)> skip;  // also tells which file begins
    std::function<void(int byFile)> onProgress;

    // Record.
    std::vector<int> errors;
    std::vector<std::string> errorFiles;
    int begins = 0;
    std::vector<int> beginCounts;
    std::vector<std::string> ended, replaceAsked, renameAsked, deletedNames;
    int lastProgress = -1;
    int moveBegins = 0, moveEnds = 0;
};

}  // namespace writer_test
