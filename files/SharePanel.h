#pragma once

#include "common/CheckListModel.h"

#include <QImage>
#include <QObject>
#include <QStringListModel>

// The share panel's state: the picture with its tag (file name + " - " + user
// name), the picture list, and the file list with its status list, which
// always hold the same number of lines.
class SharePanel : public QObject
{
    Q_OBJECT
public:
    explicit SharePanel(QObject *parent = nullptr);

    QImage picture() const { return m_picture; }
    QString pictureTag() const { return m_tag; }
    bool hasPicture() const { return m_picture.width() > 0 && m_picture.height() > 0; }
    void setPicture(const QImage &picture, const QString &tag);
    // A new picture under the tag it already had.
    void setPictureImage(const QImage &picture);
    // The file the user last put on the panel (opened or from a mail); History files a sent picture by it.
    QString picturePath() const { return m_picturePath; }
    void setPicturePath(const QString &path) { m_picturePath = path; }

    // The picture list: one line per picture sent or received.
    QStringListModel pictureList;
    void appendPictureLine(const QString &line);
    QStringList pictureLines() const { return pictureList.stringList(); }

    // The file list and its status list, changed only together.
    CheckListModel fileList;
    QStringListModel statusList;
    void addFile(const QString &text, const QString &tag, const QString &status);
    void removeFile(int row);
    QString status(int row) const;
    void setStatus(int row, const QString &status);
    int fileCount() const { return fileList.count(); }

Q_SIGNALS:
    void pictureChanged();

private:
    QImage m_picture;
    QString m_tag;
    QString m_picturePath;
};
