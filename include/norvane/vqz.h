/* VqzLib: Norvane's own archive format (.vqz) behind twelve exported functions.
 *
 * Everything that crosses the library boundary is declared here: the records (packed, field after
 * field, little-endian), the progress callback with its events and replies, the result codes and
 * who owns what. Strings are NUL-terminated 8-bit text; on Linux the system code page is UTF-8.
 * Stored names inside an archive are bytes with '\' between components.
 *
 * Where the format's fields end, the library refuses rather than shortens:
 *  - Adding: a file or folder whose stored name or path on disk is longer than 271 bytes, and a
 *    file of 2 GiB or more, is left out with evAddFailed (the add goes on and returns 0). An
 *    archive that would reach 2 GiB is not written: the add returns -1, the archive is unchanged.
 *  - Comments longer than 65523 bytes: VqzAddArchiveComment returns -1, archive unchanged.
 *  - Reading: an entry name longer than 271 bytes makes the listing fail (-1; the operations that
 *    list first return 3) and VqzTestFiles record a header failure for that entry.
 *  - Replies to evReplaceQuery / evOverwriteQuery other than 0 and 2..5 mean "no": the old entry
 *    is kept, the file on disk is skipped.
 *
 * Archives are rewritten through a temporary file in the archive's folder that is flushed to disk
 * and then renamed over the archive in one step: until the new archive is complete the old one
 * stays byte for byte as it was, even when the process is killed half way.
 *
 * Extraction writes only beneath the destination folder: entry names (and a name the caller writes
 * back during evOverwriteQuery) lose any root, drive and ".." component, '\' and '/' both separate,
 * a name that is not UTF-8 is decoded as GBK, and no symbolic link is followed while writing.
 *
 * Damage is never passed over in silence. An archive must end with its end block right where its
 * entries end: a block that is neither an entry nor that end block (a damaged type byte hides every
 * entry behind it), or bytes after the end block, make listing fail, and add, delete and comment
 * refuse to rewrite the archive, since they would drop what cannot be read. A file is extracted
 * under a temporary name and takes its own name only when its stored bytes match the header's
 * CRC-32 and decode to the header's size; otherwise it is reported with evExtractFailed and no file
 * is left (an existing file the caller agreed to replace stays as it was). The test decodes too.
 */
#ifndef NORVANE_VQZ_H
#define NORVANE_VQZ_H

#include "norvane/abi.h"

#define VQZ_API NORVANE_EXPORT

#ifdef __cplusplus
extern "C" {
#endif

/* Every text field in the records is this long: 271 bytes of text and the terminating NUL. */
#define VQZ_NAME_FIELD 272
#define VQZ_MAX_NAME 271
/* The longest archive comment: its block's 16-bit size field holds 12 + the text length. */
#define VQZ_MAX_COMMENT 65523

#pragma pack(push, 1)

/* One name (item to add, or selection pattern). Allocated by the library. */
typedef struct FileListNode {
    struct FileListNode *next; /* null at the end */
    char *name;                /* library-owned copy */
} FileListNode;

/* Name list in the caller's storage; nodes belong to the library (VqzDoneFileList frees them). */
typedef struct FileList {
    int32_t count;
    FileListNode *head; /* null when empty */
    FileListNode *tail;
} FileList;

/* One archive entry as listed. Allocated by the library, freed by VqzDoneArcFileList. */
typedef struct ArcFileItem {
    struct ArcFileItem *next;
    uint32_t reserved;            /* always 0 */
    char name[VQZ_NAME_FIELD];    /* stored name, '\' separators, NUL-terminated */
    int32_t packedSize;           /* stored bytes (0 for a folder) */
    int32_t originalSize;         /* size before compression (0 for a folder) */
    uint32_t dateTime;            /* DOS date (high 16 bits) and time (low 16 bits), local time */
    uint32_t attributes;          /* Windows attributes */
    int32_t commentLength;        /* bytes of the entry's comment block (12 + text), 0 if none */
    int32_t headerOffset;         /* offset of the entry's header from the start of the file */
    int32_t entryLength;          /* header + name + comment block (+ data for a file) */
    uint32_t crc;                 /* CRC-32 of the stored data (0 for a folder) */
    uint16_t nameLength;
    uint8_t kind;                 /* 'f' file, 'd' folder */
    uint8_t mark7;
    uint8_t mark5;
    uint8_t level;                /* 0: the data is the file's bytes unchanged */
    uint8_t reservedFlag;         /* always 0 */
    uint8_t method;               /* 0..6 */
} ArcFileItem;

/* Entry list in the caller's storage, in archive order. */
typedef struct ArcFileList {
    int32_t count;
    ArcFileItem *head;
    ArcFileItem *tail;
} ArcFileList;

/* Archive summary filled by VqzListAllFiles. */
typedef struct ArcInfo {
    int64_t packedTotal;   /* sum of packedSize over file entries */
    int64_t originalTotal; /* sum of originalSize over file entries */
    int32_t mark7;         /* mark7 of the main header */
    int32_t reserved1;     /* 0 */
    int32_t reserved2;     /* 0 */
    int32_t fileCount;     /* file entries (folders not counted) */
    int32_t ratio;         /* packedTotal * 100 / originalTotal, rounded half to even; 0 if empty */
    int32_t reserved3;     /* not written */
    char *comment;         /* library-owned copy of the comment, null when none or empty.
                              It stays valid until the next VqzListAllFiles call in this process,
                              which releases it; the caller never frees it. */
} ArcInfo;

/* Options of VqzAddFiles (the library reads these five fields only). */
typedef struct AddOptions {
    int32_t reserved;
    int32_t level;     /* 0 store, 1 fast, 2 normal, 3 best */
    int32_t noRecurse; /* non-zero: do not descend into subfolders of a folder item */
    int32_t pathMode;  /* 1 file name only, 2 relative to the item, 3 full path without the root */
    int32_t imageMode; /* 1: pictures go to the image codec (may change pixels) */
} AddOptions;

/* Options of VqzExtractFiles. */
typedef struct ExtractOptions {
    int32_t reserved1;
    int32_t reserved2;
    int32_t flatten;       /* non-zero: write files under their bare names */
    int32_t overwriteMode; /* 1 overwrite, 2 ask through evOverwriteQuery, 0 never */
    char workFolder[VQZ_NAME_FIELD]; /* temporary files; empty: the system temporary folder */
    char destFolder[VQZ_NAME_FIELD]; /* destination; one trailing blank is removed */
} ExtractOptions;

/* The library's single progress record, valid only during a callback. */
typedef struct ProgressInfo {
    int32_t reserved;
    char name[VQZ_NAME_FIELD];  /* entry or item concerned; writable during evOverwriteQuery */
    char name2[VQZ_NAME_FIELD]; /* source path (add) or target path (extract) */
    int32_t packedSize;
    int32_t originalSize;
    uint8_t reserved2[8];
    int32_t event;   /* one of the ev* codes */
    intptr_t valueA; /* percent, flag or FileFacts pointer, by event */
    intptr_t valueB; /* percent or FileFacts pointer, by event */
} ProgressInfo;

/* Facts of an entry or a file on disk, passed to the two queries. */
typedef struct FileFacts {
    int32_t size;
    uint32_t attributes;
    uint32_t dateTime; /* DOS date and time */
    char name[VQZ_NAME_FIELD];
} FileFacts;

#pragma pack(pop)

/* The caller's callback: (user value of the operation, the progress record) -> reply. */
typedef int32_t(NORVANE_STDCALL *ProgressCallback)(intptr_t user, ProgressInfo *info);

/* Events (ProgressInfo.event). */
enum {
    evProgress = 0,       /* add, extract: valueA % of the item, valueB % of the operation */
    evReplaceQuery = 1,   /* add: valueA -> FileFacts of the old entry, valueB -> the new file */
    evAddFailed = 4,      /* add: the item is left out: no method could store it, or it was
                             missing, unreadable or changed while read (name, name2) */
    evAddStart = 5,       /* add: name stored name, name2 source path */
    evExtractStart = 6,   /* extract: name stored name, name2 target path */
    evAddDone = 7,        /* add: name, name2, packedSize, originalSize */
    evExtractDone = 8,    /* extract: originalSize */
    evDeleteStart = 10,   /* delete */
    evDeleteProgress = 11,/* delete: name, valueA % of the entry, valueB % overall */
    evDeleteDone = 12,    /* delete */
    evScan = 14,          /* add: name is the item as passed */
    evTestItem = 15,      /* test: name, valueA 1 if a check failed, valueB % of the archive */
    evOverwriteQuery = 16,/* extract: name target (relative, may be rewritten), valueA entry,
                             valueB file on disk */
    evExtractFailed = 17  /* extract: name stored name, name2 target path (empty when it has
                             none), valueA one of the ef* reasons; nothing was written for it */
};

/* Why an entry was not extracted (valueA of evExtractFailed). */
enum {
    efTarget = 1,     /* its target cannot be made or named: a file, folder or link is in the way,
                         or the stored name leaves nothing once confined (".", "..") */
    efDamaged = 2,    /* its stored bytes fail the CRC-32, or they do not decode to its size */
    efWrite = 3,      /* writing failed (the disk is full, ...) */
    efUnreadable = 4  /* the archive or a work file could not be read or written */
};

/* Replies. */
enum {
    rcStop = 0,
    rcContinue = 1,
    rcNoToAll = 2,
    rcNo = 3,
    rcYes = 4,
    rcYesToAll = 5
};

/* ---- Lists -------------------------------------------------------------------------------- */

/* Sets count, head and tail to zero. */
VQZ_API void NORVANE_STDCALL VqzInitFileList(FileList *list);
/* Appends a copy of name; the caller's string need not outlive the call.
 * 0 appended; -1 when memory is exhausted (or name is null). */
VQZ_API int32_t NORVANE_STDCALL VqzAddFileList(const char *name, FileList *list);
/* Frees every node and name copy and zeroes the record. */
VQZ_API void NORVANE_STDCALL VqzDoneFileList(FileList *list);
/* Zeroes the record. */
VQZ_API void NORVANE_STDCALL VqzInitArcFileList(ArcFileList *list);
/* Frees every item and zeroes the record. */
VQZ_API void NORVANE_STDCALL VqzDoneArcFileList(ArcFileList *list);

/* ---- Operations --------------------------------------------------------------------------- */

/* Appends every entry of the archive to list (it is not cleared first) and fills info.
 * 0 listed; -1 not a Vqz archive, a header check failed or a read failed (list unchanged);
 * -2 the archive file does not exist. info->comment stays valid until the next call of
 * VqzListAllFiles (which releases it) or until the library is unloaded. */
VQZ_API int32_t NORVANE_STDCALL VqzListAllFiles(const char *archive, ArcFileList *list,
                                                ArcInfo *info, int32_t ignored);

/* Adds files, folders and folder-plus-mask items (a folder path ending in a mask such as *.cpp);
 * creates the archive (and its folder chain) when missing. Path modes: 1 bare names, 2 relative
 * to the item's folder, 3 the full path without its leading '/'. Folders are scanned in byte
 * order of their names; a link to a file stores that file, a link to a folder is stored as a
 * folder and not descended into.
 * 0 written; 1 archive is null; 2 the item list is empty; 3 listing the existing archive failed;
 * -1 cancelled or writing failed (the archive is unchanged). */
VQZ_API int32_t NORVANE_STDCALL VqzAddFiles(const char *archive, FileList *items,
                                            AddOptions *options, ProgressCallback callback,
                                            intptr_t user);

/* Deletes the entries that the patterns select.
 * 0 finished (also when cancelled: then unchanged); 3 listing failed; -1 writing failed. */
VQZ_API int32_t NORVANE_STDCALL VqzDeleteFiles(const char *archive, FileList *patterns,
                                               ProgressCallback callback, intptr_t user);

/* Extracts the entries that the patterns select into options->destFolder (an empty one is the
 * current folder). During evOverwriteQuery `name` holds the target relative to the destination,
 * '/'-separated, and may be rewritten by the caller (a yes then replaces only the file asked
 * about: a new name must be free). Read-only folders get their mode after the extraction, so
 * that the entries inside them can be written first.
 * 0 finished (also when stopped by a 0 reply to the overwrite query); 3 listing failed;
 * 4 a file (not a folder) exists under the destination folder's name; 5 finished, but at least
 * one entry was not extracted (each raised evExtractFailed); 6 the selected files' original
 * sizes add up to more than the destination's free space: nothing was written. */
VQZ_API int32_t NORVANE_STDCALL VqzExtractFiles(const char *archive, FileList *patterns,
                                                ExtractOptions *options,
                                                ProgressCallback callback, intptr_t user);

/* Checks every header and data CRC, and decodes every file whose CRC passed to check its size.
 * 0 all passed; 1 bad magic; 2 main header; 3 archive comment block; 4 file header;
 * 5 file comment block; 6 data CRC-32; 7 folder header; 8 folder comment block;
 * 9 cannot open, or a read ran past the end; 10 a file's data does not decode to the size its
 * header gives; 11 the walk stopped before the end of the file (a block that is neither an entry
 * nor the end block, or bytes after the end block). Codes 4..8, 10 and 11: the last recorded. */
VQZ_API int32_t NORVANE_STDCALL VqzTestFiles(const char *archive, ProgressCallback callback,
                                             intptr_t user);

/* Sets (non-empty text) or removes (empty or null text) the archive comment. Only a sound Vqz
 * archive (one that lists) is rewritten; anything else is left alone.
 * 0 done (or nothing to remove); -1 when archive is empty, the comment is longer than 65523
 * bytes, the file is not a sound Vqz archive, or the rewrite failed (the archive is unchanged). */
VQZ_API int32_t NORVANE_STDCALL VqzAddArchiveComment(const char *archive, const char *comment,
                                                     int32_t ignored);

/* Accepts any arguments and does nothing: per-entry comments are never written. */
VQZ_API void NORVANE_STDCALL VqzAddFileComments(int32_t a, int32_t b, int32_t c, int32_t d);

#ifdef __cplusplus
} /* extern "C" */

NORVANE_SIZE_CHECK(FileListNode, 8, 16);
NORVANE_SIZE_CHECK(FileList, 12, 20);
NORVANE_SIZE_CHECK(ArcFileItem, 320, 324);
NORVANE_SIZE_CHECK(ArcFileList, 12, 20);
NORVANE_SIZE_CHECK(ArcInfo, 44, 48);
NORVANE_SIZE_CHECK(AddOptions, 20, 20);
NORVANE_SIZE_CHECK(ExtractOptions, 560, 560);
NORVANE_SIZE_CHECK(ProgressInfo, 576, 584);
NORVANE_SIZE_CHECK(FileFacts, 284, 284);
#endif

#endif /* NORVANE_VQZ_H */
