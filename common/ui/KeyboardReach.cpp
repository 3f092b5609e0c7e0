#include "common/ui/KeyboardReach.h"

#include "common/ui/AccessibleText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>

namespace {

constexpr char kManaged[] = "tabFollowsScreen";

// A text box that would take Tab as a character.
bool isTextBox(const QWidget *w)
{
    return qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w);
}

bool isEditableTextBox(const QWidget *w)
{
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (auto *rich = qobject_cast<const QTextEdit *>(w))
        return !rich->isReadOnly();
    return false;
}

void typeTab(QWidget *w)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        plain->insertPlainText(QStringLiteral("\t"));
    else if (auto *rich = qobject_cast<QTextEdit *>(w))
        rich->insertPlainText(QStringLiteral("\t"));
}

// The text box a key reached, when it went to the box's viewport or another inner part.
QWidget *textBoxOf(QWidget *w)
{
    for (QWidget *at = w; at && !at->isWindow(); at = at->parentWidget()) {
        if (isTextBox(at))
            return at;
    }
    return nullptr;
}

// The stop focus moves on from: the control holding the focus, or the stop nearest before it on
// screen when it is none of them.
int currentStop(const QList<QWidget *> &stops, QWidget *focused, const QWidget *window)
{
    for (QWidget *at = focused; at && at != window; at = at->parentWidget()) {
        if (const int i = int(stops.indexOf(at)); i >= 0)
            return i;
    }
    QList<QWidget *> placed = stops;
    placed.append(focused);
    KeyboardReach::sortInReadingOrder(placed, window);
    return int(placed.indexOf(focused)) - 1;
}

// Sees every key press of the run; acts on Tab in the windows that asked for it.
class TabKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        QWidget *window = widget->window();
        if (!window->property(kManaged).toBool() || widget->property(KeyboardReach::kKeepsTabKey).toBool())
            return false;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
            return false;
        if (modifiers & Qt::ControlModifier) {
            // Ctrl+Tab types the tab a text box no longer takes from Tab; elsewhere it keeps its
            // meaning (the next page of a tab widget).
            QWidget *box = textBoxOf(widget);
            if (key->key() != Qt::Key_Tab || (modifiers & Qt::ShiftModifier) || !box
                || !isEditableTextBox(box))
                return false;
            typeTab(box);
            return true;
        }
        const bool forward = key->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier);
        const QList<QWidget *> stops = KeyboardReach::tabStops(window);
        if (stops.isEmpty())
            return false;
        const int n = int(stops.size());
        const int at = currentStop(stops, widget, window);
        int next;
        if (forward)
            next = (at + 1) % n;
        else
            next = at < 0 ? n - 1 : (at - 1 + n) % n;
        stops[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
};

} // namespace

namespace KeyboardReach {

void manage(QWidget *window)
{
    static QPointer<TabKeyFilter> filter;
    if (!filter && qApp) {
        filter = new TabKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
    window->setProperty(kManaged, true);
    AccessibleText::install();
}

QRect placeIn(const QWidget *window, const QWidget *control)
{
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

QList<QWidget *> tabStops(const QWidget *window)
{
    QList<QWidget *> stops;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        if (!w->isVisibleTo(window) || !w->isEnabled())
            continue;
        stops.append(w);
    }
    sortInReadingOrder(stops, window);
    return stops;
}

void sortInReadingOrder(QList<QWidget *> &controls, const QWidget *window)
{
    struct Placed
    {
        QWidget *control;
        QRect rect;
    };
    QList<Placed> placed;
    for (QWidget *w : controls)
        placed.append({ w, placeIn(window, w) });
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top() : a.rect.left() < b.rect.left();
    });
    // Rows from the top: a control whose top is close to the row's first joins that row, closer than
    // half the height of the lowest control in it (two tall lists side by side with a line of buttons
    // between their tops stay in separate rows).
    controls.clear();
    for (qsizetype first = 0; first < placed.size();) {
        const int top = placed[first].rect.top();
        int lowest = placed[first].rect.height();
        qsizetype end = first + 1;
        while (end < placed.size()
            && placed[end].rect.top() - top < std::min(lowest, placed[end].rect.height()) / 2) {
            lowest = std::min(lowest, placed[end].rect.height());
            ++end;
        }
        std::stable_sort(placed.begin() + first, placed.begin() + end,
            [](const Placed &a, const Placed &b) { return a.rect.left() < b.rect.left(); });
        for (qsizetype i = first; i < end; ++i)
            controls.append(placed[i].control);
        first = end;
    }
}

} // namespace KeyboardReach
