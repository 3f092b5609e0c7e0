/*
 * Sets up the bare Help window, titled and sized, and marks in the shared state that it exists.
 */
#include "help/ui/HelpWin.h"

#include "data/AppState.h"

THelpWin1::THelpWin1(AppState &state, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_state(state)
{
    setObjectName(QStringLiteral("HelpWin1"));
    setWindowTitle(QStringLiteral("Tovalen Help"));
    resize(407, 467);
    m_state.HELPWIN_FLG = true;
}
