// The message list's memory against a server that sends huge subjects: 300 headers, each with a subject of
// 860 KB, parsed and listed as a POP3 listing does it. Prints the resident memory above idle once all rows
// are in, beside its target.
#include "bench/support/ProcessMemory.h"
#include "mail/MessageListModel.h"
#include "mail/MimeMessage.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kRows = 300;
    constexpr qsizetype kSubjectBytes = 860 * 1024;
    constexpr qint64 kTargetMiB = 16;

    MessageListModel list;
    // Warm up GMime and the model so that idle holds what one row costs to set up.
    if (const Result<MimeMessage> m = MimeMessage::fromBytes("Subject: warm\r\n\r\n"))
        list.addRow(listDateText(m->date), m->fromDisplay, m->subject);
    list.clearRows();

    const qint64 idle = memoryKiB("VmRSS");
    resetPeakMemory();
    for (int n = 1; n <= kRows; ++n) {
        const QByteArray header = "From: Mallory <m@example.org>\r\nDate: Tue, 05 Mar 2024 09:10:11 +0100\r\n"
                                  "Subject: "
            + QByteArray(kSubjectBytes, char('a' + n % 26)) + "\r\n\r\n";
        if (const Result<MimeMessage> m = MimeMessage::fromBytes(header))
            list.addRow(listDateText(m->date), m->fromDisplay, m->subject);
    }
    const qint64 held = memoryKiB("VmRSS") - idle;
    const qint64 peak = memoryKiB("VmHWM") - idle;
    std::printf("message list, %d headers with %lld KB subjects (rows: %d)\n", kRows,
        static_cast<long long>(kSubjectBytes >> 10), list.rowCount());
    std::printf("  resident above idle with all rows listed: %.1f MB (target %lld MB; kept whole it would be "
                "%.0f MB)\n",
        held / 1024.0, static_cast<long long>(kTargetMiB), kRows * kSubjectBytes * 2.0 / (1 << 20));
    std::printf("  peak above idle while listing: %.1f MB\n", peak / 1024.0);
    return held <= kTargetMiB * 1024 ? 0 : 1;
}
