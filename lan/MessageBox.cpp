/*
 * Tracks the lines of the message box's QTextDocument. The untouched start, which counts as one
 * empty line, and a box the user emptied, which holds no lines, are both empty documents;
 * m_pristine is what tells them apart.
 */
#include "lan/MessageBox.h"

#include <QTextCursor>
#include <QTextDocument>

MessageBox::MessageBox(QTextDocument &document)
    : m_document(document)
{
}

int MessageBox::lineCount() const
{
    if (m_document.isEmpty())
        return m_pristine ? 1 : 0;
    return m_document.blockCount();
}

void MessageBox::appendLine(const QString &line)
{
    QTextCursor cursor(&m_document);
    cursor.movePosition(QTextCursor::End);
    // The first line of an emptied document goes into its existing block; every later line gets a
    // new block.
    if (lineCount() > 0)
        cursor.insertBlock();
    cursor.insertText(line);
    m_pristine = false;
}

void MessageBox::keepOnly(const QString &selected)
{
    // A selection spanning lines comes with U+2029 between paragraphs.
    QString text = selected;
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    m_document.setPlainText(text);
    m_pristine = false;
}

QStringList MessageBox::lines() const
{
    if (lineCount() == 0)
        return {};
    // Each block becomes one line when the plain text is split on '\n'.
    return m_document.toPlainText().split(QLatin1Char('\n'));
}
