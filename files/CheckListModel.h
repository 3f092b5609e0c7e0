#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

// A list whose entries carry a text, a tag text and a check box: the share
// panel's file list and the Favorites and History lists.
class CheckListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { TagRole = Qt::UserRole + 1 };

    struct Entry
    {
        QString text;
        QString tag;
        bool checked = false;
    };

    explicit CheckListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int count() const { return int(m_entries.size()); }
    const Entry &at(int row) const { return m_entries[size_t(row)]; }
    QString text(int row) const { return at(row).text; }
    QString tag(int row) const { return at(row).tag; }
    bool isChecked(int row) const { return at(row).checked; }

    void append(const QString &text, const QString &tag = QString());
    void setText(int row, const QString &text);
    void setChecked(int row, bool checked);
    void setAllChecked(bool checked);
    void removeAt(int row);
    void clear();
    // Replaces every entry in one reset, the cheap way to show a whole table.
    void reset(std::vector<Entry> entries);

private:
    std::vector<Entry> m_entries;
};
