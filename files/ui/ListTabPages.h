#pragma once

#include <QListView>
#include <QPushButton>
#include <QWidget>

class TabToolBar;

// A tab whose body is one list under a tool bar: "Delete All", "Save",
// Options and Help. The ThumbNails, Favorites and History tabs are built on it.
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

    TabToolBar *toolBar;
    QListView *list;
    QPushButton *deleteAllButton;
    QPushButton *saveButton;
    QPushButton *optionsButton;
    QPushButton *helpButton;

Q_SIGNALS:
    // A key pressed while the list has the focus.
    void listKeyPressed(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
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
