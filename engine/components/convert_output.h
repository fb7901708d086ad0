// The converter's new archive, written entry by entry as the entries come out of the source:
// the format writer gets each file the moment it has been extracted, so the converter never
// holds more than the current entry. A compressed tar goes on its way through a pipe into a
// gzip compressor on a thread of its own, as `tar | gzip` would, and never touches the disk
// uncompressed.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "engine/formats/gzip/gzip_writer.h"
#include "engine/writing/output_file.h"
#include "engine/writing/update_job.h"

namespace norvane {

class ConvertOutput {
public:
    // Writes with format into path, which must not exist yet.
    ConvertOutput(engine::ArchiveFormatWriter& format, std::string path);
    // An output left unclosed is abandoned: the compressor stops, the file is the caller's to remove.
    ~ConvertOutput();
    ConvertOutput(const ConvertOutput&) = delete;
    ConvertOutput& operator=(const ConvertOutput&) = delete;

    // Creates the file. gzipName not empty: the archive is gzip-compressed on the way, in one
    // member whose header names gzipName with the time of the conversion.
    bool open(const std::string& gzipName, engine::WriteFailure* failure);
    bool add(const engine::SourceItem& item, const std::string& storedName, engine::DataProgress& progress,
             engine::WriteFailure* failure);
    // Writes the archive's end and waits for the compressor. True when every byte is out.
    bool close(engine::WriteFailure* failure);

private:
    void stopCompressor();

    engine::ArchiveFormatWriter& format_;
    std::string path_;
    int fd_ = -1;
    int pipeIn_ = -1;   // the compressor's end
    int pipeOut_ = -1;  // the archive's end
    std::unique_ptr<engine::OutputFile> archive_;
    std::unique_ptr<engine::OutputFile> file_;  // the gzip file behind the pipe
    std::thread compressor_;
    bool compressed_ = false;
    engine::WriteFailure compressorFailure_;
};

}  // namespace norvane
