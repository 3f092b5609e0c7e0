#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QWidget>

class PictureBox;
class QAction;
class TabToolBar;

// The body of the "Chat / Share" tab: the peer tool bar, the message and
// compose boxes on the left, the share panel (picture and file lists) on the
// right. It only builds and places controls; the main window and the
// controllers give them their behaviour.
class ChatSharePage : public QWidget
{
    Q_OBJECT
public:
    explicit ChatSharePage(QWidget *parent = nullptr);

    // Widths of the share panel's lists for the given window width.
    void applyResizeRule(int windowWidth);
    // The video surface, made with the media player, sits in the panel's lower right corner.
    void setMediaSurface(QWidget *surface);

    TabToolBar *toolBar;
    QComboBox *peerList;
    // "Add by address" in the peer list's context menu.
    QAction *addAddressAction;
    QPushButton *refreshPeersButton;
    QPushButton *deleteAllButton;
    QPushButton *saveButton;
    QPushButton *optionsButton;
    QPushButton *helpButton;
    QPushButton *quitButton;

    QSplitter *messageSplitter;
    QPlainTextEdit *messageView;
    QPlainTextEdit *composeEdit;
    QPushButton *sendMessageButton;

    QWidget *sharePanel;
    PictureBox *pictureBox;
    QPushButton *openPictureButton;
    QPushButton *sendPictureButton;
    QPushButton *savePictureButton;
    QListView *pictureList;
    QListView *fileList;
    QListView *statusList;
    QPushButton *openFilesButton;
    QPushButton *sendFilesButton;
    QPushButton *favoriteButton;
    QPushButton *deleteFilesButton;
    QPushButton *copyFilesButton;
    QCheckBox *selectAllCheck;
    QPushButton *playButton;
    QPushButton *stopButton;
    QWidget *videoSurface = nullptr;

Q_SIGNALS:
    // Files dragged from the desktop and dropped on the file list.
    void filesDropped(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeVertically();
    // The panel's smallest size, from what its controls need under the current style.
    void updatePanelMinimum();
    QList<QPushButton *> fileButtons() const;
    int m_windowWidth = 0;
    QObject *m_dropTarget = nullptr;
};
