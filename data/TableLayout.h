#pragma once

#include <QList>
#include <QString>

enum class FieldType { AutoInc, Text, Integer, LargeInt, Boolean, DateTime };

struct FieldDef
{
    QString name;
    FieldType type;
    int size = 0; // characters, for Text only
};

// The fixed shape of one table: its file, its fields in the order the program
// addresses them by position, and the field it is ordered by.
struct TableLayout
{
    QString fileName; // "History.cds"
    QString tableName; // "History"
    QList<FieldDef> fields;
    QString indexField;
    bool ownerOnly = false; // the file holds passwords (every table file is its owner's alone)

    int fieldIndex(const QString &name) const;
    // The size of a text field: the most characters its input boxes take.
    int textSize(const QString &name) const;
};

namespace Layouts {
const TableLayout &users(); // ConfigUsers.cds
const TableLayout &options(); // Options.cds
const TableLayout &favorites(); // Favorites.cds
const TableLayout &history(); // History.cds
const TableLayout &cloudLog(); // DrvAudt.cds
const TableLayout &mailAccounts(); // EMailCfg.cds
const TableLayout &addresses(); // EMailAddr.cds
QList<const TableLayout *> all();
} // namespace Layouts
