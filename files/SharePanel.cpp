/*
 * Holds the share panel's picture with its tag and path, the picture list, and the paired file and
 * status lists. Setting the picture emits pictureChanged, and file rows are always added to or
 * removed from both lists together.
 */
#include "files/SharePanel.h"

#include "files/FileViews.h"

FileViews::~FileViews() = default;

SharePanel::SharePanel(QObject *parent)
    : QObject(parent)
{ }

void SharePanel::setPicture(const QImage &picture, const QString &tag)
{
    m_picture = picture;
    m_tag = tag;
    Q_EMIT pictureChanged();
}

void SharePanel::setPictureImage(const QImage &picture)
{
    m_picture = picture;
    Q_EMIT pictureChanged();
}

void SharePanel::appendPictureLine(const QString &line)
{
    const int row = pictureList.rowCount();
    pictureList.insertRows(row, 1);
    pictureList.setData(pictureList.index(row), line);
}

void SharePanel::addFile(const QString &text, const QString &tag, const QString &status)
{
    // The status goes at the end of its list, beside the file that the last line appends to
    // fileList.
    const int row = statusList.rowCount();
    statusList.insertRows(row, 1);
    statusList.setData(statusList.index(row), status);
    fileList.append(text, tag);
}

void SharePanel::removeFile(int row)
{
    fileList.removeAt(row);
    statusList.removeRows(row, 1);
}

QString SharePanel::status(int row) const
{
    return statusList.index(row).data().toString();
}

void SharePanel::setStatus(int row, const QString &status)
{
    statusList.setData(statusList.index(row), status);
}
