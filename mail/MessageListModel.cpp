/*
 * A read-only table model that stores each row as a QStringList of three cells. addRow appends one
 * row with insert notifications, clearRows resets the model, and data serves the stored cells for
 * the display and tooltip roles.
 */
#include "mail/MessageListModel.h"

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MessageListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    // The bounds checks guard row and column lookups that come from views.
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() > 2)
        return {};
    // The tooltip shows the same stored text, so it is cut too.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_rows.at(index.row()).at(index.column());
    return {};
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0:
        return QStringLiteral("Date");
    case 1:
        return QStringLiteral("From EMail");
    case 2:
        return QStringLiteral("Subject");
    }
    return {};
}

void MessageListModel::clearRows()
{
    // When the model is already empty, no reset is signalled.
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

namespace {

QString cellText(const QString &text)
{
    if (text.size() <= MessageListModel::kMaxCellChars)
        return text;
    // 1023 characters plus "…" make 1024. If character 1022 is a high surrogate, only 1022 are
    // kept, so a surrogate pair is never split.
    qsizetype keep = MessageListModel::kMaxCellChars - 1;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    // A copy, not truncate(): the cell must not keep the long text's buffer alive.
    QString cut;
    cut.reserve(keep + 1);
    cut.append(text.constData(), keep);
    cut.append(QChar(0x2026));
    return cut;
}

} // namespace

void MessageListModel::addRow(const QString &date, const QString &from, const QString &subject)
{
    // A row is appended at index size(), so first and last are both that index.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append({ cellText(date), cellText(from), cellText(subject) });
    endInsertRows();
}
