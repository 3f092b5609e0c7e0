#pragma once

#include <QList>
#include <QObject>

class QWidget;

// Hands the key presses of one widget on as keyPressed(); the keys listed as
// taken stop there, every other key still reaches the widget. Lives as long
// as the widget it watches.
class KeyPresses : public QObject
{
    Q_OBJECT
public:
    explicit KeyPresses(QWidget *watched, QList<int> taken = {});

Q_SIGNALS:
    void keyPressed(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<int> m_taken;
};
