// The command-line extract jobs the file manager's menu starts, each ending without the main
// window: ".1" asks where with the extract dialog, ".2" extracts into a folder named like the
// archive beside it, ".10" into the archive's own folder. Every job asks before it overwrites
// (".1": as the dialog says); failures are left in the output window, which the program shows
// before it ends.
#pragma once

#include <QString>
#include <functional>

class ExtractFlowContext;

namespace CommandLineExtract {

bool IsExtractJob(const QString& p1);
// open: opens the archive as the window's session (false when it cannot be read; it says why).
void Run(ExtractFlowContext& context, const QString& p1, const QString& p2,
         const std::function<bool(const QString&)>& open);

}  // namespace CommandLineExtract
