// The command-line add jobs the file manager's menu starts: ".3" (dialog), ".4"/".11" (ZIP/Vqz
// without asking), ".5"/".12" (the same, then mail), and the list-file forms ".6", ".7", ".13",
// ".8", ".14". Each ends without showing the main window.
#pragma once

#include <QString>

class AddFlowContext;
struct AddFlowState;

namespace CommandLineAdd {

// Whether p1 names one of the add jobs.
bool IsAddJob(const QString& p1);
// Runs the add job p1 on p2. Mail that cannot be started is said in the output window.
void Run(AddFlowContext& context, AddFlowState& state, const QString& p1, const QString& p2);

}  // namespace CommandLineAdd
