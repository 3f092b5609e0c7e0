/*
 * A dialog that shows the sign-in address and, when asked, a field for pasting the browser's final
 * address. start fills in the address and shows the window, and finish accepts it once the sign-in
 * completes. Every way it closes (Close, the title bar, finish) goes through done, which emits
 * windowClosed only when the window had been showing.
 */
#include "cloud/ui/AuthorizeWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

AuthorizeWindow::AuthorizeWindow(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AuthorizeWindow"));
    setWindowTitle(QStringLiteral("Authorize"));
    resize(900, 600);
    auto *v = new QVBoxLayout(this);
    Prompt
        = new QLabel(QStringLiteral("Sign in to the service in your web browser, which Tovalen has opened. "
                                    "This window closes by itself when the sign-in is complete.\n\n"
                                    "If no browser opened, open this address in one:"),
            this);
    Prompt->setObjectName(QStringLiteral("Prompt"));
    Prompt->setWordWrap(true);
    Address = new QLineEdit(this);
    Address->setObjectName(QStringLiteral("Address"));
    Address->setAccessibleName(QStringLiteral("Sign-in address"));
    Address->setReadOnly(true);
    PasteLabel
        = new QLabel(QStringLiteral("If the browser ends on a page that does not load, copy the address "
                                    "from its address bar and paste it here:"),
            this);
    PasteLabel->setWordWrap(true);
    PastedAddress = new QLineEdit(this);
    PastedAddress->setObjectName(QStringLiteral("PastedAddress"));
    PastedAddress->setAccessibleName(QStringLiteral("Final address"));
    UseAddressBtn = new QPushButton(QStringLiteral("Use Address"), this);
    UseAddressBtn->setObjectName(QStringLiteral("UseAddressBtn"));
    PasteResult = new QLabel(this);
    PasteResult->setObjectName(QStringLiteral("PasteResult"));
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    v->addWidget(Prompt);
    v->addWidget(Address);
    v->addSpacing(12);
    v->addWidget(PasteLabel);
    auto *paste = new QHBoxLayout;
    paste->addWidget(PastedAddress, 1);
    paste->addWidget(UseAddressBtn);
    v->addLayout(paste);
    v->addWidget(PasteResult);
    v->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CloseBtn);
    v->addLayout(buttons);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    // With no acceptAddress set, any pasted address is reported as not completing the sign-in.
    connect(UseAddressBtn, &QPushButton::clicked, this, [this] {
        if (acceptAddress && acceptAddress(PastedAddress->text()))
            PasteResult->setText(QStringLiteral("Completing the sign-in..."));
        else
            PasteResult->setText(QStringLiteral("That address does not complete this sign-in."));
    });
}

void AuthorizeWindow::start(const QUrl &address, bool paste)
{
    // Fully encoded, so the text can be copied into a browser as it stands.
    Address->setText(address.toString(QUrl::FullyEncoded));
    // Leftovers from an earlier sign-in are cleared each time the window starts.
    PastedAddress->clear();
    PasteResult->clear();
    // The paste controls show only when paste is true.
    for (QWidget *w :
        std::initializer_list<QWidget *> { PasteLabel, PastedAddress, UseAddressBtn, PasteResult })
        w->setVisible(paste);
    show();
    raise();
}

void AuthorizeWindow::finish()
{
    // A window the user already closed is left alone, so finish does not emit windowClosed a
    // second time.
    if (isVisible())
        accept();
}

void AuthorizeWindow::done(int r)
{
    // Read before QDialog::done hides the window.
    const bool wasVisible = isVisible();
    QDialog::done(r);
    if (wasVisible)
        Q_EMIT windowClosed();
}

void AuthorizeWindow::closeEvent(QCloseEvent *event)
{
    // The title bar's close counts as "Close".
    event->ignore();
    // Goes through done, so windowClosed is emitted just as for the Close button.
    reject();
}
