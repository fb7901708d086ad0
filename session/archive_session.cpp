// Choosing a session by the archive's name, and what every session shares.
#include "session/archive_session.h"

#include "engine/crypto/secure_clear.h"
#include "session/engine_session.h"
#include "session/vqz_session.h"

#include <cctype>

namespace norvane::session {

ArchiveSession::~ArchiveSession() { engine::SecureClear(password_); }

// The old password is wiped before the new one takes its place. The parameter is wiped after the
// move, in case the move left its characters behind.
void ArchiveSession::setPassword(std::string password) {
    engine::SecureClear(password_);
    password_ = std::move(password);
    engine::SecureClear(password);
}

// Looks only at the part after the last '/', and needs at least four characters there. It
// lowercases the last four and compares them with ".vqz". For example, "backup/OLD.VQZ" gives
// ".vqz" and is true, and a bare ".vqz" is true as well. A '\' is not treated as a separator.
bool IsVqzPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".vqz";
}

// Chooses the kind by the name alone, so a Vqz-named file that holds something else still gets a
// Vqz session.
std::unique_ptr<ArchiveSession> MakeSession(const std::string& path) {
    return IsVqzPath(path) ? MakeVqzSession(path) : MakeEngineSession(path);
}

}  // namespace norvane::session
