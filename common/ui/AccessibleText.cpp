/*
 * Supplies the program's own accessibility interfaces and keeps label names in step with their
 * text. A factory, installed once, gives combo boxes an interface that reports the current text as
 * the value and tracks the popup. It gives plain top-level widgets the Window role; other objects
 * get null, which leaves them to Qt. showText sets the label, renames it through spokenName only
 * on a real change, and sends an alert on request.
 */
#include "common/ui/AccessibleText.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>

namespace {

class NamedComboAccessible : public QAccessibleWidget
{
public:
    explicit NamedComboAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::ComboBox)
    { }
    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        // The widget's own accessible name, else its label's text (QAccessibleWidget's rule).
        if (t == QAccessible::Value)
            return combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString &text) override
    {
        // Only an editable combo takes a written value; a fixed list ignores it.
        if (t == QAccessible::Value && combo()->isEditable())
            combo()->setEditText(text);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view() && combo()->view()->isVisible();
        s.editable = combo()->isEditable();
        return s;
    }
    QStringList actionNames() const override { return { showMenuAction(), pressAction() }; }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            combo()->showPopup();
    }
};

// The first class of Qt's own in object's ancestry.
const QMetaObject *qtClassOf(const QObject *object)
{
    const QMetaObject *mo = object->metaObject();
    // Stops at the first class whose name starts with 'Q', or returns null when none does.
    while (mo && !QByteArray(mo->className()).startsWith('Q'))
        mo = mo->superClass();
    return mo;
}

QAccessibleInterface *programAccessibleFactory(const QString &className, QObject *object)
{
    Q_UNUSED(className);
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (qobject_cast<QComboBox *>(widget))
        return new NamedComboAccessible(widget);
    // Only a window whose nearest Qt class is QWidget itself gets the Window role; QDialog,
    // QMainWindow and the like keep Qt's own interfaces.
    if (widget->windowType() == Qt::Window && qtClassOf(widget) == &QWidget::staticMetaObject)
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

bool saysSomething(const QString &text)
{
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            return true;
    }
    return false;
}

} // namespace

namespace AccessibleText {

void install()
{
    // The static initializer runs the installation exactly once, however many windows call
    // install.
    static const bool installed = [] {
        QAccessible::installFactory(programAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QString spokenName(const QString &caption, const QString &text)
{
    // Without the dashes a line is framed in on screen (" - Receive Mode - ").
    QString said = text.simplified();
    // For example, " - Receive Mode - " becomes "Receive Mode" after simplified() and this
    // trimming, so caption "Status" gives "Status: Receive Mode".
    while (said.startsWith(QLatin1Char('-')) || said.startsWith(QLatin1Char(' ')))
        said.remove(0, 1);
    while (said.endsWith(QLatin1Char('-')) || said.endsWith(QLatin1Char(' ')))
        said.chop(1);
    if (!saysSomething(said))
        return caption;
    return caption + QStringLiteral(": ") + said;
}

void showText(QLabel *label, const QString &caption, const QString &text, bool announce)
{
    label->setText(text);
    const QString name = spokenName(caption, text);
    // NameChanged is sent only when the name really differs, so the same text again stays silent
    // unless announce is set.
    if (label->accessibleName() != name) {
        label->setAccessibleName(name);
        QAccessibleEvent named(label, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
    // The same news again is said again.
    if (announce) {
        QAccessibleEvent alert(label, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

} // namespace AccessibleText
