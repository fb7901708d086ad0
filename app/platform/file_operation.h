// The program's own copy, move, rename and delete of a file, where the desktop shell used to do
// them. Results as the shell gave them: 0 done, -1 the user said no, otherwise an errno value.
// Nothing is replaced without a yes: copying or moving onto an existing file asks first (a no
// aborts), renaming onto an existing name fails, and deleting asks for confirmation. Deleted files
// do not go to the trash. A copy is written beside its target and renamed into place, so a failed
// copy leaves no partial file and an existing target intact.
#pragma once

#include <QString>
#include <functional>

namespace FileOperation {

enum class Operation { Copy, Move, Rename, Delete };

// Asked with the question's text; true means yes.
using Confirm = std::function<bool(const QString& question)>;

int Run(Operation operation, const QString& from, const QString& to, const Confirm& confirm);

// The user-visible text of a result other than 0 and -1, or of an error described in words.
QString ErrorText(int result);
QString ErrorText(const QString& reason);
// The question asked before an existing file is replaced.
QString ReplaceQuestion(const QString& path);

}  // namespace FileOperation
