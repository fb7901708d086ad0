// Naming follows the design: a folder gives folder.vqz, a file name.vqz (its extension replaced),
// the root /Drive_root.vqz; a list file names the archive after the folder of its first line.
// Mail goes out only for an archive that exists: a failed add has said why in the output window.
#include "flows/command_line_add.h"

#include "core/message_boxes.h"
#include "dialogs/output_window.h"
#include "flows/add_context.h"
#include "flows/add_flow.h"
#include "flows/add_naming.h"
#include "platform/long_path.h"
#include "platform/send_mail.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace CommandLineAdd {

namespace {

// One add job: the p1 token that selects it, whether p2 is a list file instead of a single path,
// whether the add runs without the dialog, whether the archive is mailed afterwards, and the
// archive's extension.
struct Job {
    const char* command;
    bool listFile;
    bool direct;  // without a dialog
    bool mail;
    const char* extension;
};

// FindJob takes the first match, and each token appears once, so a token selects exactly one row.
// For example, ".12" is a single path, added directly, then mailed, as .vqz. Every row with mail
// set is also direct, so mailing always follows AddPendingDirect.
constexpr Job kJobs[] = {
    {".3", false, false, false, ".vqz"}, {".4", false, true, false, ".zip"}, {".11", false, true, false, ".vqz"},
    {".5", false, true, true, ".zip"},   {".12", false, true, true, ".vqz"}, {".6", true, false, false, ".vqz"},
    {".7", true, true, false, ".zip"},   {".13", true, true, false, ".vqz"}, {".8", true, true, true, ".zip"},
    {".14", true, true, true, ".vqz"},
};

// Null for any token not in the table; IsAddJob and Run both rely on that.
const Job* FindJob(const QString& p1) {
    for (const Job& job : kJobs)
        if (p1 == QLatin1String(job.command)) return &job;
    return nullptr;
}

void Mail(AddFlowContext& context, const QString& archive) {
    // An add that failed left no archive, so nothing is mailed and no mail line is written.
    if (!QFileInfo::exists(archive)) return;
    const int result = SendMail::SendMailWithAttachment(QFileInfo(archive).fileName(), QString(), archive, QString(),
                                                        QString(), QStringLiteral("SenderEMail"),
                                                        QStringLiteral("SenderName"));
    // Zero means the mail started. Otherwise a line is written if there is an output window: -1
    // adds no code, and any other value is appended, e.g. 5 gives " (5)".
    if (result != 0 && context.OutputWindow())
        context.OutputWindow()->AppendLine(Msg("M307") + archive +
                                           (result == -1 ? QString() : QStringLiteral(" (%1)").arg(result)));
}

}  // namespace

bool IsAddJob(const QString& p1) { return FindJob(p1) != nullptr; }

void Run(AddFlowContext& context, AddFlowState& state, const QString& p1, const QString& p2) {
    const Job* job = FindJob(p1);
    if (!job) return;
    const QString extension = QString::fromLatin1(job->extension);
    QString archive;
    if (!job->listFile) {
        archive = AddNaming::ArchiveForPath(p2, extension);
        state.FilesToAdd = {AddNaming::PendingItem(p2)};
        // For mail jobs the CD-ROM test uses p2 with its extension replaced, and stops before
        // anything is added.
        if (job->mail && IsOnCdRom(AddNaming::ReplaceExtension(p2, extension))) {
            ShowInformation(context.AddParent(), Msg("M248"));
            return;
        }
    } else {
        QFile list(p2);
        // A list file that cannot be opened ends the job silently, with FilesToAdd left as it was.
        if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) return;
        state.FilesToAdd.clear();
        QTextStream lines(&list);
        QString first;
        while (!lines.atEnd()) {
            const QString line = lines.readLine();
            // Blank lines neither name the archive nor add an item.
            if (line.isEmpty()) continue;
            if (first.isEmpty()) first = line;
            // A directory without a trailing slash gets one, e.g. "/home/u/docs" becomes
            // "/home/u/docs/". Files and lines that already end in a slash are kept as read.
            state.FilesToAdd << (QFileInfo(line).isDir() && !line.endsWith(u'/') ? line + u'/' : line);
        }
        // A list of only blank lines adds nothing, but FilesToAdd has already been cleared.
        if (first.isEmpty()) return;
        archive = AddNaming::ReplaceExtension(AddNaming::ListArchiveBase(first), extension);
    }
    TAddFlow flow(context, state);
    // Dialog jobs end here. No dialog row has mail set.
    if (!job->direct) {
        flow.AddPendingWithDialog(archive);
        return;
    }
    flow.AddPendingDirect(archive);
    if (job->mail) Mail(context, archive);
}

}  // namespace CommandLineAdd
