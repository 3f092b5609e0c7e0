#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// The gallery of pictures received during this run: each entry keeps a 75 x 75
// copy for the list and its caption in memory, and the full-resolution picture
// in a private folder on disk, so that a long run does not hold every picture
// a peer ever sent. The picture is written there off the window's thread and
// held in memory until it is.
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
    // True while a picture is still being written to disk (and so held in memory).
    bool isStoring() const { return !m_writing.isEmpty(); }
    QImage picture(int row) const;
    QString caption(int row) const { return m_entries[size_t(row)].caption; }

    // small is the list's copy when the caller made it already (off the window's thread).
    void append(const QImage &picture, const QString &caption, const QImage &small = QImage());
    // The copy shown in the list.
    static QImage smallPicture(const QImage &picture);
    void clear();

private:
    struct Entry
    {
        QString file; // the full picture on disk, once written
        QImage picture; // kept in memory until it is written, or when it could not be
        QImage small;
        QString caption;
    };
    void written(const QString &file, bool ok);

    std::vector<Entry> m_entries;
    QStringList m_writing; // files being written, for entries still listed
    // Owner-only, removed at the end of the run once no write still uses it.
    std::shared_ptr<QTemporaryDir> m_store = std::make_shared<QTemporaryDir>();
    int m_stored = 0;
};
