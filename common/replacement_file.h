// The new version of a file (an archive being changed), written in full before it takes the old
// one's place, so that a failed, cancelled or killed change leaves the old file byte for byte as
// it was and nothing else behind.
//
// The content goes into an unnamed file (O_TMPFILE) that the kernel removes whenever the process
// ends before commit(), however it ends. commit() flushes it, links it to a temporary name beside
// the target and renames that over the target in one step (a new target is linked directly).
// Where the file system has no unnamed files the content goes to a named temporary file from the
// start. Temporary names are the prefix, a tag made from the target's name and six random
// characters; each is locked (flock) while its writer lives, so a later change of the same target
// removes the ones a killed writer left and never one in use.
#pragma once

#include <string>
#include <sys/types.h>

namespace norvane {

class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();  // abandons an uncommitted file
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // target: the file to replace or create; a symbolic link is followed, so the file it points
    // to is replaced and the link stays. folder: where the content is written (empty: beside the
    // target). False with errno set when no file could be created there.
    bool open(const std::string& target, const std::string& folder, const std::string& prefix);

    int fd() const { return fd_; }
    // The path that will be replaced (links resolved).
    const std::string& targetPath() const { return target_; }
    // The name the content has before it takes the target's, empty while it has none.
    const std::string& temporaryName() const { return tempName_; }

    // Flushes the content to disk, gives it permission bits mode and puts it in the target's
    // place. False with errno set; EXDEV when the folder lies on another file system than the
    // target (the caller then copies the content to a ReplacementFile beside the target).
    bool commit(mode_t mode);
    // Drops the content (also done by the destructor when commit did not happen).
    void abandon();

private:
    bool openNamed(const std::string& folder);
    bool linkToNewName(const std::string& folder);

    std::string target_;
    std::string prefix_;
    std::string tempName_;
    int fd_ = -1;
    bool unnamed_ = false;
};

// The permission bits the new version of path gets: those of the file it replaces, or those of a
// newly created file under the process umask.
mode_t permissionsForReplacing(const std::string& path);

// The folder part of a path ("." for a bare name, "/" for a name in the root).
std::string parentFolder(const std::string& path);

// fsync of a folder, so that a rename inside it survives a crash.
void syncFolder(const std::string& folder);

// The start of every temporary name ReplacementFile gives the new version of target: the prefix
// and a tag of the target's file name; six random characters follow.
std::string temporaryStem(const std::string& prefix, const std::string& target);

// Removes the temporaries that ReplacementFile made for target with this prefix in folder and that
// no living process holds. Called by open(); public for the tests.
void removeStaleTemporaries(const std::string& folder, const std::string& prefix,
                            const std::string& target);

}  // namespace norvane
