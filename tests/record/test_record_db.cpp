// The record database on real files in a scratch folder: its schema and upgrade, damaged files,
// the checking of tickets, the prize columns of result files, and a writer killed
// in the middle of a change.

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include "history/draw_csv.h"
#include "record/account.h"
#include "record/record_db.h"
#include "support/fixtures.h"

using namespace nemu;

// Registers TypedPrizes with Qt's meta-type system, so the data-driven tests below can pass it
// through QTest::addColumn<TypedPrizes> and QFETCH. Those templates do not compile for an
// unregistered type.
Q_DECLARE_METATYPE(nemu::TypedPrizes)

namespace {

// Runs `sql` on the file through a connection of its own (as another program would).
QVariant sql_value(const QString& path, const QString& sql)
{
    QVariant v;
    {
        // The QSqlDatabase and QSqlQuery live in this inner scope so both are destroyed before
        // removeDatabase runs. Every call reuses the connection name "probe", so it must be freed
        // again each time. SQLite creates a missing file on open, which the newer.db case relies
        // on.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                v = q.value(0);
        }
        // Closing here releases the file before the connection handle goes out of scope, so a
        // RecordDb or a child process can use the file next.
        db.close();
    }
    // Runs only after every handle to "probe" is gone; otherwise Qt warns that the connection is
    // still in use, and the next call could not add the name again.
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return v;
}

// Only draw, numbers and units are set; every other TicketEntry field keeps its default. The
// ticket therefore has no tier until results for its draw are kept.
TicketEntry ticket(int draw, Numbers6 n, int units = 1)
{
    TicketEntry t;
    t.draw = draw;
    t.numbers = n;
    t.units = units;
    return t;
}

// Draw 100 with main numbers 1..6 and bonus 7. The expected tiers in every_tier_of_a_ticket are
// worked out against it, and rows_that_break_the_rules_are_damage keeps it as the result its edits
// then break.
const DrawResult kDraw{100, {1, 2, 3, 4, 5, 6}, 7};

// Runs `statements` on the file through one connection of its own (as a hand edit would).
void run_sql(const QString& path, const QStringList& statements)
{
    {
        // Runs every statement on one connection named "edit", in the order given. This matters
        // when an INSERT must reach the predictions table before older_schema drops a column from
        // it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString& sql : statements)
            QVERIFY2(q.exec(sql), qPrintable(sql + QLatin1Char(' ') + q.lastError().text()));
        // Assigning an empty query drops the last statement's handle before close(), so the
        // connection can close and then be removed under its name.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
}

// A record of version `version` (3 or 4) as those versions wrote it, from a new one.
QStringList older_schema(int version)
{
    // Dropping target_seen takes the predictions table back to its version-4 shape, and below
    // version 4 the facts table goes too. user_version is set last, so the next RecordDb open
    // treats the file as that version and runs its upgrades. For example, older_schema(3) yields
    // three statements and older_schema(4) yields two.
    QStringList sql{QStringLiteral("ALTER TABLE predictions DROP COLUMN target_seen")};
    if (version < 4)
        sql << QStringLiteral("DROP TABLE facts");
    return sql << QStringLiteral("PRAGMA user_version=%1").arg(version);
}

// The child process of killed_writer: rewrites every prize of draws 1..kBatchDraws in one
// transaction, over and over, each time with a new amount, until it is killed.
constexpr int kBatchDraws = 5000;
// Returns 3 if the open fails and 4 if a batch fails. Otherwise it loops without end, so only the
// parent's kill stops it.
int run_writer(const QString& path)
{
    RecordDb db(path);
    if (!db.open())
        return 3;
    // "ready" is printed only after open() has succeeded, so the parent knows the file exists with
    // its schema before it starts waiting for rows.
    std::fputs("ready\n", stdout);
    // Standard output is a pipe to the parent and may be block-buffered. Without the flush,
    // "ready" could sit in the buffer while the parent's wait runs out.
    std::fflush(stdout);
    // round starts at 1 and grows by one per batch, so every committed batch writes one yen value
    // into all of its rows. The parent's count(DISTINCT yen) = 1 check depends on this.
    for (qint64 round = 1;; ++round) {
        // Each round rebuilds 5000 draws x 4 tiers, which is 20000 amounts. A batch rewrites the
        // same rows every time, so the table's row count stays at 20000 once the first batch is
        // in.
        std::vector<DrawPrizes> batch(kBatchDraws);
        for (int d = 0; d < kBatchDraws; ++d) {
            batch[size_t(d)].draw = d + 1;
            for (int tier = 1; tier <= 4; ++tier)
                batch[size_t(d)].yen[size_t(tier)] = round;
        }
        // One set_prizes call per round is the transaction that the kill is meant to interrupt.
        if (!db.set_prizes(batch))
            return 4;
    }
}

} // namespace

class RecordDbTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Checks a fresh file: it gets the current schema version, has no tickets or predictions, and
    // is left in WAL journal mode. Opening it again keeps it usable.
    void a_new_database_has_the_schema_and_runs_in_wal_mode()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kRecordFileName));
        {
            RecordDb db(path);
            // The failure message calls open() a second time to get its error text, so open() must
            // be callable again on the same object.
            QVERIFY2(db.open(), qPrintable(db.open().error()));
            QCOMPARE(db.schema_version().value, kRecordSchemaVersion);
            QVERIFY(db.tickets().value.empty());
            QVERIFY(db.predictions().value.empty());
        }
        // WAL mode is stored in the file itself, so a separate connection that sets nothing still
        // reports "wal".
        QCOMPARE(sql_value(path, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(sql_value(path, QStringLiteral("PRAGMA user_version")).toInt(), kRecordSchemaVersion);
        // Opened again, nothing is upgraded or lost.
        RecordDb again(path);
        QVERIFY(again.open());
        QVERIFY(again.add_ticket(ticket(5, {1, 2, 3, 4, 5, 6})));
        QCOMPARE(again.tickets().value.size(), size_t(1));
    }

    // A version-1 file built by hand must come through the upgrade to kRecordSchemaVersion with
    // its prediction, generation and both tickets intact. The tier that later versions added must
    // then work on those old rows.
    void a_version_1_database_is_upgraded_keeping_its_rows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kRecordFileName));
        {
            // Version 1 as the first release wrote it: predictions, generations, tickets without tiers.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
            // The raw connection named "v1" builds the old tables directly, so none of RecordDb's
            // own schema code touches the file before the upgrade.
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            for (
                const char* sql :
                {"CREATE TABLE predictions (id INTEGER PRIMARY KEY, created TEXT NOT NULL, target_draw INTEGER NOT NULL,"
                 " first_draw INTEGER NOT NULL, settings TEXT NOT NULL, ranking TEXT NOT NULL)",
                 "CREATE TABLE generations (id INTEGER PRIMARY KEY, prediction_id INTEGER NOT NULL"
                 " REFERENCES predictions(id) ON DELETE CASCADE, number INTEGER NOT NULL, mode INTEGER NOT NULL,"
                 " created TEXT NOT NULL, combinations BLOB NOT NULL, UNIQUE (prediction_id, number))",
                 "CREATE TABLE tickets (id INTEGER PRIMARY KEY, draw INTEGER NOT NULL, n1 INTEGER NOT NULL,"
                 " n2 INTEGER NOT NULL, n3 INTEGER NOT NULL, n4 INTEGER NOT NULL, n5 INTEGER NOT NULL,"
                 " n6 INTEGER NOT NULL, units INTEGER NOT NULL CHECK (units > 0), generation_id INTEGER"
                 " REFERENCES generations(id) ON DELETE CASCADE, position INTEGER, created TEXT NOT NULL)",
                 "INSERT INTO predictions VALUES (1, '2026-01-01T00:00:00.000Z', 100, 1, '{\"com_kumi\":1}', '[[7,90]]')",
                 "INSERT INTO generations VALUES (1, 1, 1, 1, '2026-01-01T00:00:00.000Z', x'010203040506')",
                 "INSERT INTO tickets VALUES (1, 100, 1, 2, 3, 4, 5, 6, 2, 1, 0, '2026-01-01T00:00:00.000Z')",
                 "INSERT INTO tickets VALUES (2, 100, 1, 2, 3, 8, 9, 10, 1, NULL, NULL, '2026-01-01T00:00:00.000Z')",
                 "PRAGMA user_version=1"})
                QVERIFY2(q.exec(QString::fromUtf8(sql)), sql);
            // Close, leave the scope and only then remove "v1", the same order as in sql_value.
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("v1"));

        // This open has to run every upgrade step from version 1 up to the current one.
        RecordDb db(path);
        QVERIFY2(db.open(), qPrintable(db.open().error()));
        QCOMPARE(db.schema_version().value, kRecordSchemaVersion);
        const std::vector<PredictionEntry> p = db.predictions().value;
        QCOMPARE(p.size(), size_t(1));
        QCOMPARE(p[0].target_draw, 100);
        QCOMPARE(p[0].settings.value(QStringLiteral("com_kumi")).toInt(), 1);
        QCOMPARE(p[0].generations, 1);
        // The six-byte blob written for generation 1 comes back as the combination {1, 2, 3, 4, 5,
        // 6}.
        QCOMPARE(db.generations(1).value.at(0).combinations.at(0), (Numbers6{1, 2, 3, 4, 5, 6}));
        std::vector<TicketEntry> t = db.tickets().value;
        QCOMPARE(t.size(), size_t(2));
        // The upgraded tickets have no tier, meaning unchecked, and not tier 0.
        QVERIFY(!t[0].tier);
        QCOMPARE(t[0].generation_id, qint64(1));
        // What version 2 added works on the old rows.
        QCOMPARE(db.keep_results({kDraw}).value, 2);
        t = db.tickets().value;
        QCOMPARE(t[0].tier, std::optional<int>(1));
        QCOMPARE(t[1].tier, std::optional<int>(5));
        // Typing an amount on the upgraded file shows that the prize storage added by later
        // versions exists.
        QVERIFY(db.set_prize(100, 1, 200'000'000));
    }

    void a_damaged_or_newer_file_is_refused_naming_it()
    {
        QTemporaryDir dir;
        const QString garbage = dir.filePath(QStringLiteral("garbage.db"));
        {
            QFile f(garbage);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 8192 bytes of 'x' carry no SQLite header, so opening this file must fail.
            f.write(QByteArray(8192, 'x'));
        }
        RecordDb damaged(garbage);
        QVERIFY(!damaged.open());
        // The error has to name the file's full path so the user can find it.
        QVERIFY2(damaged.open().error().contains(garbage), qPrintable(damaged.open().error()));
        // After a refused open, a write must fail too and not create a fresh record over the file.
        QVERIFY(!damaged.add_ticket(ticket(5, {1, 2, 3, 4, 5, 6})));
        // The file is left as it was.
        QCOMPARE(QFileInfo(garbage).size(), qint64(8192));

        const QString newer = dir.filePath(QStringLiteral("newer.db"));
        // SQLite creates newer.db on this first connection and stamps it with version 99, which is
        // above any version RecordDb knows. The next line checks that the stamp held.
        sql_value(newer, QStringLiteral("PRAGMA user_version=99"));
        QCOMPARE(sql_value(newer, QStringLiteral("PRAGMA user_version")).toInt(), 99);
        RecordDb future(newer);
        QVERIFY(!future.open());
        // A file from a newer schema version is refused with a message about the version rather
        // than a general failure.
        QVERIFY(future.open().error().contains(QStringLiteral("新しい版")));

        // The folder does not exist, so the file cannot be created; the error must name the
        // missing folder.
        RecordDb nowhere(dir.filePath(QStringLiteral("no/such/folder/nemuralto.db")));
        QVERIFY(!nowhere.open());
        QVERIFY(nowhere.open().error().contains(QStringLiteral("no/such/folder")));
    }

    void a_damaged_page_is_reported_as_damage_and_nothing_is_written()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kRecordFileName));
        {
            RecordDb db(path);
            // 2000 draws with a distinct tier-1 amount each make the prizes table span several
            // pages, so the file grows past four 4096-byte pages.
            std::vector<DrawPrizes> many(2000);
            for (int d = 0; d < 2000; ++d) {
                many[size_t(d)].draw = d + 1;
                many[size_t(d)].yen[1] = 100'000'000 + d;
            }
            QVERIFY(db.set_prizes(many));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 4 * 4096);
        // Lands 16 bytes into the second-to-last 4096-byte page and overwrites 2048 bytes there
        // with 0x5a. The SQLite header on page one stays readable, so the damage is only found
        // when the pages are read.
        f.seek(f.size() - 2 * 4096 + 16); // inside a page of the prizes' table
        f.write(QByteArray(2048, '\x5a'));
        f.close();
        // A byte snapshot of the damaged file, taken before RecordDb touches it, so the end of the
        // test can show that neither open nor add_ticket wrote anything.
        const QByteArray before = [&] {
            QFile r(path);
            return r.open(QIODevice::ReadOnly) ? r.readAll() : QByteArray();
        }();

        RecordDb db(path);
        const RecordDone opened = db.open();
        QVERIFY(!opened);
        // The error must say the file is damaged, not give a generic open failure.
        QVERIFY2(opened.error().contains(QStringLiteral("壊れています")), qPrintable(opened.error()));
        // A write on a database whose open was refused reports the same damage instead of trying
        // to write.
        const RecordResult<qint64> added = db.add_ticket(ticket(5, {1, 2, 3, 4, 5, 6}));
        QVERIFY(!added);
        QVERIFY2(added.error().contains(QStringLiteral("壊れています")), qPrintable(added.error()));
        QFile r(path);
        QVERIFY(r.open(QIODevice::ReadOnly));
        QCOMPARE(r.readAll(), before);
    }

    void a_record_in_a_folder_that_cannot_be_written_is_read()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(QLatin1String(kRecordFileName));
        {
            RecordDb db(path);
            QVERIFY(db.add_ticket(ticket(5, {1, 2, 3, 4, 5, 6})));
        }
        // Read and execute only, so no new file (such as a journal beside the record) can be
        // created in the folder. The scope guard puts write permission back on every way out,
        // including QSKIP and a failed check, so QTemporaryDir can delete the folder.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        // A user whose rights override the folder's mode still sees it as writable; then the
        // read-only path cannot be reached and the test is skipped.
        if (QFileInfo(folder).isWritable())
            QSKIP("this user writes into any folder");
        RecordDb db(path);
        // The open still succeeds, falling back to read-only, and read_only() reports it.
        QVERIFY2(db.open(), qPrintable(db.open().error()));
        QVERIFY(db.read_only());
        QCOMPARE(db.tickets().value.size(), size_t(1));
        const RecordResult<qint64> added = db.add_ticket(ticket(6, {1, 2, 3, 4, 5, 6}));
        QVERIFY(!added);
        QVERIFY(added.error().contains(QStringLiteral("書き込めません")));
        // A result that comes in is checked in memory, and the note says the record was not updated.
        const RecordResult<QString> checked = db.check_results({DrawResult{5, {1, 2, 3, 4, 5, 7}, 6}});
        QVERIFY(checked);
        QVERIFY2(checked.value.contains(QStringLiteral("記録は更新されていません")), qPrintable(checked.value));
        // This object sees tier 2 from memory, while a new RecordDb on the same path reads no
        // tier, so nothing reached the file.
        QCOMPARE(db.tickets().value.at(0).tier, std::optional<int>(2));
        QCOMPARE(RecordDb(path).tickets().value.at(0).tier, std::optional<int>());
    }

    void an_empty_file_is_named_as_it_becomes_a_new_record()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kRecordFileName));
        // Opening for writing creates a zero-byte file; the temporary QFile closes it at the end
        // of the statement.
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        RecordDb db(path);
        QVERIFY(db.open());
        // take_notes hands over the empty-file note once, naming the path. The second call returns
        // nothing, so notes are used up when taken.
        QCOMPARE(
            db.take_notes(),
            QStringList{QStringLiteral("記録ファイルが空でした（0バイト）。新しい記録を始めました。（%1）").arg(path)});
        QVERIFY(db.take_notes().isEmpty());
        QCOMPARE(db.schema_version().value, kRecordSchemaVersion);
        // The file now holds a record, so a new object on it has no note to give.
        QVERIFY(RecordDb(path).take_notes().isEmpty());
    }

    // Each way a kept prediction tells whether its draw was already in the history it was made from.
    void a_prediction_is_marked_when_its_draw_was_seen_data()
    {
        // true builds the prediction through add_prediction; false inserts it as a version-4 file
        // held it, so the upgrade has to derive the mark.
        QTest::addColumn<bool>("kept_now"); // kept by this version, or by version 4 and upgraded
        QTest::addColumn<QByteArray>("settings");
        // An int rather than a bool, because the mark has three states and -1 must become an empty
        // optional.
        QTest::addColumn<int>("seen"); // 1 seen, 0 not, -1 unknown
        QTest::newRow("kept: the last entered draw") << true << QByteArray(R"({"com_yosou":0})") << 1;
        QTest::newRow("kept: the next draw") << true << QByteArray(R"({"com_yosou":1})") << 0;
        QTest::newRow("older: the last entered draw") << false << QByteArray(R"({"com_yosou":0,"com_kumi":1})") << 1;
        QTest::newRow("older: three draws ahead") << false << QByteArray(R"({"com_yosou":3})") << 0;
        QTest::newRow("older: no target setting") << false << QByteArray(R"({"com_kumi":1})") << -1;
        QTest::newRow("older: a target that is no number") << false << QByteArray(R"({"com_yosou":"0"})") << -1;
        QTest::newRow("older: settings not JSON") << false << QByteArray("{com_yosou") << -1;
    }
    void a_prediction_is_marked_when_its_draw_was_seen()
    {
        QFETCH(bool, kept_now);
        QFETCH(QByteArray, settings);
        QFETCH(int, seen);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kRecordFileName));
        // The target draw is 900 + com_yosou. With com_yosou 0 it is 900, the last entered draw,
        // expected as seen; with 1 it is 901, expected as not seen.
        if (kept_now) {
            PredictionSettings s;
            s.com_yosou = QJsonDocument::fromJson(settings).object().value(QStringLiteral("com_yosou")).toInt();
            const auto engine = std::make_unique<EngineTables>();
            QVERIFY(RecordDb(path).add_prediction(stored_prediction(900 + s.com_yosou, 1, s, *engine), 0, {}));
        } else {
            // The first open creates the current schema. The raw INSERT then adds a prediction for
            // draw 900 with the given settings text, and older_schema(4) turns the file back into
            // version 4, so the next RecordDb must upgrade it and read the mark from the settings.
            QVERIFY(RecordDb(path).open());
            run_sql(path, QStringList{QStringLiteral("INSERT INTO predictions (created, target_draw, first_draw,"
                                                     " settings, ranking) VALUES ('2026-01-01T00:00:00.000Z', 900,"
                                                     " 1, '%1', '[]')")
                                          .arg(QString::fromUtf8(settings))} +
                              older_schema(4));
        }
        RecordDb db(path);
        const std::vector<PredictionEntry> p = db.predictions(PredictionDetail::Brief).value;
        QCOMPARE(p.size(), size_t(1));
        // Maps -1 to an empty optional, 1 to true and 0 to false, so all seven rows compare
        // against one value.
        const std::optional<bool> expected = seen < 0 ? std::optional<bool>() : std::optional<bool>(seen == 1);
        QCOMPARE(p[0].target_seen, expected);
        // A ticket ticked in it carries the mark, and the account shows such tickets apart.
        const RecordResult<int> generation = db.add_generation(p[0].id, 0, {{1, 2, 3, 4, 5, 6}});
        QVERIFY(generation);
        const qint64 generation_id = db.generations(p[0].id).value.back().id;
        QVERIFY(db.set_generation_ticket(generation_id, 0, 900, {1, 2, 3, 4, 5, 6}, 2));
        const std::vector<TicketEntry> t = db.tickets().value;
        QCOMPARE(t.at(0).target_seen, expected);
        const Account a = make_account(t, {});
        // The seen total adds only tickets from predictions whose draw was already seen, so it
        // holds 2 units or 0, while the all total holds 2 in every row. The CSV line appears only
        // when seen is 1, with 1 draw, 2 units and a cost of 400.
        QCOMPARE(a.seen.units, seen == 1 ? 2LL : 0LL);
        QCOMPARE(a.all.units, 2LL);
        QCOMPARE(
            QString::fromUtf8(account_csv(a)).contains(QStringLiteral("\r\nうち予想時に抽選済みの予想から,1,2,400,")),
            seen == 1);
    }

    // Rows that break the record's own rules, as a hand edit leaves them: reported as damage
    // naming the row, never listed, summed or checked.
    void rows_that_break_the_rules_are_damage_data()
    {
        // Each row is one SQL edit on a sound record, paired with the text the damage message must
        // quote for it: the row's id or draw, the rule it breaks, and the value in brackets.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("says");
        QTest::newRow("repeated numbers") << "UPDATE tickets SET n2 = 1"
                                          << "購入（id 1）の同じ数字が2つあります（1）";
        QTest::newRow("number 99") << "UPDATE tickets SET n6 = 99"
                                   << "購入（id 1）の数字が正しくありません（99）";
        QTest::newRow("draw -7") << "UPDATE tickets SET draw = -7"
                                 << "購入（id 1）の抽選回が正しくありません（-7）";
        QTest::newRow("units past any sum") << "UPDATE tickets SET units = 2147483647"
                                            << "購入（id 1）の口数が正しくありません（2147483647）";
        // SQLite keeps 'many' as text in the integer column, so the reader itself has to reject a
        // non-number.
        QTest::newRow("units not a number") << "UPDATE tickets SET units = 'many'"
                                            << "購入（id 1）の口数が正しくありません（many）";
        QTest::newRow("tier 9") << "UPDATE tickets SET tier = 9"
                                << "購入（id 1）の当選の等級が正しくありません（9）";
        QTest::newRow("result with 99") << "UPDATE results SET n1 = 99"
                                        << "第100回の結果の数字が正しくありません（99）";
        QTest::newRow("bonus among the numbers") << "UPDATE results SET bonus = 6"
                                                 << "第100回の結果のボーナス数字が本数字と同じです（6）";
        // The published prize is written straight into the facts table, for draw 101, which has no
        // result or ticket.
        QTest::newRow("published prize -5") << "INSERT INTO facts (draw, winners1, prize1) VALUES (101, 1, -5)"
                                            << "第101回の賞金の金額が正しくありません（-5）";
    }
    void rows_that_break_the_rules_are_damage()
    {
        QFETCH(QString, sql);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kRecordFileName));
        {
            // The setup gives the ticket, result and prize storage one row each, so every edit has
            // a row to break. The object closes at the end of the scope, before the edit runs.
            RecordDb db(path);
            QVERIFY(db.add_ticket(ticket(kDraw.draw, {1, 2, 3, 4, 5, 6})));
            QVERIFY(db.keep_results({kDraw}));
            QVERIFY(db.set_prize(kDraw.draw, 1, 200'000'000));
        }
        run_sql(path, {sql});
        RecordDb db(path);
        // The whole view load fails: the row's message is wrapped in the damaged-file sentence,
        // and the error also names the path.
        const RecordResult<RecordView> view = load_record_view(db);
        QVERIFY(!view);
        QVERIFY2(view.error().contains(QStringLiteral("記録ファイルが壊れています（%1）。").arg(says)),
                 qPrintable(view.error()));
        QVERIFY(view.error().contains(path));
        // Results coming in check the sound rows and leave the damaged ones alone.
        QVERIFY(db.keep_results({kDraw}));
    }

    void every_tier_of_a_ticket()
    {
        QTemporaryDir dir;
        RecordDb db(dir.filePath(QLatin1String(kRecordFileName)));
        QVERIFY(db.open());
        // Against 1 2 3 4 5 6 and the bonus 7.
        const std::vector<std::pair<Numbers6, int>> cases = {
            {{1, 2, 3, 4, 5, 6}, 1},  {{6, 5, 4, 3, 2, 1}, 1},    {{1, 2, 3, 4, 5, 7}, 2}, {{1, 2, 3, 4, 5, 8}, 3},
            {{1, 2, 3, 4, 7, 8}, 4},  {{1, 2, 3, 4, 8, 9}, 4},    {{1, 2, 3, 7, 8, 9}, 5}, {{4, 5, 6, 41, 42, 43}, 5},
            {{1, 2, 7, 8, 9, 10}, 0}, {{7, 8, 9, 10, 11, 12}, 0},
        };
        for (const auto& [numbers, tier] : cases)
            QVERIFY(db.add_ticket(ticket(kDraw.draw, numbers)));
        // A ticket for draw 101, which has no result, must stay unchecked.
        QVERIFY(db.add_ticket(ticket(kDraw.draw + 1, {1, 2, 3, 4, 5, 6}))); // another draw
        // All ten tickets for draw 100 change from no tier to a tier, so the count equals
        // cases.size(). The draw-101 ticket is not counted.
        QCOMPARE(db.keep_results({kDraw}).value, int(cases.size()));
        const std::vector<TicketEntry> t = db.tickets().value;
        // The index pairing assumes tickets() lists tickets in the order they were added.
        for (size_t i = 0; i < cases.size(); ++i)
            QVERIFY2(t[i].tier == cases[i].second, qPrintable(QString::number(i)));
        QVERIFY(!t.back().tier);
        // Checking again changes nothing; a ticket added after the result is checked at once.
        QCOMPARE(db.keep_results({kDraw}).value, 0);
        // The result is already kept, so add_ticket checks the ticket against it at once.
        QVERIFY(db.add_ticket(ticket(kDraw.draw, {1, 2, 3, 4, 5, 7})));
        QCOMPARE(db.tickets(kDraw.draw).value.back().tier, std::optional<int>(2));
        // A corrected draw checks its tickets again.
        DrawResult corrected = kDraw;
        // With bonus 8, the ticket 1, 2, 3, 4, 5, 7 loses its bonus match and drops from tier 2 to
        // tier 3, while 1, 2, 3, 4, 5, 8 rises from 3 to 2. The returned count is therefore above
        // 0.
        corrected.bonus = 8;
        QVERIFY(db.keep_results({corrected}).value > 0);
        QCOMPARE(db.tickets(kDraw.draw).value.back().tier, std::optional<int>(3));
    }

    void a_removed_tickets_id_is_never_given_again()
    {
        QTemporaryDir dir;
        RecordDb db(dir.filePath(QLatin1String(kRecordFileName)));
        // No explicit open() here: RecordDb opens its file when first used, as in several other
        // tests.
        const qint64 first = db.add_ticket(ticket(100, {1, 2, 3, 4, 5, 6})).value;
        const qint64 last = db.add_ticket(ticket(100, {1, 2, 3, 4, 5, 7})).value;
        QVERIFY(first > 0 && last > first);
        // The removed ticket had the highest id, which is the case where a reused id would show.
        QVERIFY(db.remove_ticket(last));
        const qint64 next = db.add_ticket(ticket(101, {1, 2, 3, 4, 5, 8})).value;
        QVERIFY(next > last);
        // Not after reopening either.
        QVERIFY(db.remove_ticket(next));
        // A new object on the same file must also continue above every id handed out before.
        RecordDb again(dir.filePath(QLatin1String(kRecordFileName)));
        QVERIFY(again.add_ticket(ticket(102, {1, 2, 3, 4, 5, 9})).value > next);
    }

    void tickets_keep_their_real_draws_when_the_history_is_renumbered()
    {
        QTemporaryDir dir;
        RecordDb db(dir.filePath(QLatin1String(kRecordFileName)));
        QVERIFY(db.open());
        // draw_numbers is indexed by draw and then by position 1..6, so n holds draw 950's six
        // main numbers.
        const DrawHistory real = testing::real_history(kMaxDraws);
        // Draw 950's numbers.
        Numbers6 n{};
        for (int s = 1; s <= 6; ++s)
            n[size_t(s - 1)] = real.draw_numbers[950][s];
        QVERIFY(db.add_ticket(ticket(950, n)));
        // The history after dropping its oldest 900 draws: record 50 holds draw 950.
        DrawHistory shifted = real;
        // After the oldest 900 draws are dropped, draw_numbers is rebuilt to match.
        // history_results must still label each result with its real draw number, starting at 901,
        // so the ticket for draw 950 is checked against draw 950's numbers and reaches tier 1.
        QVERIFY(drop_oldest_draws(shifted, 900));
        rebuild_draw_numbers(shifted);
        QCOMPARE(shifted.first_draw, 901);
        const std::vector<DrawResult> results = history_results(shifted);
        QCOMPARE(results.front().draw, 901);
        QVERIFY(db.keep_results(results));
        QCOMPARE(db.tickets().value.at(0).tier, std::optional<int>(1));
        QCOMPARE(db.result(950).value->main, n);
    }

    void facts_of_a_results_file_are_stored_in_either_layout_data()
    {
        QTest::addColumn<QByteArray>("file");
        // In the second row, empty cells are unknown facts, and winners1 = 0 means nobody won tier
        // 1.
        QTest::newRow("own layout") << QByteArray(
            "draw,date,n1,n2,n3,n4,n5,n6,bonus,winners1,prize1,winners2,prize2,winners3,prize3,winners4,prize4,"
            "winners5,prize5,carryover,sales\r\n"
            "100,,1,2,3,4,5,6,7,1,200000000,5,15000000,120,500000,9000,9800,150000,1000,0,3000000000\r\n"
            "101,,1,2,3,4,5,8,7,0,,4,,,400100,,9800,,,12345,\r\n");
        // The same two draws written in a Japanese header layout and encoded as Shift_JIS, with
        // draw ordinals, yen suffixes, quoted thousands separators and 該当なし cells. read_draw_csv
        // has to turn this into the same facts as the own-layout row.
        auto encode = QStringEncoder("Shift_JIS");
        QTest::newRow("Japanese layout") << QByteArray(encode(QStringLiteral(
            "開催回,日付,第1数字,第2数字,第3数字,第4数字,第5数字,第6数字,BONUS数字,1等口数,１等賞金,2等口数,"
            "2等賞金,3等口数,3等賞金,4等口数,4等賞金,5等口数,5等賞金,キャリーオーバー,販売実績額\r\n"
            "第100回,2003/01/01,1,2,3,4,5,6,7,1口,\"200,000,000円\",5,\"15,000,000円\",120,\"500,000円\","
            "\"9,000\",\"9,800円\",\"150,000\",\"1,000円\",0,\"3,000,000,000円\"\r\n"
            "第101回,2003/01/08,1,2,3,4,5,8,7,該当なし,該当なし,4,,,\"400,100円\",,9800,,,\"12,345円\",\r\n")));
    }

    void facts_of_a_results_file_are_stored_in_either_layout()
    {
        QFETCH(QByteArray, file);
        // unread being empty means every data row was read and none was set aside.
        const CsvReadResult csv = read_draw_csv(file);
        QVERIFY2(csv.ok(), qPrintable(csv.error()));
        QVERIFY(csv.unread.empty());
        QTemporaryDir dir;
        RecordDb db(dir.filePath(QLatin1String(kRecordFileName)));
        // Both draws are stored. No amount was typed, so typed_differ stays empty.
        const RecordResult<FactsKept> kept = db.keep_facts(facts_of_draws(csv.draws));
        QVERIFY2(kept.ok(), qPrintable(kept.error()));
        QCOMPARE(kept.value.draws, 2);
        QVERIFY(kept.value.typed_differ.empty());
        const std::vector<PublishedFacts> stored = db.facts().value;
        // What is read back equals the facts that were given, so nothing is lost or changed in the
        // round trip.
        QCOMPARE(stored, facts_of_draws(csv.draws));
        QCOMPARE(stored[0].sales_yen, std::optional<qint64>(3'000'000'000));
        QCOMPARE(stored[1].winners[1], std::optional<qint64>(0));
        QCOMPARE(stored[1].carryover_yen, std::optional<qint64>(12'345));
        // The account's amounts: tiers 1..4 as published.
        const std::vector<DrawPrizes> prizes = db.prizes().value;
        QCOMPARE(prizes.size(), size_t(2));
        QCOMPARE(prizes[0].yen[1], std::optional<qint64>(200'000'000));
        QCOMPARE(prizes[0].source[1], PrizeSource::Imported);
        QCOMPARE(prizes[1].yen[3], std::optional<qint64>(400'100));
        QVERIFY(!prizes[1].yen[2]);

        // A later file that leaves a fact unknown keeps the stored one; a known one replaces it.
        const CsvReadResult later = read_draw_csv("draw,date,n1,n2,n3,n4,n5,n6,bonus,prize2,sales\n"
                                                  "101,,1,2,3,4,5,8,7,,7000\n");
        QVERIFY(db.keep_facts(facts_of_draws(later.draws)));
        const PublishedFacts again = db.facts().value.at(1);
        QCOMPARE(again.sales_yen, std::optional<qint64>(7000));
        QCOMPARE(again.prize_yen[3], std::optional<qint64>(400'100));
        QCOMPARE(again.carryover_yen, std::optional<qint64>(12'345));
        // A file without the columns carries none.
        QVERIFY(facts_of_draws(read_draw_csv("draw,date,n1,n2,n3,n4,n5,n6,bonus\n5,,1,2,3,4,5,6,7\n").draws).empty());
    }

    void a_typed_amount_is_kept_and_named_unless_replaced_data()
    {
        QTest::addColumn<TypedPrizes>("typed");
        QTest::newRow("kept") << TypedPrizes::Keep;
        QTest::newRow("replaced") << TypedPrizes::Replace;
    }

    void a_typed_amount_is_kept_and_named_unless_replaced()
    {
        QFETCH(TypedPrizes, typed);
        QTemporaryDir dir;
        RecordDb db(dir.filePath(QLatin1String(kRecordFileName)));
        // Three typed amounts: 5 for draw 100 tier 1, which differs from the file's 200,000,000;
        // 9800 for tier 4, which matches the file; and 7 for draw 102, which the file leaves out.
        QVERIFY(db.set_prize(100, 1, 5));
        QVERIFY(db.set_prize(100, 4, 9800)); // the same as the file's
        QVERIFY(db.set_prize(102, 2, 7)); // a draw the file does not give
        PublishedFacts f;
        f.draw = 100;
        // Index 0 is unused, tier 3 is unknown, and tier 5 is 1000.
        f.prize_yen = {std::nullopt, 200'000'000, 15'000'000, std::nullopt, 9800, 1000};
        const RecordResult<FactsKept> kept = db.keep_facts({f}, typed);
        QVERIFY2(kept.ok(), qPrintable(kept.error()));
        // Draw 100 is listed once, because of tier 1; the matching tier 4 alone would not list it.
        QCOMPARE(kept.value.typed_differ, std::vector<int>{100});

        const bool replaced = typed == TypedPrizes::Replace;
        // Two entries: draw 100, and draw 102 with its typed amount.
        const std::vector<DrawPrizes> prizes = db.prizes().value;
        QCOMPARE(prizes.size(), size_t(2));
        QCOMPARE(prizes[0].yen[1], std::optional<qint64>(replaced ? 200'000'000 : 5));
        QCOMPARE(prizes[0].source[1], replaced ? PrizeSource::Imported : PrizeSource::Typed);
        // Tier 2 had no typed amount, so both modes fill it from the file. Tier 4's typed amount
        // equals the file's and keeps its Typed source.
        QCOMPARE(prizes[0].yen[2], std::optional<qint64>(15'000'000));
        QCOMPARE(prizes[0].source[4], PrizeSource::Typed);
        QCOMPARE(prizes[1].yen[2], std::optional<qint64>(7));
        QVERIFY(typed_prizes_note(kept.value, typed).contains(QStringLiteral("第100回")));
    }

    // A tier that the file says nobody won has no amount: a typed one there is named apart, and
    // --replace-prizes removes it instead of replacing it.
    void a_typed_amount_where_nobody_won_is_named_apart()
    {
        QFETCH(TypedPrizes, typed);
        QTemporaryDir dir;
        RecordDb db(dir.filePath(QLatin1String(kRecordFileName)));
        // Typed amounts: 5 and 7 for tiers 1 and 2 of draw 100, and 0 for tier 1 of draw 101.
        QVERIFY(db.set_prize(100, 1, 5));
        QVERIFY(db.set_prize(100, 2, 7));
        QVERIFY(db.set_prize(101, 1, 0)); // 0 typed where nobody won agrees with the file
        PublishedFacts f100;
        f100.draw = 100;
        // Tier 1 of draw 100 has zero winners and no amount, while tier 2's 15,000,000 differs
        // from the typed 7.
        f100.winners[1] = 0; // 該当なし: no amount
        f100.prize_yen[2] = 15'000'000;
        PublishedFacts f101;
        f101.draw = 101;
        f101.winners[1] = 0;
        // Draw 101 has zero winners and an amount of 0, matching the typed 0, so it is listed
        // nowhere.
        f101.prize_yen[1] = 0;
        const RecordResult<FactsKept> kept = db.keep_facts({f100, f101}, typed);
        QVERIFY2(kept.ok(), qPrintable(kept.error()));
        // Draw 100 lands in all three lists: once in typed_differ, once for the other amount (tier
        // 2), and once for the tier nobody won (tier 1).
        QCOMPARE(kept.value.typed_differ, std::vector<int>{100});
        QCOMPARE(kept.value.typed_other_amount, std::vector<int>{100});
        QCOMPARE(kept.value.typed_nobody_won, std::vector<int>{100});

        const bool replaced = typed == TypedPrizes::Replace;
        const DrawPrizes p = db.prizes().value.at(0);
        // With Replace, tier 1's typed 5 is removed and the tier is marked nobody_won; with Keep,
        // 5 stays and the mark stays false.
        QCOMPARE(p.yen[1], replaced ? std::nullopt : std::optional<qint64>(5));
        QCOMPARE(p.nobody_won[1], replaced);
        QCOMPARE(p.yen[2], std::optional<qint64>(replaced ? 15'000'000 : 7));
        // The note is one line per kind of clash, each with its count of draws and the draw list.
        const QStringList note = typed_prizes_note(kept.value, typed).split(u'\n');
        const QStringList expected =
            replaced
                ? QStringList{QStringLiteral("入力した賞金を、CSVファイルの賞金で置き換えました（1回分）: 第100回"),
                              QStringLiteral("CSVファイルでは当せんがない（該当なし）等級の、入力した賞金を"
                                             "削除しました（1回分）: 第100回")}
                : QStringList{QStringLiteral("入力した賞金がCSVファイルの賞金と異なる回があります。"
                                             "入力した賞金を残しました（1回分）: 第100回"),
                              QStringLiteral("CSVファイルでは当せんがない（該当なし）等級に、入力した賞金が"
                                             "ある回があります。入力した賞金を残しました（1回分）: 第100回")};
        QCOMPARE(note, expected);
    }
    void a_typed_amount_where_nobody_won_is_named_apart_data()
    {
        // Shares the Keep and Replace rows with the test above, so both tests run in both modes.
        a_typed_amount_is_kept_and_named_unless_replaced_data();
    }

    // An import's facts and results are kept in one change with its history: when the history
    // cannot be written, the record keeps nothing of it.
    void an_import_is_kept_only_with_its_history()
    {
        QTemporaryDir dir;
        RecordDb db(dir.filePath(QLatin1String(kRecordFileName)));
        const Numbers6 n{1, 2, 3, 4, 5, 6};
        TicketEntry t;
        t.draw = 950;
        t.numbers = n;
        QVERIFY(db.add_ticket(t));
        PublishedFacts f;
        f.draw = 950;
        f.prize_yen[1] = 200'000'000;
        const std::vector<DrawResult> results{{950, n, 7}};

        int calls = 0;
        // The callback stands for writing the history. When it returns false, keep_import fails
        // after calling it exactly once and keeps nothing: no facts, no result, and the ticket
        // stays unchecked.
        RecordResult<FactsKept> kept = db.keep_import({f}, results, TypedPrizes::Keep, [&] {
            ++calls;
            return false;
        });
        QCOMPARE(calls, 1);
        QVERIFY(!kept.ok());
        QVERIFY(db.facts().value.empty());
        QVERIFY(!db.result(950).value);
        QVERIFY(!db.tickets().value.at(0).tier);

        // With the callback returning true, facts and result are both kept, and the ticket is
        // checked against {950, 1..6, 7}, reaching tier 1.
        kept = db.keep_import({f}, results, TypedPrizes::Keep, [&] {
            ++calls;
            return true;
        });
        QVERIFY2(kept.ok(), qPrintable(kept.error()));
        QCOMPARE(calls, 2);
        QCOMPARE(kept.value.draws, 1);
        QCOMPARE(db.facts().value, std::vector<PublishedFacts>{f});
        QCOMPARE(db.result(950).value->main, n);
        QCOMPARE(db.tickets().value.at(0).tier, std::optional<int>(1));
    }

    void a_version_3_database_moves_its_imported_amounts_to_the_facts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kRecordFileName));
        QVERIFY(RecordDb(path).open());
        // Every statement runs through its own sql_value connection, in order. The file goes back
        // to the version-3 shape with four prize rows, two for draw 7 tiers 1 and 3, and then it
        // is stamped as version 3.
        for (const char* sql : {"DROP TABLE facts", "ALTER TABLE predictions DROP COLUMN target_seen",
                                "INSERT INTO prizes VALUES (7, 1, 100, 2)", "INSERT INTO prizes VALUES (7, 3, 30, 2)",
                                "INSERT INTO prizes VALUES (7, 2, 50, 1)", "INSERT INTO prizes VALUES (8, 4, 40, 0)",
                                "PRAGMA user_version=3"})
            sql_value(path, QString::fromUtf8(sql));
        RecordDb db(path);
        QVERIFY2(db.open(), qPrintable(db.open().error()));
        // The upgrade moves draw 7's tier 1 and tier 3 rows into one facts entry, so two of the
        // four rows stay in the prizes table.
        QCOMPARE(db.facts().value.size(), size_t(1));
        QCOMPARE(db.facts().value[0].prize_yen[3], std::optional<qint64>(30));
        QCOMPARE(sql_value(path, QStringLiteral("SELECT count(*) FROM prizes")).toInt(), 2);
        const std::vector<DrawPrizes> prizes = db.prizes().value;
        QCOMPARE(prizes.size(), size_t(2));
        // Draw 7's tier 1 amount still shows in the account, now coming from the facts as
        // Imported.
        QCOMPARE(prizes[0].yen[1], std::optional<qint64>(100));
        QCOMPARE(prizes[0].source[1], PrizeSource::Imported);
        QCOMPARE(prizes[0].source[2], PrizeSource::Typed);
        QCOMPARE(prizes[1].source[4], PrizeSource::Unknown);
    }

    void a_version_3_record_gets_every_shipped_fact_of_its_draws()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kRecordFileName));
        QVERIFY(RecordDb(path).open());
        // Draw 146's 3等 amount imported by version 3: the facts of its draw begin with it alone.
        run_sql(path, older_schema(3) << QStringLiteral("INSERT INTO prizes VALUES (146, 3, 1, 2)"));
        // set_shipped_facts is static, so it applies to every RecordDb that reads facts until it
        // is cleared. It is cleared right after the read, before any check can fail and leave it
        // set for later tests.
        RecordDb::set_shipped_facts(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-prizes.csv"));
        RecordDb db(path);
        const std::vector<PublishedFacts> facts = db.facts().value;
        RecordDb::set_shipped_facts({});
        // The shipped file gives 2152 draws starting at draw 1, so index 145 is draw 146.
        QCOMPARE(facts.size(), size_t(2152));
        const PublishedFacts& f = facts[145];
        QCOMPARE(f.draw, 146);
        // The amount the record already had for draw 146 wins over the shipped one, while the
        // draw's other facts come from the shipped file.
        QCOMPARE(f.prize_yen[3], std::optional<qint64>(1)); // what the record knew stays
        // Every other fact as shipped: 146,...,21,13944100,31,8501300,2362,133800,46090,6000,495006,1000,0,3659103200
        QCOMPARE(f.winners[1], std::optional<qint64>(21));
        QCOMPARE(f.prize_yen[1], std::optional<qint64>(13'944'100));
        QCOMPARE(f.winners[3], std::optional<qint64>(2362));
        QCOMPARE(f.prize_yen[4], std::optional<qint64>(6000));
        QCOMPARE(f.winners[5], std::optional<qint64>(495'006));
        QCOMPARE(f.carryover_yen, std::optional<qint64>(0));
        QCOMPARE(f.sales_yen, std::optional<qint64>(3'659'103'200));
    }

    void a_record_fills_in_the_shipped_facts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kRecordFileName));
        // A fact imported before the shipped ones came is not replaced by them.
        PublishedFacts own;
        own.draw = 146;
        own.prize_yen[3] = 1;
        // This object is only a temporary, so it closes before the shipped facts are set.
        QVERIFY(RecordDb(path).keep_facts({own}));
        RecordDb::set_shipped_facts(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-prizes.csv"));
        RecordDb db(path);
        const std::vector<PublishedFacts> facts = db.facts().value;
        RecordDb::set_shipped_facts({});
        QCOMPARE(facts.size(), size_t(2152));
        QCOMPARE(facts[145].prize_yen[3], std::optional<qint64>(1));
        // Here the shipped winners are not merged into a draw the record already held, unlike the
        // version-3 upgrade above.
        QCOMPARE(facts[145].winners[1], std::optional<qint64>());
        // Draw 1 as published: two 1等 units of 45,513,600 yen each.
        QCOMPARE(facts[0].winners[1], std::optional<qint64>(2));
        QCOMPARE(db.prizes().value.at(0).yen[1], std::optional<qint64>(45'513'600));
        // Draw 2: nobody won 1等, so no amount is paid for it.
        QCOMPARE(facts[1].winners[1], std::optional<qint64>(0));
        // Draw 2's tier 1 has zero winners, so it gets no amount and is marked nobody_won, while
        // tier 2 gets its amount from the facts.
        QVERIFY(!db.prizes().value.at(1).yen[1]);
        QVERIFY(db.prizes().value.at(1).nobody_won[1]); // shown as 該当なし, not as an amount to type
        QVERIFY(!db.prizes().value.at(1).nobody_won[2]);
        QCOMPARE(db.prizes().value.at(1).yen[2], std::optional<qint64>(13'188'800));
    }

    void a_killed_writer_leaves_the_database_consistent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kRecordFileName));
        // Three runs with growing waits of 37, 74 and 111 ms, so the kill lands at different
        // points of a transaction.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QProcess child;
            // The test binary starts itself again; main sends the --writer arguments to
            // run_writer.
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), path});
            QVERIFY(child.waitForStarted(30000));
            QByteArray out; // the macro reads its condition once more after it held
            // The wait also ends if the child exits, so a writer that failed to open fails the
            // next check at once instead of waiting out 60 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(
                (out += child.readAllStandardOutput()).contains("ready") || child.state() != QProcess::Running, 60000);
            QCOMPARE(child.state(), QProcess::Running);
            // Somewhere in a transaction: wait for a first whole batch, then a little more.
            QTRY_VERIFY_WITH_TIMEOUT(sql_value(path, QStringLiteral("SELECT count(*) FROM prizes")).toInt() > 0, 60000);
            QTest::qWait(37 * (attempt + 1));
            // The kill gives the writer no chance to finish or roll back its open transaction.
            child.kill();
            QVERIFY(child.waitForFinished(30000));

            // SQLite's integrity_check must report "ok" after the kill.
            QCOMPARE(sql_value(path, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            // A batch is all or nothing: every amount comes from the same round.
            QCOMPARE(sql_value(path, QStringLiteral("SELECT count(*) FROM prizes")).toInt(), kBatchDraws * 4);
            QCOMPARE(sql_value(path, QStringLiteral("SELECT count(DISTINCT yen) FROM prizes")).toInt(), 1);
            // A new RecordDb must open and write on the file the killed writer left behind.
            RecordDb db(path);
            QVERIFY2(db.open(), qPrintable(db.open().error()));
            QVERIFY(db.add_ticket(ticket(1, {1, 2, 3, 4, 5, 6})));
        }
    }
};

// A hand-written main instead of QTEST_MAIN, so the same binary can act as the writer child.
int main(int argc, char** argv)
{
    // QCoreApplication provides applicationFilePath and the event loop that QProcess and the QTRY
    // macros use while waiting.
    QCoreApplication app(argc, argv);
    // The writer argument is checked before QTest::qExec, so the test runner never sees it as an
    // unknown option.
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0)
        return run_writer(QString::fromLocal8Bit(argv[2]));
    RecordDbTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_record_db.moc"
