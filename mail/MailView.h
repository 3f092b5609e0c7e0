#pragma once

#include <QString>

// What the mail controllers read from and write to the EMail tab's boxes and
// buttons. The tab implements it; tests use a plain fake.
class MailView
{
public:
    enum class Box { From, To, Cc, Subject, Text, ZipPath };

    virtual ~MailView() = default;

    virtual QString boxText(Box box) const = 0;
    virtual void setBoxText(Box box, const QString &text) = 0;
    virtual void focusBox(Box box) = 0;

    virtual void setDateText(const QString &text) = 0;
    virtual void setDateVisible(bool visible) = 0;
    virtual void setModeLine(const QString &text) = 0;
    virtual QString modeLine() const = 0;
    virtual void setSendCaption(const QString &text) = 0;
    virtual QString sendCaption() const = 0;
    virtual void setAttachButtonsEnabled(bool add, bool remove) = 0;
    virtual void setSaveEnabled(bool enabled) = 0;
    virtual bool zipChecked() const = 0;
    // The busy cursors and the activity indicator.
    virtual void setBusy(bool busy) = 0;
    virtual void setStatus(const QString &text) = 0;
    // GMail mode shows on the "GMail" button.
    virtual void setGMailMode(bool) { }
    // Selects a row of the message list without showing it.
    virtual void selectMessageRow(int) { }
};
