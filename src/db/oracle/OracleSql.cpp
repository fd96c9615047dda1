/*
 * Finds the first bind placeholder in an Oracle statement and adds a connect timeout to a full
 * connect descriptor. FirstBindPlaceholder scans past quoted text and comments, so a colon inside
 * them is never taken for a placeholder. WithConnectTimeout parses the descriptor with NetParser
 * into a tree of NetParam. Only when the top level is a DESCRIPTION with sub-parameters and no
 * timeout of its own does it insert two timeout parameters just after that "=". Text it cannot
 * parse is returned unchanged.
 */
#include "db/oracle/OracleSql.h"
#include "db/ConnectBounds.h"

#include "core/AsciiText.h"

#include <cctype>
#include <optional>
#include <vector>

namespace brivel::db {

// Returns the placeholder with its colon: "select x from t where id = :id" gives ":id". It returns
// empty when there is none, or when a literal or comment never closes.
std::string FirstBindPlaceholder(const std::string& sql)
{
    auto isNameChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
    };
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            // A doubled quote stays inside the literal: the scan just resumes at it.
            const size_t end = sql.find(c, i + 1);
            if (end == std::string::npos)
                return {};
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // i lands on the newline, and the loop's ++i steps past it.
            i = sql.find('\n', i);
            if (i == std::string::npos)
                return {};
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            i = sql.find("*/", i + 2);
            if (i == std::string::npos)
                return {};
            ++i;
        } else if (c == ':' && i + 1 < sql.size() && isNameChar(sql[i + 1])) {
            size_t end = i + 1;
            while (end < sql.size() && isNameChar(sql[end]))
                ++end;
            return sql.substr(i, end - i);
        }
    }
    return {};
}

namespace {

// An Oracle Net parameter "(NAME=value)" or "(NAME=(...)(...))".
struct NetParam {
    std::string name;  // upper case, blanks around it removed
    size_t valueAt = 0; // offset just after the "="
    std::vector<NetParam> children;
};

class NetParser {
public:
    explicit NetParser(const std::string& text) : s_(text) {}

    // The whole text as one parameter, or nothing when it is not well formed.
    std::optional<NetParam> Parse()
    {
        NetParam root;
        if (!Param(root))
            return std::nullopt;
        SkipBlanks();
        if (i_ != s_.size())
            return std::nullopt;
        return root;
    }

private:
    void SkipBlanks()
    {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_])))
            ++i_;
    }

    // Recursive descent: reads one parameter starting at i_ and leaves i_ just past its ")". It
    // returns false on any malformed input, including a bracket or "=" inside a plain value.
    bool Param(NetParam& p)
    {
        SkipBlanks();
        if (i_ >= s_.size() || s_[i_] != '(')
            return false;
        const size_t nameStart = ++i_;
        while (i_ < s_.size() && s_[i_] != '=' && s_[i_] != '(' && s_[i_] != ')')
            ++i_;
        if (i_ >= s_.size() || s_[i_] != '=')
            return false;
        // Blanks inside the name are dropped as well, so "( des cription =" reads as DESCRIPTION.
        for (size_t k = nameStart; k < i_; ++k)
            if (!std::isspace(static_cast<unsigned char>(s_[k])))
                p.name += UpperAscii(s_[k]);
        // WithConnectTimeout inserts its parameters at valueAt.
        p.valueAt = ++i_;
        SkipBlanks();
        if (i_ < s_.size() && s_[i_] == '(') {
            while (i_ < s_.size() && s_[i_] == '(') {
                NetParam child;
                if (!Param(child))
                    return false;
                p.children.push_back(std::move(child));
                SkipBlanks();
            }
        } else {
            // A plain value; double quotes let it hold the reserved characters.
            while (i_ < s_.size() && s_[i_] != ')') {
                if (s_[i_] == '(' || s_[i_] == '=')
                    return false;
                if (s_[i_] == '"') {
                    const size_t close = s_.find('"', i_ + 1);
                    if (close == std::string::npos)
                        return false;
                    i_ = close;
                }
                ++i_;
            }
        }
        if (i_ >= s_.size() || s_[i_] != ')')
            return false;
        ++i_;
        return true;
    }

    // This is a reference, so the text must outlive the parser.
    const std::string& s_;
    size_t i_ = 0;
};

} // namespace

std::string WithConnectTimeout(const std::string& descriptor)
{
    const std::optional<NetParam> root = NetParser(descriptor).Parse();
    // A plain name or an easy-connect string does not start with "(", so it fails to parse and
    // passes through as given.
    if (!root || root->name != "DESCRIPTION" || root->children.empty())
        return descriptor;
    for (const NetParam& p : root->children)
        if (p.name == "CONNECT_TIMEOUT" || p.name == "TRANSPORT_CONNECT_TIMEOUT")
            return descriptor;  // the descriptor's own bound stands
    // With a bound of N, "(DESCRIPTION=(ADDRESS=...))" becomes
    // "(DESCRIPTION=(CONNECT_TIMEOUT=N)(TRANSPORT_CONNECT_TIMEOUT=N)(ADDRESS=...))".
    const std::string bound = std::to_string(kOracleConnectBoundSeconds);
    return descriptor.substr(0, root->valueAt) + "(CONNECT_TIMEOUT=" + bound + ")(TRANSPORT_CONNECT_TIMEOUT=" + bound +
           ")" + descriptor.substr(root->valueAt);
}

} // namespace brivel::db
