#pragma once

#include "data/TableLayout.h"

#include <QString>

#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

// One table of fixed layout kept in its own file, with a cursor over its rows
// in the order of the index field.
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
    void first();
    void next();
    bool eof() const;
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

    // Hooks: a new row was begun; a row is about to be saved.
    std::function<void(Table &)> onNewRecord;
    std::function<void(Table &)> beforePost;

private:
    enum class State { Browse, Insert, Edit };
    struct Row
    {
        qint64 id = 0;
        QVariantList values; // one per field, ID included
    };

    void requireOpen() const;
    void requireCurrent() const;
    void openConnection(const QString &path);
    void checkLayout();
    void loadRows() const;
    // Rows are read from the file the first time the cursor or a row is needed.
    void ensureLoaded() const;
    void sortRows() const;
    int insertSorted(Row row);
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
    mutable std::vector<Row> m_rows;
    mutable bool m_loaded = false;
    mutable int m_fileCount = -1; // counted in the file while the rows are not loaded
    mutable int m_pos = -1;
    mutable bool m_eof = true;
    State m_state = State::Browse;
    Row m_buffer;
};

// A list entry that stands for a table row ends with " - " and the row's ID: the number after the
// entry's last "-". nullopt when none follows.
std::optional<qint64> entryRowId(const QString &entry);
