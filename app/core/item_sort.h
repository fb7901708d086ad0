// Ordering of the file list: folder rows before files, then by one of fourteen keys (the ten
// columns and four fields no column shows), ascending or descending. Text keys compare the way
// people read them: locale-aware and without regard to case.
#pragma once

#include "core/shell_item.h"

#include <vector>

enum SortKeyId {
    skName = 0, skType, skDate, skPacked, skOriginal, skRatio, skAttributes, skPath, skCrc,
    skEncrypted, skMethod, skOffset, skVolumeName, skComment,
    kSortKeyCount
};

// Text as people read it: locale-aware and without regard to case (<0, 0, >0).
int CompareText(const QString& a, const QString& b);

// <0, 0 or >0 as a sorts before, with, or after b under key (ascending); folder rows first.
int CompareShellItems(const TShellItem& a, const TShellItem& b, int key);

// Sorts items in place; in descending order the whole comparison is negated, so folder rows come
// last. Returns, for every old position, the item's new position (to carry the selection along).
std::vector<int> SortShellItems(std::vector<TShellItem*>& items, int key, bool descending);
