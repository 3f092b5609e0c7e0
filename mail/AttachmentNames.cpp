#include "mail/AttachmentNames.h"

#include "common/FileNames.h"

QString bareAttachmentName(const QString &name)
{
    QString bare = bareFileName(name);
    // Hidden files and names a command line reads as options lose what makes them so.
    while (!receivedNameProblem(bare).isEmpty())
        bare = bare.mid(1).trimmed();
    return bare.isEmpty() ? QStringLiteral("attachment") : bare;
}

QString numberedName(const QString &name, QSet<QString> &taken)
{
    // The number goes before a short suffix, so that "report (2).pdf" still opens as a PDF.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool suffixed = dot > 0 && name.size() - dot <= 16;
    const QString base = suffixed ? name.left(dot) : name;
    const QString suffix = suffixed ? name.mid(dot) : QString();
    QString candidate = name;
    for (int n = 2; taken.contains(candidate.toLower()); ++n)
        candidate = fitFileName(base, QStringLiteral(" (%1)%2").arg(n).arg(suffix));
    taken.insert(candidate.toLower());
    return candidate;
}
