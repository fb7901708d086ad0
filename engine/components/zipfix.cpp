// TZipFix: the component around the ZIP salvage scan (see zipfix.h).
#include "engine/components/zipfix.h"

#include "common/replacement_file.h"
#include "engine/formats/zip/zip_salvage.h"
#include "engine/io/file_source.h"
#include "engine/writing/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace norvane {

namespace {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

bool TZipFix::RepairFile(const std::string& damagedPath, const std::string& newPath) {
    BeginOperation();
    candidates_ = accepted_ = damaged_ = 0;
    if (damagedPath.empty() || newPath.empty()) {
        RaiseError(errRequiredProperty, damagedPath, "No input or no output stream has been defined");
        return false;
    }
    if (damagedPath == newPath || sameFile(damagedPath, newPath)) {
        RaiseError(errSameInOutNames, newPath);
        return false;
    }
    engine::FileSource input;
    if (!input.open(damagedPath)) {
        RaiseError(errOpeningFile, damagedPath, std::strerror(errno));
        return false;
    }
    ReplacementFile target;
    if (!target.open(newPath, {}, "nvf")) {
        RaiseError(errCreatingFile, newPath, std::strerror(errno));
        return false;
    }
    if (OnActivate) OnActivate(*this);
    engine::OutputFile out(target.fd(), newPath);
    engine::zip::SalvageCallbacks callbacks;
    callbacks.onCandidate = [this](const engine::zip::SalvageCandidate& c) {
        if (OnFileFound) OnFileFound(*this, c.name, c.kept);
        if (c.dataDamaged && OnDamagedData) OnDamagedData(*this, c.name);
    };
    callbacks.onProgress = [this](int percent) { RaiseProgress(static_cast<uint8_t>(percent), static_cast<uint8_t>(percent)); };
    callbacks.cancelled = [this] { return CancelRequested(); };
    const engine::zip::SalvageResult r = engine::zip::SalvageArchive(input, out, callbacks);
    candidates_ = r.candidates;
    accepted_ = r.kept;
    damaged_ = r.damaged;
    engine::WriteFailure failure = r.failure;
    if (!failure.failed() && !out.flush()) failure = out.failure();
    if (!failure.failed() && !target.commit(permissionsForReplacing(newPath)))
        failure.set(errCreatingFile, newPath, std::strerror(errno));
    if (OnDeactivate) OnDeactivate(*this);
    if (failure.failed()) {
        target.abandon();
        RaiseError(failure.code, failure.fileName.empty() ? damagedPath : failure.fileName, failure.extended);
        return false;
    }
    return true;
}

}  // namespace norvane
