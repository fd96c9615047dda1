// The ASCII-only text helpers: a to z change case, every other byte (UTF-8's
// included) stays, whatever the locale.
#include "core/AsciiText.h"

#include <QTest>

#include <clocale>

using namespace brivel;

// The test slots run in declaration order, and QTEST_APPLESS_MAIN runs them without creating a Qt
// application object.
class AsciiTextTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every other slot; setlocale with "" switches from the default "C" locale to
    // the environment's, so every case below is checked under the user's locale.
    void initTestCase()
    {
        // A locale whose case tables know more than ASCII must change nothing here.
        std::setlocale(LC_ALL, "");
    }

    // Each row pairs an input with the result of stripping blank and control bytes from both ends
    // only; the first row shows that the inner space of "a b" stays.
    void trimControl_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("blanks, tabs and line breaks") << QByteArray(" \t\r\n a b \r\n\t ") << QByteArray("a b");
        // The literal is split so that "x" is not read as a hex digit of the escape before it; the
        // expected value shows that 0x7F at the end is not trimmed.
        QTest::newRow("other control characters") << QByteArray("\x01\x1f" "x" "\x7f", 4) << QByteArray("x\x7f");
        // The length 3 is needed because a QByteArray built from the literal alone would stop at
        // the first NUL.
        QTest::newRow("NUL counts as a control") << QByteArray("\0x\0", 3) << QByteArray("x");
        // QByteArray() is null, and QByteArray compares null and empty as equal, so an all-blank
        // input must come back empty.
        QTest::newRow("only blanks") << QByteArray(" \t ") << QByteArray();
        QTest::newRow("UTF-8 at the ends stays") << QByteArray(" ção ") << QByteArray("ção");
    }
    void trimControl()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        // toStdString copies by size, so NUL bytes reach TrimControl too.
        QCOMPARE(QByteArray::fromStdString(TrimControl(text.toStdString())), expected);
    }

    // Only a to z and A to Z change; the accented letters are multi-byte UTF-8 and pass through,
    // as do '/', digits and spaces.
    void changesCaseOfAsciiLettersOnly()
    {
        QCOMPARE(UpperAscii(std::string("ação/Zz9 é")), std::string("AçãO/ZZ9 é"));
        QCOMPARE(LowerAscii(std::string("AÇÃO/Zz9 É")), std::string("aÇÃo/zz9 É"));
        // The single-char overloads follow the same rule as the string ones.
        QCOMPARE(UpperAscii('q'), 'Q');
        QCOMPARE(LowerAscii('@'), '@');  // the byte before 'A'
        QCOMPARE(UpperAscii('`'), '`');  // the byte before 'a'
    }

    // Rows give two byte strings and whether they compare equal once ASCII case is ignored.
    void equalIgnoringCase_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("letter case aside") << QByteArray("Qtd") << QByteArray("QTD") << true;
        QTest::newRow("non-ASCII bytes compared as they are") << QByteArray("AÇÃO") << QByteArray("aÇÃo") << true;
        // The lower- and upper-case accented letters have different UTF-8 bytes, so these strings
        // differ.
        QTest::newRow("non-ASCII letters keep their case") << QByteArray("ação") << QByteArray("AÇÃO") << false;
        QTest::newRow("a prefix is not equal") << QByteArray("QTD") << QByteArray("QTD_") << false;
        QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
        // '@' and '`' differ from each other by the same 0x20 bit as 'A' and 'a', so folding by
        // that bit alone would wrongly call them equal.
        QTest::newRow("'@' is not '`'") << QByteArray("@") << QByteArray("`") << false;
    }
    void equalIgnoringCase()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        // Both argument orders are checked, so the comparison must be symmetric.
        QCOMPARE(EqualIgnoringAsciiCase(a.toStdString(), b.toStdString()), equal);
        QCOMPARE(EqualIgnoringAsciiCase(b.toStdString(), a.toStdString()), equal);
    }
};

QTEST_APPLESS_MAIN(AsciiTextTest)
#include "test_ascii_text.moc"
