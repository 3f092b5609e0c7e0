#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Every question, notice, error box, input box and file dialog of the program
// goes through this interface. The application passes the Qt implementation;
// tests pass a scripted fake.
class Prompter
{
public:
    virtual ~Prompter();

    // A warning box with Yes and No; true for Yes.
    virtual bool askYesNo(const QString &text) = 0;
    // A plain box with OK.
    virtual void notify(const QString &text) = 0;
    // The error box for a failure that ended an action.
    virtual void showError(const QString &text) = 0;
    // The error box for a failure found while handling the network: it does not wait for OK, so no
    // nested event loop runs under a handler whose link may go away meanwhile.
    virtual void showErrorNonModal(const QString &text) { showError(text); }
    // An input box; nullopt on Cancel.
    virtual std::optional<QString> inputText(
        const QString &caption, const QString &prompt, const QString &value)
        = 0;
    // Open dialog; an empty list on Cancel. filter uses Qt's "Name (*.a *.b);;..." form;
    // initialFilter is the index of the filter shown first.
    virtual QStringList openFiles(
        const QString &title, const QString &filter, bool multiple, int initialFilter = 0)
        = 0;
    // Save dialog; empty on Cancel.
    virtual QString saveFile(const QString &title, const QString &filter, const QString &suggested) = 0;
    // A save dialog that leaves the question about replacing a file to the
    // caller, who asks it about the name that will really be written (with
    // the extension it adds).
    virtual QString saveFileName(const QString &title, const QString &filter, const QString &suggested)
    {
        return saveFile(title, filter, suggested);
    }
    // Save dialog that shows filter number initialFilter first and adds defaultSuffix to a name
    // typed without one; empty on Cancel. Unless overridden, the plain save dialog.
    virtual QString saveFileWith(const QString &title, const QString &filter, const QString &suggested,
                                 int initialFilter, const QString &defaultSuffix)
    {
        Q_UNUSED(initialFilter);
        Q_UNUSED(defaultSuffix);
        return saveFile(title, filter, suggested);
    }
    // Folder picker; empty on Cancel.
    virtual QString chooseFolder(const QString &title, const QString &start) = 0;
    // A colour picker starting on initial (ARGB); nullopt on Cancel.
    virtual std::optional<quint32> chooseColor(const QString &title, quint32 initial)
    {
        Q_UNUSED(title);
        Q_UNUSED(initial);
        return std::nullopt;
    }
    // A list to pick one entry of, with OK and Cancel: the row picked, or nullopt on Cancel. Unless
    // overridden, nothing is picked.
    virtual std::optional<int> chooseOne(
        const QString &title, const QString &prompt, const QStringList &items)
    {
        Q_UNUSED(title);
        Q_UNUSED(prompt);
        Q_UNUSED(items);
        return std::nullopt;
    }
    // The program's About box.
    virtual void about(const QString &title, const QString &text)
    {
        Q_UNUSED(title);
        notify(text);
    }
};
