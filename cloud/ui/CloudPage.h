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

    TabToolBar *ToolBar5;
    QPushButton *TIConnectBtn;
    QPushButton *TIDisConnectBtn;
    QCheckBox *clrAccess;
    QPushButton *TIAddFldrBtn;
    QPushButton *TIDownldBtn;
    QPushButton *TIUpLdBtn;
    QPushButton *TIDeltBtn;
    QPushButton *TOptnBtn4;
    QPushButton *HelpBtn4;
    QLabel *Label6;
    QListView *ListBox7;
    QLabel *Label7;
    QListView *ListBox8;
    QGroupBox *GRPBOX1;
    QRadioButton *RDBOX1;
    QRadioButton *RDBOX2;
    QRadioButton *RDBOX3;
    QRadioButton *RDBOX4;
    QRadioButton *RDBOX5;
    QTreeView *TreeView1;
    QGroupBox *GroupBox1;
    QLabel *Label3;
    QLabel *FileName;
    QLabel *Label4;
    QLabel *Created;
    QLabel *Label5;
    QLabel *Size;
    QProgressBar *ProgressBar1;
    QLabel *ProgressLabel;
    PictureBox *CloudImage1;
    PictureBox *Image3;

    QList<QRadioButton *> radioButtons() const { return { RDBOX1, RDBOX2, RDBOX3, RDBOX4, RDBOX5 }; }

Q_SIGNALS:
    void treeSelectionChanged(const QString &id);
    // A key pressed while ListBox7 (received) or ListBox8 (sent) has the focus.
    void logKeyDown(bool received, int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    CloudTabState *m_state = nullptr;
    CloudTreeModel *m_tree = nullptr;
};
