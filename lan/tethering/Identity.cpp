/*
 * Loads this installation's identity from one folder and keeps the list of pinned managers. load()
 * reads the identifier, key and certificate, makes any that are missing or unparsable, derives the
 * fingerprint and TLS context, then reads the pin file. Pins map a manager identifier to a
 * certificate fingerprint, when and where it was last seen, and its names; each change rewrites
 * the whole file through writePrivateFile. A pin file that cannot be read sets m_pinsUnreadable,
 * which blocks saving, forgetting and pinning anything new until resetPins() or forgetAll() sets
 * the file aside.
 */
#include "lan/tethering/Identity.h"

#include "lan/tethering/Logging.h"
#include "lan/tethering/TlsContext.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUuid>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace tethering {

namespace {

constexpr auto kIdFile = "manager-id";
constexpr auto kKeyFile = "key.pem";
constexpr auto kCertFile = "cert.pem";
constexpr auto kKnownFile = "known-peers.json";
// Bounds the identifier, key and certificate reads; a larger file reads as empty and so is treated
// as missing.
constexpr qint64 kMaxFileSize = 256 * 1024;
// Far above what the bounded number of pins ever writes (about 130 bytes each, 530 with both names).
constexpr qint64 kMaxPinFileSize = 1024 * 1024;

const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// Writes beside the target and renames over it in one step, so a crash leaves the old file or the new one,
// never half of one and never none.
bool writePrivateFile(const QString &path, const QByteArray &content)
{
    const QString tmp = path + QStringLiteral(".new");
    // A temporary file left by an earlier failed write would make the NewOnly open fail, so it
    // goes first.
    QFile::remove(tmp);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
        return false;
    // fsync runs before the rename, so the new name never points at data still only in the cache.
    if (f.write(content) != content.size() || !f.flush() || ::fsync(f.handle()) != 0) {
        f.close();
        QFile::remove(tmp);
        return false;
    }
    f.close();
    // rename replaces the target in one step; on failure the old file stays as it was.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

// Returns empty for a missing, unopenable or oversized file alike; callers cannot tell these
// apart.
QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileSize)
        return {};
    return f.readAll();
}

// Deleters that let std::unique_ptr free OpenSSL objects on every return path of generate().
struct BioDeleter
{
    void operator()(BIO *b) const { BIO_free(b); }
};
struct PkeyDeleter
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct X509Deleter
{
    void operator()(X509 *x) const { X509_free(x); }
};
struct BnDeleter
{
    void operator()(BIGNUM *b) const { BN_free(b); }
};

QByteArray bioContents(BIO *bio)
{
    char *data = nullptr;
    // The returned bytes are copied into the QByteArray, so the BIO may be freed afterwards.
    const long len = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(len));
}

} // namespace

QByteArray Identity::fingerprintOf(const QSslCertificate &certificate)
{
    // Empty for a null certificate, otherwise the 32-byte SHA-256 of its DER encoding.
    return certificate.isNull() ? QByteArray() : fingerprintOfDer(certificate.toDer());
}

QByteArray Identity::fingerprintOfDer(const QByteArray &der)
{
    return der.isEmpty() ? QByteArray() : QCryptographicHash::hash(der, QCryptographicHash::Sha256);
}

bool Identity::load(const QString &folder, QString *error)
{
    m_folder = folder;
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot create identity folder %1").arg(folder);
        return false;
    }
    // Owner-only read, write and search; the result is not checked.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_managerId = QString::fromUtf8(readSmallFile(dir.filePath(QLatin1String(kIdFile)))).trimmed();
    const QByteArray keyPem = readSmallFile(dir.filePath(QLatin1String(kKeyFile)));
    const QByteArray certPem = readSmallFile(dir.filePath(QLatin1String(kCertFile)));
    m_key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    m_certificate = QSslCertificate(certPem, QSsl::Pem);

    // An identifier that is absent or is not a UUID is replaced and written; the existing key and
    // certificate are kept.
    if (m_managerId.isEmpty() || QUuid::fromString(m_managerId).isNull()) {
        m_managerId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!writePrivateFile(dir.filePath(QLatin1String(kIdFile)), m_managerId.toUtf8())) {
            *error = QStringLiteral("cannot write the manager identifier in %1").arg(folder);
            return false;
        }
    }
    // Both are regenerated when either is missing; the warning is logged only when a file existed
    // but did not parse.
    if (m_key.isNull() || m_certificate.isNull()) {
        if (!keyPem.isEmpty() || !certPem.isEmpty())
            qCWarning(lcLan) << "identity key or certificate unreadable; making a new one in" << folder;
        if (!generate(error))
            return false;
    }
    const QByteArray der = m_certificate.toDer();
    m_fingerprint = fingerprintOfDer(der);
    QByteArray pem = m_key.toPem();
    QString why;
    m_tls = TlsContext::create(der, pem, &why);
    // The PEM copy of the private key is overwritten once the TLS context is built from it.
    pem.fill('\0');
    if (!m_tls) {
        *error = QStringLiteral("cannot use the identity in %1 for TLS: %2").arg(folder, why);
        return false;
    }

    // Its result is not checked: an unreadable pin file shows up in m_pinsUnreadable and load()
    // still succeeds.
    loadKnown();
    return true;
}

bool Identity::generate(QString *error)
{
    // Fresh P-256 key; certificate and serial are empty objects filled in below.
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, X509Deleter> cert(X509_new());
    std::unique_ptr<BIGNUM, BnDeleter> serial(BN_new());
    if (!key || !cert || !serial) {
        *error = QStringLiteral("key generation failed");
        return false;
    }
    const QByteArray cn = QByteArrayLiteral("Tovalen ") + m_managerId.toUtf8();
    X509_NAME *name = X509_get_subject_name(cert.get());
    // Version value 2 is X.509 v3, with a 127-bit random serial. Validity starts a day back and
    // runs 30 years, and the issuer equals the subject, so the certificate is self-signed with its
    // own key.
    const bool ok = X509_set_version(cert.get(), 2) == 1
        && BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1
        && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr
        && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600) != nullptr
        && X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 365 * 24 * 3600) != nullptr
        && X509_set_pubkey(cert.get(), key.get()) == 1
        && X509_NAME_add_entry_by_txt(
               name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1, 0)
            == 1
        && X509_set_issuer_name(cert.get(), name) == 1 && X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    if (!ok) {
        *error = QStringLiteral("certificate generation failed");
        return false;
    }

    std::unique_ptr<BIO, BioDeleter> keyBio(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, BioDeleter> certBio(BIO_new(BIO_s_mem()));
    // The private key is written unencrypted (no cipher) and is protected only by the owner-only
    // file mode.
    if (PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
        || PEM_write_bio_X509(certBio.get(), cert.get()) != 1) {
        *error = QStringLiteral("cannot encode the new key");
        return false;
    }
    const QByteArray keyPem = bioContents(keyBio.get());
    const QByteArray certPem = bioContents(certBio.get());
    const QDir dir(m_folder);
    if (!writePrivateFile(dir.filePath(QLatin1String(kKeyFile)), keyPem)
        || !writePrivateFile(dir.filePath(QLatin1String(kCertFile)), certPem)) {
        *error = QStringLiteral("cannot write the key files in %1").arg(m_folder);
        return false;
    }
    // Parsed again through Qt so that a key the TLS backend cannot use fails here rather than at
    // the first connection.
    m_key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    m_certificate = QSslCertificate(certPem, QSsl::Pem);
    if (m_key.isNull() || m_certificate.isNull()) {
        *error = QStringLiteral("TLS backend rejected the new key");
        return false;
    }
    qCInfo(lcLan) << "made a new identity for manager" << m_managerId;
    return true;
}

bool Identity::loadKnown()
{
    m_known.clear();
    m_pinsUnreadable = false;
    const QString path = QDir(m_folder).filePath(QLatin1String(kKnownFile));
    // No file means no pins yet, which is not an error.
    if (!QFileInfo::exists(path))
        return true;
    // Anything short of the whole file read and understood fails closed: an attacker who could make us
    // forget pins could then pair under a known manager's identifier with a certificate of its own.
    const auto unreadable = [&](const QString &why) {
        m_known.clear();
        m_pinsUnreadable = true;
        qCWarning(lcLan).noquote() << "the list of known managers" << path
                                   << "cannot be read (" + why
                + "); it is kept as it is and managers not known yet are refused until it is reset";
        return false;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return unreadable(f.errorString());
    if (f.size() > kMaxPinFileSize)
        return unreadable(QStringLiteral("%1 bytes, more than it can ever hold").arg(f.size()));
    const QByteArray bytes = f.readAll();
    // Compares against the size seen at open; a file that shrank or grew meanwhile is refused.
    if (bytes.size() != f.size())
        return unreadable(QStringLiteral("short read"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return unreadable(parseError.errorString());
    // Entries stored as a bare fingerprint string take the file's modification time as their last
    // sighting.
    const qint64 fileTime = QFileInfo(path).lastModified().toSecsSinceEpoch();
    const QJsonObject known = doc.object();
    for (auto it = known.begin(); it != known.end(); ++it) {
        Pin pin;
        if (it.value().isString()) { // written before pins were dated
            pin.fingerprint = QByteArray::fromHex(it.value().toString().toLatin1());
            pin.lastSeen = fileTime;
        } else {
            const QJsonObject o = it.value().toObject();
            pin.fingerprint = QByteArray::fromHex(o.value(QLatin1String("fp")).toString().toLatin1());
            // A missing "seen" reads as 0, which makes the pin the oldest and never protected.
            pin.lastSeen = qint64(o.value(QLatin1String("seen")).toDouble());
            // Only a hint for keeping a connection slot: an address that does not parse is dropped.
            const QString address = o.value(QLatin1String("addr")).toString();
            if (!QHostAddress(address).isNull())
                pin.address = address;
            // Names came later: older files have none.
            pin.name = o.value(QLatin1String("name")).toString();
            pin.user = o.value(QLatin1String("user")).toString();
        }
        // Fingerprints must be 32 bytes (SHA-256); a single bad entry or an empty identifier
        // refuses the whole file.
        if (pin.fingerprint.size() != 32 || it.key().isEmpty())
            return unreadable(QStringLiteral("bad entry"));
        m_known.insert(it.key(), pin);
    }
    return true;
}

bool Identity::canPinNew(QString *why) const
{
    if (m_pinsUnreadable) {
        *why = QStringLiteral("the list of known managers cannot be read; new managers are refused");
        return false;
    }
    // Below the limit a pin always fits; at the limit there must be one pin unseen for over
    // kProtectedSeconds. With 512 pins all seen within 30 days, a new manager is refused.
    if (m_known.size() < m_maxPins)
        return true;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const Pin &p : m_known)
        if (now - p.lastSeen > kProtectedSeconds)
            return true;
    *why = QStringLiteral("no room for another known manager");
    return false;
}

bool Identity::remember(const QString &managerId, const QByteArray &fingerprint, const QString &address)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto it = m_known.find(managerId);
    if (it != m_known.end()) {
        // Another fingerprint for a pinned identifier is refused and the pin is left untouched.
        if (it->fingerprint != fingerprint)
            return false;
        // Dated to the hour: no write on every pairing.
        const bool moved = !address.isEmpty() && address != it->address;
        // A pin seen 1000 s ago at the same address is not rewritten; at 3600 s or a new address
        // it is. A failed save here still returns true.
        if (now - it->lastSeen >= 3600 || moved) {
            it->lastSeen = now;
            if (!address.isEmpty())
                it->address = address;
            saveKnown();
        }
        return true;
    }
    QString why;
    if (!canPinNew(&why)) {
        qCWarning(lcLan).noquote() << "not pinning manager" << managerId << "-" << why;
        return false;
    }
    // The least recently seen pin goes; canPinNew found one older than the protected span, so this
    // one is at least as old.
    if (m_known.size() >= m_maxPins) {
        const auto oldest = std::min_element(m_known.begin(), m_known.end(),
            [](const Pin &a, const Pin &b) { return a.lastSeen < b.lastSeen; });
        qCInfo(lcLan).noquote() << "forgetting manager" << oldest.key() << "not seen since"
                                << QDateTime::fromSecsSinceEpoch(oldest->lastSeen).toString(Qt::ISODate)
                                << "to make room";
        m_known.erase(oldest);
    }
    // Names stay empty until nameKnown() supplies them.
    m_known.insert(managerId, { fingerprint, now, address, {}, {} });
    return saveKnown();
}

QStringList Identity::lastAddresses() const
{
    QStringList out;
    // Order follows the hash, not recency.
    for (const Pin &p : m_known)
        if (!p.address.isEmpty())
            out << p.address;
    return out;
}

bool Identity::forget(const QString &managerId)
{
    if (m_pinsUnreadable)
        return false;
    // An identifier that was not pinned returns true without writing; otherwise the result is the
    // save's.
    return !m_known.remove(managerId) || saveKnown();
}

bool Identity::resetPins(QString *error)
{
    const QString path = QDir(m_folder).filePath(QLatin1String(kKnownFile));
    if (QFileInfo::exists(path)) {
        // The aside name carries the UTC time to the second, so earlier copies set aside are not
        // overwritten.
        const QString aside = path + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss"));
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
            *error = QStringLiteral("cannot move %1 aside").arg(path);
            return false;
        }
        qCWarning(lcLan).noquote() << "the list of known managers was set aside as" << aside;
    }
    // The empty list reaches disk only with the next save.
    m_known.clear();
    m_pinsUnreadable = false;
    return true;
}

bool Identity::saveKnown() const
{
    // Callers rely on this: remember() and nameKnown() then return false, and forget() stops
    // before it.
    if (m_pinsUnreadable)
        return false; // never overwrite what could not be read
    QJsonObject o;
    for (auto it = m_known.begin(); it != m_known.end(); ++it) {
        QJsonObject pin { { QStringLiteral("fp"), QString::fromLatin1(it->fingerprint.toHex()) },
            { QStringLiteral("seen"), double(it->lastSeen) } };
        // Empty fields are left out; loadKnown reads missing fields as empty.
        if (!it->address.isEmpty())
            pin.insert(QStringLiteral("addr"), it->address);
        if (!it->name.isEmpty())
            pin.insert(QStringLiteral("name"), it->name);
        if (!it->user.isEmpty())
            pin.insert(QStringLiteral("user"), it->user);
        o.insert(it.key(), pin);
    }
    if (!writePrivateFile(QDir(m_folder).filePath(QLatin1String(kKnownFile)),
            QJsonDocument(o).toJson(QJsonDocument::Compact))) {
        qCWarning(lcLan) << "cannot save the list of known managers in" << m_folder;
        return false;
    }
    return true;
}

bool Identity::forgetAll(QString *error)
{
    if (m_pinsUnreadable)
        return resetPins(error);
    // On a failed write the old pins are put back, so memory still matches the file.
    const QHash<QString, Pin> before = m_known;
    m_known.clear();
    if (!saveKnown()) {
        m_known = before;
        *error = QStringLiteral("cannot write the list of known managers in %1").arg(m_folder);
        return false;
    }
    qCInfo(lcLan) << "forgot all" << before.size() << "known managers";
    return true;
}

QList<KnownManager> Identity::knownManagers() const
{
    QList<KnownManager> out;
    out.reserve(m_known.size());
    for (auto it = m_known.begin(); it != m_known.end(); ++it)
        out.append({ it.key(), it->name, it->user, it->fingerprint,
            QDateTime::fromSecsSinceEpoch(it->lastSeen, Qt::UTC) });
    return out;
}

namespace {

// Names come from the peer: printable characters only, and short, so a list and a terminal show them as
// they are and the pin file keeps its bound.
constexpr int kMaxNameLength = 64;

QString cleanName(const QString &name)
{
    QList<uint> kept;
    // Drops every non-printable code point, newlines and controls included, then trims.
    for (const uint c : name.toUcs4())
        if (QChar::isPrint(char32_t(c)))
            kept.append(c);
    QString out
        = QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size()).trimmed();
    // Never half of a surrogate pair.
    if (out.size() > kMaxNameLength)
        out.truncate(out.at(kMaxNameLength - 1).isHighSurrogate() ? kMaxNameLength - 1 : kMaxNameLength);
    return out;
}

} // namespace

bool Identity::nameKnown(const QString &managerId, const QString &managerName, const QString &userName)
{
    const auto it = m_known.find(managerId);
    if (it == m_known.end())
        return false;
    // An empty incoming name keeps the stored one; a non-empty one is cleaned and can clean down
    // to empty, which then replaces it.
    const QString name = managerName.isEmpty() ? it->name : cleanName(managerName);
    const QString user = userName.isEmpty() ? it->user : cleanName(userName);
    // Unchanged names cause no write.
    if (name == it->name && user == it->user)
        return true;
    it->name = name;
    it->user = user;
    return saveKnown();
}

// Running time depends only on the length, not on where the bytes differ; sizes that differ return
// at once.
bool equalConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace tethering
