// Table and JSON listings. Every text that comes from the archive passes terminalSafe (table)
// or JSON escaping, so a hostile name cannot drive the terminal.
#include "cli/listing_output.h"

#include "cli/terminal.h"
#include "common/dos_time.h"
#include "common/text_encoding.h"

#include <cstdio>

namespace norvane::cli {
namespace {

// Gives the packed size as a percentage of the original, rounded to the nearest whole number. 250
// of 1000 gives (25000+500)/1000 = "25%", and 1 of 3 gives (100+1)/3 = "33%". A size of zero or
// less leaves the column empty.
std::string ratioText(int64_t packed, int64_t size) {
    if (size <= 0) return "";
    char text[16];
    std::snprintf(text, sizeof text, "%lld%%", static_cast<long long>((packed * 100 + size / 2) / size));
    return text;
}

// JSON text; control characters and bidirectional overrides are escaped as well, so the listing
// stays harmless when printed on a terminal.
std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = 0;
        size_t len = decodeUtf8(utf8, i, cp);
        if (len == 0) {  // names arrive as UTF-8; a stray byte is shown as U+FFFD
            out += "\\ufffd";
            // Only the first byte of a bad sequence is skipped, so decoding resumes at the next
            // byte.
            ++i;
            continue;
        }
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (isTerminalControl(cp)) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", cp);
            out += esc;
        } else {
            // Every other character is copied as its own UTF-8 bytes.
            out.append(utf8.substr(i, len));
        }
        i += len;
    }
    return out + "\"";
}

std::string isoTime(uint32_t dos) {
    DosFields f;
    // A zero or unsplittable DOS time becomes an unquoted JSON null. Otherwise the result is a
    // quoted ISO 8601 text without a time zone.
    if (dos == 0 || !splitDosDateTime(dos, &f)) return "null";
    char text[40];
    std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02d\"", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    return text;
}

}  // namespace

// Reads Windows attribute bits: 0x10 or isFolder gives D, 0x01 R, 0x02 H, 0x04 S, 0x20 A. A file
// with 0x21 gives ".R..A".
std::string attributeLetters(uint32_t attributes, bool isFolder) {
    std::string s = ".....";
    if (isFolder || (attributes & 0x10)) s[0] = 'D';
    if (attributes & 0x01) s[1] = 'R';
    if (attributes & 0x02) s[2] = 'H';
    if (attributes & 0x04) s[3] = 'S';
    if (attributes & 0x20) s[4] = 'A';
    return s;
}

void printTable(std::ostream& out, const std::string& archive, const ArchiveListing& listing) {
    // The 512-byte buffer holds only the fixed columns. The name is written separately, so a long
    // name is never cut.
    char line[512];
    out << "Archive: " << terminalSafe(archive) << "\n";
    if (!listing.summary.comment.empty())
        out << "Comment:\n" << terminalSafe(archiveNameToUtf8(listing.summary.comment), true) << "\n";
    out << "\n";
    const char* rule = "------------------- ----- ------------ ------------ ------ -------- ---------- ------------------------\n";
    std::snprintf(line, sizeof line, "%-19s %-5s %12s %12s %6s %-8s %-10s %s\n", "   Date      Time", "Attr",
                  "Size", "Compressed", "Ratio", "CRC", "Method", "Name");
    out << line << rule;
    int files = 0, folders = 0;
    for (const session::ArchiveEntry& e : listing.entries) {
        (e.isFolder ? folders : files)++;
        char crc[16] = "";
        // Folders leave the CRC column blank.
        if (!e.isFolder) std::snprintf(crc, sizeof crc, "%08X", e.crc);
        std::snprintf(line, sizeof line, "%s %s %12lld %12lld %6s %-8s %-10s ",
                      formatDosDateTime(e.dosDateTime).c_str(), attributeLetters(e.attributes, e.isFolder).c_str(),
                      static_cast<long long>(e.size), static_cast<long long>(e.packedSize),
                      ratioText(e.packedSize, e.size).c_str(), crc, e.method.c_str());
        // A folder gets its '/' back after the name, as a marker.
        out << line << terminalSafe(e.name) << (e.isFolder ? "/" : "") << "\n";
    }
    out << rule;
    // The totals row lines up under the size, packed and ratio columns and ends with the file and
    // folder counts.
    std::snprintf(line, sizeof line, "%19s %5s %12lld %12lld %6s %-8s %-10s %d files, %d folders\n", "", "",
                  static_cast<long long>(listing.summary.originalTotal), static_cast<long long>(listing.summary.packedTotal),
                  ratioText(listing.summary.packedTotal, listing.summary.originalTotal).c_str(), "", "", files, folders);
    out << line;
}

void printJson(std::ostream& out, const std::string& archive, const ArchiveListing& listing) {
    // The archive path also passes archiveNameToUtf8 before escaping, and an empty comment is
    // written as null.
    out << "{\n  \"archive\": " << jsonString(archiveNameToUtf8(archive)) << ",\n  \"comment\": "
        << (listing.summary.comment.empty() ? std::string("null") : jsonString(archiveNameToUtf8(listing.summary.comment)))
        << ",\n  \"entries\": [";
    // first decides where the separators go: commas fall between entries, and an empty list prints
    // "[]".
    bool first = true;
    for (const session::ArchiveEntry& e : listing.entries) {
        out << (first ? "\n" : ",\n") << "    {\"name\": " << jsonString(e.name)
            << ", \"folder\": " << (e.isFolder ? "true" : "false") << ", \"size\": " << e.size
            << ", \"packedSize\": " << e.packedSize << ", \"modified\": " << isoTime(e.dosDateTime)
            << ", \"attributes\": " << e.attributes << ", \"crc\": " << e.crc
            << ", \"method\": " << jsonString(e.method) << "}";
        first = false;
    }
    out << (first ? "" : "\n  ") << "],\n  \"totals\": {\"size\": " << listing.summary.originalTotal
        << ", \"packedSize\": " << listing.summary.packedTotal << "}\n}\n";
}

}  // namespace norvane::cli
