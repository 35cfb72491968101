#include "db/Password.h"

#include <sodium.h>

#include <QByteArray>
#include <QStringList>

#include "db/Text.h"

namespace db::password {

namespace {

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray utf8Trimmed(const QString& text) {
    return trimBlanks(text).toUtf8();
}

// The costs a stored hash may ask for: well above the interactive limits the program
// writes (64 MiB, 2 passes, 1 lane), well below what would stall a sign-in.
constexpr qint64 kMaxMemoryKiB = 256 * 1024;
constexpr qint64 kMaxPasses = 8;

// The cost parameters of a hash string ("$argon2id$v=19$m=65536,t=2,p=1$…"); empty when
// they are sane, else why not. A string of another shape is left to libsodium to refuse.
QString costRefusal(const QString& hashed) {
    const QStringList parts = hashed.split(u'$');
    const QString costs = parts.size() > 3 ? parts.at(3) : QString();
    qint64 memory = 0, passes = 0, lanes = 0;
    for (const QString& item : costs.split(u',')) {
        bool ok = false;
        const qint64 n = item.mid(2).toLongLong(&ok);
        const qint64 value = ok ? n : -1;
        if (item.startsWith(QStringLiteral("m="))) {
            memory = value;
        } else if (item.startsWith(QStringLiteral("t="))) {
            passes = value;
        } else if (item.startsWith(QStringLiteral("p="))) {
            lanes = value;
        }
    }
    if (memory >= 8 && memory <= kMaxMemoryKiB && passes >= 1 && passes <= kMaxPasses && lanes == 1) {
        return {};
    }
    return QStringLiteral("存储的密码散列要求的计算量超出允许范围（%1），不予计算，按密码错误处理。")
        .arg(costs.left(60));
}

}  // namespace

QString hash(const QString& password) {
    if (!sodiumReady()) {
        return {};
    }
    const QByteArray clear = utf8Trimmed(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, clear.constData(), static_cast<unsigned long long>(clear.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return {};
    }
    return QString::fromLatin1(out);
}

bool isHashForm(const QString& stored) {
    const QString value = trimBlanks(stored);
    return value.startsWith(QStringLiteral("$argon2id$")) || value.startsWith(QStringLiteral("$argon2i$"));
}

Verdict verify(const QString& typed, const QString& stored, QString* refusal) {
    if (!sodiumReady()) {
        return Verdict::NoMatch;
    }
    const QByteArray clear = utf8Trimmed(typed);
    if (isHashForm(stored)) {
        if (const QString why = costRefusal(trimBlanks(stored)); !why.isEmpty()) {
            spendVerificationTime(typed);  // as long as any wrong password
            if (refusal) {
                *refusal = why;
            }
            return Verdict::NoMatch;
        }
        const QByteArray hashed = trimBlanks(stored).toLatin1();
        return crypto_pwhash_str_verify(hashed.constData(), clear.constData(),
                                        static_cast<unsigned long long>(clear.size())) == 0
                   ? Verdict::Match
                   : Verdict::NoMatch;
    }
    // A legacy clear-text value: compare digests of equal length in constant time, after
    // spending the time of a hash check so that both kinds of account cost the same.
    spendVerificationTime(typed);
    const QByteArray kept = utf8Trimmed(stored);
    unsigned char a[crypto_generichash_BYTES];
    unsigned char b[crypto_generichash_BYTES];
    crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char*>(clear.constData()),
                       static_cast<unsigned long long>(clear.size()), nullptr, 0);
    crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char*>(kept.constData()),
                       static_cast<unsigned long long>(kept.size()), nullptr, 0);
    return sodium_memcmp(a, b, sizeof a) == 0 ? Verdict::MatchLegacyClear : Verdict::NoMatch;
}

void spendVerificationTime(const QString& typed) {
    if (!sodiumReady()) {
        return;
    }
    const QByteArray clear = utf8Trimmed(typed);
    unsigned char out[32];
    unsigned char salt[crypto_pwhash_SALTBYTES] = {};
    // One Argon2id computation at the same limits as a real check.
    const int spent = crypto_pwhash(
        out, sizeof out, clear.constData(), static_cast<unsigned long long>(clear.size()), salt,
        crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13);
    Q_UNUSED(spent);  // the time is what counts, not the result
    sodium_memzero(out, sizeof out);
}

}  // namespace db::password
