// The Tools jobs: repair and encode (conversion is in convert_job.cpp).
#include "session/tool_jobs.h"

#include "engine/components/uuencode.h"
#include "engine/components/zipfix.h"
#include "engine/model/error_codes.h"
#include "session/tool_support.h"

#include <sys/stat.h>

namespace norvane::session {

Result RepairZip(const std::string& damagedZip, const std::string& newZip, SessionObserver& observer,
                 RepairReport& report) {
    // Cleared first, so a caller reusing a report sees zero counts when the damaged file is
    // missing or the output is kept.
    report = {};
    struct stat st {};
    if (::stat(damagedZip.c_str(), &st) != 0) return {Outcome::ArchiveMissing, "cannot find " + damagedZip};
    // An existing newZip is overwritten only after a yes; any other answer ends the job as
    // Cancelled before the damaged file is read.
    if (!MayReplaceOutput(newZip, observer)) return {Outcome::Cancelled, newZip + " exists and was kept"};
    TZipFix fix;
    // OnError must be hooked before RepairFile runs, so the first engine error becomes the
    // returned Result.
    ErrorTrap errors(fix);
    fix.OnFileFound = [&](TArcComponent&, const std::string& name, bool ok) {
        // An unreadable name gets a placeholder; an interruption is honoured only here, after each
        // candidate is reported.
        observer.tested(name.empty() ? "??filename??" : name, ok);
        if (observer.interrupted()) fix.Cancel();
    };
    fix.OnDamagedData = [&](TArcComponent&, const std::string& name) {
        observer.itemFailed(Step::Repairing, name, "its data fail their CRC-32 check (copied as they are)");
    };
    fix.OnProgress = [&](TArcComponent&, uint8_t, uint8_t all) { observer.progress(-1, all); };
    observer.itemStarted(Step::Repairing, damagedZip);
    const bool ok = fix.RepairFile(damagedZip, newZip);
    // The counts are filled even when RepairFile fails, so the report covers whatever the scan
    // reached.
    report.candidates = fix.CandidateCount();
    report.kept = fix.AcceptedCount();
    report.damaged = fix.DamagedCount();
    if (!ok) return errors.result();
    // Damaged entries are copied into the new file, yet the job reports Failed so the caller knows
    // some data there fail their check.
    if (report.damaged > 0)
        return {Outcome::Failed, std::to_string(report.damaged) + " entries were kept with damaged data"};
    return {};
}

Result EncodeFile(const std::string& file, const std::string& output, const EncodeSettings& settings,
                  SessionObserver& observer, std::vector<std::string>* volumes) {
    TUUEncode encoder;
    ErrorTrap errors(encoder);
    encoder.SetArchiveFile(file);
    encoder.OutFilename = output;
    encoder.CompressMethod = settings.method;
    // cmXXEncode gets ".xxe", every other method ".uue".
    encoder.DefaultExt = settings.method == cmXXEncode ? ".xxe" : ".uue";
    encoder.KBytesPerVolume = settings.kbytesPerVolume;
    OutputQuestions questions(observer);
    // One OutputQuestions serves every existing output, so a yes-to-all covers later volumes; Stop
    // cancels the component instead of choosing a mode.
    encoder.OnFileExists = [&](TArcComponent& c, const std::string& name, TDateTime, TOverwriteMode& mode) {
        switch (questions.ask(name)) {
        case OutputQuestions::Replace: mode = omOverwrite; break;
        case OutputQuestions::Keep: mode = omSkip; break;
        case OutputQuestions::Stop: c.Cancel(); break;
        }
    };
    encoder.OnProgress = [&](TArcComponent& c, uint8_t, uint8_t all) {
        // Only the overall figure is given, passed as both current and total.
        observer.progress(all, all);
        if (observer.interrupted()) c.Cancel();
    };
    encoder.OnBegin = [&](TArcComponent&, const std::string& name, int, bool&) {
        observer.itemStarted(Step::Encoding, name);
    };
    // A mask may encode several files; a file that failed or was kept fails the job.
    if (encoder.Compress() == 0 || errors.any()) return errors.result();
    for (const std::string& v : encoder.Volumes()) {
        struct stat st {};
        // Each written volume is reported with its size on disk, or -1 when stat fails.
        observer.itemDone(Step::Encoding, v, -1, ::stat(v.c_str(), &st) == 0 ? st.st_size : -1);
    }
    if (volumes) *volumes = encoder.Volumes();
    return {};
}

// Named sizes match case-sensitively: "1.2M" gives 1228. Other text must be 1 to 7 digits with an
// optional K or k: "640k" gives 640, "1.4m" and "" give -1, and the 7-digit cap keeps std::stoi
// from overflowing. "0" gives 0, one file.
int VolumeSizeFromText(const std::string& text) {
    static const std::pair<const char*, int> kNamed[] = {
        {"100K", 100}, {"720K", 720}, {"1.2M", 1228}, {"1.4M", 1433}, {"2.8M", 2867}};
    for (const auto& [name, size] : kNamed)
        if (text == name) return size;
    std::string digits = text;
    if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'k')) digits.pop_back();
    if (digits.empty() || digits.size() > 7 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(digits);
}

}  // namespace norvane::session
