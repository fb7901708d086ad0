// Writing archive entries beneath a destination folder and nowhere else. Entry names are outside
// input: a name may hold "..", a root, a drive letter, or lead through a symbolic link that an
// earlier entry (or someone else) placed on disk. Every extractor in Norvane goes through here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace norvane {

class SafeDestination;

// A file being written in its target's folder without taking the target's name. It gets the name
// only through commit(), once the caller has checked what was written; until then an existing
// target stays as it was, and a discarded (or never committed) file leaves nothing behind. Where
// the file system allows, the file has no name at all while it is written (O_TMPFILE), so not even
// a killed process leaves it behind.
class PendingFile {
public:
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const { return fd_; }
    // Gives the file its name. replace: an existing file or link of that name is replaced;
    // otherwise the call fails (errno EEXIST) when the name is taken. False on any failure, and
    // then nothing of the pending file remains. Closes the descriptor either way.
    bool commit(bool replace);

private:
    friend class SafeDestination;
    PendingFile(int parentFd, std::string leaf) : parentFd_(parentFd), leaf_(std::move(leaf)) {}
    void discard();

    int parentFd_ = -1;
    int fd_ = -1;
    std::string leaf_;      // the target's name in its folder
    std::string tempLeaf_;  // the temporary name, empty for an unnamed file
};

// Turns a stored entry name into a relative '/'-separated path that stays inside a destination:
// '/' and '\' both separate; empty and "." components vanish; a drive ("C:") at the start and
// every ".." component are dropped. A name that is not valid UTF-8 is decoded as GBK first.
// The result is empty when nothing usable remains.
std::string confineEntryName(std::string_view stored);

// Free bytes for an unprivileged writer on the file system that holds path, or would hold it
// once created (its nearest existing parent is asked); -1 when unknown.
int64_t freeBytesBelow(const std::string& path);

// A destination folder opened once; every path below it is resolved one component at a time with
// O_NOFOLLOW, so a symbolic link inside the destination is never followed while writing.
class SafeDestination {
public:
    // Opens root (creating it and its parents when create is true). The root itself may be a link.
    explicit SafeDestination(const std::string& root, bool create = true);
    ~SafeDestination();
    SafeDestination(const SafeDestination&) = delete;
    SafeDestination& operator=(const SafeDestination&) = delete;

    bool ok() const { return rootFd_ >= 0; }
    const std::string& root() const { return root_; }

    // Creates every missing folder of the relative path rel (itself included). False when a
    // component exists and is not a real folder (a file or a symbolic link), or on an error.
    bool makeFolders(std::string_view rel);

    // lstat of root/rel without following links anywhere on the way; false when it does not exist
    // or the way leads through a link.
    bool stat(std::string_view rel, struct ::stat* out) const;

    // Creates the regular file root/rel (missing folders are made) and returns a writable
    // descriptor, or -1. An existing file, or a link, at rel is removed first when replace is
    // true; otherwise the call fails with errno EEXIST.
    int createFile(std::string_view rel, bool replace, mode_t mode = 0644);

    // Creates an unnamed (or temporarily named) file in the folder of root/rel, making the missing
    // folders; null when that fails (errno says why). See PendingFile.
    std::unique_ptr<PendingFile> createPending(std::string_view rel, mode_t mode = 0600);

    // Whether a symbolic link at rel pointing at target leads to a place beneath the root, judged
    // by what is on disk now: links met on the way are followed (those made by earlier entries
    // included), ".." climbs from where the walk really is, and names that do not exist yet are
    // taken by their text. Absolute targets never stay inside. Where the kernel has openat2 with
    // RESOLVE_BENEATH, it confirms the verdict for the part that exists.
    bool linkStaysInside(std::string_view rel, std::string_view target) const;

    // The target of the symbolic link root/rel; false when rel is not a link (or on an error).
    bool readLink(std::string_view rel, std::string* target) const;

    // Creates the symbolic link root/rel pointing at target (stored as given; the caller decides
    // whether the target may be trusted, see linkStaysInside). An existing file or link at rel is
    // replaced when replace is true; otherwise the call fails when rel is taken.
    bool createSymlink(std::string_view rel, const std::string& target, bool replace);

    // Makes root/rel another name of the regular file root/existing (both inside the root,
    // neither reached through a link); replace as for createSymlink.
    bool createHardLink(std::string_view existing, std::string_view rel, bool replace);

    // Removes root/rel when it is a file or a link (never follows it).
    bool remove(std::string_view rel);

    // Renames root/from to root/to within the destination (to is replaced).
    bool rename(std::string_view from, std::string_view to);

    // Sets the modification time (and access time) of root/rel without following a link.
    bool setTime(std::string_view rel, time_t mtime);

    // Sets the permission bits of root/rel (a link is left alone).
    bool setMode(std::string_view rel, mode_t mode);

    // The absolute path root/rel, for display and events.
    std::string fullPath(std::string_view rel) const;

private:
    // Opens the folder that holds the last component of rel; *leaf receives that component.
    int openParent(std::string_view rel, bool create, std::string* leaf) const;

    std::string root_;
    int rootFd_ = -1;
};

}  // namespace norvane
