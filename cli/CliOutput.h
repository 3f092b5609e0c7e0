#pragma once

#include <QString>

#include <functional>

// Where tovalen-cli's lines go. Results (what the command was asked to show) and errors always appear;
// confirmations and notes are left out with --quiet.
struct CliOutput
{
    using Print = std::function<void(const QString &)>;
    Print out; // standard output
    Print err; // standard error
    bool quiet = false;
    bool progress = false; // standard error is a terminal: a progress line may be redrawn there

    void result(const QString &line) const { out(line); }
    void done(const QString &line) const
    {
        if (!quiet)
            out(line);
    }
    void note(const QString &line) const
    {
        if (!quiet)
            err(line);
    }
    void error(const QString &line) const { err(line); }
};
