// The conversion job (see convert_job.h).
#include "session/convert_job.h"

#include "common/replacement_file.h"
#include "common/temp_file.h"
#include "engine/components/arc2arc.h"
#include "session/tool_support.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace norvane::session {
namespace {

namespace fs = std::filesystem;

// One row per conversion target. Slots left out of words are null pointers, and the lookups skip
// them.
struct TargetRow {
    const char* name;
    const char* extension;
    const char* words[3];  // command-line names and extensions that ask for it
};
// Indexed by the ConvertTarget value, so the rows must stay in the enum's order: Bh first, Vqz
// last.
constexpr TargetRow kTargets[kConvertTargetCount] = {
    {"BlakHole", ".BH", {"bh"}},         {"Cabinet", ".CAB", {"cab"}}, {"LHA", ".LHA", {"lha", "lzh"}},
    {"Zip", ".ZIP", {"zip"}},            {"Tar", ".TAR", {"tar"}},     {"TarGzip", ".TAR.GZ", {"tar.gz", "tgz"}},
    {"Jar", ".JAR", {"jar"}},            {"Vqz", ".VQZ", {"vqz"}},
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Removes a folder however the job ends.
struct FolderGuard {
    // Empty means there is nothing to remove. Errors while removing are ignored, so a destructor
    // never reports.
    std::string path;
    ~FolderGuard() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// Extracts any archive (Vqz or engine) into folder through its session.
Result extractAll(const std::string& source, const std::string& password, const std::string& folder,
                  SessionObserver& observer) {
    // Empty patterns select every entry. NoToAll never overwrites anything, since the folder
    // starts empty.
    std::unique_ptr<ArchiveSession> s = MakeSession(source);
    if (!password.empty()) s->setPassword(password);
    ExtractSettings x;
    x.destination = folder;
    x.onConflict = Choice::NoToAll;
    return s->extract({}, x, observer);
}

// Makes a Vqz archive of folder's contents in place of target (written beside it, then renamed).
Result makeVqz(const std::string& folder, const std::string& target, SessionObserver& observer) {
    // The staging folder is created beside the target, so the final rename stays within one file
    // system.
    const std::string staging = createTempFolder(parentFolder(target), ".nvc");
    if (staging.empty()) return {Outcome::Failed, "cannot create a folder beside " + target + ": " + std::strerror(errno)};
    FolderGuard guard{staging};
    const std::string made = staging + "/new.vqz";
    std::vector<std::string> items;
    std::error_code ec;
    // An unreadable folder leaves items empty, and the error code is ignored.
    for (const auto& e : fs::directory_iterator(folder, ec)) items.push_back(e.path().string());
    std::unique_ptr<ArchiveSession> s = MakeSession(made);
    AddSettings a;
    // Mode 2 keeps the top-level folders' names, so the new archive holds the same tree the
    // extraction made.
    a.pathMode = 2;
    a.onConflict = Choice::YesToAll;
    if (Result r = s->add(items, a, observer); !r.ok()) return r;
    // The rename replaces an existing target. The guard then removes the staging folder, which is
    // empty again by then.
    if (::rename(made.c_str(), target.c_str()) != 0) return {Outcome::Failed, target + ": " + std::strerror(errno)};
    return {};
}

}  // namespace

// The target must be a valid enum value, because it indexes kTargets directly.
const char* ConvertTargetName(ConvertTarget t) { return kTargets[static_cast<int>(t)].name; }
const char* ConvertTargetExtension(ConvertTarget t) { return kTargets[static_cast<int>(t)].extension; }

bool CanConvertTo(ConvertTarget t) {
    // Vqz is always writable through VqzLib. The engine's targets are asked by casting to
    // TOutArcType, which relies on the first seven values matching that type's numbering.
    return t == ConvertTarget::Vqz || TArc2Arc::CanWrite(static_cast<TOutArcType>(t));
}

bool ConvertTargetFromText(const std::string& text, ConvertTarget* target) {
    // The comparison ignores case. For example, "LZH" becomes "lzh", which is listed among the LHA
    // row's words, so the result is ConvertTarget::Lha.
    const std::string t = lower(text);
    for (int i = 0; i < kConvertTargetCount; ++i)
        for (const char* w : kTargets[i].words)
            if (w && t == w) {
                *target = static_cast<ConvertTarget>(i);
                return true;
            }
    return false;
}

bool ConvertTargetForName(const std::string& path, ConvertTarget* target) {
    // The name is taken after the last '/'. ".tar.gz" is checked before the last dot, because the
    // last dot alone would give "gz", which no row lists. For example, "a.TAR.GZ" gives TarGz,
    // while a bare ".tar.gz" is too short to match.
    const std::string name = lower(path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".tar.gz") == 0) return ConvertTargetFromText("tgz", target);
    const size_t dot = name.rfind('.');
    // For example, "Backup.Zip" yields "zip" and so ConvertTarget::Zip. A name without a dot gives
    // false.
    return dot != std::string::npos && ConvertTargetFromText(name.substr(dot + 1), target);
}

Result ConvertArchive(const std::string& source, const std::string& target, const ConvertSettings& settings,
                      const std::string& password, SessionObserver& observer, ConvertListener* listener) {
    // Checks run before any work in this order: the source exists, the target is writable, the
    // target is not the source, and the existing target may be replaced.
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) return {Outcome::ArchiveMissing, "cannot find archive " + source};
    if (!CanConvertTo(settings.target))
        return {Outcome::Failed, std::string("this build does not write ") + ConvertTargetName(settings.target) + " archives"};
    struct stat tt {};
    // The same device and inode mean the same file, even when the two paths are spelled
    // differently.
    if (::stat(target.c_str(), &tt) == 0 && tt.st_dev == st.st_dev && tt.st_ino == st.st_ino)
        return {Outcome::Failed, EngineErrorMessage(errSameInOutNames, target, {})};
    if (!MayReplaceOutput(target, observer)) return {Outcome::Cancelled, target + " exists and was kept"};

    const bool vqzSource = IsVqzPath(source);
    FolderGuard extracted;
    // When Vqz is on either side, the archive is first extracted into a temporary folder, which
    // the guard removes when the function returns.
    if (vqzSource || settings.target == ConvertTarget::Vqz) {
        // VqzLib on one side: the session extracts, then the other side writes.
        extracted.path = createTempFolder(systemTempFolder(), "nvc");
        if (extracted.path.empty()) return {Outcome::Failed, std::string("cannot create a temporary folder: ") + std::strerror(errno)};
        if (listener) listener->phaseStarted(ConvertListener::Extracting, source);
        // The extraction goes through the session, so a Vqz source is read by VqzLib and any other
        // source by the engine.
        Result r = extractAll(source, password, extracted.path, observer);
        if (listener) listener->phaseEnded(ConvertListener::Extracting);
        if (!r.ok()) return r;
        if (settings.target == ConvertTarget::Vqz) {
            if (listener) listener->phaseStarted(ConvertListener::Compressing, target);
            r = makeVqz(extracted.path, target, observer);
            if (listener) listener->phaseEnded(ConvertListener::Compressing);
            if (listener) listener->tempRemoved(extracted.path);
            // The result of compressing is returned as it is when that step failed or no test was
            // asked for.
            if (!r.ok() || !settings.test) return r;
            if (listener) listener->phaseStarted(ConvertListener::Testing, target);
            TestReport report;
            r = MakeSession(target)->test(observer, report);
            if (listener) listener->phaseEnded(ConvertListener::Testing);
            // A new archive that fails its test is deleted, so a failed conversion leaves no
            // target.
            if (!r.ok()) ::unlink(target.c_str());
            return r;
        }
    }

    TArc2Arc conv;
    ErrorTrap errors(conv);
    // A Vqz source reaches the converter as the folder it was extracted into. Any other source is
    // read by the converter itself.
    if (vqzSource) conv.SourceFolder = extracted.path;
    else conv.SetArchiveFile(source);
    conv.NewArchive = target;
    conv.OutArcType = static_cast<TOutArcType>(settings.target);
    conv.IntegrityCheck = settings.test;
    // The question about overwriting was already asked by MayReplaceOutput, so the converter must
    // not ask again.
    conv.ConfirmOverwrites = false;  // asked above
    if (!password.empty()) conv.Passwords = {password};
    // The observer is asked at most three times per conversion. The fourth request sets again to
    // false without asking.
    int asked = 0;
    conv.OnGetPassword = [&](TArcComponent&, const std::string& name, std::string& pw, bool& again) {
        again = ++asked <= 3 && observer.askPassword(name, pw);
    };
    conv.OnNextVolume = [&](TArcComponent&, std::string& vol, const std::string&, bool exists, bool& cancel) {
        cancel = !observer.askNextVolume(vol, exists);
    };
    conv.OnExtractActivate = [&](TArcComponent&) { if (listener) listener->phaseStarted(ConvertListener::Extracting, source); };
    conv.OnExtractDeactivate = [&](TArcComponent&) { if (listener) listener->phaseEnded(ConvertListener::Extracting); };
    conv.OnCompressActivate = [&](TArcComponent&) { if (listener) listener->phaseStarted(ConvertListener::Compressing, target); };
    conv.OnCompressDeactivate = [&](TArcComponent&) { if (listener) listener->phaseEnded(ConvertListener::Compressing); };
    conv.OnIntegrityActivate = [&](TArcComponent&) { if (listener) listener->phaseStarted(ConvertListener::Testing, target); };
    conv.OnIntegrityDeactivate = [&](TArcComponent&) { if (listener) listener->phaseEnded(ConvertListener::Testing); };
    // Interruption is checked as each item begins, and Cancel stops the converter.
    conv.OnExtractBegin = [&](TArcComponent& c, const std::string& name, int) {
        observer.itemStarted(Step::Extracting, name);
        if (observer.interrupted()) c.Cancel();
    };
    // The sizes are reported as -1 because the converter gives none.
    conv.OnExtractEnd = [&](TArcComponent&, const std::string& name) { observer.itemDone(Step::Extracting, name, -1, -1); };
    conv.OnCompressBegin = [&](TArcComponent& c, const std::string& name, int) {
        observer.itemStarted(Step::Converting, name);
        if (observer.interrupted()) c.Cancel();
    };
    conv.OnCompressEnd = [&](TArcComponent&, const std::string& name) { observer.itemDone(Step::Converting, name, -1, -1); };
    conv.OnIntegrityStatus = [&](TArcComponent&, const std::string& name, bool pass) { observer.tested(name, pass); };
    conv.OnRemoveTempfile = [&](TArcComponent&, const std::string& folder) { if (listener) listener->tempRemoved(folder); };
    conv.OnProgress = [&](TArcComponent&, uint8_t f, uint8_t a) { observer.progress(f, a); };
    // Whenever the trap has caught an error, its result is returned regardless of Convert's value.
    // Otherwise the job ends Ok.
    if (conv.Convert() == 0 && errors.any()) return errors.result();
    if (errors.any()) return errors.result();
    return {};
}

}  // namespace norvane::session
