/*
 * Creates a uniquely named folder under the system temporary path and names, writes and reads
 * files inside it, with QVERIFY2 reporting failures to the running test.
 */
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace brivel::test {

TempFolder::TempFolder() : dir_(QDir::tempPath() + QStringLiteral("/brivel-test-XXXXXX"))
{
    // A folder that could not be made is reported as a failure of the current test.
    QVERIFY2(dir_.isValid(), "could not create a temporary folder");
}

// The path ends in '/', so file(name) is plain concatenation.
QString TempFolder::path() const { return dir_.path() + QLatin1Char('/'); }

QString TempFolder::file(const QString& name) const { return path() + name; }

void TempFolder::write(const QString& name, const QByteArray& bytes) const
{
    QFile f(file(name));
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(f.errorString()));
    f.write(bytes);
}

QByteArray TempFolder::read(const QString& name) const { return ReadFile(file(name)); }

// A file that is missing or cannot be opened gives an empty array, the same as an empty file.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace brivel::test
