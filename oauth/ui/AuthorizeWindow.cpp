/*
 * Builds and drives the sign-in dialog. start() fills in the address, resets the paste field and
 * shows or hides the paste controls. The caller learns of a pasted address through addressPasted
 * and answers through showPasteResult. Every way out (Cancel, the title bar's close, or finish())
 * goes through done(). done() emits windowClosed only when the window was showing, so a finish()
 * on a hidden window or a second close stays silent. finish() closes with accept, and Cancel with
 * reject.
 */
#include "oauth/ui/AuthorizeWindow.h"

#include "common/ui/KeyboardReach.h"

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
    promptLabel
        = new QLabel(QStringLiteral("Sign in to the service in your web browser, which Tovalen has opened. "
                                    "This window closes by itself when the sign-in is complete; Cancel "
                                    "stops it, and it stops by itself after a few minutes without an answer."
                                    "\n\n"
                                    "If no browser opened, open this address in one:"),
            this);
    promptLabel->setObjectName(QStringLiteral("promptLabel"));
    promptLabel->setWordWrap(true);
    addressEdit = new QLineEdit(this);
    addressEdit->setObjectName(QStringLiteral("addressEdit"));
    addressEdit->setAccessibleName(QStringLiteral("Sign-in address"));
    // Read-only, so the user can select and copy the address but not alter it.
    addressEdit->setReadOnly(true);
    pasteLabel
        = new QLabel(QStringLiteral("If the browser ends on a page that does not load, copy the address "
                                    "from its address bar and paste it here:"),
            this);
    pasteLabel->setWordWrap(true);
    pastedAddressEdit = new QLineEdit(this);
    pastedAddressEdit->setObjectName(QStringLiteral("pastedAddressEdit"));
    pastedAddressEdit->setAccessibleName(QStringLiteral("Final address"));
    useAddressButton = new QPushButton(QStringLiteral("Use Address"), this);
    useAddressButton->setObjectName(QStringLiteral("useAddressButton"));
    pasteResultLabel = new QLabel(this);
    pasteResultLabel->setObjectName(QStringLiteral("pasteResultLabel"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    v->addWidget(promptLabel);
    v->addWidget(addressEdit);
    v->addSpacing(12);
    v->addWidget(pasteLabel);
    auto *paste = new QHBoxLayout;
    paste->addWidget(pastedAddressEdit, 1);
    paste->addWidget(useAddressButton);
    v->addLayout(paste);
    v->addWidget(pasteResultLabel);
    v->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    v->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Emits the text as typed; whether it completes the sign-in is decided by the receiver, which
    // answers through showPasteResult.
    connect(useAddressButton, &QPushButton::clicked, this,
        [this] { Q_EMIT addressPasted(pastedAddressEdit->text()); });
    KeyboardReach::manage(this);
}

void AuthorizeWindow::showPasteResult(bool accepted)
{
    pasteResultLabel->setText(accepted ? QStringLiteral("Completing the sign-in...")
                                       : QStringLiteral("That address does not complete this sign-in."));
}

void AuthorizeWindow::start(const QUrl &address, bool paste)
{
    // FullyEncoded gives the percent-encoded form, so the text copied into a browser is exactly
    // the address to open.
    addressEdit->setText(address.toString(QUrl::FullyEncoded));
    // Both are cleared on each start, so a pasted address or verdict from an earlier sign-in does
    // not carry over.
    pastedAddressEdit->clear();
    pasteResultLabel->clear();
    // All four paste widgets share one visibility; with paste false the window shows only the
    // prompt, the address and Cancel.
    for (QWidget *w : std::initializer_list<QWidget *> {
             pasteLabel, pastedAddressEdit, useAddressButton, pasteResultLabel })
        w->setVisible(paste);
    // show() returns at once rather than blocking as exec() would, so the caller keeps running
    // while the browser does the sign-in.
    show();
    raise();
}

void AuthorizeWindow::finish()
{
    // Only a showing window is accepted, so finish() after the user already closed it emits no
    // second windowClosed.
    if (isVisible())
        accept();
}

void AuthorizeWindow::done(int r)
{
    // Read before QDialog::done hides the window; afterwards isVisible would be false in every
    // case.
    const bool wasVisible = isVisible();
    QDialog::done(r);
    if (wasVisible)
        Q_EMIT windowClosed();
}

void AuthorizeWindow::closeEvent(QCloseEvent *event)
{
    // The title bar's close counts as "Cancel".
    event->ignore();
    // The event is ignored so Qt does not close the window by itself; reject() closes it through
    // done(), which emits windowClosed.
    reject();
}
