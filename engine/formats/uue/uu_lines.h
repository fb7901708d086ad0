// The text of UU, XX and Base64 files as lines, and the body of one encoded block as a sequence of
// decoded lines. The text may be one file or several part files joined end to end (a file encoded
// in parts): a line never runs across a part boundary (a part may lack its last line break), and
// other text (mail headers, "section 2 of 3", cut marks) may stand between the data only where one
// part ends and the next begins. Anywhere else a line that is not data is damage: the text carries
// no checksum, so a lost line must not pass unnoticed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/uue/uu_codec.h"
#include "engine/io/file_source.h"

namespace norvane::engine {

class LineReader {
public:
    LineReader(const FileSource& file, int64_t from);
    // The next line without its line break, and where it starts. False at the end of the text.
    bool next(std::string* line, int64_t* at);
    int64_t position() const { return pos_; }
    void seek(int64_t to) {
        pos_ = filePos_ = to;
        bufPos_ = bufLen_ = 0;
    }

private:
    static constexpr size_t kMaxLine = 64 * 1024;  // longer lines are not encoded data; they are cut
    // Where the part holding `offset` ends (the end of the text for the last part).
    int64_t partEnd(int64_t offset) const;

    const FileSource& file_;
    int64_t pos_;
    int64_t filePos_;
    std::vector<uint8_t> buf_ = std::vector<uint8_t>(64 * 1024);
    size_t bufPos_ = 0, bufLen_ = 0;
};

bool IsEndLine(TextEncoding enc, const std::string& line);

class BlockBody {
public:
    enum class Step {
        Data,        // a line of data (possibly carrying no bytes, like UU's closing "`" line)
        End,         // the block is closed
        Damaged,     // a line inside a part is not data; damageAt() says where
        Unfinished,  // the text ended before the block was closed
    };

    BlockBody(const FileSource& file, int64_t bodyAt, TextEncoding encoding);
    // The next step; for Data, *bytes holds the line's bytes and *textSize its length in the file.
    Step next(std::vector<uint8_t>* bytes, size_t* textSize);
    int64_t damageAt() const { return damageAt_; }
    int64_t position() const { return lines_.position(); }

private:
    bool partStartsBetween(int64_t from, int64_t to) const;

    const FileSource& file_;
    LineReader lines_;
    TextEncoding encoding_;
    int64_t dataEnd_;        // just past the last data line
    int64_t gapAt_ = -1;     // the first line since then that was not data (-1: none)
    int64_t damageAt_ = -1;
    std::string line_;
};

}  // namespace norvane::engine
