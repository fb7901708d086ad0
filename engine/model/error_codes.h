// The engine's error numbers (the ECode of OnError) and their English texts. Numbers are never
// renumbered: the program and its language files look messages up by them. Names are given to the
// numbers the engine raises; every number of the table has its text in EngineErrorText.
#pragma once

namespace norvane {

enum EngineError : int {
    errBadFileHeader = 25114,             // "Bad file header"
    errNoBeginLine = 25123,               // "No BEGIN line"
    errBrokenVolumeChain = 25135,         // "Broken multi-volume chain"
    errWritingFile = 25136,               // "Error writing to file"
    errCorruptInput = 25140,              // "Corrupt input"
    errCreatingDir = 25150,               // "Error creating dir"
    errCrcCheck = 25151,                  // "File fails CRC check"
    errDecompression = 25153,             // "Decompression error"
    errNotEnoughSpace = 25156,            // "Not enough disk space"
    errDiskFull = 25160,                  // "Disk full"
    errUnexpectedEof = 25176,             // "Unexpected end of file"
    errDeletingFiles = 25180,             // "Error deleting file(s)"
    errCommandExec = 25190,               // "Command exec failed"
    errSameInOutNames = 25191,            // "Same input and output file-names"
    errFileNotFound = 25192,              // "File not found"
    errFileSizeDifferent = 25193,         // "File size different"
    errOpeningFile = 25235,               // "Error opening file"
    errReadingFile = 25236,               // "Error reading file or unexpected end of file"
    errCreatingFile = 25237,              // "Error creating file"
    errHeaderCrc = 25238,                 // "Header CRC error"
    errHeaderId = 25239,                  // "Header ID error"
    errSkippedIllegalChar = 25242,        // "Skipped illegal char"
    errUnsupportedArcType = 25244,        // "Invalid or unsupported archive type for this operation"
    errInvalidFileName = 25245,           // "Invalid file name"
    errInconsistentLocalHeader = 25249,   // "Inconsistant local header"
    errOutOfMemory = 25253,               // "Out of memory"
    errHeaderNotFound = 25259,            // "Header not found. File may be corrupt"
    errMultiPartGzip = 25264,             // "Multi-Part GZIP files not supported"
    errNothingToDecode = 25266,           // "Nothing to decode"
    errPasswordNotAssigned = 25267,       // "Password not assigned"
    errNothingToDo = 25268,               // "Nothing to do"
    errRequiredEvent = 25270,             // "Required event not assigned"
    errRequiredProperty = 25271,          // "Required property not assigned"
    errPasswordProtected = 25290,         // "Password protected"
    errSeek = 25292,                      // "Seek error"
    errStream = 25300,                    // "Stream read/write error"
    errUnsupportedMethod = 25326,         // "Unsupported compression method"
    errUnknownFileType = 25327,           // "Unknown file type"
    errUnsupportedVersion = 25328,        // "Unsupported version"
    errUpdatingArchive = 25350,           // "Error updating archive"
    errUnknown = 25355,                   // "Unknown error"
    errUserCanceled = 25443,              // "User canceled"
    errVolumeOutOfSequence = 25446,       // "Volume is out of sequence"
    errInvalidPassword = 26517,           // "Invalid password"
    errPasswordFailed = 26522,            // "Password failed"
    errSkippedFile = 26800,               // "Skipped File"
};

// The text of an error number, or null for a number outside the table. Static storage.
const char* EngineErrorText(int code);

// The table itself, in ascending order of numbers (for the language files and tests).
int EngineErrorCount();
int EngineErrorCodeAt(int index);

}  // namespace norvane
