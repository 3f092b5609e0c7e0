#pragma once

#include <QWidget>

class QAbstractItemModel;
class QListView;
class QPushButton;
class TabToolBar;

// A tab whose body is one list under a tool bar: "Delete All", "Save",
// Options and Help. The ThumbNails, Favorites and History tabs are built on it.
// It speaks in what the user asks for; the tab's controller gives it behaviour.
class ListTabPage : public QWidget
{
    Q_OBJECT
public:
    struct Names
    {
        QString page, toolBar, list, listAccessible, deleteAll, deleteAllHint, save, saveHint, options,
            optionsHint, help;
    };
    ListTabPage(const Names &names, QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model);
    // The list's selected row (its current entry, when that is selected), or -1.
    int selectedRow() const;
    void setSaveEnabled(bool enabled);

Q_SIGNALS:
    void deleteAllRequested();
    void saveRequested();
    void optionsRequested();
    void helpRequested();
    // A double click on the list; row is its selected row, or -1.
    void rowOpened(int row);
    // A key pressed while the list has the focus.
    void listKeyPressed(int key);

protected:
    QListView *list() const { return m_list; }

private:
    void buildToolBar(const Names &names);

    TabToolBar *m_toolBar;
    QListView *m_list;
    QPushButton *m_saveButton;
};

class ThumbnailsPage : public ListTabPage
{
    Q_OBJECT
public:
    explicit ThumbnailsPage(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

class FavoritesPage : public ListTabPage
{
    Q_OBJECT
public:
    explicit FavoritesPage(QWidget *parent = nullptr);
};

class HistoryPage : public ListTabPage
{
    Q_OBJECT
public:
    explicit HistoryPage(QWidget *parent = nullptr);
};
