/*
 * Answers install questions per database kind by reading fields of that kind's descriptor. It also
 * parses the table name out of a CREATE TABLE statement, so a table created in a failed run can be
 * dropped.
 */
#include "core/InstallSteps.h"

#include "core/KindDescriptor.h"
#include "core/AsciiText.h"

#include <cctype>

namespace brivel {

std::string ExistenceQuery(TTipoBanco kind) { return KindOf(kind).existenceQuery; }

bool DdlIsTransactional(TTipoBanco kind) { return KindOf(kind).ddlTransactional; }

bool DdlNeedsCommit(TTipoBanco kind) { return KindOf(kind).ddlNeedsCommit; }

std::string DropTableStatement(TTipoBanco kind, const std::string& table)
{
    return "DROP TABLE " + table + KindOf(kind).dropTableSuffix;
}

std::string CreatedTableName(const std::string& statement)
{
    size_t i = 0;
    auto skipSpace = [&] {
        while (i < statement.size() && std::isspace(static_cast<unsigned char>(statement[i])))
            ++i;
    };
    // Matches an upper-case keyword against the text without case. The keyword must be followed by
    // whitespace or the end of the text, so "CREATE TABLES" fails.
    auto word = [&](const char* expected) {
        skipSpace();
        size_t k = 0;
        while (expected[k] && i + k < statement.size() &&
               UpperAscii(statement[i + k]) == expected[k])
            ++k;
        if (expected[k] || (i + k < statement.size() && !std::isspace(static_cast<unsigned char>(statement[i + k]))))
            return false;
        i += k;
        return true;
    };
    // A statement such as "CREATE TEMPORARY TABLE t" gives the empty text.
    if (!word("CREATE") || !word("TABLE"))
        return {};
    skipSpace();
    const size_t start = i;
    // The name stops at the first character outside letters, digits, '_', '$' and '.'. So "create
    // table dbo.T1(" gives "dbo.T1", and a quoted name gives the empty text.
    while (i < statement.size() && (std::isalnum(static_cast<unsigned char>(statement[i])) || statement[i] == '_' ||
                                    statement[i] == '$' || statement[i] == '.'))
        ++i;
    return statement.substr(start, i - start);
}

} // namespace brivel
