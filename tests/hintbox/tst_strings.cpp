// TStrings/TStringList: the list behind a control's Lines.

#include "platform/forms/TStrings.h"

#include <QtTest>

#include <stdexcept>

class TestStrings : public QObject {
    Q_OBJECT
private slots:
    void addInsertDeleteKeepOrder() {
        TStringList list;
        QCOMPARE(list.Add("b"), 0);
        QCOMPARE(list.Add("d"), 1);
        list.Insert(0, "a");
        list.Insert(2, "c");
        list.Insert(4, "e");
        QCOMPARE(list.ToStringList(), QStringList({"a", "b", "c", "d", "e"}));
        list.Delete(1);
        list.SetStrings(0, "A");
        QCOMPARE(list.ToStringList(), QStringList({"A", "c", "d", "e"}));
        QCOMPARE(list.IndexOf("d"), 2);
        QCOMPARE(list.IndexOf("b"), -1);
        list.Clear();
        QCOMPARE(list.Count(), 0);
    }

    void indexOutOfRangeThrows_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("index");
        QTest::newRow("read -1") << "read" << -1;
        QTest::newRow("read Count") << "read" << 2;
        QTest::newRow("write Count") << "write" << 2;
        QTest::newRow("delete Count") << "delete" << 2;
        QTest::newRow("insert past Count") << "insert" << 3;
        QTest::newRow("insert -1") << "insert" << -1;
    }
    void indexOutOfRangeThrows() {
        QFETCH(QString, operation);
        QFETCH(int, index);
        TStringList list(QStringList{"a", "b"});
        const auto run = [&] {
            if (operation == "read")
                (void)list.Strings(index);
            else if (operation == "write")
                list.SetStrings(index, "x");
            else if (operation == "delete")
                list.Delete(index);
            else
                list.Insert(index, "x");
        };
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, run());
        QCOMPARE(list.ToStringList(), QStringList({"a", "b"}));
    }

    void assignCopiesTheStrings() {
        TStringList source(QStringList{"one", "", "  three "});
        TStringList target(QStringList{"old"});
        target.Assign(source);
        QCOMPARE(target.ToStringList(), source.ToStringList());
        source.SetStrings(0, "changed");
        source.Add("more");
        QCOMPARE(target.ToStringList(), QStringList({"one", "", "  three "}));
        target.Assign(target);
        QCOMPARE(target.ToStringList(), QStringList({"one", "", "  three "}));
    }

    void setTextSplitsAtLineBreaks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("no break") << "a" << QStringList{"a"};
        QTest::newRow("LF") << "a\nb" << QStringList{"a", "b"};
        QTest::newRow("CR LF") << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("lone CR") << "a\rb" << QStringList{"a", "b"};
        QTest::newRow("blank line kept") << "a\n\nb" << QStringList{"a", "", "b"};
        QTest::newRow("only a break") << "\n" << QStringList{""};
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
        QTest::newRow("blanks kept") << "  x \n " << QStringList{"  x ", " "};
    }
    void setTextSplitsAtLineBreaks() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        TStringList list(QStringList{"stale"});
        list.SetText(text);
        QCOMPARE(list.ToStringList(), lines);
        // Text ends every entry with a break, so it reads back as the same entries.
        TStringList again;
        again.SetText(list.Text());
        QCOMPARE(again.ToStringList(), lines);
    }
};

QTEST_GUILESS_MAIN(TestStrings)
#include "tst_strings.moc"
