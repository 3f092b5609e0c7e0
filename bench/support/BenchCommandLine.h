#pragma once

#include <QCommandLineParser>
#include <QString>

// The command line of a benchmark. --help prints what it measures, its options and what its exit status
// means; an unknown option, an argument too many or a number out of range ends it with kUsageError
// before anything is measured.
class BenchCommandLine
{
public:
    static constexpr int kUsageError = 64;

    // summary: what the benchmark measures and prints. exitStatus: what its status says after a run.
    BenchCommandLine(const QString &summary, const QString &exitStatus);

    QCommandLineParser parser;

    // A positional argument, optional, shown as [name] in the usage line.
    void addPositional(const QString &name, const QString &description);
    // Reads argv (an application object need not exist yet); exits on --help and on a usage error.
    void parse(int argc, char **argv);
    // The option's value as a whole number within [min, max]; fallback when it is not given.
    qint64 number(const QCommandLineOption &option, qint64 fallback, qint64 min, qint64 max);
    // The positional argument at index, declared with addPositional().
    qint64 positional(int index, qint64 fallback, qint64 min, qint64 max);
    [[noreturn]] void usageError(const QString &message) const;

private:
    qint64 checked(const QString &name, const QString &text, qint64 min, qint64 max) const;

    qsizetype m_positionals = 0;
};
