// Lines across part boundaries, and the rule that lets text stand between the data only there.
#include "engine/formats/uue/uu_lines.h"

#include <algorithm>

namespace norvane::engine {

LineReader::LineReader(const FileSource& file, int64_t from) : file_(file), pos_(from), filePos_(from) {}

int64_t LineReader::partEnd(int64_t offset) const {
    for (int n = 1; n < file_.partCount(); ++n)
        if (file_.partStart(n) > offset) return file_.partStart(n);
    return file_.size();
}

bool LineReader::next(std::string* line, int64_t* at) {
    line->clear();
    *at = pos_;
    for (;;) {
        if (bufPos_ == bufLen_) {
            // Reads stop at the end of a part, so a part's last line ends there with or without
            // its line break.
            if (pos_ > *at && partEnd(filePos_ - 1) == filePos_) return true;
            const int64_t want = std::min<int64_t>(static_cast<int64_t>(buf_.size()), partEnd(filePos_) - filePos_);
            const int64_t got = want > 0 ? file_.readAt(filePos_, buf_.data(), static_cast<size_t>(want)) : 0;
            if (got <= 0) return pos_ > *at;
            filePos_ += got;
            bufPos_ = 0;
            bufLen_ = static_cast<size_t>(got);
        }
        while (bufPos_ < bufLen_) {
            const char c = static_cast<char>(buf_[bufPos_++]);
            ++pos_;
            if (c == '\n') return true;
            if (line->size() < kMaxLine) line->push_back(c);
        }
    }
}

bool IsEndLine(TextEncoding enc, const std::string& line) {
    if (enc == TextEncoding::Base64) return false;
    std::string t = line;
    while (!t.empty() && (t.back() == '\r' || t.back() == ' ')) t.pop_back();
    return t == "end";
}

BlockBody::BlockBody(const FileSource& file, int64_t bodyAt, TextEncoding encoding)
    : file_(file), lines_(file, bodyAt), encoding_(encoding), dataEnd_(bodyAt) {}

bool BlockBody::partStartsBetween(int64_t from, int64_t to) const {
    for (int n = 1; n < file_.partCount(); ++n)
        if (file_.partStart(n) >= from && file_.partStart(n) <= to) return true;
    return false;
}

BlockBody::Step BlockBody::next(std::vector<uint8_t>* bytes, size_t* textSize) {
    int64_t at = 0;
    while (lines_.next(&line_, &at)) {
        const bool end = IsEndLine(encoding_, line_);
        bool last = false;
        bytes->clear();
        if (!end && !DecodeTextLine(encoding_, line_, bytes, &last)) {
            if (gapAt_ < 0) gapAt_ = at;
            continue;
        }
        // Data again (or the end line) after other text: fine only if a part began in between.
        if (gapAt_ >= 0 && !partStartsBetween(dataEnd_, at)) {
            damageAt_ = gapAt_;
            return Step::Damaged;
        }
        gapAt_ = -1;
        dataEnd_ = lines_.position();
        if (end || (last && encoding_ == TextEncoding::Base64)) return Step::End;
        *textSize = line_.size() + 1;
        return Step::Data;
    }
    return Step::Unfinished;
}

}  // namespace norvane::engine
