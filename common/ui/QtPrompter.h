/*
 * Declares the Qt-backed Prompter: each override opens a dialog on parentWidget(), which is the
 * active window or the stored parent, and reports a cancel as nullopt or an empty result. Both
 * stored widgets are QPointer, so a destroyed parent or a closed error box reads as null instead
 * of dangling.
 */
#pragma once

#include "common/Prompter.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

// The Prompter of the running program: Qt's message boxes and dialogs.
class QtPrompter : public Prompter
{
public:
    explicit QtPrompter(QWidget *parent = nullptr);
    // Replaces the fallback parent, which is used only when no window of the application is
    // active.
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    bool askYesNo(const QString &text) override;
    void notify(const QString &text) override;
    void showError(const QString &text) override;
    void showErrorNonModal(const QString &text) override;
    std::optional<QString> inputText(
        const QString &caption, const QString &prompt, const QString &value) override;
    QStringList openFiles(
        const QString &title, const QString &filter, bool multiple, int initialFilter = 0) override;
    QString saveFile(const QString &title, const QString &filter, const QString &suggested) override;
    QString saveFileName(const QString &title, const QString &filter, const QString &suggested) override;
    QString saveFileWith(const QString &title, const QString &filter, const QString &suggested, int initialFilter,
                         const QString &defaultSuffix) override;
    QString chooseFolder(const QString &title, const QString &start) override;
    std::optional<quint32> chooseColor(const QString &title, quint32 initial) override;
    std::optional<int> chooseOne(
        const QString &title, const QString &prompt, const QStringList &items) override;
    void about(const QString &title, const QString &text) override;

private:
    QWidget *parentWidget() const;
    QPointer<QWidget> m_parent;
    QPointer<QMessageBox> m_networkErrors; // one box, however many failures arrive
};
