#pragma once

#include <QLockFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A private folder for the full-size copies of pictures received during one run. It carries a lock held
// for the run, so that a later run can tell the folder of a run that was killed (lock free) from the folder
// of one still running, and removes the former when it starts. Everything in it goes when the store does.
class PictureStore
{
public:
    // parentFolder: where the store is made (the system's temporary folder unless a test says otherwise).
    explicit PictureStore(const QString &parentFolder = QString());
    ~PictureStore();

    bool isValid() const { return m_folder.isValid() && m_locked; }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }
    QString path() const { return m_folder.path(); }

    // Bytes that may still be written to the store's disk without eating into the share of it that stays
    // free for everything else (5%, at least 16 MiB, at most 10 GiB).
    qint64 roomOnDisk() const;

    // Removes the stores of runs that ended without removing their own; returns how many.
    static int sweepAbandoned(const QString &parentFolder);
    static QString namePrefix() { return QStringLiteral("tovalen-pictures-"); }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QLockFile> m_lock;
    bool m_locked = false;
};
