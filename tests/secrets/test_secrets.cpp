/*
 * Checks where secrets (mail passwords, the LAN password, OAuth tokens) are kept, that the program
 * finds them again on a later run, and that its files are owner-only. Each test gets a fresh
 * temporary program folder from init, which cleanup drops. Keyring calls answer through callbacks,
 * so the helpers wait up to kKeyringWait and keyring-dependent checks poll with that timeout. Each
 * test branches on withKeyring() to expect either the secrets moved into the keyring and blanked
 * in the files, or the files still holding them. The mail tests seed the account table with
 * scrambled passwords and then start the program through AppRun.
 */
#include "data/ProgramFolder.h"
#include "data/TableLayout.h"
#include "lan/LanPasswordStore.h"
#include "mail/MailReader.h"
#include "mail/PasswordScrambler.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailController.h"
#include "mail/ui/MailSetupWindow.h"
#include "oauth/TokenStore.h"
#include "secrets/SecretStore.h"
#include "tests/support/AppRun.h"
#include "tests/support/Controls.h"
#include "tests/support/TempProgramFolder.h"

#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>
#include <QtWidgets>

// Passwords and the LAN password in the desktop's keyring, and the owner-only files. The same tests run
// twice: without a session bus (the files keep everything, as before) and, with TOVALEN_TEST_KEYRING set,
// against a private gnome-keyring (the files give their secrets up to it).
class TestSecrets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A new folder per test, so secrets left by one test, in files or in the keyring under that
    // folder, are not seen by the next.
    void init();
    // Destroying the TempProgramFolder here ends its lifetime before the next init makes another.
    void cleanup();
    void storeRoundTripPerFolder();
    void mailPasswordsMoveAndStayUsable();
    void savedPasswordLeavesTheTable();
    void lanPasswordKeptAndMoved();
    void unreadableLanPasswordIsNotTheDefault();
    void tokensKeptAndCleared_data();
    void tokensKeptAndCleared();
    void filesAreOwnerOnly_data();
    void filesAreOwnerOnly();

private:
    // Owned by the fixture and set only between init and cleanup.
    std::unique_ptr<TempProgramFolder> m_folder;
};

// Lets the tokensKeptAndCleared data column carry the layout enum.
Q_DECLARE_METATYPE(TokenStore::Layout)

namespace {

// QTest::qWaitFor returns as soon as its condition holds, so this bound costs time only when the
// keyring does not answer.
constexpr int kKeyringWait = 30000; // a keyring on a loaded machine; nothing is timed against it

// All group and other bits; a file's permissions masked with this come out empty only when no one
// but the owner has any access.
const QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

bool withKeyring()
{
    // Only the variable's presence counts, not its value.
    return qEnvironmentVariableIsSet("TOVALEN_TEST_KEYRING");
}

PasswordScrambler scrambler()
{
    PasswordScrambler s;
    // The tables are built before any scramble call the tests make.
    s.buildTables();
    return s;
}

// What a fresh store for this folder reads from the keyring.
std::optional<QString> keyringValue(const QString &folder, const QString &key)
{
    // A new store for the folder, not the caller's, so the answer is what a fresh load reads
    // rather than what the writing store holds in memory.
    SecretStore store(folder);
    // The callback captures locals by reference, so it is tied to a context that dies with this
    // function.
    QObject context;
    bool loaded = false;
    store.load({ key }, &context, [&] { loaded = true; });
    // On a timeout only a warning is printed; the value is still returned, and the caller's
    // comparison reports the mismatch.
    if (!QTest::qWaitFor([&] { return loaded; }, kKeyringWait))
        qWarning("the keyring did not answer");
    return store.value(key);
}

// Turns the callback-style write into a plain Status; no answer within kKeyringWait becomes a
// Failure reading "no answer".
Status writeSecret(SecretStore &store, const QString &key, const QString &secret)
{
    QObject context;
    // Empty means no answer yet, which is distinct from an answer that is a failure.
    std::optional<Status> result;
    store.write(key, secret, &context, [&](Status s) { result = s; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, kKeyringWait))
        return Failure { QStringLiteral("no answer") };
    return *result;
}

// Opens the table if the file exists and creates it otherwise, so repeated calls add rows to one
// file; the same scrambled text goes into both password fields. Returns the new row's id.
qint64 addAccount(const QString &path, const QString &name, const QString &scrambledPassword)
{
    Table t(Layouts::mailAccounts());
    if (QFileInfo::exists(path))
        t.open(path);
    else
        t.createEmpty(path);
    const qint64 id = t.insert({ { QStringLiteral("AccountName"), name },
        { QStringLiteral("POPServer"), QStringLiteral("pop.") + name }, { QStringLiteral("POPPort"), 110 },
        { QStringLiteral("POPAccount"), name + QStringLiteral("-user") },
        { QStringLiteral("POPPassword"), scrambledPassword },
        { QStringLiteral("SMTPPassword"), scrambledPassword },
        { QStringLiteral("EMailAddress"), name + QStringLiteral("@x.org") },
        { QStringLiteral("SMTPType"), QStringLiteral("None") } });
    // Closed so the program and storedField open the file afresh and see the row.
    t.close();
    return id;
}

// Reopens the table on every call so polling sees what the running program has written; "<no row>"
// marks a deleted row, which an empty field cannot be mistaken for.
QString storedField(const QString &path, qint64 id, const QString &field)
{
    Table t(Layouts::mailAccounts());
    t.open(path);
    for (const TableRow &row : t.rows())
        if (row.id() == id)
            return row.text(field);
    return QStringLiteral("<no row>");
}

} // namespace

void TestSecrets::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
}

void TestSecrets::cleanup()
{
    m_folder.reset();
}

void TestSecrets::storeRoundTripPerFolder()
{
    SecretStore store(m_folder->path());
    QSignalSpy notices(&store, &SecretStore::fallbackNotice);
    const QString key = QStringLiteral("lan/password");
    // Nothing is under the key before the first write, whichever way the test runs.
    QCOMPARE(keyringValue(m_folder->path(), key), std::nullopt);
    const Status written = writeSecret(store, key, QStringLiteral("pässword 1"));
    if (!withKeyring()) {
        // No bus: nothing is asked of a keyring, the caller is told once to keep its file.
        QVERIFY(!written);
        QVERIFY(!store.keyringInUse());
        QObject context;
        // Two loads on one store still yield a single notice, checked below.
        store.load({ key }, &context, {});
        store.load({ key }, &context, {});
        // Polled because the notice may be sent after load returns.
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), kNoKeyringNotice);
        return;
    }
    QVERIFY2(written, qPrintable(written.error()));
    QCOMPARE(store.value(key), QStringLiteral("pässword 1"));
    QCOMPARE(keyringValue(m_folder->path(), key), QStringLiteral("pässword 1"));
    // Another program folder has secrets of its own.
    TempProgramFolder other;
    // The same key under another folder reads nothing.
    QCOMPARE(keyringValue(other.path(), key), std::nullopt);
    // Overwriting replaces the value a fresh store reads.
    QVERIFY(writeSecret(store, key, QStringLiteral("second")));
    QCOMPARE(keyringValue(m_folder->path(), key), QStringLiteral("second"));
    QObject context;
    bool removed = false;
    store.remove(key, &context, [&](Status s) { removed = s.ok(); });
    QTRY_VERIFY_WITH_TIMEOUT(removed, kKeyringWait);
    QCOMPARE(keyringValue(m_folder->path(), key), std::nullopt);
    // With a working keyring the fallback notice is never sent.
    QCOMPARE(notices.count(), 0);
}

void TestSecrets::mailPasswordsMoveAndStayUsable()
{
    // Rows as an older copy stored them: the passwords scrambled in the table.
    const PasswordScrambler s = scrambler();
    const QString path = m_folder->file(QStringLiteral("EMailCfg.cds"));
    // Beta is added before Alpha; the checks below expect Beta to be the account the program shows
    // first.
    const qint64 beta = addAccount(path, QStringLiteral("Beta"), s.scramble(QStringLiteral("b-secret")));
    const qint64 alpha = addAccount(path, QStringLiteral("Alpha"), s.scramble(QStringLiteral("a-secret")));
    // The keyring key is built from the row id and which of the two passwords it is.
    const QString betaKey = MailPasswords::key(beta, MailPasswords::Which::Pop);
    {
        // Scoped so this first run ends before the second one starts.
        AppRun run;
        run.show();
        if (withKeyring()) {
            // The move happens asynchronously, so the blanked fields are polled rather than read
            // once.
            QTRY_COMPARE_WITH_TIMEOUT(
                storedField(path, beta, QStringLiteral("POPPassword")), QString(), kKeyringWait);
            QTRY_COMPARE_WITH_TIMEOUT(
                storedField(path, alpha, QStringLiteral("SMTPPassword")), QString(), kKeyringWait);
            QCOMPARE(keyringValue(m_folder->path(), betaKey), QStringLiteral("b-secret"));
        } else {
            QTRY_COMPARE(run.main().statusText(), kNoKeyringNotice);
            QCOMPARE(storedField(path, beta, QStringLiteral("POPPassword")),
                s.scramble(QStringLiteral("b-secret")));
        }
        // Neither branch may show an error to the user.
        QVERIFY(run.prompter.texts(QStringLiteral("error")).isEmpty());
    }
    // A later run finds them wherever they are: choosing, browsing and sending to a peer.
    AppRun run;
    run.show();
    MailReader &reader = run.main().mailTab().reader();
    // Both accounts must be loaded before the current account's password is read.
    QTRY_VERIFY_WITH_TIMEOUT(reader.accountNames.rowCount() == 2, kKeyringWait);
    QTRY_COMPARE_WITH_TIMEOUT(
        run.main().mailTab().account().popPassword, QStringLiteral("b-secret"), kKeyringWait);
    reader.chooseAccount(QStringLiteral("Alpha"));
    QCOMPARE(run.main().mailTab().account().smtpPassword, QStringLiteral("a-secret"));
    MailSetupWindow &w = run.openMailSetup();
    QCOMPARE(w.accountNameEdit->text(), QStringLiteral("Beta"));
    w.priorButton->click();
    QCOMPARE(w.accountNameEdit->text(), QStringLiteral("Alpha"));
    QCOMPARE(w.popPasswordEdit->text(), QStringLiteral("a-secret"));
    // A peer receives the passwords scrambled, as the table used to store them, even when they
    // live in the keyring.
    QSignalSpy sendRequests(&w, &MailSetupWindow::accountSendRequested);
    w.sendButton->click();
    QCOMPARE(sendRequests.count(), 1);
    const QVariantMap sent = sendRequests.at(0).at(0).toMap();
    QCOMPARE(sent.value(QStringLiteral("POPPassword")).toString(), s.scramble(QStringLiteral("a-secret")));
    QCOMPARE(sent.value(QStringLiteral("SMTPPassword")).toString(), s.scramble(QStringLiteral("a-secret")));
    // Removing an account removes its secrets.
    w.nextButton->click();
    QCOMPARE(w.accountNameEdit->text(), QStringLiteral("Beta"));
    w.deleteButton->click();
    w.cancelButton->click();
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(storedField(path, beta, QStringLiteral("AccountName")), QStringLiteral("<no row>"));
    if (withKeyring())
        QTRY_VERIFY_WITH_TIMEOUT(!keyringValue(m_folder->path(), betaKey).has_value(), kKeyringWait);
    QVERIFY(run.prompter.texts(QStringLiteral("error")).isEmpty());
}

void TestSecrets::savedPasswordLeavesTheTable()
{
    const PasswordScrambler s = scrambler();
    const QString path = m_folder->file(QStringLiteral("EMailCfg.cds"));
    // Starts with no password, so whatever is found later came from the save.
    const qint64 work = addAccount(path, QStringLiteral("Work"), QString());
    AppRun run;
    run.show();
    MailSetupWindow &w = run.openMailSetup();
    w.popPasswordEdit->setText(QStringLiteral("typed pass ü"));
    w.smtpPasswordEdit->setText(QStringLiteral("smtp pass"));
    w.saveButton->click();
    QVERIFY(run.prompter.texts(QStringLiteral("error")).isEmpty());
    const QString popKey = MailPasswords::key(work, MailPasswords::Which::Pop);
    if (withKeyring()) {
        QTRY_COMPARE_WITH_TIMEOUT(
            storedField(path, work, QStringLiteral("POPPassword")), QString(), kKeyringWait);
        QTRY_COMPARE_WITH_TIMEOUT(
            storedField(path, work, QStringLiteral("SMTPPassword")), QString(), kKeyringWait);
        QCOMPARE(keyringValue(m_folder->path(), popKey), QStringLiteral("typed pass ü"));
    } else {
        QCOMPARE(storedField(path, work, QStringLiteral("POPPassword")),
            s.scramble(QStringLiteral("typed pass ü")));
    }
    // Saved again with blank boxes: the password kept (wherever it is) stays.
    w.popPasswordEdit->clear();
    w.smtpPasswordEdit->clear();
    w.saveButton->click();
    w.cancelButton->click();
    QTRY_VERIFY(!w.isVisible());
    // A new run has to read the passwords from the keyring or the table, not from the first run's
    // memory.
    AppRun later;
    later.show();
    QTRY_COMPARE_WITH_TIMEOUT(
        later.main().mailTab().account().popPassword, QStringLiteral("typed pass ü"), kKeyringWait);
    QCOMPARE(later.main().mailTab().account().smtpPassword, QStringLiteral("smtp pass"));
}

void TestSecrets::lanPasswordKeptAndMoved()
{
    const QString ini = m_folder->file(QStringLiteral("Tovalen.ini"));
    // A new QSettings on each call, so changes the program writes to the file are seen.
    const auto iniHolds
        = [&] { return QSettings(ini, QSettings::IniFormat).contains("LAN/ManagerPassword"); };
    {
        // A password an older copy left in Tovalen.ini.
        QSettings old(ini, QSettings::IniFormat);
        old.setValue(QStringLiteral("LAN/ManagerPassword"), QStringLiteral("from the file"));
    }
    {
        AppRun run;
        run.show();
        // The password found in the file counts as set both before and after it moves.
        QVERIFY(!run.main().lanPasswordIsDefault());
        if (withKeyring()) {
            QTRY_VERIFY_WITH_TIMEOUT(!iniHolds(), kKeyringWait);
            QCOMPARE(keyringValue(m_folder->path(), LanPasswordStore::kKey), QStringLiteral("from the file"));
        }
        QVERIFY(!run.main().lanPasswordIsDefault());
        run.main().storeLanPassword(QStringLiteral("changed"));
        QVERIFY(!run.main().lanPasswordIsDefault());
        if (withKeyring()) {
            QTRY_COMPARE_WITH_TIMEOUT(keyringValue(m_folder->path(), LanPasswordStore::kKey),
                QStringLiteral("changed"), kKeyringWait);
            QVERIFY(!iniHolds());
        } else {
            QCOMPARE(QSettings(ini, QSettings::IniFormat).value("LAN/ManagerPassword").toString(),
                QStringLiteral("changed"));
        }
        // Tovalen.ini is left readable by the owner only.
        QCOMPARE(QFile::permissions(ini) & kOthers, QFileDevice::Permissions());
    }
    // The next run uses it, from wherever it was kept.
    SecretStore secrets(m_folder->path());
    LanPasswordStore lan(m_folder->path(), m_folder->path(), secrets);
    bool loaded = false;
    secrets.load({ LanPasswordStore::kKey }, this, [&] { loaded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded, kKeyringWait);
    QCOMPARE(lan.current(), QStringLiteral("changed"));
}

void TestSecrets::unreadableLanPasswordIsNotTheDefault()
{
    {
        // An earlier run handed the password to a keyring that now gives nothing (locked, absent, emptied).
        QSettings ini(m_folder->file(QStringLiteral("Tovalen.ini")), QSettings::IniFormat);
        // The flag says the password is in the keyring, but nothing was written there.
        ini.setValue(QStringLiteral("LAN/PasswordInKeyring"), true);
    }
    SecretStore secrets(m_folder->path());
    const LanPasswordStore lan(m_folder->path(), m_folder->path(), secrets);
    bool loaded = false;
    secrets.load({ LanPasswordStore::kKey }, this, [&] { loaded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded, kKeyringWait);
    QVERIFY(lan.isUnreadable());
    QVERIFY(!lan.isDefault());
    // One store gives the same password on repeated calls, while a second store gives a different
    // one.
    QCOMPARE(lan.current(), lan.current());
    const LanPasswordStore other(m_folder->path(), m_folder->path(), secrets);
    QVERIFY(other.current() != lan.current()); // unguessable, not a fixed stand-in

    AppRun run;
    run.show();
    // The running program reports the unreadable password in its status bar.
    QTRY_COMPARE_WITH_TIMEOUT(run.main().statusText(), kLanPasswordUnreadable, kKeyringWait);
    QVERIFY(!run.main().lanPasswordIsDefault());
}

void TestSecrets::tokensKeptAndCleared_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<TokenStore::Layout>("layout");
    // Each layout is tried with its own file name.
    QTest::newRow("cloud") << QStringLiteral("dropbox.ini") << TokenStore::Layout::Cloud;
    QTest::newRow("gmail") << QStringLiteral("google.ini") << TokenStore::Layout::Mail;
}

void TestSecrets::tokensKeptAndCleared()
{
    QFETCH(QString, file);
    QFETCH(TokenStore::Layout, layout);
    const QString path = m_folder->file(file);
    const auto fileText = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    SecretStore secrets(m_folder->path());
    // TokenStore uses a secret store set for the whole process; the guard resets it to null so
    // later tests do not reach this destroyed store.
    TokenStore::setSecrets(&secrets);
    const auto restore = qScopeGuard([] { TokenStore::setSecrets(nullptr); });
    TokenStore store(path, layout);
    bool loaded = false;
    // The key is loaded before saving, as the program does before using a token store.
    secrets.load({ store.secretKey() }, this, [&] { loaded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded, kKeyringWait);
    OAuthTokens tokens;
    tokens.accessToken = QStringLiteral("access-123");
    tokens.refreshToken = QStringLiteral("refresh-456");
    store.save(tokens);
    // The token file is owner-only whether or not the keyring takes the tokens.
    QCOMPARE(QFile::permissions(path) & kOthers, QFileDevice::Permissions());
    if (withKeyring()) {
        QTRY_VERIFY_WITH_TIMEOUT(!fileText().contains("refresh-456"), kKeyringWait);
        QVERIFY(
            keyringValue(m_folder->path(), store.secretKey()).value_or(QString()).contains("refresh-456"));
    } else {
        QVERIFY(fileText().contains("refresh-456"));
    }
    QCOMPARE(store.load().refreshToken, QStringLiteral("refresh-456"));
    // Clearing the tokens clears them wherever they were kept.
    store.save({});
    QVERIFY(!fileText().contains("refresh-456"));
    if (withKeyring())
        QTRY_VERIFY_WITH_TIMEOUT(
            !keyringValue(m_folder->path(), store.secretKey()).has_value(), kKeyringWait);
    QVERIFY(store.load().isEmpty());
}

void TestSecrets::filesAreOwnerOnly_data()
{
    QTest::addColumn<QString>("table");
    // Three tables, each checked for owner-only folder and file permissions.
    QTest::newRow("history") << QStringLiteral("History");
    QTest::newRow("favorites") << QStringLiteral("Favorites");
    QTest::newRow("address book") << QStringLiteral("EMailAddr");
}

void TestSecrets::filesAreOwnerOnly()
{
    QFETCH(QString, table);
    const TableLayout *layout = nullptr;
    // Finds the layout by table name; if several matched, the last would win.
    for (const TableLayout *l : Layouts::all())
        if (l->tableName == table)
            layout = l;
    QVERIFY2(layout, qPrintable(table));
    // A folder and a table as an older copy left them, readable by everyone.
    const QString folder = m_folder->file(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(folder));
    // In Qt's flags 0x7755 gives owner and user read, write and execute, and group and others read
    // and execute, like mode 755.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
    const QString old = folder + QLatin1Char('/') + layout->fileName;
    {
        Table t(*layout);
        t.createEmpty(old);
        t.close();
    }
    // A table made now is already owner-only, so it is opened up to everyone afterwards to look
    // like an old one.
    QCOMPARE(QFile::permissions(old) & kOthers, QFileDevice::Permissions());
    // 0x6644 gives owner and user read and write, and group and others read only.
    QVERIFY(QFile::setPermissions(old, QFileDevice::Permissions(0x6644)));
    QString why;
    // The current directory is saved and restored around enterProgramFolder so later tests start
    // from the same place.
    const QString here = QDir::currentPath();
    QVERIFY2(enterProgramFolder(folder, &why), qPrintable(why));
    QDir::setCurrent(here);
    // Entering the folder removed every group and other bit from it.
    QCOMPARE(QFile::permissions(folder) & kOthers, QFileDevice::Permissions());
    Table t(*layout);
    // Opening the old table strips its group and other bits while keeping write access for the
    // owner.
    t.open(old);
    QCOMPARE(QFile::permissions(old) & kOthers, QFileDevice::Permissions());
    QVERIFY(QFile::permissions(old) & QFileDevice::WriteOwner);
}

QTEST_MAIN(TestSecrets)
#include "test_secrets.moc"
