#include "mail/ui/EMailPage.h"

#include "common/ui/TabToolBar.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

EMailPage::EMailPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabItem6"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ToolBar6 = new TabToolBar(this);
    ToolBar6->setObjectName(QStringLiteral("ToolBar6"));
    TOptnBtn5 = TabToolBar::button(QStringLiteral("TOptnBtn5"), QStringLiteral("Options"),
                                   QStringLiteral("Set Options"), ToolBar6);
    HelpBtn5 = TabToolBar::button(QStringLiteral("HelpBtn5"), QStringLiteral("Help"),
                                  QStringLiteral("Help with Tovalen"), ToolBar6);
    ToolBar6->addRight(TOptnBtn5);
    ToolBar6->addRight(HelpBtn5);
    column->addWidget(ToolBar6);

    Panel7 = new QWidget(this);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    auto *form = new QFormLayout(Panel7);
    Edit18 = new QLineEdit(Panel7);
    Edit18->setObjectName(QStringLiteral("Edit18"));
    Edit18->setAccessibleName(QStringLiteral("To"));
    Edit18->setAccessibleDescription(QStringLiteral("Edit18"));
    form->addRow(QStringLiteral("To:"), Edit18);
    auto *notice = new QLabel(QStringLiteral("Sending and reading mail is not part of this version of Tovalen yet."),
                              Panel7);
    notice->setEnabled(false);
    form->addRow(notice);
    column->addWidget(Panel7, 1);
}
