#pragma once

#include "files/PictureStore.h"

#include <QAbstractListModel>
#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The gallery of pictures received during this run: each entry keeps a 75 x 75
// copy for the list and its caption in memory, and the full-resolution picture
// in a private folder on disk, so that a long run does not hold every picture
// a peer ever sent. The picture is written there off the window's thread and
// held in memory until it is. The folder is bounded (a budget, and never into
// the disk's reserve): the oldest full pictures give way to new ones, and their
// entries keep the small copy.
class ThumbnailModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int PictureSide = 75;
    enum Roles { PictureRole = Qt::UserRole + 1, TagRole };

    static constexpr qint64 DefaultStoreBudget = 256LL * 1024 * 1024;

    // storeFolder: where the private folder is made (the system's temporary folder by default).
    explicit ThumbnailModel(QObject *parent = nullptr, const QString &storeFolder = QString());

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
    // Bytes of full pictures the folder may hold.
    void setStoreBudget(qint64 bytes) { m_budget = bytes; }
    qint64 storedBytes() const { return m_storedBytes; }
    QString storePath() const { return m_store->path(); }

private:
    struct Entry
    {
        QString file; // the full picture on disk, once written
        qint64 bytes = 0; // its size there
        QImage picture; // kept in memory until it is written, or when it could not be
        QImage small;
        QString caption;
    };
    void written(const QString &file, bool ok);
    // Lets go of the oldest full pictures until `needed` more bytes fit; false when they still do not.
    bool makeRoom(qint64 needed);

    std::vector<Entry> m_entries;
    QStringList m_writing; // files being written, for entries still listed
    // Owner-only, removed at the end of the run once no write still uses it.
    std::shared_ptr<PictureStore> m_store;
    int m_stored = 0;
    qint64 m_budget = DefaultStoreBudget;
    qint64 m_storedBytes = 0; // written and still kept
    qint64 m_writingBytes = 0; // estimated, for the writes under way
};
