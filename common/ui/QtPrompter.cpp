/*
 * Implements the Prompter calls with Qt's dialogs, each parented to the active window or, failing
 * that, to the stored parent. A cancelled dialog comes back as nullopt or as an empty string or
 * list. Non-modal errors share one self-deleting box that grows by lines instead of opening new
 * windows.
 */
#include "common/ui/QtPrompter.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

QtPrompter::QtPrompter(QWidget *parent)
    : m_parent(parent)
{ }

QWidget *QtPrompter::parentWidget() const
{
    // Preferring the active window parents a box to whichever window the user is working in; the
    // stored parent, possibly null, covers the case where none is active.
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return m_parent;
}

bool QtPrompter::askYesNo(const QString &text)
{
    // No is the default button, so pressing Enter declines.
    return QMessageBox::warning(parentWidget(), QApplication::applicationDisplayName(), text,
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void QtPrompter::notify(const QString &text)
{
    QMessageBox::information(parentWidget(), QApplication::applicationDisplayName(), text);
}

void QtPrompter::showError(const QString &text)
{
    QMessageBox::critical(parentWidget(), QApplication::applicationDisplayName(), text);
}

void QtPrompter::showErrorNonModal(const QString &text)
{
    // A burst of failures adds lines to the open box instead of piling up windows.
    constexpr int kMaxLines = 20;
    // m_networkErrors is a QPointer, so it becomes null once the box is closed and deleted, and
    // the next error opens a fresh box.
    if (m_networkErrors) {
        QStringList lines = m_networkErrors->text().split(QLatin1Char('\n'));
        lines.append(text);
        // The oldest lines go first: with 20 lines shown, a 21st error drops the first.
        while (lines.size() > kMaxLines)
            lines.removeFirst();
        m_networkErrors->setText(lines.join(QLatin1Char('\n')));
        return;
    }
    auto *box = new QMessageBox(
        QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parentWidget());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    m_networkErrors = box;
    box->show();
}

std::optional<QString> QtPrompter::inputText(
    const QString &caption, const QString &prompt, const QString &value)
{
    bool ok = false;
    const QString text
        = QInputDialog::getText(parentWidget(), caption, prompt, QLineEdit::Normal, value, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<int> QtPrompter::chooseOne(
    const QString &title, const QString &prompt, const QStringList &items)
{
    if (items.isEmpty())
        return std::nullopt;
    bool ok = false;
    const QString picked = QInputDialog::getItem(parentWidget(), title, prompt, items, 0, false, &ok);
    if (!ok)
        return std::nullopt;
    // getItem hands back text, so the row is looked up again; with duplicate items the first match
    // wins.
    const qsizetype row = items.indexOf(picked);
    return row < 0 ? std::nullopt : std::optional<int>(int(row));
}

QStringList QtPrompter::openFiles(
    const QString &title, const QString &filter, bool multiple, int initialFilter)
{
    // Picks the initial filter by index from the ';;' list: "Images (*.png);;All (*)" with 1 gives
    // "All (*)", and an out-of-range index gives an empty string.
    QString selected = filter.split(QStringLiteral(";;")).value(initialFilter);
    if (multiple)
        return QFileDialog::getOpenFileNames(parentWidget(), title, QString(), filter, &selected);
    const QString one = QFileDialog::getOpenFileName(parentWidget(), title, QString(), filter, &selected);
    // An empty name means the dialog was cancelled.
    return one.isEmpty() ? QStringList() : QStringList { one };
}

QString QtPrompter::saveFile(const QString &title, const QString &filter, const QString &suggested)
{
    return QFileDialog::getSaveFileName(parentWidget(), title, suggested, filter);
}

QString QtPrompter::saveFileWith(const QString &title, const QString &filter, const QString &suggested,
                                 int initialFilter, const QString &defaultSuffix)
{
    QFileDialog dialog(parentWidget(), title, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    const QStringList filters = filter.split(QStringLiteral(";;"));
    // An out-of-range filter index is ignored.
    if (initialFilter >= 0 && initialFilter < filters.size())
        dialog.selectNameFilter(filters[initialFilter]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString QtPrompter::chooseFolder(const QString &title, const QString &start)
{
    return QFileDialog::getExistingDirectory(parentWidget(), title, start);
}

QString QtPrompter::saveFileName(const QString &title, const QString &filter, const QString &suggested)
{
    // No overwrite question is asked here, unlike in saveFile.
    return QFileDialog::getSaveFileName(
        parentWidget(), title, suggested, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

std::optional<quint32> QtPrompter::chooseColor(const QString &title, quint32 initial)
{
    const QColor chosen = QColorDialog::getColor(QColor::fromRgba(initial), parentWidget(), title);
    // An invalid colour means the dialog was cancelled; otherwise the colour comes back as ARGB,
    // alpha included.
    if (!chosen.isValid())
        return std::nullopt;
    return quint32(chosen.rgba());
}

void QtPrompter::about(const QString &title, const QString &text)
{
    QMessageBox::about(parentWidget(), title, text);
}
