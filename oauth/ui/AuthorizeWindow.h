#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The sign-in window: the sign-in goes on in the system browser; this window
// says so, shows the address to open by hand, and closes by itself when the
// answer arrives or the sign-in ends. "Cancel" gives up the sign-in.
class AuthorizeWindow : public QDialog
{
    Q_OBJECT
public:
    explicit AuthorizeWindow(QWidget *parent = nullptr);

    // paste: offer a field for the browser's final address (for services
    // whose answer may not reach the program by itself).
    void start(const QUrl &address, bool paste);
    // Closes without counting as the user's Close.
    void finish();

    // What became of the address the user pasted: accepted, it completes the sign-in.
    void showPasteResult(bool accepted);

    QLabel *promptLabel;
    QLineEdit *addressEdit;
    QLabel *pasteLabel;
    QLineEdit *pastedAddressEdit;
    QPushButton *useAddressButton;
    QLabel *pasteResultLabel;
    QPushButton *cancelButton;

Q_SIGNALS:
    // The window closed, whatever the outcome: after finish() the sign-in is over already, otherwise
    // the user gave it up.
    void windowClosed();
    // "Use Address": the address pasted as the browser's final one.
    void addressPasted(const QString &address);

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int r) override;
};
