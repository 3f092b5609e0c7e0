/*
 * Keeps the entries in a vector and reports each change through the model signals, so attached
 * views stay in step. A progressive fill clears the list, appends a first chunk at once and then,
 * from a timer, further chunks until the source returns a short one. filled is emitted once when
 * that fill ends: when the source runs out, on finishFill, or when a reset cuts it short.
 */
#include "common/CheckListModel.h"

#include <algorithm>

CheckListModel::CheckListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // The window shows its first frame before the rest comes in, and a short
    // pause between chunks keeps it answering while the list fills.
    connect(&m_fillTimer, &QTimer::timeout, this, [this] {
        // The timer is started at 40 ms in fillProgressively; after that first tick the pause
        // between chunks drops to 8 ms.
        m_fillTimer.setInterval(8);
        // A chunk shorter than Chunk means the source is exhausted, so the fill ends here.
        if (!takeChunk(Chunk))
            stopFill();
    });
}

int CheckListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant CheckListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &e = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return e.text;
    case Qt::CheckStateRole:
        return e.checked ? Qt::Checked : Qt::Unchecked;
    case TagRole:
        return e.tag;
    default:
        return {};
    }
}

bool CheckListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Returns true even when the state did not change; setChecked then emits nothing.
    setChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags CheckListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

bool CheckListModel::anyChecked() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const Entry &e) { return e.checked; });
}

void CheckListModel::append(const QString &text, const QString &tag)
{
    beginInsertRows(QModelIndex(), count(), count());
    m_entries.push_back({ text, tag, false });
    endInsertRows();
}

void CheckListModel::setText(int row, const QString &text)
{
    m_entries[size_t(row)].text = text;
    const QModelIndex i = index(row);
    Q_EMIT dataChanged(i, i, { Qt::DisplayRole, Qt::ToolTipRole });
}

void CheckListModel::setChecked(int row, bool checked)
{
    if (m_entries[size_t(row)].checked == checked)
        return;
    m_entries[size_t(row)].checked = checked;
    const QModelIndex i = index(row);
    Q_EMIT dataChanged(i, i, { Qt::CheckStateRole });
}

void CheckListModel::setAllChecked(bool checked)
{
    // Guards index(count() - 1), which would be index(-1) on an empty list.
    if (m_entries.empty())
        return;
    for (Entry &e : m_entries)
        e.checked = checked;
    Q_EMIT dataChanged(index(0), index(count() - 1), { Qt::CheckStateRole });
}

void CheckListModel::removeAt(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_entries.erase(m_entries.begin() + row);
    endRemoveRows();
}

void CheckListModel::clear()
{
    reset({});
}

void CheckListModel::reset(std::vector<Entry> entries)
{
    // Ends a running fill first, so its timer cannot append source entries into the replaced list;
    // this also emits filled for that fill.
    stopFill();
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

void CheckListModel::fillProgressively(ChunkSource source)
{
    reset({});
    m_source = std::move(source);
    // Example: a source of 300 entries gives 128 entries now, then 172 of a requested 2048 on the
    // first tick, which ends the fill.
    if (takeChunk(FirstChunk))
        m_fillTimer.start(40);
    else
        stopFill();
}

bool CheckListModel::takeChunk(int maxCount)
{
    std::vector<Entry> chunk = m_source(maxCount);
    if (chunk.empty())
        return false;
    beginInsertRows(QModelIndex(), count(), count() + int(chunk.size()) - 1);
    m_entries.insert(
        m_entries.end(), std::make_move_iterator(chunk.begin()), std::make_move_iterator(chunk.end()));
    endInsertRows();
    // A full chunk may leave more behind; a source of exactly 128 entries ends only when the next
    // call returns none.
    return int(chunk.size()) == maxCount;
}

void CheckListModel::finishFill()
{
    // Without a running fill the source is null, the loop is skipped and stopFill emits nothing.
    while (m_source && takeChunk(Chunk)) { }
    stopFill();
}

void CheckListModel::stopFill()
{
    m_fillTimer.stop();
    // Emitting only while a source is set keeps filled to one signal per fill.
    if (!m_source)
        return;
    m_source = nullptr;
    Q_EMIT filled();
}
