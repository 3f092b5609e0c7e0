#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

class PictureBox;
class QAbstractItemModel;
class QCheckBox;
class QListView;
class QPushButton;

// The share panel of the Chat / Share tab: the picture with its buttons and
// list, the file list with its status list and buttons, the media buttons.
// Placed by hand so that the lists follow the window's width by the resize
// rule. It speaks in what the user asks for; the tab's controller gives it
// behaviour.
class SharePane : public QWidget
{
    Q_OBJECT
public:
    explicit SharePane(QWidget *parent = nullptr);

    void setModels(QAbstractItemModel *pictures, QAbstractItemModel *files, QAbstractItemModel *statuses);
    void setPicture(const QImage &picture);
    // The picture's and the files' Send buttons.
    void setSendEnabled(bool enabled);
    // The file list's selected row, or -1.
    int selectedFileRow() const;
    // Widths of the lists for the given window width.
    void applyResizeRule(int windowWidth);
    // The video surface, made with the media player, sits in the lower right corner.
    void setMediaSurface(QWidget *surface);
    QWidget *mediaSurface() const { return m_videoSurface; }
    // "Play" and "Stop" appear once a media file was opened.
    void showPlayerButtons();

Q_SIGNALS:
    void openPictureRequested();
    void sendPictureRequested();
    void savePictureRequested();
    void pictureDoubleClicked();
    // A double click on the picture list; row is its selected row, or -1.
    void pictureRowOpened(int row);
    void openFilesRequested();
    void sendFilesRequested();
    void favoriteRequested();
    void deleteFilesRequested();
    void copyFilesRequested();
    // A double click on the file list; row is its selected row, or -1.
    void fileRowOpened(int row);
    void selectAllToggled(bool checked);
    void playRequested();
    void stopRequested();
    // Files dragged from the desktop and dropped on the file list.
    void filesDropped(const QStringList &paths);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPicture();
    void buildFiles();
    void connectControls();
    void placeVertically();
    // The panel's smallest size, from what its controls need under the current style.
    void updatePanelMinimum();
    QList<QPushButton *> pictureButtons() const;
    QList<QPushButton *> fileButtons() const;

    PictureBox *m_pictureBox;
    QPushButton *m_openPictureButton;
    QPushButton *m_sendPictureButton;
    QPushButton *m_savePictureButton;
    QListView *m_pictureList;
    QListView *m_fileList;
    QListView *m_statusList;
    QPushButton *m_openFilesButton;
    QPushButton *m_sendFilesButton;
    QPushButton *m_favoriteButton;
    QPushButton *m_deleteFilesButton;
    QPushButton *m_copyFilesButton;
    QCheckBox *m_selectAllCheck;
    QPushButton *m_playButton;
    QPushButton *m_stopButton;
    QWidget *m_videoSurface = nullptr;
    bool m_built = false;
    int m_windowWidth = 0;
    QObject *m_dropTarget = nullptr;
};
