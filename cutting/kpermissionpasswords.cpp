#include "kpermissionpasswords.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QVector>

namespace permissionpasswords {

namespace {

const QString prefix = QStringLiteral("pbkdf2-sha256$");
constexpr int iterations = 100000;
constexpr int saltBytes = 16;
constexpr int keyBytes = 32;
// The same in every installation: it only ever reads older files. Lower-case
// letters only, so that no printable character scrambles into the "|" that
// joins the entries.
constexpr char legacyKey[] = "qmvtrkzjpwhx";
static_assert(sizeof(legacyKey) == 13, "the scrambler's key has 12 characters");

// Default password of each level (single digits, as older installations had).
const char *const defaultPasswords[levelCount] = {"1", "2", "3"};

QByteArray derive(const QString &password, const QByteArray &salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, rounds,
                                              keyBytes);
}

// Compares every byte of the longer one, so the time says nothing of where they differ.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    const int n = qMax(a.size(), b.size());
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (int i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a.at(i)) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b.at(i)) : 0;
        difference |= unsigned(x ^ y);
    }
    return difference == 0;
}

bool checkHashed(const QString &entry, const QString &password)
{
    const QStringList parts = entry.mid(prefix.size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int rounds = parts.at(0).toInt(&ok);
    // A count outside these bounds is a damaged entry, not a slow login.
    if (!ok || rounds < 1000 || rounds > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(1).toLatin1());
    const QByteArray key = QByteArray::fromBase64(parts.at(2).toLatin1());
    if (salt.isEmpty() || key.size() != keyBytes)
        return false;
    return sameBytes(derive(password, salt, rounds), key);
}

} // namespace

QString hashEntry(const QString &password)
{
    QVector<quint32> words(saltBytes / 4);
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray salt(reinterpret_cast<const char *>(words.constData()), saltBytes);
    return prefix + QString::number(iterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64()) +
        QLatin1Char('$') + QString::fromLatin1(derive(password, salt, iterations).toBase64());
}

bool isHashed(const QString &entry)
{
    return entry.startsWith(prefix);
}

Match check(const QString &entry, const QString &password)
{
    if (entry.isEmpty())
        return Match::No;
    if (isHashed(entry))
        return checkHashed(entry, password) ? Match::Hashed : Match::No;
    return sameBytes(encData(entry).toUtf8(), password.toUtf8()) ? Match::Legacy : Match::No;
}

QString levelName(int level)
{
    switch (level) {
    case 0:
        return QStringLiteral("操作员");
    case 1:
        return QStringLiteral("技术员");
    case 2:
        return QStringLiteral("管理员");
    default:
        return QStringLiteral("级别 %1").arg(level);
    }
}

QStringList defaultEntries()
{
    QStringList entries;
    for (const char *password : defaultPasswords)
        entries << hashEntry(QString::fromLatin1(password));
    return entries;
}

QString encData(const QString &data)
{
    QByteArray bytes = data.toUtf8();
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ legacyKey[i % 12]);
    return QString::fromUtf8(bytes);
}

} // namespace permissionpasswords
