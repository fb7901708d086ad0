// The loop behind TryPasswords; passwords are wiped as soon as an attempt is over.
#include "engine/formats/password_attempts.h"

#include "engine/crypto/secure_clear.h"
#include "engine/model/error_codes.h"

namespace norvane::engine {

DataResult TryPasswords(PasswordSource* passwords, const std::string& entryName, const PasswordAttempt& attempt,
                        ReadError* err, std::string* used) {
    for (;;) {
        std::string password;
        if (!passwords || !passwords->next(entryName, &password)) {
            *err = {errPasswordFailed, entryName};
            return DataResult::NoPassword;
        }
        *err = {};
        const std::optional<DataResult> result = attempt(password, err);
        if (!result) {
            SecureClear(password);
            passwords->rejected(entryName);
            *err = {};
            continue;
        }
        passwords->accepted(entryName);
        if (used) {
            SecureClear(*used);
            *used = std::move(password);
        } else {
            SecureClear(password);
        }
        return *result;
    }
}

bool WrongKeyGarbage(DataResult result, const ReadError& err, DataSink& sink) {
    const bool garbage = result == DataResult::CrcMismatch ||
                         (result == DataResult::Failed && err.code != errUnsupportedMethod &&
                          err.code != errUnexpectedEof && err.code != errReadingFile &&
                          err.code != errBrokenVolumeChain && err.code != errUnsupportedVersion);
    return garbage && sink.restart();
}

}  // namespace norvane::engine
