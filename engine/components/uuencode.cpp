// TUUEncode: the encoder component (see uuencode.h).
#include "engine/components/uuencode.h"

#include "common/replacement_file.h"
#include "common/source_file.h"
#include "engine/formats/uue/uu_encoder.h"
#include "engine/writing/output_file.h"
#include "engine/writing/source_gathering.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace norvane {
namespace {

engine::TextEncoding encodingFor(TCompressMethod method) {
    return method == cmXXEncode ? engine::TextEncoding::XX
           : method == cmBase64 ? engine::TextEncoding::Base64
                                : engine::TextEncoding::UU;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The stored name: the input relative to defaultDir when it lies below it, else its bare name.
std::string storedName(const std::string& input, std::string defaultDir) {
    if (!defaultDir.empty() && defaultDir.back() != '/') defaultDir.push_back('/');
    if (!defaultDir.empty() && input.size() > defaultDir.size() && input.compare(0, defaultDir.size(), defaultDir) == 0 &&
        input.find("/../", defaultDir.size() - 1) == std::string::npos)
        return input.substr(defaultDir.size());
    return baseName(input);
}

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

bool hasExtension(const std::string& path) {
    const std::string name = baseName(path);
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0;
}

std::string outputName(const std::string& path, const std::string& defaultExt) {
    return hasExtension(path) ? path : path + defaultExt;
}

// The text of one of several inputs (a mask): in out's folder (out itself when it is a folder),
// named after the input with out's extension ("*.xxe", "all.uue") or else defaultExt. A single
// match of a mask takes out as its name unless out is a folder or a mask itself.
std::string outputFor(const std::string& input, const std::string& out, const std::string& defaultExt, size_t inputs) {
    struct stat st {};
    const bool folder = !out.empty() && (out.back() == '/' || (::stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode)));
    if (!folder && inputs == 1 && !hasWildcard(baseName(out))) return outputName(out, defaultExt);
    std::string where = folder ? out : out.substr(0, out.rfind('/') == std::string::npos ? 0 : out.rfind('/') + 1);
    if (!where.empty() && where.back() != '/') where.push_back('/');
    const std::string name = folder ? std::string() : baseName(out);
    const size_t dot = name.rfind('.');
    const std::string ext = dot != std::string::npos && dot > 0 ? name.substr(dot) : defaultExt;
    return where + baseName(input) + ext;
}

// Writes the volumes one after the other as the encoded lines arrive.
class VolumeWriter {
public:
    explicit VolumeWriter(std::vector<std::string> names) : names_(std::move(names)) {}
    bool open(size_t index, engine::WriteFailure* failure) {
        file_ = std::make_unique<ReplacementFile>();
        if (!file_->open(names_[index], {}, "nvu")) {
            failure->set(errCreatingFile, names_[index], std::strerror(errno));
            return false;
        }
        out_ = std::make_unique<engine::OutputFile>(file_->fd(), names_[index]);
        index_ = index;
        return true;
    }
    bool write(const std::string& text, engine::WriteFailure* failure) {
        if (out_->write(text)) return true;
        *failure = out_->failure();
        return false;
    }
    bool close(engine::WriteFailure* failure) {
        if (!out_->flush()) {
            *failure = out_->failure();
            return false;
        }
        if (!file_->commit(permissionsForReplacing(names_[index_]))) {
            failure->set(errCreatingFile, names_[index_], std::strerror(errno));
            return false;
        }
        written_.push_back(names_[index_]);
        out_.reset();
        file_.reset();
        return true;
    }
    // A failed or cancelled run leaves no part of the new set behind.
    void removeWritten() {
        for (const std::string& name : written_) ::unlink(name.c_str());
        written_.clear();
    }
    const std::vector<std::string>& written() const { return written_; }

private:
    std::vector<std::string> names_;
    std::unique_ptr<ReplacementFile> file_;
    std::unique_ptr<engine::OutputFile> out_;
    size_t index_ = 0;
    std::vector<std::string> written_;
};

}  // namespace

int TUUEncode::Compress() {
    BeginOperation();
    volumes_.clear();
    const std::string input = ArchiveFile();
    if (input.empty() || OutFilename.empty()) {
        RaiseError(errRequiredProperty, input, input.empty() ? "ArchiveFile" : "OutFilename");
        return 0;
    }
    if (!hasWildcard(baseName(input))) return EncodeFile(input, outputName(OutFilename, DefaultExt), 1) ? 1 : 0;

    // A mask: every matching file of its folder, each into a text of its own.
    engine::GatherOptions options;
    options.fileSpec = {input};
    options.recurseDirs = false;
    engine::GatherEvents events;
    events.error = [this](int code, const std::string& file) { RaiseError(code, file); };
    std::vector<std::string> inputs;
    for (const engine::SourceItem& item : engine::gatherSources(options, events))
        if (!item.isFolder()) inputs.push_back(item.diskPath);
    if (inputs.empty()) {
        RaiseError(errFileNotFound, input);
        return 0;
    }
    int encoded = 0;
    for (const std::string& file : inputs) {
        if (CancelRequested()) {
            RaiseError(errUserCanceled, file);
            break;
        }
        if (EncodeFile(file, outputFor(file, OutFilename, DefaultExt, inputs.size()), static_cast<int>(inputs.size())))
            ++encoded;
    }
    return encoded;
}

bool TUUEncode::EncodeFile(const std::string& input, const std::string& output, int count) {
    SourceFile source;
    if (const SourceStatus s = source.open(input); s != SourceStatus::Ok) {
        RaiseError(s == SourceStatus::Missing ? errFileNotFound : errOpeningFile, input, sourceStatusText(s));
        return false;
    }

    const engine::TextEncoder encoder(encodingFor(CompressMethod));
    const std::string begin = encoder.beginLine(source.status().st_mode & 0777, storedName(input, DefaultDir));
    const engine::VolumePlan plan =
        engine::PlanVolumes(encoder, source.size(), begin.size(), uint64_t(std::max(KBytesPerVolume, 0)) * 1024);
    if (plan.volumeStarts.empty()) {
        RaiseError(errRequiredProperty, output, "KBytesPerVolume is too small for one line");
        return false;
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < plan.volumeStarts.size(); ++i) {
        names.push_back(engine::VolumeName(output, i, plan.volumeStarts.size()));
        struct stat st {}, in {};
        if (::stat(names.back().c_str(), &st) == 0 && ::stat(input.c_str(), &in) == 0 && st.st_dev == in.st_dev &&
            st.st_ino == in.st_ino) {
            RaiseError(errSameInOutNames, names.back());
            return false;
        }
    }
    // Ask about every existing part before anything is written.
    for (const std::string& name : names) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0) continue;
        TOverwriteMode answer = omSkip;
        if (!ConfirmOverwrites) answer = OverwriteMode;
        else if (OnFileExists) OnFileExists(*this, name, DateTimeFromUnix(st.st_mtime), answer);
        if (CancelRequested()) {
            RaiseError(errUserCanceled, name);
            return false;
        }
        if (answer != omOverwrite) {
            RaiseError(errSkippedFile, input, name);
            return false;
        }
    }

    if (OnActivate) OnActivate(*this);
    bool extract = true;
    if (OnBegin) OnBegin(*this, input, count, extract);
    if (!extract) {
        if (OnDeactivate) OnDeactivate(*this);
        return false;
    }
    VolumeWriter writer(names);
    engine::WriteFailure failure;
    size_t volume = 0;
    uint64_t line = 0;
    std::string text = begin;
    std::string carry;
    const size_t per = encoder.bytesPerLine();
    const uint64_t total = source.size();
    uint64_t done = 0;

    auto nextVolumeAt = [&]() { return volume + 1 < plan.volumeStarts.size() ? plan.volumeStarts[volume + 1] : UINT64_MAX; };
    auto flushLine = [&](const uint8_t* d, size_t n) -> bool {
        if (line == nextVolumeAt()) {
            if (!writer.write(text, &failure) || !writer.close(&failure) || !writer.open(++volume, &failure)) return false;
            text.clear();
        }
        encoder.appendLine(d, n, text);
        ++line;
        if (text.size() >= 256 * 1024) {
            if (!writer.write(text, &failure)) return false;
            text.clear();
        }
        return true;
    };
    bool ok = writer.open(0, &failure);
    SourceStatus status = SourceStatus::Ok;
    if (ok) {
        status = source.readAll(
            per * 19 * 3 * 256,  // whole lines of every encoding
            [&](uint8_t* data, size_t size) {
                size_t i = 0;
                if (!carry.empty()) {
                    const size_t take = std::min(per - carry.size(), size);
                    carry.append(reinterpret_cast<const char*>(data), take);
                    i = take;
                    if (carry.size() < per) return true;
                    if (!flushLine(reinterpret_cast<const uint8_t*>(carry.data()), per)) return false;
                    carry.clear();
                }
                for (; i + per <= size; i += per)
                    if (!flushLine(data + i, per)) return false;
                carry.assign(reinterpret_cast<const char*>(data + i), size - i);
                return true;
            },
            [&](uint64_t bytes) {
                done += bytes;
                const auto pct = static_cast<uint8_t>(total ? done * 100 / total : 100);
                RaiseProgress(pct, pct);
                return !CancelRequested();
            });
        ok = status == SourceStatus::Ok && !failure.failed();
        if (ok && !carry.empty()) ok = flushLine(reinterpret_cast<const uint8_t*>(carry.data()), carry.size());
        if (ok && line == nextVolumeAt()) {
            ok = writer.write(text, &failure) && writer.close(&failure) && writer.open(++volume, &failure);
            text.clear();
        }
        if (ok) {
            text += encoder.endLines();
            ok = writer.write(text, &failure) && writer.close(&failure);
        }
    }
    if (!ok) {
        writer.removeWritten();
        if (failure.failed()) RaiseError(failure.code, failure.fileName, failure.extended);
        else if (status == SourceStatus::Cancelled || CancelRequested()) RaiseError(errUserCanceled, input);
        else RaiseError(errReadingFile, input, sourceStatusText(status));
        if (OnEnd) OnEnd(*this, input, false);
        if (OnDeactivate) OnDeactivate(*this);
        return false;
    }
    const std::vector<std::string>& written = writer.written();
    volumes_.insert(volumes_.end(), written.begin(), written.end());
    if (OnEnd) OnEnd(*this, input, true);
    if (OnDeactivate) OnDeactivate(*this);
    return true;
}

}  // namespace norvane
