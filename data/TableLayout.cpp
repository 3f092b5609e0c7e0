/*
 * Defines the fixed field layouts of the program's tables and looks fields up in them by name.
 * Each layout is built once, on first call, as a function-local static and returned by reference,
 * so every caller shares the same object. Small helpers build the field definitions, and each
 * layout puts the auto-increment ID field first. all() gathers pointers to every layout.
 */
#include "data/TableLayout.h"

// Compares names exactly, letter case significant, and returns the position of the first match or
// -1. For example, "ID" is 0 in every layout here.
int TableLayout::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name == name)
            return i;
    }
    return -1;
}

// Returns 0 both for an unknown name and for a field that is not text. On users(), "UserName"
// gives 50 and "UserActive" gives 0.
int TableLayout::textSize(const QString &name) const
{
    const int i = fieldIndex(name);
    return i >= 0 && fields[i].type == FieldType::Text ? fields[i].size : 0;
}

namespace Layouts {

namespace {
// Placed first in every layout below, which keeps it at position 0, where Table expects the ID.
FieldDef id()
{
    return { QStringLiteral("ID"), FieldType::AutoInc };
}
// Only text fields are given a size; the other helpers leave it at its default.
FieldDef text(const char *name, int size)
{
    return { QString::fromLatin1(name), FieldType::Text, size };
}
FieldDef integer(const char *name)
{
    return { QString::fromLatin1(name), FieldType::Integer };
}
FieldDef boolean(const char *name)
{
    return { QString::fromLatin1(name), FieldType::Boolean };
}
} // namespace

const TableLayout &users()
{
    static const TableLayout l { QStringLiteral("ConfigUsers.cds"), QStringLiteral("ConfigUsers"),
        { id(), text("UserName", 50), boolean("UserActive"), text("DateCreated", 25) },
        QStringLiteral("UserName") };
    return l;
}

const TableLayout &options()
{
    // Built in a lambda because the numbered address fields need a loop. The field order fixes
    // each field's position.
    static const TableLayout l = [] {
        TableLayout t { QStringLiteral("Options.cds"), QStringLiteral("Options"), {},
            QStringLiteral("LocalUser") };
        t.fields = { id(), text("LocalUser", 50), text("StrRemoteUser", 50), integer("StyleIndx"),
            text("SaveFileFldr", 200), text("SavAudioFile", 200), text("Font", 50), integer("FontSize"),
            boolean("FontBold"), boolean("FontItalic"), { QStringLiteral("FontColor"), FieldType::LargeInt },
            text("LastUpdated", 26), boolean("ByPassList"), text("FromEMail", 50) };
        // Appends ToEMail1 through ToEMail10, each 50 long, after FromEMail and before UseEMail.
        for (int i = 1; i <= 10; ++i)
            t.fields.append({ QStringLiteral("ToEMail%1").arg(i), FieldType::Text, 50 });
        t.fields.append(boolean("UseEMail"));
        t.fields.append(integer("NumGMailRead"));
        return t;
    }();
    return l;
}

const TableLayout &favorites()
{
    // Indexing on ID orders these rows by their ID.
    static const TableLayout l { QStringLiteral("Favorites.cds"), QStringLiteral("Favorites"),
        { id(), text("FileName", 50), text("FilePath", 200), text("DateCreated", 25) },
        QStringLiteral("ID") };
    return l;
}

const TableLayout &history()
{
    static const TableLayout l { QStringLiteral("History.cds"), QStringLiteral("History"),
        { id(), text("FileName", 50), text("FilePath", 200), text("SentRecvd", 1), text("RemoteUser", 50),
            text("DateCreated", 25) },
        QStringLiteral("ID") };
    return l;
}

const TableLayout &cloudLog()
{
    static const TableLayout l { QStringLiteral("DrvAudt.cds"), QStringLiteral("DrvAudt"),
        { id(), text("FileName", 50), text("FileDesc", 150), text("FilePath", 200), text("SentRecv", 1),
            text("SourceDst", 20), text("DateSentRecv", 26), text("Extra", 200), text("UserID", 25),
            text("UserName", 25), { QStringLiteral("DateCreated"), FieldType::DateTime } },
        QStringLiteral("ID") };
    return l;
}

const TableLayout &mailAccounts()
{
    static const TableLayout l { QStringLiteral("EMailCfg.cds"), QStringLiteral("EMailCfg"),
        { id(), text("AccountName", 20), text("POPServer", 50), integer("POPPort"), text("POPAccount", 50),
            text("POPPassword", 20), text("EMailAddress", 50), text("SMTPServer", 50), integer("SMTPPort"),
            text("SMTPType", 12), text("SMTPAccount", 50), text("SMTPPassword", 20),
            text("LastUpdated", 24) },
        QStringLiteral("AccountName"), true };
    return l;
}

const TableLayout &addresses()
{
    static const TableLayout l { QStringLiteral("EMailAddr.cds"), QStringLiteral("EMailAddr"),
        { id(), text("EMailName", 150), text("EMailAddr", 150), text("DateCreated", 25),
            { QStringLiteral("LastUpdated"), FieldType::DateTime } },
        QStringLiteral("ID") };
    return l;
}

// Calling this builds any layout not yet made. The pointers remain valid for the rest of the
// program because they point at statics.
QList<const TableLayout *> all()
{
    return { &users(), &options(), &favorites(), &history(), &cloudLog(), &mailAccounts(), &addresses() };
}

} // namespace Layouts
