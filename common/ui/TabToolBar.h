#pragma once

#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

// The 40-high bar at the top of every tab: the tab's own controls from the
// left, its Options and Help buttons anchored at the right end.
class TabToolBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 40;
    // The narrowest a button of the bar is, whatever its caption.
    static constexpr int ButtonWidth = 72;

    explicit TabToolBar(QWidget *parent = nullptr);

    void addLeft(QWidget *w);
    void addRight(QWidget *w);

    // A push button with the program's name, text and hint, at least ButtonWidth
    // wide and never narrower than its caption.
    static QPushButton *button(
        const QString &name, const QString &text, const QString &hint, QWidget *parent = nullptr);

private:
    QHBoxLayout *m_left;
    QHBoxLayout *m_right;
};
