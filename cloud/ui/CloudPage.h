#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeView;
class TabToolBar;
class PictureBox;
class CloudTabState;
class CloudTreeModel;
class CheckListModel;

// The body of the "Cloud" tab: the tool bar, the transfer log on the left,
// the service choice, the folder tree and the Details box on the right. It
// draws the tab's state and tells what the user asked for.
class CloudPage : public QWidget
{
    Q_OBJECT
public:
    // The two lists of the transfer log.
    enum class LogList { Received, Sent };

    explicit CloudPage(QWidget *parent = nullptr);

    // Puts the models behind the views and keeps the controls in step with the state.
    void bind(CloudTabState *state, CloudTreeModel *tree, CheckListModel *received, CheckListModel *sent);
    // Selects the node with this id (none for an empty id).
    void selectNode(const QString &id);
    QString selectedNode() const;
    void expandTree();

Q_SIGNALS:
    void connectRequested();
    void disconnectRequested();
    void addFolderRequested();
    void uploadRequested();
    void downloadRequested();
    void deleteRequested();
    void cancelRequested();
    void optionsRequested();
    void helpRequested();
    void clearTokensToggled(bool checked);
    // The radio button of the service with this tag was checked or unchecked.
    void serviceToggled(int tag, bool checked);
    void cloudPreviewOpened();
    void picturePreviewOpened();
    void treeSelectionChanged(const QString &id);
    // selectedRow: the list's selected row, or -1.
    void logEntryClicked(CloudPage::LogList list, int selectedRow);
    // A key pressed while a list of the log has the focus.
    void logKeyPressed(CloudPage::LogList list, int key, int selectedRow);

private:
    void buildToolBar();
    QWidget *buildTransferLog(QWidget *parent);
    QWidget *buildServiceChoice(QWidget *parent);
    QWidget *buildDetails(QWidget *parent);
    void connectControls();
    void refresh();
    // In the order of the services' tags (1 Box ... 5 the closed Amazon Drive).
    QList<QRadioButton *> serviceButtons() const;

    CloudTabState *m_state = nullptr;
    CloudTreeModel *m_tree = nullptr;

    TabToolBar *m_toolBar;
    QPushButton *m_connectButton;
    QPushButton *m_disconnectButton;
    QCheckBox *m_clearTokensCheck;
    QPushButton *m_addFolderButton;
    QPushButton *m_downloadButton;
    QPushButton *m_uploadButton;
    QPushButton *m_deleteButton;
    QPushButton *m_cancelButton;
    QPushButton *m_optionsButton;
    QPushButton *m_helpButton;
    QListView *m_receivedList;
    QListView *m_sentList;
    QGroupBox *m_serviceBox;
    QRadioButton *m_boxButton;
    QRadioButton *m_dropboxButton;
    QRadioButton *m_googleDriveButton;
    QRadioButton *m_oneDriveButton;
    QRadioButton *m_amazonDriveButton;
    QTreeView *m_folderTree;
    QGroupBox *m_detailsBox;
    QLabel *m_nameValue;
    QLabel *m_createdValue;
    QLabel *m_sizeValue;
    QProgressBar *m_progressBar;
    QLabel *m_progressLabel;
    PictureBox *m_cloudPreview;
    PictureBox *m_picturePreview;
};
