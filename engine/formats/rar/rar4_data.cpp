// Joins an entry's stretches across volumes and decrypts them block by block.
#include "engine/formats/rar/rar4_data.h"

#include <algorithm>
#include <cstring>

namespace norvane::engine::rar {

// Keeps references to file and parts rather than copies, so both must outlive this object.
EntryInput::EntryInput(const FileSource& file, const std::vector<DataPart>& parts,
                       std::unique_ptr<Rar3Decryptor> cipher)
    : file_(file), parts_(parts), cipher_(std::move(cipher)) {}

// Reads across the parts in order, resuming where the last call stopped (part_, usedInPart_).
// Returns the bytes copied, which is fewer than size only when the parts run out or a read fails.
int64_t EntryInput::readRaw(uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size && part_ < parts_.size()) {
        const DataPart& p = parts_[part_];
        // A used-up or empty part moves on to the next one.
        if (usedInPart_ >= p.size) {
            ++part_;
            usedInPart_ = 0;
            continue;
        }
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, p.size - usedInPart_));
        const int64_t got = file_.readAt(p.offset + static_cast<int64_t>(usedInPart_), data + done, want);
        // Bytes already copied are returned first; the next call retries at the same place and
        // then returns -1.
        if (got <= 0) {
            truncated_ = true;
            return done ? static_cast<int64_t>(done) : -1;
        }
        done += static_cast<size_t>(got);
        usedInPart_ += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(done);
}

// Plain entries pass straight through; encrypted ones are only ever decrypted in whole cipher
// blocks.
int64_t EntryInput::read(uint8_t* data, size_t size) {
    if (!cipher_) return readRaw(data, size);
    size_t done = 0;
    while (done < size) {
        if (blockLeft_) {
            const size_t n = std::min(blockLeft_, size - done);
            std::memcpy(data + done, block_ + sizeof block_ - blockLeft_, n);
            blockLeft_ -= n;
            done += n;
            continue;
        }
        // Whole blocks straight into the caller's buffer, the last partial one through block_.
        const size_t whole = (size - done) / Rar3Decryptor::kBlockSize * Rar3Decryptor::kBlockSize;
        // A request shorter than one block reads a full block into block_, and the loop then hands
        // out part of it.
        uint8_t* target = whole ? data + done : block_;
        const size_t want = whole ? whole : sizeof block_;
        const int64_t got = readRaw(target, want);
        if (got < 0) return done ? static_cast<int64_t>(done) : -1;
        // Rounds down to whole blocks; a shorter tail is never decrypted or returned.
        const size_t usable = static_cast<size_t>(got) / Rar3Decryptor::kBlockSize * Rar3Decryptor::kBlockSize;
        if (usable == 0 || !cipher_->decrypt(target, usable)) break;  // the end, or a stray tail
        if (whole) {
            done += usable;
        } else {
            blockLeft_ = sizeof block_;
        }
        // A short read means the parts are exhausted.
        if (usable < want) break;
    }
    return static_cast<int64_t>(done);
}

}  // namespace norvane::engine::rar
