// The archive comment: the comment window shown when an archive with a comment opens, and the
// Archive comment command. For an own-format archive the window is an editor and the flow writes
// the text through the session; for a ZIP archive the window reads and writes the comment itself,
// through the session as well.
#pragma once

#include "dialogs/comment_dialog.h"
#include "flows/flow_context.h"

#include <memory>

// The comment window's access to an engine archive's comment through its session (read as
// stored; replaced with every entry kept byte for byte). parent hosts the read-only question.
std::unique_ptr<norvane::TArchiveCommentAccess> MakeSessionCommentAccess(norvane::session::ArchiveSession& archive,
                                                                        QWidget* parent);

class TCommentFlow {
public:
    explicit TCommentFlow(FlowContext& context) : context_(context) {}

    // On opening: shows the comment; Save writes an own-format archive's new comment.
    void ShowOnOpening();
    // The Archive comment command: edit and save; an own-format archive is read again afterwards.
    void Edit();

private:
    FlowContext& context_;
};
