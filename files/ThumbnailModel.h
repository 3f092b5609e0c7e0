#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QString>
#include <vector>

// The gallery of pictures received during this run: each entry keeps the
// full-resolution picture, a 75 x 75 copy for the list and its caption.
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
    QImage picture(int row) const { return m_entries[size_t(row)].picture; }
    QString caption(int row) const { return m_entries[size_t(row)].caption; }

    void append(const QImage &picture, const QString &caption);
    void clear();

private:
    struct Entry
    {
        QImage picture;
        QImage small;
        QString caption;
    };
    std::vector<Entry> m_entries;
};
