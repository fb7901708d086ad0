// A format writer together with the settings it was made from. The format writers keep a
// reference to their settings; a writer handed out by a component (to the converter, which
// writes an archive entry by entry) has to carry them along. A password among the settings is
// wiped when the writer goes.
#pragma once

#include <utility>
#include <vector>

#include "engine/crypto/secure_clear.h"
#include "engine/writing/update_job.h"

namespace norvane::engine {

template <class Settings, class Writer>
class ConfiguredWriter : public ArchiveFormatWriter {
public:
    explicit ConfiguredWriter(Settings settings) : settings_(std::move(settings)), writer_(settings_) {}
    ~ConfiguredWriter() override {
        if constexpr (requires { settings_.password; }) SecureClear(settings_.password);
    }

    bool readDirectory(int fd, uint64_t size, std::vector<ExistingEntry>* entries, WriteFailure* failure) override {
        return writer_.readDirectory(fd, size, entries, failure);
    }
    bool start(OutputFile& out, WriteFailure* failure) override { return writer_.start(out, failure); }
    bool copyEntry(size_t index, OutputFile& out, WriteFailure* failure) override {
        return writer_.copyEntry(index, out, failure);
    }
    void upcoming(const std::vector<const SourceItem*>& files) override { writer_.upcoming(files); }
    bool addEntry(const SourceItem& item, const std::string& storedName, OutputFile& out, DataProgress& progress,
                  WriteFailure* failure) override {
        return writer_.addEntry(item, storedName, out, progress, failure);
    }
    bool finish(OutputFile& out, WriteFailure* failure) override { return writer_.finish(out, failure); }
    bool readsSourcesAtFinish() const override { return writer_.readsSourcesAtFinish(); }

private:
    Settings settings_;
    Writer writer_;
};

}  // namespace norvane::engine
