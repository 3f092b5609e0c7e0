#pragma once

#include <QSslConfiguration>
#include <QString>

// TLS for the mail servers: certificates are always verified, against the
// system's roots or, when Tovalen.ini in the program folder names one under
// Mail/CAFile, against that file's certificates only.
QSslConfiguration mailSslConfiguration(const QString &rootPath);

// The CA file named in Tovalen.ini, empty when none is set.
QString mailCaFile(const QString &rootPath);
