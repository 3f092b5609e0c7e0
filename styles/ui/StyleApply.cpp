#include "styles/ui/StyleApply.h"

#include "styles/Styles.h"

#include <QEvent>
#include <QStyle>

void applyStyle(QWidget *window, int index)
{
    if (!Styles::isValid(index))
        index = -1;
    // Restyling repolishes every control; skip it when nothing changes.
    const QVariant worn = window->property("tovalenStyle");
    if (worn.isValid() && worn.toInt() == index)
        return;
    window->setProperty("tovalenStyle", index);
    // The backdrop rule of the sheet finds the window by this mark.
    window->setProperty("tovalenWindow", true);
    window->setStyleSheet(Styles::styleSheet(index));
}

int appliedStyle(const QWidget *window)
{
    const QVariant worn = window->property("tovalenStyle");
    return worn.isValid() ? worn.toInt() : -1;
}

namespace {

class StyleFollower : public QObject
{
public:
    StyleFollower(QWidget *window, std::function<int()> current)
        : QObject(window)
        , m_current(std::move(current))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Show events that the system sends (a restore from the task bar) are
        // not a showing of the window.
        if (event->type() == QEvent::Show && !event->spontaneous())
            applyStyle(static_cast<QWidget *>(watched), m_current());
        return false;
    }

private:
    std::function<int()> m_current;
};

} // namespace

void followStyle(QWidget *window, std::function<int()> current)
{
    new StyleFollower(window, std::move(current));
}
