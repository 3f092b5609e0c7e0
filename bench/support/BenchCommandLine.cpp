/*
 * Builds a benchmark's command line on QCommandLineParser. The constructor writes the help text
 * and addPositional() declares arguments; parse() must run next, and only then can number() and
 * positional() read values. Every value passes through checked(). Every failure goes through
 * usageError(), which prints the message and exits with kUsageError, while --help prints and exits
 * with 0.
 */
#include "bench/support/BenchCommandLine.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

BenchCommandLine::BenchCommandLine(const QString &summary, const QString &exitStatus)
{
    // The help always ends with what status 64 means, after the benchmark's own statuses.
    parser.setApplicationDescription(summary + QStringLiteral("\n\nExit status: ") + exitStatus
        + QStringLiteral(" %1: the command line was not understood; nothing was measured.").arg(kUsageError));
    parser.addHelpOption();
}

void BenchCommandLine::addPositional(const QString &name, const QString &description)
{
    parser.addPositionalArgument(name, description, QLatin1Char('[') + name + QLatin1Char(']'));
    ++m_positionals;
}

void BenchCommandLine::parse(int argc, char **argv)
{
    // The parser's help names the program through the application object.
    std::unique_ptr<QCoreApplication> forParsing;
    // A temporary application is made only when none exists, and it is destroyed when parse()
    // returns.
    if (!QCoreApplication::instance())
        forParsing = std::make_unique<QCoreApplication>(argc, argv);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!parser.parse(arguments))
        usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        std::exit(0);
    }
    // The parser accepts any number of positionals, so the count declared with addPositional() is
    // enforced here. --help is handled first and wins over extra arguments.
    if (parser.positionalArguments().size() > m_positionals)
        usageError(QStringLiteral("Too many arguments: %1")
                       .arg(parser.positionalArguments().join(QLatin1Char(' '))));
}

qint64 BenchCommandLine::checked(const QString &name, const QString &text, qint64 min, qint64 max) const
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Text that is not a whole number, such as "1e5", fails toLongLong. With min 1, "0" is out of
    // range.
    if (!ok || value < min || value > max)
        usageError(QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\".")
                       .arg(name)
                       .arg(min)
                       .arg(max)
                       .arg(text));
    return value;
}

qint64 BenchCommandLine::number(const QCommandLineOption &option, qint64 fallback, qint64 min, qint64 max)
{
    if (!parser.isSet(option))
        return fallback;
    return checked(QStringLiteral("--") + option.names().constFirst(), parser.value(option), min, max);
}

qint64 BenchCommandLine::positional(int index, qint64 fallback, qint64 min, qint64 max)
{
    const QStringList values = parser.positionalArguments();
    if (index >= values.size())
        return fallback;
    // Arguments are numbered from 1 in messages, so index 0 reports as Argument 1.
    return checked(QStringLiteral("Argument %1").arg(index + 1), values.at(index), min, max);
}

void BenchCommandLine::usageError(const QString &message) const
{
    std::fprintf(stderr, "%s\nSee --help.\n", qPrintable(message));
    std::exit(kUsageError);
}
