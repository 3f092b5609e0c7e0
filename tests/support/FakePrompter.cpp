/*
 * Each prompt method first appends a record of its kind and text to asked, then answers from its
 * own queue in the order the test enqueued. When that queue is empty it adds a message to
 * unexpected and returns a refusal: false, std::nullopt or an empty list or string. The methods
 * notify, showError, showErrorNonModal and about only record. The method texts reads the record
 * back, filtered by kind.
 */
#include "FakePrompter.h"

// An unscripted question answers false, so code under test takes its No branch.
bool FakePrompter::askYesNo(const QString &text)
{
    asked.append({ QStringLiteral("question"), text });
    if (yesNo.isEmpty()) {
        unexpected << QStringLiteral("unscripted question: ") + text;
        return false;
    }
    return yesNo.dequeue();
}

void FakePrompter::notify(const QString &text)
{
    asked.append({ QStringLiteral("notice"), text });
}

void FakePrompter::showError(const QString &text)
{
    asked.append({ QStringLiteral("error"), text });
}

void FakePrompter::showErrorNonModal(const QString &text)
{
    // Recorded as an error like any other; a separate kind lets tests see that no box waited.
    asked.append({ QStringLiteral("error"), text });
    ++nonModalErrors;
}

std::optional<QString> FakePrompter::inputText(const QString &caption, const QString &prompt, const QString &)
{
    // The recorded text joins caption and prompt, for example "Rename: New name", but the
    // unexpected message names only the prompt. The value argument is ignored.
    asked.append({ QStringLiteral("input"), caption + QStringLiteral(": ") + prompt });
    if (inputs.isEmpty()) {
        unexpected << QStringLiteral("unscripted input: ") + prompt;
        return std::nullopt;
    }
    return inputs.dequeue();
}

QStringList FakePrompter::openFiles(const QString &title, const QString &filter, bool, int initialFilter)
{
    // The filter index and filter string are kept before the queue is checked, so a test can
    // inspect them even when it scripted no answer. The multiple flag is ignored, so whatever list
    // was scripted is returned.
    lastInitialFilter = initialFilter;
    asked.append({ QStringLiteral("open"), title });
    lastFilters << filter;
    if (openAnswers.isEmpty()) {
        unexpected << QStringLiteral("unscripted open dialog: ") + title;
        return {};
    }
    return openAnswers.dequeue();
}

QString FakePrompter::saveFile(const QString &title, const QString &filter, const QString &suggested)
{
    asked.append({ QStringLiteral("save"), title });
    // Only the latest suggestion is kept; each save dialog overwrites it.
    lastSuggested = suggested;
    lastFilters << filter;
    if (saveAnswers.isEmpty()) {
        unexpected << QStringLiteral("unscripted save dialog: ") + title;
        return {};
    }
    return saveAnswers.dequeue();
}

QString FakePrompter::chooseFolder(const QString &title, const QString &)
{
    asked.append({ QStringLiteral("folder"), title });
    if (folderAnswers.isEmpty()) {
        unexpected << QStringLiteral("unscripted folder dialog: ") + title;
        return {};
    }
    return folderAnswers.dequeue();
}

std::optional<quint32> FakePrompter::chooseColor(const QString &title, quint32)
{
    asked.append({ QStringLiteral("colour"), title });
    // The queue holds optionals, so a test can script a cancelled colour dialog with std::nullopt
    // without it counting as unexpected.
    if (colorAnswers.isEmpty()) {
        unexpected << QStringLiteral("unscripted colour dialog: ") + title;
        return std::nullopt;
    }
    return colorAnswers.dequeue();
}

std::optional<int> FakePrompter::chooseOne(
    const QString &title, const QString &prompt, const QStringList &items)
{
    asked.append({ QStringLiteral("choice"), title + QStringLiteral(": ") + prompt });
    // Kept before the queue check, so a test can see the offered entries even for an unscripted
    // choice.
    lastChoices = items;
    if (choiceAnswers.isEmpty()) {
        unexpected << QStringLiteral("unscripted choice: ") + prompt;
        return std::nullopt;
    }
    return choiceAnswers.dequeue();
}

void FakePrompter::about(const QString &title, const QString &text)
{
    // Title and text are joined with a newline, so one record holds both.
    asked.append({ QStringLiteral("about"), title + QLatin1Char('\n') + text });
}

QStringList FakePrompter::texts(const QString &kind) const
{
    // Order of asking is preserved: after an error, a question and another error, texts("error")
    // gives both errors in that order.
    QStringList out;
    for (const Asked &a : asked) {
        if (a.kind == kind)
            out << a.text;
    }
    return out;
}
