#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <vector>

// The gallery of pictures received during this run: each entry keeps a 75 x 75
// copy for the list and its caption in memory, and the full-resolution picture
// in a private folder on disk, so that a long run does not hold every picture
// a peer ever sent.
class ThumbnailModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int PictureSide = 75;
    enum Roles { PictureRole = Qt::UserRole + 1, TagRole };

    explicit ThumbnailModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int count() const { return int(m_entries.size()); }
    QImage picture(int row) const;
    QString caption(int row) const { return m_entries[size_t(row)].caption; }

    void append(const QImage &picture, const QString &caption);
    void clear();

private:
    struct Entry
    {
        QString file; // the full picture on disk
        QImage picture; // kept in memory only when it could not be written
        QImage small;
        QString caption;
    };
    std::vector<Entry> m_entries;
    QTemporaryDir m_store; // owner-only, removed at the end of the run
    int m_stored = 0;
};
