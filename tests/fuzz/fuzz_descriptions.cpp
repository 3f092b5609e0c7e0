// Resource descriptions as a paired peer may send them: the kind, the sender split off, and the name a
// received file or picture is saved under. Whatever comes in, the saved name stays a bare name in its folder.
//
// Input: the description as UTF-8.

#include "lan/MessageCatalogue.h"

#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void bareNameHolds(const QString &name)
{
    const QString bare = Catalogue::bareFileName(name);
    check(bare != QLatin1String(".") && bare != QLatin1String(".."));
    check(!bare.contains(QLatin1Char('/')) && !bare.contains(QLatin1Char('\\'))
        && !bare.contains(QLatin1Char(':')));
    for (const QChar c : bare)
        check(c.category() != QChar::Other_Control);
    check(bare == bare.trimmed());
    check(Catalogue::bareFileName(bare) == bare); // already bare
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString description = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    bareNameHolds(description);
    switch (Catalogue::kindOf(description)) {
    case Catalogue::Kind::Photo: {
        const Catalogue::PhotoHeader h = Catalogue::splitPhoto(description.mid(5));
        if (h.split) {
            check(description.mid(5).startsWith(h.name + QLatin1String(" - ")));
            bareNameHolds(h.name);
        }
        break;
    }
    case Catalogue::Kind::File: {
        const Catalogue::FileHeader h = Catalogue::splitFile(description.mid(4));
        if (h.split) {
            check(description.mid(4).startsWith(h.left + QLatin1Char('-')));
            check(!h.sender.contains(QLatin1Char('-')));
            bareNameHolds(h.left);
        }
        break;
    }
    case Catalogue::Kind::Text:
    case Catalogue::Kind::EMail:
    case Catalogue::Kind::None:
        break;
    }
    return 0;
}
