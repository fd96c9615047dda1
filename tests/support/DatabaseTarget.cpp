/*
 * Pairs a KindTarget with the login the wizard's connection page takes. prepare lets the kind's
 * record fill KindTarget::fields and then copies them into login, and fields() rebuilds
 * ConnectionFields from login, so changes to login reach later fields() calls. sql runs through
 * RunNativeSql with the kind's own client, and brivelTables and scalar parse its output of one
 * line per row.
 */
#include "support/DatabaseTarget.h"

#include "core/SchemaScript.h"

#include "support/ConnectionSetup.h"


namespace brivel::test {

Wizard::Login LoginOf(const ConnectionFields& f)
{
    // q turns each std::string field into a QString, in the order of server, port, database, user
    // and password that fields() reads back from login.
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    return {q(f.servidor), q(f.porta), q(f.database), q(f.usuario), q(f.senha)};
}

ConnectionFields DatabaseTarget::fields() const
{
    return FieldsOf(kind, login.server, login.port, login.database, login.user, login.password);
}

Outcome DatabaseTarget::prepare(TTipoBanco k, const TempFolder& folder)
{
    // A failed prepare returns at once, so login keeps whatever it held before.
    if (auto r = PrepareTarget(k, *this, folder.path()); !r)
        return r;
    // The base member is qualified because DatabaseTarget's own fields() method hides it.
    login = LoginOf(KindTarget::fields);
    return {};
}

Outcome DatabaseTarget::sql(const QString& statement, QString* out) const
{
    return RunNativeSql(*this, statement, out);
}

QStringList DatabaseTarget::brivelTables() const
{
    QString out;
    // A failing client gives a one-entry list that never equals a list of real table names.
    if (!sql(QString::fromLatin1(context().tablesQuery), &out))
        return {QStringLiteral("<query failed>")};
    QStringList tables;
    // Each row is trimmed and upper-cased before the prefix test, so a row "api_user " is kept as
    // "API_USER" and any other row is dropped.
    for (const QString& row : out.split(QLatin1Char('\n')))
        if (row.trimmed().toUpper().startsWith(QLatin1String("API_")))
            tables << row.trimmed().toUpper();
    tables.sort();
    return tables;
}

QString DatabaseTarget::scalar(const QString& query) const
{
    QString out;
    if (!sql(query, &out))
        return QStringLiteral("<query failed>");
    // Only the last line counts, so any line before the value is ignored; empty output gives an
    // empty string.
    return out.split(QLatin1Char('\n')).last().trimmed();
}

Outcome DatabaseTarget::killOtherSessions() const
{
    // Kinds whose record has a null endOtherSessions fail here instead of calling through null.
    if (!context().endOtherSessions)
        return Outcome::Fail(QStringLiteral("no sessions to end for this kind"));
    return context().endOtherSessions(*this);
}

void AddDatabaseKinds()
{
    QTest::addColumn<TTipoBanco>("kind");
    // Only four kinds get rows, each named by DisplayName.
    for (TTipoBanco kind : {tbSQLite, tbPostgreSQL, tbMySQL, tbFirebird})
        QTest::newRow(DisplayName(kind)) << kind;
}

QStringList AllBrivelTables()
{
    QStringList t;
    // Sorted in the same way as brivelTables(), so the two lists can be compared directly.
    for (const char* name : kBrivelTables)
        t << QString::fromLatin1(name);
    t.sort();
    return t;
}

} // namespace brivel::test
