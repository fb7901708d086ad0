// The cabinet is assembled as libgcab folders of files (kept files from memory or the spool,
// new files straight from disk) and written in one go by finish().
#include "engine/formats/cab/cab_writer.h"

#include <libgcab.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "common/dos_time.h"
#include "common/file_attributes.h"
#include "common/temp_file.h"
#include "common/text_encoding.h"
#include "engine/formats/cab/cab_output_stream.h"
#include "engine/formats/cab/cab_reader.h"
#include "engine/io/byte_stream.h"
#include "engine/writing/archive_replacement.h"
#include "engine/writing/source_reading.h"

namespace norvane::engine::cab {
namespace {

// The most data one cabinet holds (the offsets of its folders' data are 31-bit).
constexpr uint64_t kMaxCabinetData = 0x7FFF8000u;
// Kept files up to this size wait in memory; larger ones in the spool folder.
constexpr uint64_t kInMemoryUpTo = 4u << 20;
// Cabinet attribute bits set by cabAttributes besides the four DOS bits.
constexpr uint32_t kCabAttrExec = 0x40;
constexpr uint32_t kCabAttrNameIsUtf = 0x80;

// Move-only owner of one GObject reference, released on destruction. Move assignment swaps, so the
// reference held before is released when the moved-from object goes.
template <typename T>
struct GObjectRef {
    T* p = nullptr;
    GObjectRef() = default;
    explicit GObjectRef(T* owned) : p(owned) {}
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    GObjectRef(GObjectRef&& o) noexcept : p(o.p) { o.p = nullptr; }
    GObjectRef& operator=(GObjectRef&& o) noexcept {
        std::swap(p, o.p);
        return *this;
    }
    ~GObjectRef() {
        if (p) g_object_unref(p);
    }
    T* get() const { return p; }
};

// The stored form of a name: '\' between folders.
std::string storedForm(std::string name) {
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

bool isAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Keeps read-only, hidden, system and archive only. The UTF-8 flag is set only for a name with a
// byte of 0x80 or above that is valid UTF-8; an ASCII name, or one that is not valid UTF-8, is
// stored without it.
uint32_t cabAttributes(uint32_t dosAttributes, bool executable, const std::string& name) {
    uint32_t a = dosAttributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive);
    if (executable) a |= kCabAttrExec;
    if (!isAscii(name) && isValidUtf8(name)) a |= kCabAttrNameIsUtf;
    return a;
}

// The time is converted as local time; when the conversion fails, the file keeps the time it
// already had.
void setTime(GCabFile* f, time_t t) {
    GDateTime* when = g_date_time_new_from_unix_local(t);
    if (!when) return;
    gcab_file_set_date_time(f, when);
    g_date_time_unref(when);
}

// Writes an entry's bytes to a spool file.
class FdSink : public DataSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    // Retries after EINTR and goes on after short writes; an error or a zero-byte write sets
    // failed, which copyEntry checks apart from the reader's result.
    bool write(const uint8_t* data, size_t size) override {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed = true;
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool failed = false;

private:
    int fd_;
};

}  // namespace

struct CabFormatWriter::State {
    explicit State(const CabWriteSettings& s) : settings(s) {}
    // Spool files are named by the counter 0 to spooled-1, so each one created is removed here
    // along with the folder.
    ~State() {
        if (!spool.empty()) {
            for (int i = 0; i < spooled; ++i) ::unlink((spool + "/" + std::to_string(i)).c_str());
            ::rmdir(spool.c_str());
        }
    }

    bool openReader(WriteFailure* failure);
    bool moveReaderTo(size_t index, WriteFailure* failure);
    bool addToCabinet(GObjectRef<GCabFile> file, WriteFailure* failure, const std::string& shownName);

    const CabWriteSettings& settings;
    std::unique_ptr<ArchiveReader> reader;
    // The number of next() calls on this reader: the entry with index readerAt-1 is the current
    // one.
    size_t readerAt = 0;  // entries the reader has moved past
    std::vector<TArcEntry> old;
    std::string spool;
    int spooled = 0;
    // Every file of the new cabinet goes into this one folder; its compression is chosen once from
    // storeOnly.
    GObjectRef<GCabFolder> folder{gcab_folder_new(settings.storeOnly ? GCAB_COMPRESSION_NONE : GCAB_COMPRESSION_MSZIP)};
    uint64_t dataSize = 0;
    // New files, opened when added: libgcab reads them by their path when the cabinet is
    // written, and each must then still be the file that was opened.
    struct Source {
        std::string path;
        std::unique_ptr<SourceFile> file;
    };
    // Keyed by the GCabFile pointer so that finish's callback can tell new files from kept ones.
    std::map<GCabFile*, Source> sources;
    DataProgress* progress = nullptr;
};

// Opens the archive again by its path; a failure without a code is reported as errBadFileHeader.
bool CabFormatWriter::State::openReader(WriteFailure* failure) {
    ReaderSource src;
    src.path = settings.archivePath;
    src.type = atCab;
    ReadError err;
    reader = OpenCabReader(src, &err);
    readerAt = 0;
    if (!reader) failure->set(err.code ? err.code : errBadFileHeader, settings.archivePath, err.extended);
    return reader != nullptr;
}

// Steps forward until entry index is current. Example: readerAt 3 and index 5 call next() three
// times, leaving readerAt 6; index 2 with readerAt 3 reopens, as entry 2 may already have been
// decoded.
bool CabFormatWriter::State::moveReaderTo(size_t index, WriteFailure* failure) {
    // Entries are decoded at most once per pass: one already passed needs a new pass.
    if (!reader || index < readerAt) {
        if (!openReader(failure)) return false;
    }
    TArcEntry e;
    ReadError err;
    while (readerAt <= index) {
        // readDirectory saw this entry, so running out before it counts as an inconsistent header
        // when the reader gives no code.
        if (!reader->next(&e, &err)) {
            failure->set(err.code ? err.code : errInconsistentLocalHeader, settings.archivePath, err.extended);
            return false;
        }
        ++readerAt;
    }
    return true;
}

bool CabFormatWriter::State::addToCabinet(GObjectRef<GCabFile> file, WriteFailure* failure,
                                          const std::string& shownName) {
    // dataSize sums the unpacked sizes added so far. Example: 0x7FF00000 already added plus
    // 0x100000 gives 0x80000000, over kMaxCabinetData, so the file is refused.
    const uint64_t size = gcab_file_get_size(file.get());
    if (dataSize + size > kMaxCabinetData) {
        failure->set(errMaxFileSize, shownName, "a cabinet holds at most 2 GiB of data");
        return false;
    }
    GError* error = nullptr;
    // Adding reads a disk file's size, time and attributes; ours are set again afterwards.
    const uint32_t attributes = gcab_file_get_attributes(file.get());
    // when is released on the failure path and after it is set again, so the reference taken here
    // is never kept.
    GDateTime* when = gcab_file_get_date_time(file.get());
    if (!gcab_folder_add_file(folder.get(), file.get(), FALSE, nullptr, &error)) {
        failure->set(errUpdatingArchive, shownName, error ? error->message : "");
        g_clear_error(&error);
        if (when) g_date_time_unref(when);
        return false;
    }
    gcab_file_set_attributes(file.get(), attributes);
    if (when) {
        gcab_file_set_date_time(file.get(), when);
        g_date_time_unref(when);
    }
    // Grows only once the file is in the folder, so a refused file takes no room.
    dataSize += size;
    return true;
}

CabFormatWriter::CabFormatWriter(const CabWriteSettings& settings) : state_(std::make_unique<State>(settings)) {}
CabFormatWriter::~CabFormatWriter() = default;

// The fd serves only for the header check; the entries themselves are read through a reader opened
// on settings.archivePath.
bool CabFormatWriter::readDirectory(int fd, uint64_t size, std::vector<ExistingEntry>* entries,
                                    WriteFailure* failure) {
    // The flags of the cabinet's header tell a member of a set.
    uint8_t header[36];
    if (size < sizeof header || ::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header, "MSCF", 4) != 0) {
        failure->set(errUnsupportedArcType, {}, "not a cabinet that starts the file");
        return false;
    }
    // The flags word at bytes 30 and 31 is little-endian; its two low bits mark a cabinet with a
    // previous or a next one.
    if ((header[30] | (header[31] << 8)) & 0x3) {
        failure->set(errUnsupportedArcType, {}, "a cabinet of a set: the others would be lost");
        return false;
    }
    if (!state_->openReader(failure)) return false;
    TArcEntry e;
    ReadError err;
    while (state_->reader->next(&e, &err)) {
        ExistingEntry x;
        x.name = e.FileName;
        x.mtime = e.ModTime;
        x.size = e.UnpackedSize;
        x.rawSize = e.UnpackedSize;
        // Only the low byte of the attributes is handed on.
        x.attributes = e.ExternalAttr & 0xFF;
        entries->push_back(std::move(x));
        // old keeps the full entry at the same index as entries, for copyEntry.
        state_->old.push_back(std::move(e));
    }
    // The loop also ends at the last entry with no code; a code means the directory is damaged and
    // the archive is not rewritten.
    if (err.code) {
        failure->set(err.code, {}, err.extended);
        return false;
    }
    // Dropping the reader makes the first copyEntry open a fresh pass.
    state_->reader.reset();
    return true;
}

bool CabFormatWriter::copyEntry(size_t index, OutputFile&, WriteFailure* failure) {
    State& s = *state_;
    const TArcEntry& e = s.old.at(index);
    if (!s.moveReaderTo(index, failure)) return false;
    const std::string name = storedForm(e.FileName);
    GObjectRef<GCabFile> file;
    ReadError err;
    DataResult result;
    // Entries up to kInMemoryUpTo are held as bytes in memory; larger ones go to a spool file,
    // whose folder is created on first need in spoolFolder or else beside the archive.
    if (e.UnpackedSize <= kInMemoryUpTo) {
        StringSink sink;
        result = s.reader->readData(sink, nullptr, &err);
        if (result == DataResult::Ok) {
            GBytes* bytes = g_bytes_new(sink.bytes.data(), sink.bytes.size());
            file = GObjectRef<GCabFile>(gcab_file_new_with_bytes(name.c_str(), bytes));
            g_bytes_unref(bytes);
        }
    } else {
        if (s.spool.empty()) {
            const std::string folder = s.settings.spoolFolder.empty() ? folderOf(s.settings.archivePath)
                                                                      : s.settings.spoolFolder;
            s.spool = createTempFolder(folder, "nvcab");
            if (s.spool.empty()) {
                failure->set(errCreatingDir, folder);
                return false;
            }
        }
        const std::string path = s.spool + "/" + std::to_string(s.spooled);
        // O_EXCL requires a new file; spooled is raised straight after, so the destructor removes
        // the file even if decoding fails.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            failure->set(errCreatingFile, path);
            return false;
        }
        ++s.spooled;
        FdSink sink(fd);
        result = s.reader->readData(sink, nullptr, &err);
        ::close(fd);
        // A failed spool write is reported against the spool path, ahead of whatever the reader
        // returned.
        if (sink.failed) {
            failure->set(errWritingFile, path);
            return false;
        }
        if (result == DataResult::Ok) {
            GFile* spooled = g_file_new_for_path(path.c_str());
            file = GObjectRef<GCabFile>(gcab_file_new_with_file(name.c_str(), spooled));
            g_object_unref(spooled);
        }
    }
    // file stays null unless result is Ok, so this check comes before file is used.
    if (result != DataResult::Ok) {
        failure->set(result == DataResult::CrcMismatch ? errCrcCheck : (err.code ? err.code : errDecompression),
                     e.FileName, err.extended);
        return false;
    }
    // The owner's execute bit of UnixMode stands for the cabinet's executable flag; attributes and
    // time are set before addToCabinet, which keeps them.
    const bool executable = (e.UnixMode & 0100) != 0;
    gcab_file_set_attributes(file.get(), cabAttributes(e.ExternalAttr, executable, name));
    setTime(file.get(), e.ModTime);
    return s.addToCabinet(std::move(file), failure, e.FileName);
}

bool CabFormatWriter::addEntry(const SourceItem& item, const std::string& storedName, OutputFile&,
                               DataProgress& progress, WriteFailure* failure) {
    State& s = *state_;
    s.progress = &progress;
    // progress is kept for finish: new files are counted only when libgcab reads them while
    // writing.
    if (item.isFolder()) return true;  // a cabinet has no folder entries
    auto source = std::make_unique<SourceFile>();
    if (!openSource(*source, item.diskPath, true, failure)) return false;
    source->release();  // a cabinet may hold thousands of new files
    const std::string name = storedForm(storedName);
    GFile* disk = g_file_new_for_path(item.diskPath.c_str());
    GObjectRef<GCabFile> file(gcab_file_new_with_file(name.c_str(), disk));
    g_object_unref(disk);
    const size_t slash = item.diskPath.rfind('/');
    const std::string base = slash == std::string::npos ? item.diskPath : item.diskPath.substr(slash + 1);
    gcab_file_set_attributes(file.get(), cabAttributes(windowsAttributes(source->status(), base),
                                                       (source->status().st_mode & S_IXUSR) != 0, name));
    setTime(file.get(), source->status().st_mtime);
    // Registered before adding and erased again when adding fails, so finish neither counts nor
    // checks a file that is not in the cabinet.
    s.sources[file.get()] = {item.diskPath, std::move(source)};
    GCabFile* raw = file.get();
    if (!s.addToCabinet(std::move(file), failure, item.diskPath)) {
        s.sources.erase(raw);
        return false;
    }
    return true;
}

bool CabFormatWriter::finish(OutputFile& out, WriteFailure* failure) {
    State& s = *state_;
    // With no files in the folder, nothing is written and the update fails.
    if (gcab_folder_get_nfiles(s.folder.get()) == 0) {
        // Readers refuse a cabinet without files; deleting the file itself is the user's call.
        failure->set(errUpdatingArchive, s.settings.archivePath, "a cabinet cannot be left without files");
        return false;
    }
    GObjectRef<GCabCabinet> cabinet(gcab_cabinet_new());
    GError* error = nullptr;
    if (!gcab_cabinet_add_folder(cabinet.get(), s.folder.get(), &error)) {
        failure->set(errUpdatingArchive, s.settings.archivePath, error ? error->message : "");
        g_clear_error(&error);
        return false;
    }
    GObjectRef<GCancellable> cancel(g_cancellable_new());
    struct Context {
        State* state;
        GCancellable* cancel;
    } context{&s, cancel.get()};
    // Called as each file goes in: new files count for the progress here, when they are read.
    const GCabFileCallback onFile = [](GCabFile* file, gpointer data) -> gboolean {
        auto* c = static_cast<Context*>(data);
        if (c->state->progress && c->state->sources.count(file) &&
            !c->state->progress->advance(gcab_file_get_size(file)))
            g_cancellable_cancel(c->cancel);
        return TRUE;
    };
    // The stream starts at out's current position, so the cabinet is written from there on.
    GObjectRef<GOutputStream> stream(newOutputFileStream(out));
    const bool written = gcab_cabinet_write(cabinet.get(), stream.get(), onFile, nullptr, &context, cancel.get(), &error);
    if (g_cancellable_is_cancelled(cancel.get())) {
        g_clear_error(&error);
        failure->set(errUserCanceled, s.settings.archivePath);
        return false;
    }
    if (!written) {
        if (out.failed()) failure->set(out.failure().code, out.failure().fileName);
        failure->set(errWritingFile, s.settings.archivePath, error ? error->message : "");
        g_clear_error(&error);
        return false;
    }
    // The cabinet holds the file's data by now: a file that changed fails the whole change.
    for (const auto& [file, source] : s.sources) {
        if (!source.file->unchangedAt(source.path)) {
            failure->set(errFileSizeDifferent, source.path, sourceStatusText(SourceStatus::Changed));
            return false;
        }
    }
    return true;
}

}  // namespace norvane::engine::cab
