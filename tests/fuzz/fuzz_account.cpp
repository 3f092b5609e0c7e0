// Mail account payloads as a paired peer may send them: the bytes decoded into lines (any of UTF-8 or UTF-16
// with a byte-order mark, any line ends), and an account encoded and decoded again keeping every value.
//
// Input: one byte choosing the check (even: the bytes are a payload; odd: they are the eleven values of an
// account, split at NUL bytes), then the bytes.

#include "lan/MessageCatalogue.h"

#include <algorithm>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void payload(const QByteArray &bytes)
{
    const QStringList lines = Catalogue::decodeLines(bytes);
    for (const QString &line : lines)
        check(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
    // Lines that came in decode the same once written out again (unless they hold what UTF-8 cannot carry, or
    // a byte-order mark where one is taken as such).
    const bool plain = std::all_of(lines.begin(), lines.end(), [](const QString &l) {
        return l.isValidUtf16();
    }) && !(!lines.isEmpty() && lines.first().startsWith(QChar(0xFEFF)));
    if (plain)
        check(Catalogue::decodeLines(Catalogue::encodeLines(lines)) == lines);
}

void account(const QByteArray &bytes)
{
    QStringList values;
    for (const QByteArray &f : bytes.split('\0')) {
        QString v = QString::fromUtf8(f);
        v.remove(QLatin1Char('\r'));
        v.remove(QLatin1Char('\n'));
        values << v;
    }
    while (values.size() < 11)
        values << QString();
    Catalogue::Account a;
    a.accountName = values[0];
    a.popServer = values[1];
    a.popPort = values[2].size();
    a.popAccount = values[3];
    a.popPassword = values[4];
    a.emailAddress = values[5];
    a.smtpServer = values[6];
    a.smtpPort = values[7].size();
    a.smtpType = values[8];
    a.smtpAccount = values[9];
    a.smtpPassword = values[10];
    const QStringList sent = Catalogue::accountLines(a);
    check(sent.size() == 12 && sent.first() == Catalogue::kAccountMarker);
    check(Catalogue::decodeLines(Catalogue::encodeLines(sent)) == sent);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    if (data[0] & 1)
        account(bytes);
    else
        payload(bytes);
    return 0;
}
