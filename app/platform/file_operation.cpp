// Copies go through a temporary file in the target folder; moves rename within one file system
// and copy then delete across file systems; renames never replace (renameat2 RENAME_NOREPLACE).
#include "platform/file_operation.h"

#include "common/temp_file.h"
#include "dialogs/message_catalogue.h"

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileOperation {
namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// Device and inode are compared rather than path text, so two spellings of one file, or a symlink
// to it, count as the same file. A path that cannot be stat'ed, such as a target that does not
// exist yet, makes this false.
bool SameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::stat(Native(a).constData(), &sa) == 0 && ::stat(Native(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// lstat is used, so a dangling symbolic link still counts as existing.
bool Exists(const QString& path) {
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0;
}

// Returns 0 or an errno value. The data goes to a temporary file in the target's own folder, so
// the final rename stays within one file system and replaces the target in one step.
int CopyFile(const QString& from, const QString& to) {
    const int in = ::open(Native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st {};
    ::fstat(in, &st);
    int out = -1;
    const std::string temporary =
        norvane::createTempFile(Native(QFileInfo(to).absolutePath()).toStdString(), ".norvane-copy", &out);
    if (temporary.empty()) {
        const int error = errno;
        ::close(in);
        // If no temporary could be made while errno is still 0, EIO is returned, so a failure is
        // never reported as 0.
        return error ? error : EIO;
    }
    int error = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        // A read interrupted by a signal is retried. A read of 0 means end of file and ends the
        // loop.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        for (ssize_t done = 0; done < n && !error;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            // A write that returns 0 counts as EIO, so the inner loop cannot spin without
            // progress.
            if (w <= 0) error = w < 0 ? errno : EIO;
            else done += w;
        }
        if (error) break;
    }
    ::close(in);
    // The copy takes the source's permission bits, including the setuid, setgid and sticky bits
    // (mask 07777). Owner and times are not copied.
    if (!error) ::fchmod(out, st.st_mode & 07777);
    // The data is flushed before the rename, so the target name is never switched to a file whose
    // contents are still only in cache.
    if (!error && ::fsync(out) != 0) error = errno;
    if (::close(out) != 0 && !error) error = errno;
    if (!error && ::rename(temporary.c_str(), Native(to).constData()) != 0) error = errno;
    // On any failure the temporary is removed. The target is not touched before the rename, so it
    // keeps its old contents.
    if (error) ::unlink(temporary.c_str());
    return error;
}

QString Question(const char* id, const QString& path) {
    return norvane::GetMessageText(QLatin1String(id)).arg(QFileInfo(path).fileName());
}

}  // namespace

// For Copy and Move the same-file check comes before the replace question, so a file copied onto
// itself returns EEXIST without asking. Rename never asks: an existing target makes renameat2 fail
// with EEXIST. Delete asks only after the file is found.
int Run(Operation operation, const QString& from, const QString& to, const Confirm& confirm) {
    if (from.isEmpty()) return ENOENT;
    switch (operation) {
    case Operation::Delete:
        if (!Exists(from)) return ENOENT;
        if (!confirm(Question("FileOpDelete", from))) return -1;
        return ::unlink(Native(from).constData()) == 0 ? 0 : errno;
    case Operation::Rename:
        if (to.isEmpty()) return EINVAL;
        return ::renameat2(AT_FDCWD, Native(from).constData(), AT_FDCWD, Native(to).constData(), RENAME_NOREPLACE) == 0
                   ? 0
                   : errno;
    case Operation::Copy:
    case Operation::Move:
        if (to.isEmpty()) return EINVAL;
        if (!Exists(from)) return ENOENT;
        if (SameFile(from, to)) return EEXIST;  // onto itself: nothing to do, and nothing to lose
        if (Exists(to) && !confirm(Question("FileOpReplace", to))) return -1;
        if (operation == Operation::Copy) return CopyFile(from, to);
        // A move first tries a plain rename. Only EXDEV, meaning different file systems, falls
        // back to copy then unlink. The source is removed only after the copy has succeeded. The
        // rename may replace the target, which the user has already confirmed above.
        if (::rename(Native(from).constData(), Native(to).constData()) == 0) return 0;
        if (errno != EXDEV) return errno;
        if (const int error = CopyFile(from, to)) return error;
        return ::unlink(Native(from).constData()) == 0 ? 0 : errno;
    }
    return EINVAL;
}

// The system's text for the errno value, decoded from the local 8-bit encoding, is placed in the
// FileOpFailed message.
QString ErrorText(int result) { return ErrorText(QString::fromLocal8Bit(std::strerror(result))); }

QString ErrorText(const QString& reason) { return norvane::GetMessageText(QStringLiteral("FileOpFailed")).arg(reason); }

QString ReplaceQuestion(const QString& path) { return Question("FileOpReplace", path); }

}  // namespace FileOperation
