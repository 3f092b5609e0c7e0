/*
 * Builds the fixed-height bar as one row holding a left group, a stretch and a right group.
 * Widgets given to addLeft() pack from the left edge, and those given to addRight() sit at the
 * right end. button() makes the push buttons that go into either group.
 */
#include "common/ui/TabToolBar.h"

TabToolBar::TabToolBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("toolBar"));
    setFixedHeight(Height);
    // A plain QWidget paints no style-sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);
    m_left = new QHBoxLayout;
    m_left->setSpacing(6);
    m_right = new QHBoxLayout;
    m_right->setSpacing(6);
    row->addLayout(m_left);
    // The stretch takes all the spare width, which pushes the right group to the bar's end.
    row->addStretch(1);
    row->addLayout(m_right);
}

void TabToolBar::addLeft(QWidget *w)
{
    m_left->addWidget(w);
}

void TabToolBar::addRight(QWidget *w)
{
    m_right->addWidget(w);
}

namespace {

// At least 72 wide, and never narrower than its caption: a layout squeezes a
// push button down to its size hint and no further.
class BarButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override
    {
        const QSize hint = QPushButton::sizeHint();
        return { qMax(hint.width(), TabToolBar::ButtonWidth), hint.height() };
    }
    // Returning the full hint here stops a layout from squeezing the button below its caption or
    // below ButtonWidth.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

QPushButton *TabToolBar::button(
    const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *b = new BarButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    return b;
}
