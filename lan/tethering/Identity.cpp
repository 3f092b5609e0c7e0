#include "lan/tethering/Identity.h"

#include "lan/tethering/Logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QUuid>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace tethering {

namespace {

constexpr auto kIdFile = "manager-id";
constexpr auto kKeyFile = "key.pem";
constexpr auto kCertFile = "cert.pem";
constexpr auto kKnownFile = "known-peers.json";
constexpr qint64 kMaxFileSize = 256 * 1024;

const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// Writes beside the target and renames over it, so a crash never leaves half a key behind.
bool writePrivateFile(const QString &path, const QByteArray &content)
{
    const QString tmp = path + QStringLiteral(".new");
    QFile::remove(tmp);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
        return false;
    if (f.write(content) != content.size() || !f.flush()) {
        f.close();
        QFile::remove(tmp);
        return false;
    }
    f.close();
    QFile::remove(path);
    return QFile::rename(tmp, path);
}

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileSize)
        return {};
    return f.readAll();
}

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
    const long len = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(len));
}

} // namespace

QByteArray Identity::fingerprintOf(const QSslCertificate &certificate)
{
    return certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
}

bool Identity::load(const QString &folder, QString *error)
{
    m_folder = folder;
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot create identity folder %1").arg(folder);
        return false;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_managerId = QString::fromUtf8(readSmallFile(dir.filePath(QLatin1String(kIdFile)))).trimmed();
    const QByteArray keyPem = readSmallFile(dir.filePath(QLatin1String(kKeyFile)));
    const QByteArray certPem = readSmallFile(dir.filePath(QLatin1String(kCertFile)));
    m_key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    m_certificate = QSslCertificate(certPem, QSsl::Pem);

    if (m_managerId.isEmpty() || QUuid::fromString(m_managerId).isNull()) {
        m_managerId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!writePrivateFile(dir.filePath(QLatin1String(kIdFile)), m_managerId.toUtf8())) {
            *error = QStringLiteral("cannot write the manager identifier in %1").arg(folder);
            return false;
        }
    }
    if (m_key.isNull() || m_certificate.isNull()) {
        if (!keyPem.isEmpty() || !certPem.isEmpty())
            qCWarning(lcLan) << "identity key or certificate unreadable; making a new one in" << folder;
        if (!generate(error))
            return false;
    }
    m_fingerprint = fingerprintOf(m_certificate);

    m_known.clear();
    const QJsonObject known
        = QJsonDocument::fromJson(readSmallFile(dir.filePath(QLatin1String(kKnownFile)))).object();
    for (auto it = known.begin(); it != known.end(); ++it) {
        const QByteArray fp = QByteArray::fromHex(it.value().toString().toLatin1());
        if (fp.size() == 32)
            m_known.insert(it.key(), fp);
    }
    return true;
}

bool Identity::generate(QString *error)
{
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, X509Deleter> cert(X509_new());
    std::unique_ptr<BIGNUM, BnDeleter> serial(BN_new());
    if (!key || !cert || !serial) {
        *error = QStringLiteral("key generation failed");
        return false;
    }
    const QByteArray cn = QByteArrayLiteral("Tovalen ") + m_managerId.toUtf8();
    X509_NAME *name = X509_get_subject_name(cert.get());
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
    m_key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    m_certificate = QSslCertificate(certPem, QSsl::Pem);
    if (m_key.isNull() || m_certificate.isNull()) {
        *error = QStringLiteral("TLS backend rejected the new key");
        return false;
    }
    qCInfo(lcLan) << "made a new identity for manager" << m_managerId;
    return true;
}

void Identity::remember(const QString &managerId, const QByteArray &fingerprint)
{
    if (m_known.value(managerId) == fingerprint)
        return;
    m_known.insert(managerId, fingerprint);
    saveKnown();
}

void Identity::forget(const QString &managerId)
{
    if (m_known.remove(managerId))
        saveKnown();
}

void Identity::saveKnown() const
{
    QJsonObject o;
    for (auto it = m_known.begin(); it != m_known.end(); ++it)
        o.insert(it.key(), QString::fromLatin1(it.value().toHex()));
    if (!writePrivateFile(QDir(m_folder).filePath(QLatin1String(kKnownFile)),
            QJsonDocument(o).toJson(QJsonDocument::Compact)))
        qCWarning(lcLan) << "cannot save the list of known managers in" << m_folder;
}

QByteArray pairingProof(const QString &password, char role, const QByteArray &nonceInitiator,
    const QByteArray &nonceResponder, const QByteArray &fpInitiator, const QByteArray &fpResponder)
{
    const QByteArray key = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key);
    mac.addData(QByteArrayLiteral("tovalen-pair-v1"));
    mac.addData(QByteArray(1, role));
    mac.addData(nonceInitiator);
    mac.addData(nonceResponder);
    mac.addData(fpInitiator);
    mac.addData(fpResponder);
    return mac.result();
}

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
