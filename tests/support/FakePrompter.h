#pragma once

#include "common/Prompter.h"

#include <QQueue>
#include <QString>
#include <QStringList>

// Records every dialog the code asked for and answers from queues. An answer
// that was not scripted is a test failure (QFAIL-style message in `unexpected`)
// and a safe default: No, Cancel, nothing chosen.
class FakePrompter : public Prompter
{
public:
    struct Asked
    {
        QString kind; // "question", "notice", "error", "input", "open", "save", "folder", "colour", "choice",
                      // "about"
        QString text;
    };

    bool askYesNo(const QString &text) override;
    void notify(const QString &text) override;
    void showError(const QString &text) override;
    void showErrorNonModal(const QString &text) override;
    std::optional<QString> inputText(
        const QString &caption, const QString &prompt, const QString &value) override;
    QStringList openFiles(
        const QString &title, const QString &filter, bool multiple, int initialFilter = 0) override;
    QString saveFile(const QString &title, const QString &filter, const QString &suggested) override;
    QString chooseFolder(const QString &title, const QString &start) override;
    std::optional<quint32> chooseColor(const QString &title, quint32 initial) override;
    std::optional<int> chooseOne(
        const QString &title, const QString &prompt, const QStringList &items) override;
    void about(const QString &title, const QString &text) override;

    QQueue<bool> yesNo;
    QQueue<std::optional<QString>> inputs;
    QQueue<QStringList> openAnswers;
    QQueue<QString> saveAnswers;
    QQueue<QString> folderAnswers;
    QQueue<std::optional<quint32>> colorAnswers;
    QQueue<std::optional<int>> choiceAnswers;
    QStringList lastChoices; // the entries the last choice offered

    QList<Asked> asked;
    QStringList unexpected;
    QStringList lastFilters;
    QString lastSuggested; // the name a save dialog offered
    int lastInitialFilter = 0;
    int nonModalErrors = 0;

    QStringList texts(const QString &kind) const;
    void clear()
    {
        asked.clear();
        unexpected.clear();
    }
};
