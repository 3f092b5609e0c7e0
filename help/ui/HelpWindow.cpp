#include "help/ui/HelpWindow.h"

#include "common/Shell.h"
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
    b->setAccessibleDescription(name);
    b->setGeometry(0, (kToolBarHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
    return b;
}

} // namespace

HelpWindow::HelpWindow(AppState &state, Shell &shell, Prompter &prompter, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_shell(shell)
    , m_controller(state, shell, prompter)
{
    setObjectName(QStringLiteral("HelpWin1"));
    setWindowTitle(QStringLiteral("Tovalen Help"));
    resize(407, 467);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setProperty("toolBar", true);
    ToolBar1->setAttribute(Qt::WA_StyledBackground);
    ToolBar1->setFixedHeight(kToolBarHeight);
    PreviousBtn = cornerButton(QStringLiteral("PreviousBtn"), QStringLiteral("Previous"), ToolBar1);
    PreviousBtn->move(8, PreviousBtn->y());
    NextBtn = cornerButton(QStringLiteral("NextBtn"), QStringLiteral("Next"), ToolBar1);
    ContentBtn = cornerButton(QStringLiteral("ContentBtn"), QStringLiteral("Contents"), ToolBar1);

    column->addWidget(ToolBar1);

    Memo1 = new QTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Help page"));
    Memo1->setAccessibleDescription(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setAcceptRichText(false);
    Memo1->viewport()->installEventFilter(this);
    column->addWidget(Memo1, 1);

    // The topic list sits over the page's top-left corner while it is open.
    ListBox1 = new QListView(Memo1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("Topics"));
    ListBox1->setAccessibleDescription(QStringLiteral("ListBox1"));
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setGeometry(1, 1, 131, 161);
    ListBox1->setModel(m_controller.topics());
    ListBox1->setVisible(false);

    connect(PreviousBtn, &QPushButton::clicked, this, [this] { m_controller.PreviousBtnClick(); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { m_controller.NextBtnClick(); });
    connect(ContentBtn, &QPushButton::clicked, this, [this] { ContentBtnClick(); });
    connect(ListBox1, &QListView::clicked, this,
        [this](const QModelIndex &index) { m_controller.ListBox1Click(index.row()); });
    connect(ListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &current) { m_controller.setSelectedTopic(current.row()); });
    connect(&m_controller, &HelpController::pageChanged, this, [this] { showPageText(); });
    connect(&m_controller, &HelpController::selectedTopicChanged, this,
        [this](int topic) { selectTopicInList(topic); });

    FormCreate();
    // Wide enough for the longer of its two captions in any style.
    ContentBtn->installEventFilter(this);
    fitContentButton();
    FormResize();
}

void HelpWindow::FormCreate()
{
    m_controller.FormCreate();
    move(m_shell.mainWindowPos());
}

void HelpWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only a showing by the program chooses the page, not a restore.
    if (!event->spontaneous())
        FormShow();
}

void HelpWindow::FormShow()
{
    m_controller.FormShow();
    applyStyle(this, m_shell.appliedStyle());
}

void HelpWindow::showPageText()
{
    Memo1->setPlainText(m_controller.pageLines().join(QLatin1Char('\n')));
    QTextCursor cursor(Memo1->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
    Memo1->moveCursor(QTextCursor::Start);
}

void HelpWindow::selectTopicInList(int topic)
{
    const QModelIndex index = m_controller.topics()->index(topic, 0);
    if (ListBox1->currentIndex() != index)
        ListBox1->setCurrentIndex(index);
}

void HelpWindow::ContentBtnClick()
{
    if (ListBox1->isVisible()) {
        ListBox1->setVisible(false);
        ContentBtn->setText(QStringLiteral("Contents"));
    } else {
        ContentBtn->setText(QStringLiteral("No Contents"));
        ListBox1->setVisible(true);
        ListBox1->raise();
    }
}

void HelpWindow::Memo1DblClick()
{
    // Grows without limit and is kept from page to page.
    QFont font = Memo1->font();
    font.setPointSizeF(font.pointSizeF() + 1);
    Memo1->setFont(font);
}

void HelpWindow::fitContentButton()
{
    int width = kButtonWidth;
    const QString shown = ContentBtn->text();
    for (const QString &caption : { QStringLiteral("Contents"), QStringLiteral("No Contents") }) {
        ContentBtn->setText(caption);
        width = qMax(width, ContentBtn->sizeHint().width());
    }
    ContentBtn->setText(shown);
    if (ContentBtn->width() != width) {
        ContentBtn->resize(width, ContentBtn->height());
        FormResize();
    }
}

bool HelpWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ContentBtn
        && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange))
        fitContentButton();
    if (watched == Memo1->viewport() && event->type() == QEvent::MouseButtonDblClick)
        Memo1DblClick();
    return QWidget::eventFilter(watched, event);
}

void HelpWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void HelpWindow::FormResize()
{
    const int w = width();
    ContentBtn->move(w - ContentBtn->width() - 30, ContentBtn->y());
    NextBtn->move(int(std::lround(w / 2.15)) - int(std::lround(NextBtn->width() / 2.1)), NextBtn->y());
}
