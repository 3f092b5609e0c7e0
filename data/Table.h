#pragma once

#include "data/TableLayout.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

// One row as the table held it when read: its values by field name or position.
class TableRow
{
public:
    TableRow(const TableLayout &layout, QVariantList values);

    qint64 id() const;
    QVariant field(int position) const;
    QVariant field(const QString &name) const;
    QString text(const QString &name) const { return field(name).toString(); }
    const QVariantList &values() const { return m_values; }

private:
    const TableLayout *m_layout;
    QVariantList m_values; // one per field, ID first
};

// One table of fixed layout kept in its own file. Its rows are read as a
// list (rows()) and changed by ID (insert(), update(), remove()); the form
// that edits one record at a time uses the cursor, in the order of the index
// field.
//
// The file is an SQLite database holding one table named after the layout.
// Every save and every delete is committed to the file before the call
// returns, so a program that is killed keeps what it did. A file that exists
// but is not a table of this layout is refused with an error that names the
// file and the cause; it is never written to. A new file is built under a
// temporary name and renamed into place once whole. Text is stored whole:
// a field's size is the limit of the input boxes bound to it.
class Table
{
public:
    explicit Table(const TableLayout &layout);
    ~Table();
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    const TableLayout &layout() const { return m_layout; }
    QString filePath() const { return m_path; }

    // Creates an empty table file at path and opens it. The file must not exist.
    void createEmpty(const QString &path);
    void open(const QString &path);
    void close();
    bool isOpen() const { return m_open; }

    // Orders the rows by the field (ascending, ties by ID); the cursor follows.
    void setIndexField(const QString &name);
    QString indexField() const { return m_indexField; }

    // Counts in the file until the rows are first needed.
    int recordCount() const;
    bool isEmpty() const;
    // The field values (ID first) of at most count rows that follow the row
    // with ID afterId in index order (from the first row when no row has that
    // ID, e.g. 0). Read straight from the file while the rows are not loaded
    // yet, so a long list can be shown a chunk at a time without loading the table.
    QList<QVariantList> rowsAfter(qint64 afterId, int count) const;

    // Every row in index order. A copy: walks may overlap, and the table may
    // change while one is under way.
    QList<TableRow> rows() const;
    // insert(), update() and remove() save to the file at once, like post(),
    // and leave the cursor on the row it was on (a removed current row gives
    // way to the one after it, as with deleteCurrent()). They are refused
    // while a row is being edited, and refuse unknown fields and the ID.
    //
    // Adds a row of these fields (the others empty, or as onNewRecord sets
    // them) and returns its ID.
    qint64 insert(const QVariantMap &fields);
    // Changes these fields of the row with this ID; false when there is none.
    bool update(qint64 id, const QVariantMap &fields);
    // Deletes the row with this ID; false when there is none.
    bool remove(qint64 id);

    // The cursor: one current row, and one row being edited or begun.
    // Walks go through rows(); the cursor stands on the row a form shows.
    void first();
    // Finds the first row, in index order, whose field equals value exactly
    // (letter case significant) and makes it current.
    bool locate(const QString &fieldName, const QVariant &value);
    // Makes the row with this ID current.
    bool locateId(qint64 id);

    void append();
    void edit();
    void cancel();
    bool isEditing() const { return m_state != State::Browse; }
    void setField(int position, const QVariant &value);
    void setField(const QString &name, const QVariant &value);
    QVariant field(int position) const;
    QVariant field(const QString &name) const;
    QString text(const QString &name) const { return field(name).toString(); }
    qint64 id() const;
    // Saves the new or edited row to the file at once. When that fails the
    // pending row is dropped, the table is back in browse mode as it was, and
    // StorageError says why.
    void post();
    void deleteCurrent();
    // Deletes every row in one statement, durable at once like any delete.
    void deleteAll();
    // Rows are written as they are saved; kept for callers that ask for a write.
    void flush();

    // A new row was begun (by append() or insert()): sets its defaults.
    std::function<void(Table &)> onNewRecord;

private:
    enum class State { Browse, Insert, Edit };
    struct Row
    {
        qint64 id = 0;
        QVariantList values; // one per field, ID included
    };

    void requireOpen() const;
    void requireCurrent() const;
    void requireBrowsing() const;
    void openConnection(const QString &path);
    void checkLayout();
    void loadRows() const;
    // Rows are read from the file the first time the cursor or a row is needed.
    void ensureLoaded() const;
    void sortRows() const;
    int insertSorted(Row row);
    int indexOfId(qint64 id) const;
    qint64 currentId() const;
    void returnTo(qint64 id);
    void applyFields(Row &row, const QVariantMap &fields) const;
    // Saves the row to the file and into the loaded rows; returns its index there.
    int writeRow(Row row, bool isNew);
    void deleteFromFile(qint64 id);
    void eraseAt(int index);
    bool rowLess(const Row &a, const Row &b) const;
    QVariant normalise(int position, const QVariant &value) const;
    QVariant fromStorage(int position, const QVariant &value) const;
    QVariant toStorage(int position, const QVariant &value) const;
    [[noreturn]] void fail(const QString &cause) const;
    int checkedPosition(const QString &name) const;

    const TableLayout &m_layout;
    QString m_path;
    QString m_connection;
    QString m_indexField;
    int m_indexPos = 0;
    bool m_open = false;
    // The rows are read from the file the first time they are needed.
    mutable std::vector<Row> m_rows;
    mutable bool m_loaded = false;
    mutable int m_fileCount = -1; // counted in the file while the rows are not loaded
    // The cursor: an index into m_rows (0 until the rows are loaded: the first row).
    int m_pos = -1;
    State m_state = State::Browse;
    Row m_buffer;
};

// A list entry that stands for a table row ends with " - " and the row's ID: the number after the
// entry's last "-". nullopt when none follows.
std::optional<qint64> entryRowId(const QString &entry);
