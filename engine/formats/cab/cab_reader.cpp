// Microsoft Cabinet through libmspack, the library made for Microsoft's compression formats:
// stored, MSZIP, Quantum and LZX folders, reserved areas, cabinet sets (the neighbours a cabinet
// names are joined when they lie beside it, cab_set.h; OnNextVolume may name a missing one) and
// cabinets inside programs. libmspack reads and writes only through the mspack_system below:
// archive files are opened read-only, and the one file it may write is the current entry's
// DataSink, so nothing on disk is ever written by it.
//
// Files share compressed folders, so a file has no packed size of its own (packed = unpacked) and
// no checksum; the checksums of the data blocks are checked while decoding, and a failed one
// counts as a checksum failure of the entry being decoded.
#include "engine/formats/cab/cab_reader.h"

#include "common/dos_time.h"
#include "common/text_encoding.h"
#include "engine/formats/cab/cab_set.h"
#include "engine/formats/volume_set.h"
#include "engine/model/error_codes.h"

#include <mspack.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace norvane::engine {
namespace {

// The name under which extract() writes the entry: never a path on disk.
constexpr const char* kSinkName = "\x01" "entry";
// More cabinets than this in one set means the set names itself in a circle.
constexpr int kMaxSetSize = 1000;

struct IoSystem;

struct IoFile {
    mspack_file base{};  // first: libmspack only holds the pointer
    IoSystem* owner = nullptr;
    int fd = -1;         // an archive file
    off_t pos = 0;
    bool output = false; // the entry's sink
};

struct IoSystem {
    mspack_system sys{};  // first: libmspack passes &sys back as its self pointer
    DataSink* sink = nullptr;
    bool sinkStopped = false;
    uint64_t written = 0;
};

IoFile* asFile(mspack_file* f) { return reinterpret_cast<IoFile*>(f); }

mspack_file* ioOpen(mspack_system* self, const char* name, int mode) {
    IoSystem* sys = reinterpret_cast<IoSystem*>(self);
    auto* f = new IoFile;
    f->owner = sys;
    if (mode == MSPACK_SYS_OPEN_WRITE && std::strcmp(name, kSinkName) == 0 && sys->sink) {
        f->output = true;
        return &f->base;
    }
    if (mode == MSPACK_SYS_OPEN_READ) f->fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (f->fd < 0) {
        delete f;
        return nullptr;
    }
    return &f->base;
}

// libmspack can call these on a handle whose open failed (found by fuzzing a cabinet searched for
// inside a file): every call takes a null handle and fails.
void ioClose(mspack_file* file) {
    if (!file) return;
    IoFile* f = asFile(file);
    if (f->fd >= 0) ::close(f->fd);
    delete f;
}

int ioRead(mspack_file* file, void* buffer, int bytes) {
    IoFile* f = asFile(file);
    if (!f || f->fd < 0 || bytes < 0) return -1;
    for (;;) {
        const ssize_t n = ::pread(f->fd, buffer, static_cast<size_t>(bytes), f->pos);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        f->pos += n;
        return static_cast<int>(n);
    }
}

int ioWrite(mspack_file* file, void* buffer, int bytes) {
    IoFile* f = asFile(file);
    if (!f || !f->output || bytes < 0) return -1;
    IoSystem* sys = f->owner;
    if (!sys->sink->write(static_cast<const uint8_t*>(buffer), static_cast<size_t>(bytes))) {
        sys->sinkStopped = true;
        return -1;
    }
    sys->written += static_cast<uint64_t>(bytes);
    return bytes;
}

int ioSeek(mspack_file* file, off_t offset, int mode) {
    IoFile* f = asFile(file);
    if (!f || f->fd < 0) return -1;
    off_t base = 0;
    if (mode == MSPACK_SYS_SEEK_CUR) {
        base = f->pos;
    } else if (mode == MSPACK_SYS_SEEK_END) {
        struct stat st {};
        if (::fstat(f->fd, &st) != 0) return -1;
        base = st.st_size;
    } else if (mode != MSPACK_SYS_SEEK_START) {
        return -1;
    }
    if (offset < 0 && base < -offset) return -1;
    f->pos = base + offset;
    return 0;
}

off_t ioTell(mspack_file* file) { return file ? asFile(file)->pos : -1; }

void ioMessage(mspack_file*, const char*, ...) {}  // warnings only; errors come back as codes

void* ioAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void ioFree(void* p) { std::free(p); }
void ioCopy(void* src, void* dest, size_t bytes) { std::memmove(dest, src, bytes); }

const char* methodName(int compType) {
    switch (MSCABD_COMP_METHOD(compType)) {
        case MSCAB_COMP_NONE: return "Stored";
        case MSCAB_COMP_MSZIP: return "MSZIP";
        case MSCAB_COMP_QUANTUM: return "Quantum";
        case MSCAB_COMP_LZX: return "LZX";
        default: return "Unknown";
    }
}

int engineError(int mspackError) {
    switch (mspackError) {
        case MSPACK_ERR_OPEN: return errOpeningFile;
        case MSPACK_ERR_READ: return errReadingFile;
        case MSPACK_ERR_WRITE: return errWritingFile;
        case MSPACK_ERR_SEEK: return errSeek;
        case MSPACK_ERR_NOMEMORY: return errOutOfMemory;
        case MSPACK_ERR_SIGNATURE: return errHeaderNotFound;
        case MSPACK_ERR_DATAFORMAT: return errBadFileHeader;
        case MSPACK_ERR_CHECKSUM: return errCrcCheck;
        case MSPACK_ERR_DECRUNCH: return errDecompression;
        default: return errUnknown;
    }
}

class CabReader : public ArchiveReader {
public:
    CabReader();
    ~CabReader() override;
    bool open(const ReaderSource& src, ReadError* err);
    bool next(TArcEntry* entry, ReadError* err) override;
    DataResult readData(DataSink& sink, PasswordSource* passwords, ReadError* err) override;
    int64_t position() const override;

private:
    mscabd_cabinet* openOne(const std::string& path);
    void joinNeighbours(mscabd_cabinet* cab, const ReaderSource& src);
    void describe(const mscabd_file& f, TArcEntry* out) const;

    IoSystem io_;
    mscab_decompressor* cabd_ = nullptr;
    mscabd_cabinet* owned_ = nullptr;   // what close() frees: the whole set, or the search list
    mscabd_cabinet* cabinet_ = nullptr; // the cabinet the archive starts with
    std::deque<std::string> names_;     // libmspack keeps the file names it was given
    std::string nameEncoding_;          // the code page of names stored without the UTF-8 flag
    const mscabd_file* next_ = nullptr;
    const mscabd_file* current_ = nullptr;
    uint64_t totalSize_ = 0, doneSize_ = 0;
    int64_t fileSize_ = 0;
};

CabReader::CabReader() {
    io_.sys.open = ioOpen;
    io_.sys.close = ioClose;
    io_.sys.read = ioRead;
    io_.sys.write = ioWrite;
    io_.sys.seek = ioSeek;
    io_.sys.tell = ioTell;
    io_.sys.message = ioMessage;
    io_.sys.alloc = ioAlloc;
    io_.sys.free = ioFree;
    io_.sys.copy = ioCopy;
    io_.sys.null_ptr = nullptr;
}

CabReader::~CabReader() {
    if (cabd_) {
        if (owned_) cabd_->close(cabd_, owned_);
        mspack_destroy_cab_decompressor(cabd_);
    }
}

mscabd_cabinet* CabReader::openOne(const std::string& path) {
    names_.push_back(path);
    return cabd_->open(cabd_, names_.back().c_str());
}

// Joins the cabinets before and after `cab` that can be found, so that files split across them
// read whole. A neighbour that cannot be found or does not belong leaves the set short: the
// files that need it fail when they are decoded, and the others read normally.
void CabReader::joinNeighbours(mscabd_cabinet* cab, const ReaderSource& src) {
    std::set<std::pair<dev_t, ino_t>> seen;
    auto identity = [](const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return std::make_pair(st.st_dev, st.st_ino);
    };
    seen.insert(identity(src.path));
    for (const bool forward : {true, false}) {
        mscabd_cabinet* edge = cab;
        for (int n = 0; n < kMaxSetSize; ++n) {
            const bool more = forward ? (edge->flags & MSCAB_HDR_NEXTCAB) && edge->nextname
                                      : (edge->flags & MSCAB_HDR_PREVCAB) && edge->prevname;
            if (!more) break;
            const std::string stored = forward ? edge->nextname : edge->prevname;
            std::string path = cab::findNeighbour(edge->filename, stored);
            if (path.empty()) {
                // Only a missing successor is asked for, as the volume question is.
                if (!forward || (path = AskForVolume(src.onNextVolume, stored, stored, {names_.begin(), names_.end()})).empty()) break;
            }
            if (!seen.insert(identity(path)).second) break;
            mscabd_cabinet* other = openOne(path);
            if (!other) break;
            const int rc = forward ? cabd_->append(cabd_, edge, other) : cabd_->prepend(cabd_, edge, other);
            if (rc != MSPACK_ERR_OK) {
                cabd_->close(cabd_, other);
                break;
            }
            edge = other;
        }
    }
}

bool CabReader::open(const ReaderSource& src, ReadError* err) {
    int selftest = MSPACK_ERR_OK;
    MSPACK_SYS_SELFTEST(selftest);
    if (selftest != MSPACK_ERR_OK || !(cabd_ = mspack_create_cab_decompressor(&io_.sys))) {
        *err = {errOutOfMemory, "cabinet decoder"};
        return false;
    }
    struct stat st {};
    if (::stat(src.path.c_str(), &st) != 0) {
        *err = {errOpeningFile, src.path};
        return false;
    }
    fileSize_ = st.st_size;
    nameEncoding_ = src.nameEncoding;
    if (src.startOffset > 0) {
        // A cabinet inside a program: the one that starts where detection found it.
        names_.push_back(src.path);
        owned_ = cabd_->search(cabd_, names_.back().c_str());
        for (mscabd_cabinet* c = owned_; c; c = c->next)
            if (c->base_offset == src.startOffset || !cabinet_) cabinet_ = c;
    } else {
        owned_ = cabinet_ = openOne(src.path);
    }
    if (!cabinet_) {
        const int e = cabd_->last_error(cabd_);
        *err = {e == MSPACK_ERR_OK ? errHeaderNotFound : engineError(e), src.path};
        return false;
    }
    joinNeighbours(cabinet_, src);
    next_ = cabinet_->files;
    for (const mscabd_file* f = next_; f; f = f->next) totalSize_ += f->length;
    return true;
}

void CabReader::describe(const mscabd_file& f, TArcEntry* out) const {
    TArcEntry& t = *out;
    t = TArcEntry();
    const std::string stored = f.filename ? f.filename : "";
    if (f.attribs & MSCAB_ATTRIB_UTF_NAME) {
        t.FileName = repairedUtf8(stored);
        std::replace(t.FileName.begin(), t.FileName.end(), '\\', '/');
    } else {
        SetStoredPath(&t, stored, nameEncoding_);
    }
    t.UnpackedSize = f.length;
    t.PackedSize = f.length;
    t.ExternalAttr = static_cast<uint32_t>(f.attribs) & (MSCAB_ATTRIB_RDONLY | MSCAB_ATTRIB_HIDDEN |
                                                         MSCAB_ATTRIB_SYSTEM | MSCAB_ATTRIB_ARCH);
    if (f.attribs & MSCAB_ATTRIB_EXEC) t.UnixMode = (f.attribs & MSCAB_ATTRIB_RDONLY) ? 0555 : 0755;
    DosFields when;
    when.year = f.date_y;
    when.month = f.date_m;
    when.day = f.date_d;
    when.hour = f.time_h;
    when.minute = f.time_m;
    when.second = f.time_s;
    const uint32_t dos = joinDosDateTime(when);
    t.DateTime = DateTimeFromDos(dos);
    t.ModTime = unixFromDosDateTime(dos);
    const int compType = f.folder ? f.folder->comp_type : MSCAB_COMP_NONE;
    t.MethodCode = static_cast<uint16_t>(MSCABD_COMP_METHOD(compType));
    t.MethodName = methodName(compType);
    t.HeaderOffset = cabinet_->base_offset;
}

bool CabReader::next(TArcEntry* entry, ReadError* err) {
    *err = {};
    if (current_) doneSize_ += current_->length;
    current_ = next_;
    if (!current_) return false;
    next_ = current_->next;
    describe(*current_, entry);
    return true;
}

DataResult CabReader::readData(DataSink& sink, PasswordSource*, ReadError* err) {
    *err = {};
    if (!current_) return DataResult::Failed;
    const mscabd_file* f = current_;
    io_.sink = &sink;
    io_.sinkStopped = false;
    io_.written = 0;
    const int rc = cabd_->extract(cabd_, const_cast<mscabd_file*>(f), kSinkName);
    io_.sink = nullptr;
    if (io_.sinkStopped) return DataResult::Stopped;
    if (rc == MSPACK_ERR_CHECKSUM) {
        *err = {errCrcCheck, "a data block of the cabinet fails its checksum"};
        return DataResult::CrcMismatch;
    }
    if (rc != MSPACK_ERR_OK) {
        *err = {engineError(rc), std::string(methodName(f->folder ? f->folder->comp_type : 0)) +
                                     (rc == MSPACK_ERR_DATAFORMAT ? ": damaged, or a cabinet of the set is missing" : "")};
        return DataResult::Failed;
    }
    if (io_.written != f->length) {
        *err = {errFileSizeDifferent, "less data than recorded"};
        return DataResult::Failed;
    }
    return DataResult::Ok;
}

int64_t CabReader::position() const {
    if (totalSize_ == 0) return 0;
    return static_cast<int64_t>(static_cast<double>(doneSize_) / static_cast<double>(totalSize_) *
                                static_cast<double>(fileSize_));
}

}  // namespace

std::unique_ptr<ArchiveReader> OpenCabReader(const ReaderSource& src, ReadError* err) {
    auto reader = std::make_unique<CabReader>();
    if (!reader->open(src, err)) return nullptr;
    return reader;
}

}  // namespace norvane::engine
