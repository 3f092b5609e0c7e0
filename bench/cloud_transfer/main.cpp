// bench_cloud_transfer [MEGABYTES] [RUNS]
//
// Moves a file of MEGABYTES (default 200, decimal) up and down through each of
// the four cloud back ends and the stand-in (its own process, on 127.0.0.1),
// and through a bare QNetworkAccessManager PUT and GET of the same bytes to
// the same server, alternating, RUNS times (default 3). Prints each time, the
// ratio of each back end to the bare transfer of the same run, and this
// process's peak memory above idle during each transfer (VmHWM, reset before
// each one through /proc/self/clear_refs).
#include "bench/support/BenchCommandLine.h"
#include "bench/support/BenchStats.h"
#include "bench/support/ProcessMemory.h"
#include "cloud/CloudServices.h"
#include "cloud/CloudStorage.h"
#include "oauth/TokenStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Result of one timed asynchronous transfer, filled by measure(); ok is always overwritten there
// with the completion callback's verdict.
struct Measure
{
    // Wall time from just before op is started until its callback ends the local loop, so setting
    // the transfer up is included.
    double seconds = 0;
    double peakMiB = 0; // above the resident size before the transfer
    bool ok = true;
};

// Runs op, which receives a completion callback taking a bool, and blocks in a local event loop
// until that callback fires. Nothing else here quits the loop, so an op that never calls back
// hangs the benchmark.
template <typename Op> Measure measure(Op op)
{
    // Clearing the high-water mark first makes the VmHWM read after the loop reflect this
    // transfer's peak rather than an earlier one.
    resetPeakMemory();
    const qint64 before = memoryKiB("VmRSS");
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    bool ok = false;
    // The callback must come from the event loop after op returns. A quit issued before exec
    // starts is dropped, and the loop would then not end.
    op([&](bool good) {
        ok = good;
        loop.quit();
    });
    loop.exec();
    Measure m;
    m.seconds = t.nsecsElapsed() / 1e9;
    // Both readings are in KiB: a VmHWM of 512000 with 409600 before gives 102400 / 1024 = 100
    // MiB.
    m.peakMiB = (memoryKiB("VmHWM") - before) / 1024.0;
    m.ok = ok;
    return m;
}

// Reports on standard error and exits with status 1, the failure code the help text announces.
void fail(const QString &why)
{
    std::fprintf(stderr, "bench_cloud_transfer: %s\n", qPrintable(why));
    std::exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    BenchCommandLine line(
        QStringLiteral("Moves a file of MEGABYTES up and down through each of the four cloud back ends and a "
                       "stand-in on 127.0.0.1 (its own process), and through a bare PUT and GET of the same "
                       "bytes, RUNS times. Prints each time, each back end's ratio to the bare transfer of "
                       "the same run, and this process's peak memory above idle during each transfer."),
        QStringLiteral("0 when every transfer ran; 1 when the stand-in or a transfer failed."));
    line.addPositional(
        QStringLiteral("MEGABYTES"), QStringLiteral("size of the file, decimal MB (default 200)"));
    line.addPositional(QStringLiteral("RUNS"), QStringLiteral("runs (default 3)"));
    line.parse(argc, argv);
    const qint64 megabytes = line.positional(0, 200, 1, 100000);
    const int runs = int(line.positional(1, 3, 1, 1000));
    QCoreApplication app(argc, argv);
    // Megabytes are decimal: the default 200 gives 200000000 bytes, not 200 MiB.
    const qint64 size = megabytes * 1000 * 1000;

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server process runs with the offscreen platform, so it needs no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    server.setProcessEnvironment(env);
    server.start(QStringLiteral(TOVALEN_STANDIN_PROGRAM), {});
    // The server's first line on standard output carries its port, and it has up to 10 s to print
    // it.
    if (!server.waitForReadyRead(10000))
        fail(QStringLiteral("the stand-in did not start"));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.readLine().trimmed().toInt());

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    {
        // Scoped so the file is closed, and its data flushed, before any transfer opens it.
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        // One 1 MiB block is filled once and written repeatedly; 200000000 bytes are 190 full
        // blocks (199229440 bytes) and a last write of 770560.
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 131 + 7);
        for (qint64 left = size; left > 0; left -= block.size())
            f.write(block.constData(), qMin<qint64>(left, block.size()));
    }
    // Download target: it is removed before each back end's download, and its size is checked
    // against size afterwards.
    const QString back = dir.filePath(QStringLiteral("back.bin"));

    CloudServices services;
    QNetworkAccessManager bare;
    // Indexed by tag - 1, these give each back end's paths on the server: tag 3 uses
    // /google/drive, /google/upload and /google/token, and tag 4 uses /ms/graph for both API and
    // content.
    static const char *prefix[] = { "box", "dropbox", "google", "ms" };
    static const char *api[] = { "api", "api", "drive", "graph" };
    static const char *content[] = { "upload", "content", "upload", "graph" };
    for (int tag = 1; tag <= 4; ++tag) {
        const int s = tag - 1;
        CloudServiceConfig c = CloudServices::defaults(tag);
        c.key = QStringLiteral("client-%1").arg(s);
        c.secret = QStringLiteral("secret-%1").arg(s);
        c.apiUrl = QUrl(
            base + QLatin1Char('/') + QLatin1String(prefix[s]) + QLatin1Char('/') + QLatin1String(api[s]));
        c.contentUrl = QUrl(base + QLatin1Char('/') + QLatin1String(prefix[s]) + QLatin1Char('/')
            + QLatin1String(content[s]));
        c.oauth.tokenUrl
            = QUrl(base + QLatin1Char('/') + QLatin1String(prefix[s]) + QStringLiteral("/token"));
        // Tokens live in the temporary folder, one file per tag, so the benchmark reads and writes
        // no other token store.
        c.tokenFile = dir.filePath(CloudServices::tokenFileName(tag));
        c.transferTimeoutMs = 120000;
        // Asks the server for a grant for service s and waits for it; the access and refresh
        // tokens are saved and loaded, so each back end starts authorised. A failed reply parses
        // to an empty object and saves empty tokens.
        QNetworkReply *r
            = bare.get(QNetworkRequest(QUrl(base + QStringLiteral("/control/grant?service=%1").arg(s))));
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject g = QJsonDocument::fromJson(r->readAll()).object();
        r->deleteLater();
        // Saving must come before loadTokens below, which reads this file.
        TokenStore(c.tokenFile)
            .save({ g.value("access_token").toString(), g.value("refresh_token").toString(), {}, {}, {} });
        services.configure(tag, c);
        services.storage(tag)->loadTokens();
    }

    // Streams the source from disk as a PUT. The reply and the file are freed in the finished
    // handler, after done has been told whether the reply had no error.
    auto bareUp = [&](auto done) {
        auto *file = new QFile(source);
        file->open(QIODevice::ReadOnly);
        QNetworkRequest req(QUrl(base + QStringLiteral("/plain/blob")));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        req.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
        QNetworkReply *r = bare.put(req, file);
        QObject::connect(r, &QNetworkReply::finished, [r, file, done] {
            done(r->error() == QNetworkReply::NoError);
            r->deleteLater();
            delete file;
        });
    };
    // Writes each chunk as it arrives and the rest at finished, so the body is not kept in memory.
    // Success needs no network error and a non-empty file.
    auto bareDown = [&](auto done) {
        auto *file = new QFile(back);
        file->open(QIODevice::WriteOnly);
        QNetworkReply *r = bare.get(QNetworkRequest(QUrl(base + QStringLiteral("/plain/blob"))));
        QObject::connect(r, &QNetworkReply::readyRead, [r, file] { file->write(r->readAll()); });
        QObject::connect(r, &QNetworkReply::finished, [r, file, done] {
            file->write(r->readAll());
            done(r->error() == QNetworkReply::NoError && file->size() > 0);
            r->deleteLater();
            delete file;
        });
    };

    std::printf("%lld MB (decimal) each way, %d runs; the stand-in runs in its own process on 127.0.0.1\n",
        megabytes, runs);
    QList<double> bareUpT, bareDownT;
    // Six series per back end, indexed by tag - 1, each appended once per run.
    QList<double> upT[4], downT[4], upRatio[4], downRatio[4], upMem[4], downMem[4];
    for (int run = 0; run < runs; ++run) {
        // The bare pair runs first in each run, so every ratio compares a back end with the bare
        // transfer of the same run.
        const Measure bu = measure(bareUp);
        const Measure bd = measure(bareDown);
        if (!bu.ok || !bd.ok)
            fail(QStringLiteral("the bare transfer failed"));
        bareUpT << bu.seconds;
        bareDownT << bd.seconds;
        std::printf("run %d  bare           up %6.2f s  down %6.2f s\n", run + 1, bu.seconds, bd.seconds);
        for (int tag = 1; tag <= 4; ++tag) {
            CloudStorage &s = *services.storage(tag);
            std::optional<CloudItem> item;
            QString error;
            // item is set only on success; error keeps the back end's message for the failure line
            // below.
            const Measure u = measure([&](auto done) {
                s.upload(nullptr, source, nullptr, [&, done](Result<CloudItem> i) {
                    error = i.error();
                    if (i)
                        item = *i;
                    done(i.ok());
                });
            });
            if (!u.ok)
                fail(s.name() + QStringLiteral(" upload: ") + error);
            // Removing the previous download keeps the size check below about this download alone.
            QFile::remove(back);
            const Measure d = measure([&](auto done) {
                s.download(*item, back, nullptr, [&, done](Status downloaded) {
                    error = downloaded.error();
                    done(downloaded.ok());
                });
            });
            // The download must deliver exactly size bytes, which is 200000000 by default.
            if (!d.ok || QFileInfo(back).size() != size)
                fail(s.name() + QStringLiteral(" download: ") + error);
            // Leave the stand-in's memory as it was.
            measure([&](auto done) {
                // Waited for like a transfer, but its figures and its success are discarded.
                s.deleteItem(*item, nullptr, [done](Status deleted) { done(deleted.ok()); });
            });
            upT[tag - 1] << u.seconds;
            downT[tag - 1] << d.seconds;
            // A back end taking 4.0 s against a bare 2.5 s records a ratio of 1.60.
            upRatio[tag - 1] << u.seconds / bu.seconds;
            downRatio[tag - 1] << d.seconds / bd.seconds;
            upMem[tag - 1] << u.peakMiB;
            downMem[tag - 1] << d.peakMiB;
            std::printf("run %d  %-13s  up %6.2f s  down %6.2f s  ratio up %.2f down %.2f  peak above idle "
                        "up %.1f MiB "
                        "down %.1f MiB\n",
                run + 1, qPrintable(s.name()), u.seconds, d.seconds, u.seconds / bu.seconds,
                d.seconds / bd.seconds, u.peakMiB, d.peakMiB);
        }
    }
    // Summaries over all runs, made with stats().
    std::printf("\nbare PUT        %s\nbare GET        %s\n", qPrintable(stats(bareUpT, 2, " s")),
        qPrintable(stats(bareDownT, 2, " s")));
    for (int tag = 1; tag <= 4; ++tag) {
        const QString n = services.storage(tag)->name();
        std::printf("%-13s   up   %s   ratio %s   peak %s\n", qPrintable(n),
            qPrintable(stats(upT[tag - 1], 2, " s")), qPrintable(stats(upRatio[tag - 1], 2)),
            qPrintable(stats(upMem[tag - 1], 1, " MiB")));
        std::printf("%-13s   down %s   ratio %s   peak %s\n", qPrintable(n),
            qPrintable(stats(downT[tag - 1], 2, " s")), qPrintable(stats(downRatio[tag - 1], 2)),
            qPrintable(stats(downMem[tag - 1], 1, " MiB")));
    }
    // Stops the server process and waits for it before returning 0.
    server.kill();
    server.waitForFinished();
    return 0;
}
