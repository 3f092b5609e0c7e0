#pragma once

#include <QWidget>

struct AppState;

// The guide, one topic page at a time; shown without blocking.
class THelpWin1 : public QWidget
{
    Q_OBJECT
public:
    explicit THelpWin1(AppState &state, QWidget *parent = nullptr);

private:
    AppState &m_state;
};
