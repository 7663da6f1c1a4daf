// Every cursor statement must stay one index seek: a query plan that scans the whole table, or sorts
// in a temporary tree, would make each move grow with the number of records.

#include "EngineTestSupport.h"

#include "engine/TableSql.h"

#include <QTest>

#include <sqlite3.h>

using namespace vm::engine;
using namespace vm::engine::test;

// Fills a table once for all rows, then opens it through plain SQLite and checks the plan of every
// cursor statement.
class TestCursorPlan : public QObject {
    Q_OBJECT

private:
    TableFolder FFolder;
    sqlite3* FDb = nullptr;

private slots:
    void initTestCase() {
        FFolder.Create();
        {
            auto table = FFolder.Open();
            // Codes 0 to 199. Codes divisible by 7 get a NULL website, and the rest share thirteen
            // "siteN" names, so the index holds many ties and NULLs.
            for (int code = 0; code < 200; ++code)
                table->Insert(MakeRecord(code, code % 7 ? std::optional("site" + std::to_string(code % 13))
                                                        : std::nullopt));
        }
        // The table was created without a password, so a plain SQLite connection can read it; it
        // is opened read-only so the plans cannot change it.
        QCOMPARE(sqlite3_open_v2(FFolder.TablePath().c_str(), &FDb, SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
    }
    void cleanupTestCase() { sqlite3_close(FDb); }

    void seeksTheIndex_data() {
        QTest::addColumn<QString>("statement");
        for (const sql::NamedStatement& statement : sql::kCursorStatements)
            QTest::newRow(std::string(statement.Name).c_str()) << Q(std::string(statement.Sql));
    }
    void seeksTheIndex() {
        QFETCH(QString, statement);
        sqlite3_stmt* plan = nullptr;
        const QByteArray explain = ("EXPLAIN QUERY PLAN " + statement).toUtf8();
        QCOMPARE(sqlite3_prepare_v2(FDb, explain.constData(), -1, &plan, nullptr), SQLITE_OK);
        QStringList steps;
        while (sqlite3_step(plan) == SQLITE_ROW)
            steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
        sqlite3_finalize(plan);
        QVERIFY(!steps.isEmpty());
        for (const QString& step : steps) {
            // A SCAN step that names an index with USING walks that index; a SCAN without USING
            // reads every row of the table.
            const bool fullScan = step.startsWith("SCAN TABLE Tavik") && !step.contains(" USING ");
            QVERIFY2(!fullScan, qPrintable("full table scan: " + step));
            QVERIFY2(!step.contains("TEMP B-TREE"), qPrintable("sorts outside the index: " + step));
            QVERIFY2(step.contains("USING INDEX WebSite") || step.contains("USING INTEGER PRIMARY KEY"),
                     qPrintable("uses neither the WebSite index nor the key: " + step));
        }
    }
};

QTEST_GUILESS_MAIN(TestCursorPlan)
#include "tst_cursorplan.moc"
