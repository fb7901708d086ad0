// Pieces in, compressed on the workers, out in order (see parallel_deflate.h).
#include "engine/writing/parallel_deflate.h"

#include <algorithm>
#include <zlib.h>

namespace norvane::engine {
namespace {

constexpr size_t kPiece = 1 << 20;
constexpr size_t kWindow = 32 * 1024;

// One piece as raw deflate ending in a sync flush; empty when zlib fails.
std::string deflatePiece(const std::string& data, const std::string& dictionary, int level, bool* ok) {
    z_stream zs{};
    *ok = deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (!*ok) return {};
    if (!dictionary.empty())
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size()));
    std::string out(deflateBound(&zs, data.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    do {
        if (zs.total_out == out.size()) out.resize(out.size() * 2);
        zs.next_out = reinterpret_cast<Bytef*>(out.data()) + zs.total_out;
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        status = deflate(&zs, Z_SYNC_FLUSH);
    } while (status == Z_OK && (zs.avail_in > 0 || zs.avail_out == 0));
    *ok = status == Z_OK || status == Z_BUF_ERROR;  // Z_BUF_ERROR: nothing was left to do
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

}  // namespace

struct ParallelDeflate::Piece {
    std::string data;
    std::string dictionary;
    std::string packed;
    bool ready = false;
    bool ok = false;
};

ParallelDeflate::ParallelDeflate(int level, Sink sink) : level_(level), sink_(std::move(sink)) {
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned i = 0; i < cores; ++i) workers_.emplace_back([this] { compressLoop(); });
    writer_ = std::thread([this] { writeLoop(); });
}

ParallelDeflate::~ParallelDeflate() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ended_) failed_ = true;  // abandoned: nothing more goes out
    }
    stop();
}

void ParallelDeflate::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
    if (writer_.joinable()) writer_.join();
}

bool ParallelDeflate::write(const uint8_t* data, size_t size) {
    filling_.append(reinterpret_cast<const char*>(data), size);
    while (filling_.size() >= kPiece) {
        submit(filling_.substr(0, kPiece));
        filling_.erase(0, kPiece);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return !failed_;
}

void ParallelDeflate::submit(std::string data) {
    auto piece = std::make_shared<Piece>();
    piece->dictionary = window_;
    if (data.size() >= kWindow) {
        window_.assign(data, data.size() - kWindow, kWindow);
    } else {
        window_ += data;
        if (window_.size() > kWindow) window_.erase(0, window_.size() - kWindow);
    }
    piece->data = std::move(data);
    std::unique_lock<std::mutex> lock(mutex_);
    // A few pieces ahead of the writer at most: memory stays bounded.
    const size_t ahead = 2 * workers_.size() + 2;
    changed_.wait(lock, [&] { return failed_ || submitted_ - written_ < ahead; });
    waiting_.push_back(piece);
    unwritten_[submitted_++] = piece;
    lock.unlock();
    changed_.notify_all();
}

void ParallelDeflate::compressLoop() {
    for (;;) {
        std::shared_ptr<Piece> piece;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return !waiting_.empty() || ended_; });
            if (waiting_.empty()) return;
            piece = waiting_.front();
            waiting_.pop_front();
        }
        bool ok = false;
        std::string packed = deflatePiece(piece->data, piece->dictionary, level_, &ok);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            piece->packed = std::move(packed);
            piece->ok = ok;
            piece->ready = true;
            piece->data.clear();
            piece->data.shrink_to_fit();
        }
        changed_.notify_all();
    }
}

void ParallelDeflate::writeLoop() {
    for (;;) {
        std::shared_ptr<Piece> piece;
        bool discard = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] {
                auto it = unwritten_.find(written_);
                return (it != unwritten_.end() && it->second->ready) || (ended_ && written_ == submitted_) ||
                       (failed_ && ended_);
            });
            auto it = unwritten_.find(written_);
            if (it == unwritten_.end() || !it->second->ready) return;
            piece = it->second;
            unwritten_.erase(it);
            discard = failed_;
        }
        const bool ok = piece->ok && !discard &&
                        sink_(reinterpret_cast<const uint8_t*>(piece->packed.data()), piece->packed.size());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!ok) failed_ = true;
            ++written_;
        }
        changed_.notify_all();
    }
}

bool ParallelDeflate::finish() {
    if (!filling_.empty()) submit(std::move(filling_));
    filling_.clear();
    stop();
    if (failed_) return false;
    static const uint8_t kFinalBlock[] = {0x03, 0x00};  // BFINAL, fixed codes, end of block
    return sink_(kFinalBlock, sizeof kFinalBlock);
}

}  // namespace norvane::engine
