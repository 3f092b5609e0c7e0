/*
 * Stands in for the main window by storing what it is told and counting each call. Getters return
 * what the matching setter stored, so a test can check both the call and the resulting state.
 */
#pragma once

#include "common/Shell.h"

#include <QList>
#include <QRect>
#include <QStringList>

// A main window that only records what it was asked to do.
class FakeShell : public Shell
{
public:
    void applyStyle(int index) override
    {
        styleCalls << index;
        // An index outside 0..29 is still logged in styleCalls but leaves style unchanged. For
        // example, after applyStyle(3) and then applyStyle(30), appliedStyle() still returns 3.
        // Before any valid call it returns -1.
        if (index >= 0 && index <= 29)
            style = index;
    }
    void applyGridColor() override { ++gridColorCalls; }
    int appliedStyle() const override { return style; }
    void applyMessageFont() override { ++fontApplied; }
    void applyMessageColor() override { ++colorApplied; }
    int activeTab() const override { return tab; }
    void setActiveTab(int t) override
    {
        // Re-selecting the current tab is not logged, so tabChanges lists only real changes.
        if (t == tab)
            return;
        tab = t;
        tabChanges << t;
    }
    void showHelp() override { ++helpShown; }
    void showOptionsHelp() override { ++optionsHelpShown; }
    void setStatusText(const QString &text) override { status = text; }
    QString statusText() const override { return status; }
    void fillPeerList() override { ++peerListFills; }
    QRect mainWindowFrame() const override { return frame; }
    bool lanPasswordIsDefault() const override { return lanPassword.isEmpty(); }
    void storeLanPassword(const QString &password) override
    {
        // The stored password is passed on to lanPasswordChanged, so every stored value also
        // appears in lanPasswordsTold. Storing an empty string makes lanPasswordIsDefault true
        // again.
        lanPassword = password;
        lanPasswordChanged(password);
    }
    void lanPasswordChanged(const QString &password) override { lanPasswordsTold << password; }

    int style = -1;
    QList<int> styleCalls;
    int fontApplied = 0;
    int gridColorCalls = 0;
    int colorApplied = 0;
    int tab = ChatShareTab;
    QList<int> tabChanges;
    int helpShown = 0;
    int optionsHelpShown = 0;
    int peerListFills = 0;
    QString status;
    QRect frame { 20, 40, 300, 200 };
    QString lanPassword; // empty: the default is in use
    QStringList lanPasswordsTold;
};
