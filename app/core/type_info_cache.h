// ResolveTypeInfo: fills type names and icons of listed records just before they are sorted or
// shown, never while listing. One remembered extension makes a run of equal extensions cost one
// shell query.
#pragma once

#include "core/shell_item.h"

#include <vector>

class TypeInfoCache {
public:
    // Back to extension "", type name "" and icon -2.
    void reset();
    // Fills TypeName and IconIndex of items[first..last] whose TypePending is set.
    void ResolveTypeInfo(const std::vector<TShellItem*>& items, int first, int last);
    void resolve(TShellItem& item);

    // Shell queries made so far (for tests and the benchmark).
    int queries() const { return queries_; }

private:
    QString extension_;
    QString typeName_;
    int iconIndex_ = -2;
    int queries_ = 0;
};

// The extension of a file name as the shell sees it: from the last '.' on, empty when none.
QString FileExtension(const QString& name);
