#pragma once

#include <QString>
#include <QStringList>

class QTextDocument;

// The lines of the message box. It starts with one empty line; emptied by the
// user it holds none, and the next message then comes without its sender line.
class MessageBox
{
public:
    explicit MessageBox(QTextDocument &document);

    int lineCount() const;
    void appendLine(const QString &line);
    // The Delete key: the box keeps only the selected text (nothing when none).
    void keepOnly(const QString &selected);
    QStringList lines() const;

private:
    QTextDocument &m_document;
    bool m_pristine = true; // the designer's single empty line is still there
};
