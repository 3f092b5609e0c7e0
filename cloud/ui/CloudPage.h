#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QWidget>

class TabToolBar;
class PictureBox;
class CloudTabState;
class CloudTreeModel;
class CheckListModel;

// The body of the "Cloud" tab: the tool bar, the transfer log on the left,
// the service choice, the folder tree and the Details box on the right.
class CloudPage : public QWidget
{
    Q_OBJECT
public:
    explicit CloudPage(QWidget *parent = nullptr);

    // Puts the models behind the views and keeps the controls in step with the state.
    void bind(CloudTabState *state, CloudTreeModel *tree, CheckListModel *received, CheckListModel *sent);
    // Selects the node with this id (none for an empty id).
    void selectNode(const QString &id);
    QString selectedNode() const;

    TabToolBar *toolBar;
    QPushButton *connectButton;
    QPushButton *disconnectButton;
    QCheckBox *clearTokensCheck;
    QPushButton *addFolderButton;
    QPushButton *downloadButton;
    QPushButton *uploadButton;
    QPushButton *deleteButton;
    QPushButton *optionsButton;
    QPushButton *helpButton;
    QLabel *receivedLabel;
    QListView *receivedList;
    QLabel *sentLabel;
    QListView *sentList;
    QGroupBox *serviceBox;
    QRadioButton *boxButton;
    QRadioButton *dropboxButton;
    QRadioButton *googleDriveButton;
    QRadioButton *oneDriveButton;
    QRadioButton *amazonDriveButton;
    QTreeView *folderTree;
    QGroupBox *detailsBox;
    QLabel *nameLabel;
    QLabel *nameValue;
    QLabel *createdLabel;
    QLabel *createdValue;
    QLabel *sizeLabel;
    QLabel *sizeValue;
    QProgressBar *progressBar;
    QLabel *progressLabel;
    PictureBox *cloudPreview;
    PictureBox *picturePreview;

    // In the order of the services' tags (1 Box ... 5 the closed Amazon Drive).
    QList<QRadioButton *> serviceButtons() const
    {
        return { boxButton, dropboxButton, googleDriveButton, oneDriveButton, amazonDriveButton };
    }

Q_SIGNALS:
    void treeSelectionChanged(const QString &id);
    // A key pressed while the received or the sent list has the focus.
    void logKeyPressed(bool received, int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    CloudTabState *m_state = nullptr;
    CloudTreeModel *m_tree = nullptr;
};
