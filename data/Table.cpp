/*
 * Keeps one SQLite file per table layout, opened through its own named Qt SQL connection and
 * checked against the layout before use. Rows are read into memory only when first needed, then
 * kept sorted by the index field with the ID breaking ties. A cursor and an edit buffer support
 * the append or edit, setField, post sequence. insert, update and remove work by ID and need
 * browse mode. Every write goes to the file first and updates the in-memory copy only after it
 * succeeds. Failures throw StorageError, most naming the file.
 */
#include "data/Table.h"

#include "common/Errors.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Marks our files so that an unrelated SQLite database is not taken for a table.
constexpr int kApplicationId = 0x54564C4E; // "TVLN"
constexpr int kFormatVersion = 1;

QString declaredType(const FieldDef &f)
{
    // AutoInc becomes SQLite's row-id alias, so the file assigns each new row's ID; a Text field
    // declares its size, as in TEXT(40).
    switch (f.type) {
    case FieldType::AutoInc:
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case FieldType::Text:
        return QStringLiteral("TEXT(%1)").arg(f.size);
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::LargeInt:
        return QStringLiteral("BIGINT");
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::DateTime:
        return QStringLiteral("DATETIME");
    }
    return {};
}

// What PRAGMA table_info reports for a column we declared.
QString reportedType(const FieldDef &f)
{
    // table_info reports only the declared type name, so the AutoInc column reads back as INTEGER
    // and never with its key constraints.
    return f.type == FieldType::AutoInc ? QStringLiteral("INTEGER") : declaredType(f);
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Qt registers connections globally by name, so each Table needs a distinct one; the atomic
// counter gives "tovalen-table-0", "tovalen-table-1" and so on across threads.
QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("tovalen-table-%1").arg(counter.fetchAndAddRelaxed(1));
}

// A rename is durable only once the folder that holds the name is synced.
void syncFolderOf(const QString &path)
{
    // If the folder cannot be opened, the sync is skipped without an error.
    const int fd
        = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// The row keeps the layout's address, so the layout must outlive the row.
TableRow::TableRow(const TableLayout &layout, QVariantList values)
    : m_layout(&layout)
    , m_values(std::move(values))
{ }

qint64 TableRow::id() const
{
    // An empty value list gives an invalid QVariant here, which reads as ID 0.
    return m_values.value(0).toLongLong();
}

QVariant TableRow::field(int position) const
{
    if (position < 0 || position >= m_values.size())
        throw StorageError(
            QStringLiteral("The table %1 has no field %2.").arg(m_layout->tableName).arg(position));
    return m_values[position];
}

QVariant TableRow::field(const QString &name) const
{
    const int position = m_layout->fieldIndex(name);
    if (position < 0)
        throw StorageError(QStringLiteral("The table %1 has no field %2.").arg(m_layout->tableName, name));
    return m_values[position];
}

Table::Table(const TableLayout &layout)
    : m_layout(layout)
    , m_indexField(QStringLiteral("ID"))
{ }

Table::~Table()
{
    close();
}

// Always throws; the message names m_path, which is why callers set m_path to the target before
// failing.
void Table::fail(const QString &cause) const
{
    throw StorageError(QStringLiteral("Cannot use the table file \"%1\": %2").arg(m_path, cause));
}

void Table::requireOpen() const
{
    if (!m_open)
        throw StorageError(QStringLiteral("The table %1 is not open.").arg(m_layout.tableName));
}

// In insert or edit mode the buffer is the current row, so the cursor position is checked only
// while browsing.
void Table::requireCurrent() const
{
    requireOpen();
    ensureLoaded();
    if (m_state == State::Browse && (m_pos < 0 || m_pos >= int(m_rows.size())))
        throw StorageError(QStringLiteral("The table %1 has no current row.").arg(m_layout.tableName));
}

void Table::requireBrowsing() const
{
    requireOpen();
    if (m_state != State::Browse)
        throw StorageError(QStringLiteral("The table %1 is being edited.").arg(m_layout.tableName));
}

void Table::openConnection(const QString &path)
{
    m_path = path;
    m_connection = nextConnectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    // Never let SQLite create a file behind our back: open() and createEmpty() decide.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    // The connection name is removed before throwing so that it is not left registered; the handle
    // is cleared first because Qt removes a connection cleanly only when no copies of it are
    // alive.
    if (!db.open()) {
        const QString cause = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        fail(cause);
    }
    // Every commit reaches the disk before it returns, whatever the SQLite build's default.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA synchronous = FULL"))) {
        const QString cause = q.lastError().text();
        q = QSqlQuery();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        m_connection.clear();
        fail(cause);
    }
}

// Builds an empty table file for the layout and opens it; this refuses to overwrite anything.
void Table::createEmpty(const QString &path)
{
    close();
    m_path = path;
    // exists() follows links, so a dangling link reports false; isSymLink() catches that case.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        fail(QStringLiteral("the file exists already"));
    // The table is built under a temporary name beside the target and renamed
    // into place whole: a run that dies half-way leaves no file that later
    // starts would refuse.
    QString partial;
    {
        QTemporaryFile file(path + QStringLiteral(".new-XXXXXX"));
        // Without this, the QTemporaryFile would delete the partial file when the block ends and
        // closes it.
        file.setAutoRemove(false);
        if (!file.open())
            fail(file.errorString());
        partial = file.fileName();
        // Every table is its owner's alone: History, Favorites and the address book say as much about
        // the user as the accounts do.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Removes the partial file and its journal, points m_path back at the target so the error
    // names it, and throws.
    auto discard = [&](const QString &cause) {
        if (!m_connection.isEmpty()) {
            QSqlDatabase::removeDatabase(m_connection);
            m_connection.clear();
        }
        QFile::remove(partial);
        QFile::remove(partial + QStringLiteral("-journal"));
        m_path = path;
        fail(cause);
    };
    try {
        // When the connection cannot open, only the empty partial file needs removing.
        openConnection(partial);
    } catch (const StorageError &) {
        QFile::remove(partial);
        m_path = path;
        throw;
    }
    {
        // Fetches the registered connection without opening it again.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QStringList columns;
        for (const FieldDef &f : m_layout.fields)
            columns << quoted(f.name) + QLatin1Char(' ') + declaredType(f);
        // The application id and version written here are exactly what checkLayout() demands on
        // every later open.
        const QStringList statements {
            QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId),
            QStringLiteral("PRAGMA user_version = %1").arg(kFormatVersion),
            QStringLiteral("CREATE TABLE %1 (%2)")
                .arg(quoted(m_layout.tableName), columns.join(QStringLiteral(", "))),
        };
        QString cause;
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            if (!q.exec(sql)) {
                cause = q.lastError().text();
                break;
            }
        }
        db.close();
        if (!cause.isEmpty()) {
            db = QSqlDatabase();
            discard(cause);
        }
    }
    // The block above has destroyed its handle copy, so the connection can be removed cleanly
    // before the rename.
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
    // rename() never replaces a file that appeared meanwhile.
    QFile made(partial);
    // QFile::rename fails when the destination exists, so a file made meanwhile by someone else is
    // kept.
    if (!made.rename(path))
        discard(made.errorString());
    syncFolderOf(path);
    // The new file is reopened through open(), so it passes the same layout check as any other
    // file.
    open(path);
    // A fresh table is known to be empty, so it is marked loaded without reading; first() then
    // leaves the cursor at -1.
    m_rows.clear();
    m_loaded = true;
    m_fileCount = -1;
    first();
}

void Table::open(const QString &path)
{
    close();
    m_path = path;
    const QFileInfo info(path);
    if (!info.exists())
        fail(QStringLiteral("the file does not exist"));
    // Directories and other non-regular entries are refused; QFileInfo follows links, so a link to
    // a regular file is accepted.
    if (!info.isFile())
        fail(QStringLiteral("it is not a regular file"));
    // A table made by an older copy may be readable by others: it is tightened before it is read.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Only the group and other bits are removed and the owner's are kept; a failure to change them
    // is not reported.
    if (QFile::permissions(path) & others)
        QFile::setPermissions(path, QFile::permissions(path) & ~others);
    openConnection(path);
    try {
        // On a failed check the table stays closed and the connection name is removed before the
        // error goes on to the caller.
        checkLayout();
        m_open = true;
        m_loaded = false;
        // On the first row, whenever the rows are read.
        m_pos = 0;
    } catch (...) {
        m_open = false;
        QSqlDatabase::removeDatabase(m_connection);
        throw;
    }
}

// Rejects a file unless its application id and version match exactly and its columns match the
// layout one by one, in order, by name and by type ignoring case.
void Table::checkLayout()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // An empty error text with no result row is reported as "not a table file"; otherwise SQLite's
    // own message is passed on.
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next())
        fail(
            q.lastError().text().isEmpty() ? QStringLiteral("it is not a table file") : q.lastError().text());
    if (q.value(0).toInt() != kApplicationId)
        fail(QStringLiteral("it is not a Tovalen table file"));
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next() || q.value(0).toInt() != kFormatVersion)
        fail(QStringLiteral("its format version is not supported"));

    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(m_layout.tableName))))
        fail(q.lastError().text());
    int position = 0;
    while (q.next()) {
        if (position >= m_layout.fields.size())
            fail(QStringLiteral("it has more fields than the %1 layout").arg(m_layout.tableName));
        const FieldDef &f = m_layout.fields[position];
        const QString name = q.value(1).toString();
        const QString type = q.value(2).toString();
        if (name != f.name || type.compare(reportedType(f), Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("field %1 is %2 %3, expected %4 %5")
                     .arg(position)
                     .arg(name, type, f.name, reportedType(f)));
        ++position;
    }
    // table_info returns no rows for a table that does not exist, which is caught here.
    if (position == 0)
        fail(QStringLiteral("it holds no %1 table").arg(m_layout.tableName));
    if (position != m_layout.fields.size())
        fail(QStringLiteral("it has fewer fields than the %1 layout").arg(m_layout.tableName));
}

// The members it sets are mutable, so const readers can load on demand; a closed table stays
// unloaded. Once loaded, the row list gives the count, so the cached file count is dropped.
void Table::ensureLoaded() const
{
    if (m_loaded || !m_open)
        return;
    loadRows();
    m_loaded = true;
    m_fileCount = -1;
}

void Table::loadRows() const
{
    m_rows.clear();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Rows come back in ID order and are then re-sorted when another index field is set.
    if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2")
                    .arg(quoted(m_layout.tableName), quoted(QStringLiteral("ID")))))
        fail(q.lastError().text());
    const int n = int(m_layout.fields.size());
    while (q.next()) {
        Row row;
        row.values.reserve(n);
        for (int i = 0; i < n; ++i)
            row.values.append(fromStorage(i, q.value(i)));
        row.id = row.values[0].toLongLong();
        m_rows.push_back(std::move(row));
    }
    sortRows();
}

void Table::close()
{
    // Nothing to release when the table is neither open nor holding a connection.
    if (!m_open && m_connection.isEmpty())
        return;
    m_open = false;
    m_loaded = false;
    m_fileCount = -1;
    m_rows.clear();
    m_pos = -1;
    m_state = State::Browse;
    if (!m_connection.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        m_connection.clear();
    }
}

// An unknown name throws before anything changes. After the re-sort the cursor is put back on the
// same row by ID; a table not yet loaded has no rows to sort, and loadRows() sorts them later.
void Table::setIndexField(const QString &name)
{
    const int pos = m_layout.fieldIndex(name);
    if (pos < 0)
        throw StorageError(QStringLiteral("The table %1 has no field %2.").arg(m_layout.tableName, name));
    m_indexField = name;
    m_indexPos = pos;
    const qint64 current = currentId();
    sortRows();
    if (current >= 0)
        locateId(current);
}

// Nulls sort first, text compares case-sensitively, and equal keys fall back to ID, so the order
// is total: names "b", null, "a" sort as null, "a", "b".
bool Table::rowLess(const Row &a, const Row &b) const
{
    const QVariant &x = a.values[m_indexPos];
    const QVariant &y = b.values[m_indexPos];
    if (x.isNull() != y.isNull())
        return x.isNull();
    if (!x.isNull()) {
        int c = 0;
        switch (m_layout.fields[m_indexPos].type) {
        case FieldType::Text:
            c = x.toString().compare(y.toString(), Qt::CaseSensitive);
            break;
        case FieldType::DateTime:
            c = x.toDateTime() < y.toDateTime() ? -1 : (y.toDateTime() < x.toDateTime() ? 1 : 0);
            break;
        default:
            c = x.toLongLong() < y.toLongLong() ? -1 : (y.toLongLong() < x.toLongLong() ? 1 : 0);
        }
        if (c != 0)
            return c < 0;
    }
    return a.id < b.id;
}

void Table::sortRows() const
{
    if (m_indexPos == 0)
        return; // loaded and appended in ID order already
    std::stable_sort(
        m_rows.begin(), m_rows.end(), [this](const Row &a, const Row &b) { return rowLess(a, b); });
}

int Table::insertSorted(Row row)
{
    // Because ties are broken by ID, upper_bound finds the one sorted place; the returned index is
    // the new row's position.
    auto at = std::upper_bound(
        m_rows.begin(), m_rows.end(), row, [this](const Row &a, const Row &b) { return rowLess(a, b); });
    at = m_rows.insert(at, std::move(row));
    return int(at - m_rows.begin());
}

int Table::recordCount() const
{
    requireOpen();
    if (m_loaded)
        return int(m_rows.size());
    // The count query is cached until the rows are loaded; every write path loads them first, so
    // the cache cannot go stale inside this object.
    if (m_fileCount < 0) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(m_layout.tableName))) || !q.next())
            fail(q.lastError().text());
        m_fileCount = q.value(0).toInt();
    }
    return m_fileCount;
}

bool Table::isEmpty() const
{
    requireOpen();
    if (m_loaded)
        return m_rows.empty();
    if (m_fileCount >= 0)
        return m_fileCount == 0;
    // One row is enough to know; counting a long table reads all of it.
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoted(m_layout.tableName))))
        fail(q.lastError().text());
    return !q.next();
}

// Pages through rows in the current order. In ID order it returns the rows with a larger ID: with
// IDs 3, 5 and 9, afterId 4 and count 2 give 5 and 9. With another index field it returns the rows
// after the one whose ID is afterId, or starts at the beginning when that ID is absent, -1
// included.
QList<QVariantList> Table::rowsAfter(qint64 afterId, int count) const
{
    requireOpen();
    QList<QVariantList> out;
    if (count <= 0)
        return out;
    // When the table is unloaded and in ID order, the query below reads just one page instead of
    // loading the whole table.
    if (m_loaded || m_indexPos != 0) {
        ensureLoaded();
        int from = 0;
        for (int i = 0; i < int(m_rows.size()); ++i) {
            const qint64 id = m_rows[size_t(i)].id;
            if (m_indexPos == 0 ? id > afterId : id == afterId) {
                from = m_indexPos == 0 ? i : i + 1;
                break;
            }
            if (m_indexPos == 0)
                from = i + 1;
        }
        const int end = qMin(int(m_rows.size()), from + count);
        for (int i = from; i < end; ++i)
            out.append(m_rows[size_t(i)].values);
        return out;
    }
    // In ID order the rows after afterId are those with a larger ID.
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT * FROM %1 WHERE \"ID\" > ? ORDER BY \"ID\" LIMIT ?")
                  .arg(quoted(m_layout.tableName)));
    q.addBindValue(afterId);
    q.addBindValue(count);
    if (!q.exec())
        fail(q.lastError().text());
    const int n = int(m_layout.fields.size());
    while (q.next()) {
        QVariantList values;
        values.reserve(n);
        for (int i = 0; i < n; ++i)
            values.append(fromStorage(i, q.value(i)));
        out.append(std::move(values));
    }
    return out;
}

QList<TableRow> Table::rows() const
{
    requireOpen();
    ensureLoaded();
    QList<TableRow> out;
    out.reserve(qsizetype(m_rows.size()));
    for (const Row &row : m_rows)
        out.append(TableRow(m_layout, row.values));
    return out;
}

// The search is linear because the rows are sorted by the index field, not by ID.
int Table::indexOfId(qint64 id) const
{
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (m_rows[size_t(i)].id == id)
            return i;
    }
    return -1;
}

qint64 Table::currentId() const
{
    return m_pos >= 0 && m_pos < int(m_rows.size()) ? m_rows[size_t(m_pos)].id : -1;
}

// Puts the cursor back on a row by ID after the row list shifted; -1 leaves no current row.
void Table::returnTo(qint64 id)
{
    m_pos = id >= 0 ? indexOfId(id) : -1;
}

// Unknown names throw and ID is refused; since row is a copy, a throw part-way leaves the table
// unchanged.
void Table::applyFields(Row &row, const QVariantMap &fields) const
{
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const int position = checkedPosition(it.key());
        if (position == 0)
            throw StorageError(QStringLiteral("The field ID of %1 is read-only.").arg(m_layout.tableName));
        row.values[position] = normalise(position, it.value());
    }
}

qint64 Table::insert(const QVariantMap &fields)
{
    requireBrowsing();
    ensureLoaded();
    // The cursor is restored afterwards, so inserting never moves it.
    const qint64 current = currentId();
    // The new row takes its defaults the way append() gives them.
    try {
        // Going through append() gives the new row the same defaults, onNewRecord included, as an
        // interactive insert.
        append();
    } catch (...) {
        cancel();
        throw;
    }
    Row row = std::move(m_buffer);
    cancel();
    applyFields(row, fields);
    const qint64 id = m_rows[size_t(writeRow(std::move(row), true))].id;
    returnTo(current);
    return id;
}

// An unknown ID returns false with nothing written; otherwise the row is rewritten whole from a
// changed copy, and the cursor stays on its row.
bool Table::update(qint64 id, const QVariantMap &fields)
{
    requireBrowsing();
    ensureLoaded();
    const int at = indexOfId(id);
    if (at < 0)
        return false;
    const qint64 current = currentId();
    Row row = m_rows[size_t(at)];
    applyFields(row, fields);
    writeRow(std::move(row), false);
    returnTo(current);
    return true;
}

bool Table::remove(qint64 id)
{
    requireBrowsing();
    ensureLoaded();
    const int at = indexOfId(id);
    if (at < 0)
        return false;
    // The file is changed first, so a failed delete leaves both the file and the memory copy as
    // they were.
    deleteFromFile(id);
    eraseAt(at);
    return true;
}

void Table::first()
{
    ensureLoaded();
    m_pos = m_rows.empty() ? -1 : 0;
}

// Finds the first match in the current order. The value is first converted to the field's type, so
// "5" finds an integer 5; nulls match only nulls, and text compares as strings.
bool Table::locate(const QString &fieldName, const QVariant &value)
{
    requireOpen();
    ensureLoaded();
    const int pos = checkedPosition(fieldName);
    const QVariant wanted = normalise(pos, value);
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const QVariant &have = m_rows[i].values[pos];
        if (have.isNull() != wanted.isNull())
            continue;
        const bool same = m_layout.fields[pos].type == FieldType::Text ? have.toString() == wanted.toString()
                                                                       : have == wanted;
        if (same) {
            m_pos = i;
            return true;
        }
    }
    return false;
}

bool Table::locateId(qint64 id)
{
    requireOpen();
    ensureLoaded();
    const int at = indexOfId(id);
    if (at < 0)
        return false;
    m_pos = at;
    return true;
}

int Table::checkedPosition(const QString &name) const
{
    const int pos = m_layout.fieldIndex(name);
    if (pos < 0)
        throw StorageError(QStringLiteral("The table %1 has no field %2.").arg(m_layout.tableName, name));
    return pos;
}

void Table::append()
{
    requireOpen();
    m_buffer = Row();
    for (int i = 0; i < m_layout.fields.size(); ++i)
        m_buffer.values.append(QVariant());
    // The state must change before the hook runs, because setField() refuses browse mode.
    m_state = State::Insert;
    if (onNewRecord)
        onNewRecord(*this);
}

void Table::edit()
{
    requireCurrent();
    // A repeated edit of the same row keeps its pending changes.
    if (m_state == State::Edit && m_buffer.id == m_rows[m_pos].id)
        return;
    // A row begun or edited earlier and left unsaved never spills onto this one.
    m_buffer = m_rows[m_pos];
    m_state = State::Edit;
}

void Table::cancel()
{
    m_state = State::Browse;
    m_buffer = Row();
}

// Invalid and null values both become a null QVariant; other values are converted to the field's
// type, so "abc" in an Integer field becomes 0.
QVariant Table::normalise(int position, const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    const FieldDef &f = m_layout.fields[position];
    switch (f.type) {
    case FieldType::Text:
        // Stored whole: the field's size limits what a person can type into
        // the boxes bound to it, never what the program was given.
        return value.toString();
    case FieldType::Integer:
        return QVariant(value.toInt());
    case FieldType::AutoInc:
    case FieldType::LargeInt:
        return QVariant(value.toLongLong());
    case FieldType::Boolean:
        return QVariant(value.toBool());
    case FieldType::DateTime:
        return QVariant(value.toDateTime());
    }
    return value;
}

QVariant Table::fromStorage(int position, const QVariant &value) const
{
    if (value.isNull())
        return QVariant();
    if (m_layout.fields[position].type == FieldType::DateTime)
        return QVariant(QDateTime::fromString(value.toString(), Qt::ISODateWithMs));
    return normalise(position, value);
}

// Booleans are stored as 1 or 0 and date-times as ISO text with milliseconds, the form that
// fromStorage() parses back.
QVariant Table::toStorage(int position, const QVariant &value) const
{
    if (value.isNull())
        return QVariant();
    switch (m_layout.fields[position].type) {
    case FieldType::Boolean:
        return QVariant(value.toBool() ? 1 : 0);
    case FieldType::DateTime:
        return QVariant(value.toDateTime().toString(Qt::ISODateWithMs));
    default:
        return value;
    }
}

void Table::setField(int position, const QVariant &value)
{
    requireOpen();
    if (position < 0 || position >= m_layout.fields.size())
        throw StorageError(
            QStringLiteral("The table %1 has no field %2.").arg(m_layout.tableName).arg(position));
    if (position == 0)
        throw StorageError(QStringLiteral("The field ID of %1 is read-only.").arg(m_layout.tableName));
    if (m_state == State::Browse)
        throw StorageError(QStringLiteral("The table %1 is not in edit mode.").arg(m_layout.tableName));
    m_buffer.values[position] = normalise(position, value);
}

void Table::setField(const QString &name, const QVariant &value)
{
    setField(checkedPosition(name), value);
}

QVariant Table::field(int position) const
{
    requireCurrent();
    if (position < 0 || position >= m_layout.fields.size())
        throw StorageError(
            QStringLiteral("The table %1 has no field %2.").arg(m_layout.tableName).arg(position));
    // In insert or edit mode the buffer is read, so unsaved changes are visible.
    const Row &row = m_state == State::Browse ? m_rows[m_pos] : m_buffer;
    return row.values[position];
}

QVariant Table::field(const QString &name) const
{
    return field(checkedPosition(name));
}

qint64 Table::id() const
{
    requireCurrent();
    return m_state == State::Browse ? m_rows[m_pos].id : m_buffer.id;
}

void Table::post()
{
    requireOpen();
    ensureLoaded();
    if (m_state == State::Browse)
        return;
    // A save that fails leaves the table as it was, in browse mode, and says why.
    const bool isNew = m_state == State::Insert;
    // The buffer is taken and browse mode restored before writing, so a failed write drops the
    // pending changes; on success the cursor moves to the saved row's sorted position.
    Row row = std::move(m_buffer);
    cancel();
    m_pos = writeRow(std::move(row), isNew);
}

// Writes every column except ID in layout order. For fields ID, Name and Age an insert becomes
// INSERT INTO "T" ("Name", "Age") VALUES (?, ?), and an update binds the row's ID last for its
// WHERE clause.
int Table::writeRow(Row row, bool isNew)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    const int n = int(m_layout.fields.size());
    QStringList names;
    for (int i = 1; i < n; ++i)
        names << quoted(m_layout.fields[i].name);
    if (isNew) {
        QStringList marks;
        for (int i = 1; i < n; ++i)
            marks << QStringLiteral("?");
        q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted(m_layout.tableName), names.join(QStringLiteral(", ")),
                          marks.join(QStringLiteral(", "))));
    } else {
        QStringList sets;
        for (const QString &name : names)
            sets << name + QStringLiteral(" = ?");
        q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE \"ID\" = ?")
                      .arg(quoted(m_layout.tableName), sets.join(QStringLiteral(", "))));
    }
    for (int i = 1; i < n; ++i)
        q.addBindValue(toStorage(i, row.values[i]));
    if (!isNew)
        q.addBindValue(row.id);
    if (!q.exec())
        fail(q.lastError().text());

    // The in-memory copy is touched only after the statement succeeded; a new row takes the ID
    // SQLite assigned.
    if (isNew) {
        row.id = q.lastInsertId().toLongLong();
        row.values[0] = row.id;
    } else {
        // The row saved is the one the edit began on, wherever the cursor went since.
        const int old = indexOfId(row.id);
        if (old >= 0)
            m_rows.erase(m_rows.begin() + old);
    }
    // The row is reinserted at its sorted place, since its index value may have changed.
    return insertSorted(std::move(row));
}

void Table::deleteFromFile(qint64 id)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE \"ID\" = ?").arg(quoted(m_layout.tableName)));
    q.addBindValue(id);
    if (!q.exec())
        fail(q.lastError().text());
}

// The cursor stays on its row; on the current row, it moves to the row after (the last when none).
void Table::eraseAt(int index)
{
    // With five rows and the cursor at 2, erasing row 1 moves the cursor to 1; erasing row 2
    // leaves it at 2, now the former row 3; erasing the current last row moves it to the new last
    // row.
    m_rows.erase(m_rows.begin() + index);
    if (index < m_pos)
        --m_pos;
    if (m_pos >= int(m_rows.size()))
        m_pos = int(m_rows.size()) - 1; // -1 when none is left
}

void Table::deleteCurrent()
{
    // In edit mode requireCurrent() passes, but requireBrowsing() then throws.
    requireCurrent();
    requireBrowsing();
    deleteFromFile(m_rows[size_t(m_pos)].id);
    eraseAt(m_pos);
}

void Table::deleteAll()
{
    requireBrowsing();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("DELETE FROM %1").arg(quoted(m_layout.tableName))))
        fail(q.lastError().text());
    // The table is marked loaded and empty without reading the file again.
    m_rows.clear();
    m_loaded = true;
    m_fileCount = -1;
    m_pos = -1;
}

void Table::flush()
{
    // Each write already reaches the file when it is made, so this only throws when the table is
    // closed.
    requireOpen();
}

// Reads the number after the last dash, trimmed: "Report - 17" gives 17, "Report-2-17" gives 17,
// and "abc" or "a-b" give no ID.
std::optional<qint64> entryRowId(const QString &entry)
{
    const qsizetype dash = entry.lastIndexOf(QLatin1Char('-'));
    if (dash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 id = entry.mid(dash + 1).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}
