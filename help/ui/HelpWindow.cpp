/*
 * Builds the Help window by hand: a tool bar with Previous, Next and Contents buttons above a
 * read-only text view, with a topic list laid over the view's corner. The buttons and list drive
 * the window's own HelpController, whose pageChanged and selectedTopicChanged signals come back to
 * fill the text and move the list's current row. Each showing by the program asks the controller
 * for the page that fits the active tab, then restyles the window and places it beside the main
 * window. Button positions are recomputed on resize and whenever the Contents button's width
 * changes.
 */
#include "help/ui/HelpWindow.h"

#include "common/Shell.h"
#include "common/ui/ConnectGuarded.h"
#include "common/ui/KeyboardReach.h"
#include "common/ui/WindowPlacement.h"
#include "styles/ui/StyleApply.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QShowEvent>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kToolBarHeight = 40;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 28;

QPushButton *cornerButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Vertically centred in the tool bar: (40 − 28) / 2 puts the top at 6. The x position is set
    // by the caller or by layoutControls.
    b->setGeometry(0, (kToolBarHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
    return b;
}

} // namespace

HelpWindow::HelpWindow(Shell &shell, Prompter &prompter, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_shell(shell)
    , m_prompter(prompter)
    , m_controller(shell, prompter)
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Tovalen Help"));
    resize(407, 467);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolBar();
    column->addWidget(toolBar);
    buildPage();
    column->addWidget(pageView, 1);
    connectControls();
    KeyboardReach::manage(this);

    // Runs after connectControls so that the first topic's selection reaches the topic list
    // through selectedTopicChanged.
    start();
    // Wide enough for the longer of its two captions in any style.
    contentsButton->installEventFilter(this);
    fitContentsButton();
    layoutControls();
}

void HelpWindow::buildToolBar()
{
    toolBar = new QWidget(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setProperty("toolBar", true);
    toolBar->setAttribute(Qt::WA_StyledBackground);
    toolBar->setFixedHeight(kToolBarHeight);
    previousButton = cornerButton(QStringLiteral("previousButton"), QStringLiteral("Previous"), toolBar);
    previousButton->move(8, previousButton->y());
    nextButton = cornerButton(QStringLiteral("nextButton"), QStringLiteral("Next"), toolBar);
    contentsButton = cornerButton(QStringLiteral("contentsButton"), QStringLiteral("Contents"), toolBar);
}

void HelpWindow::buildPage()
{
    pageView = new QTextEdit(this);
    pageView->setObjectName(QStringLiteral("pageView"));
    pageView->setAccessibleName(QStringLiteral("Help page"));
    pageView->setReadOnly(true);
    pageView->setAcceptRichText(false);
    // Double clicks land on the viewport, not on the text edit itself, so the filter watches the
    // viewport.
    pageView->viewport()->installEventFilter(this);

    // The topic list sits over the page's top-left corner while it is open.
    topicList = new QListView(pageView);
    topicList->setObjectName(QStringLiteral("topicList"));
    topicList->setAccessibleName(QStringLiteral("Topics"));
    topicList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    topicList->setGeometry(1, 1, 131, 161);
    topicList->setModel(m_controller.topics());
    topicList->setVisible(false);
}

void HelpWindow::connectControls()
{
    HelpController *help = &m_controller;
    connectGuarded(previousButton, &QPushButton::clicked, help, m_prompter, &HelpController::previousTopic);
    connectGuarded(nextButton, &QPushButton::clicked, help, m_prompter, &HelpController::nextTopic);
    connectGuarded(contentsButton, &QPushButton::clicked, this, m_prompter, &HelpWindow::onContentsClicked);
    connectGuarded(topicList, &QListView::clicked, help, m_prompter,
        [help](const QModelIndex &index) { help->openTopic(index.row()); });
    // Moving the current row, by keyboard for example, only selects a topic; a click also opens
    // its page.
    connectGuarded(topicList->selectionModel(), &QItemSelectionModel::currentChanged, help, m_prompter,
        [help](const QModelIndex &current) { help->setSelectedTopic(current.row()); });
    connectGuarded(help, &HelpController::pageChanged, this, m_prompter, &HelpWindow::showPageText);
    connectGuarded(
        help, &HelpController::selectedTopicChanged, this, m_prompter, &HelpWindow::selectTopicInList);
}

void HelpWindow::start()
{
    m_controller.start();
}

void HelpWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only a showing by the program chooses the page, not a restore.
    if (!event->spontaneous())
        onShown();
}

void HelpWindow::onShown()
{
    m_controller.openFittingPage();
    applyStyle(this, m_shell.appliedStyle());
    placeBeside(this, m_shell.mainWindowFrame());
}

void HelpWindow::showPageText()
{
    // Each guide line becomes one paragraph. The whole document is then centred and the cursor
    // sent to the top, so each page opens at its start.
    pageView->setPlainText(m_controller.pageLines().join(QLatin1Char('\n')));
    QTextCursor cursor(pageView->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
    pageView->moveCursor(QTextCursor::Start);
}

void HelpWindow::selectTopicInList(int topic)
{
    const QModelIndex index = m_controller.topics()->index(topic, 0);
    // Setting the index only when it differs keeps currentChanged from firing back into the
    // controller.
    if (topicList->currentIndex() != index)
        topicList->setCurrentIndex(index);
}

void HelpWindow::onContentsClicked()
{
    if (topicList->isVisible()) {
        topicList->setVisible(false);
        contentsButton->setText(QStringLiteral("Contents"));
    } else {
        // The caption names what the next click does.
        contentsButton->setText(QStringLiteral("No Contents"));
        topicList->setVisible(true);
        // Raised so it draws above the text view's viewport.
        topicList->raise();
    }
}

void HelpWindow::onPageDoubleClicked()
{
    // Grows without limit and is kept from page to page.
    QFont font = pageView->font();
    font.setPointSizeF(font.pointSizeF() + 1);
    pageView->setFont(font);
}

void HelpWindow::fitContentsButton()
{
    int width = kButtonWidth;
    const QString shown = contentsButton->text();
    // The width is the largest of kButtonWidth and both captions' size hints, so the button keeps
    // its size when its caption switches, and it is never narrower than 84.
    for (const QString &caption : { QStringLiteral("Contents"), QStringLiteral("No Contents") }) {
        contentsButton->setText(caption);
        width = qMax(width, contentsButton->sizeHint().width());
    }
    contentsButton->setText(shown);
    if (contentsButton->width() != width) {
        contentsButton->resize(width, contentsButton->height());
        // The button is placed from the right edge by its width, so a new width needs a new
        // position.
        layoutControls();
    }
}

bool HelpWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == contentsButton
        && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange))
        fitContentsButton();
    if (watched == pageView->viewport() && event->type() == QEvent::MouseButtonDblClick)
        onPageDoubleClicked();
    // Returning the base result lets the events still reach the watched widgets.
    return QWidget::eventFilter(watched, event);
}

void HelpWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void HelpWindow::layoutControls()
{
    const int w = width();
    contentsButton->move(w - contentsButton->width() - 30, contentsButton->y());
    // Next is centred near w / 2.15; at the starting width 407 that gives 189 − 40 = 149. Contents
    // keeps its right edge 30 in from the window's, so an 84-wide button sits at 407 − 84 − 30 =
    // 293.
    nextButton->move(
        int(std::lround(w / 2.15)) - int(std::lround(nextButton->width() / 2.1)), nextButton->y());
}
