#include "cloud/ui/CloudPage.h"

#include "common/ui/TabToolBar.h"

#include <QLabel>
#include <QVBoxLayout>

CloudPage::CloudPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabItem5"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ToolBar5 = new TabToolBar(this);
    ToolBar5->setObjectName(QStringLiteral("ToolBar5"));
    TOptnBtn4 = TabToolBar::button(QStringLiteral("TOptnBtn4"), QStringLiteral("Options"),
                                   QStringLiteral("Set Options"), ToolBar5);
    HelpBtn4 = TabToolBar::button(QStringLiteral("HelpBtn4"), QStringLiteral("Help"),
                                  QStringLiteral("Help with Tovalen"), ToolBar5);
    ToolBar5->addRight(TOptnBtn4);
    ToolBar5->addRight(HelpBtn4);
    column->addWidget(ToolBar5);
    auto *notice = new QLabel(QStringLiteral("Cloud storage is not part of this version of Tovalen yet."), this);
    notice->setAlignment(Qt::AlignCenter);
    notice->setEnabled(false);
    column->addWidget(notice, 1);
}
