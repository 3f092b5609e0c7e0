#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

// A list whose entries carry a text, a tag text and a check box: the share
// panel's file list and the Favorites and History lists.
//
// A list that shows a whole table fills progressively: the first entries at
// once, the rest in chunks while the event loop runs, so a table of many
// thousand rows neither delays the window nor blocks it.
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

    // The next entries of the source, at most maxCount; none when it is exhausted.
    using ChunkSource = std::function<std::vector<Entry>(int maxCount)>;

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
    bool anyChecked() const;

    void append(const QString &text, const QString &tag = QString());
    void setText(int row, const QString &text);
    void setChecked(int row, bool checked);
    void setAllChecked(bool checked);
    void removeAt(int row);
    void clear();
    // Replaces every entry in one reset.
    void reset(std::vector<Entry> entries);

    // Replaces every entry with those of source: the first chunk now, the rest from the event loop.
    void fillProgressively(ChunkSource source);
    // Takes the rest of a progressive fill at once; call it before changing what the source reads.
    void finishFill();
    bool isFilling() const { return bool(m_source); }

    static constexpr int FirstChunk = 128; // more than a screenful
    static constexpr int Chunk = 2048;

Q_SIGNALS:
    void filled();

private:
    // Appends up to maxCount entries of the source; false when it is exhausted.
    bool takeChunk(int maxCount);
    void stopFill();

    std::vector<Entry> m_entries;
    ChunkSource m_source;
    QTimer m_fillTimer;
};
