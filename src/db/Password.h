#pragma once

#include <QString>

namespace db {

// The password storage rule: 密码 holds an Argon2id hash string (libsodium, interactive
// limits). A stored value not in hash form is a legacy password kept in clear text.
// Typed and stored values are trimmed of blanks before any check.
namespace password {

enum class Verdict {
    NoMatch,
    Match,             // stored value is a hash and matches
    MatchLegacyClear,  // stored value is clear text and matches: replace it by its hash
};

// The hash string of the trimmed password. Empty on failure (out of memory).
QString hash(const QString& password);

bool isHashForm(const QString& stored);

// Compares typed with stored under the rule. Clear-text values compare in constant time.
// A hash whose cost (memory, passes, lanes) is beyond what this program ever writes is not
// computed, since it could keep the window busy for good: it does not match, and why is put
// into refusal.
Verdict verify(const QString& typed, const QString& stored, QString* refusal = nullptr);

// Spends the time of one verification, for an account that does not exist, so that an
// unknown name cannot be told from a wrong password by timing.
void spendVerificationTime(const QString& typed);

}  // namespace password
}  // namespace db
