// OLE DB connection strings turned into ODBC connection strings, and ODBC value quoting.
#include "platform/db/ConnectionString.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DbError.h"

namespace db {

namespace {

// Touches only a to z, whatever the locale, so the bytes of accented letters in UTF-8 pass
// unchanged.
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperAscii(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), Upper);
    return r;
}

std::string_view Trim(std::string_view s) {
    // Only spaces and tabs count as blank. The result is a view into the caller's text, empty when
    // the text is all blank.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal walks the length of `a` and would read past
    // a shorter `b`.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

bool StartsNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// One "keyword=value" of a connection string, as written. `keyword` is empty for a segment
// without "=" (kept as it stands).
struct Attribute {
    // The three views point into the text given to Parse, which must outlive the attribute.
    // Callers also subtract its start from them to find positions, so they must not be pointed at
    // a copy.
    std::string_view keyword;  // trimmed
    std::string_view value;    // as written, braces included
    std::string_view raw;      // the whole segment
    bool hasValue = false;
};

// Splits a connection string at the ";" that end attributes. A value that starts with "{"
// runs to its closing "}" ("}}" inside stands for one "}") and may hold ";".
std::vector<Attribute> Parse(std::string_view s) {
    // For "DSN=a;PWD={x;y}}z}" this gives DSN with "a" and PWD with "{x;y}}z}": the ";" inside the
    // braces does not split, and the doubled brace does not close.
    std::vector<Attribute> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        Attribute a;
        while (i < s.size() && s[i] != '=' && s[i] != ';') ++i;
        // No "=" before the end of the segment: it is kept raw, without a keyword. Blank segments,
        // as between the two ";" of "a=1;;b=2", are dropped.
        if (i >= s.size() || s[i] == ';') {
            a.raw = s.substr(start, i - start);
            if (i < s.size()) ++i;  // the ";"
            if (!Trim(a.raw).empty()) out.push_back(a);
            continue;
        }
        a.keyword = Trim(s.substr(start, i - start));
        a.hasValue = true;
        ++i;  // the "="
        const std::size_t valueStart = i;
        // Blanks before the brace are skipped only to recognise it; they remain part of the value
        // as written.
        std::size_t first = i;
        while (first < s.size() && (s[first] == ' ' || s[first] == '\t')) ++first;
        if (first < s.size() && s[first] == '{') {
            i = first + 1;
            while (i < s.size()) {
                if (s[i] == '}') {
                    if (i + 1 < s.size() && s[i + 1] == '}') {
                        // Steps over both braces of the pair, so the second is not taken for the
                        // closing one. A value whose brace is not closed runs to the end of the
                        // string.
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        }
        while (i < s.size() && s[i] != ';') ++i;
        // Starts after the "=" and includes the braces and whatever follows them up to the ";", so
        // "{a} b" is kept whole.
        a.value = s.substr(valueStart, i - valueStart);
        a.raw = s.substr(start, i - start);
        if (i < s.size()) ++i;  // the ";"
        out.push_back(a);
    }
    return out;
}

// The value of an attribute without its braces, "}}" read as "}".
std::string Unbraced(std::string_view value) {
    const std::string_view v = Trim(value);
    // Without enclosing braces the value comes back as given, blanks included; only the braced
    // form is trimmed.
    if (v.size() < 2 || v.front() != '{' || v.back() != '}') return std::string(value);
    std::string r;
    // Stops before the closing brace. With "{a}}b}" it copies "a", then one "}" and skips its
    // twin, then "b", giving "a}b".
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
        r += v[i];
        if (v[i] == '}' && v[i + 1] == '}') ++i;
    }
    return r;
}

// An empty data source name means the default data source, as the ODBC rules say; unixODBC
// would take the first data source of its file instead.
const std::string_view kDefaultDsn = "DEFAULT";

bool IsEmptyDsn(const Attribute& a) {
    // A value of blanks counts as empty, but "{}" does not, since its braces are still there.
    return a.hasValue && EqualsNoCase(a.keyword, "DSN") && Trim(a.value).empty();
}

const std::string_view kAccessDriver = "{Microsoft Access Driver (*.mdb, *.accdb)}";

// Values go in as they were written, braces included, so they need no quoting again. No ";"
// follows the last pair.
std::string Join(const std::vector<std::pair<std::string, std::string_view>>& pairs) {
    std::string r;
    for (const auto& [keyword, value] : pairs) {
        if (!r.empty()) r += ';';
        r += keyword;
        r += '=';
        r += value;
    }
    return r;
}

}  // namespace

std::string TranslateConnectionString(const std::string& connectionString) {
    const std::vector<Attribute> attributes = Parse(connectionString);
    std::string provider;
    bool hasProvider = false;
    for (const Attribute& a : attributes) {
        if (a.hasValue && EqualsNoCase(a.keyword, "Provider")) {
            // If the string names several providers, the last one counts. Braces and outer blanks
            // are removed before it is compared.
            provider = std::string(Trim(Unbraced(a.value)));
            hasProvider = true;
        }
    }

    if (!hasProvider) {
        // ODBC already: only the keywords are upper-cased, everything else stays as written.
        std::string r;
        // `i` marks the end of what has been copied. The text between it and the next attribute,
        // the ";" and any blank segments, is copied unchanged. "dsn=;uid=me" becomes
        // "DSN=DEFAULT;UID=me".
        std::size_t i = 0;
        const std::string& s = connectionString;
        for (const Attribute& a : attributes) {
            const std::size_t at = static_cast<std::size_t>(a.raw.data() - s.data());
            r.append(s, i, at - i);
            if (a.hasValue) {
                // The first "=" after the start of the segment ends the keyword, as Parse splits
                // there too. Only the text before it is upper-cased, so a case-sensitive value
                // such as a password is not altered.
                const std::size_t eq = s.find('=', at);
                r += UpperAscii(std::string_view(s).substr(at, eq - at));
                if (IsEmptyDsn(a))
                    r += "=DEFAULT";
                else
                    r.append(s, eq, at + a.raw.size() - eq);
            } else {
                r += a.raw;
            }
            i = at + a.raw.size();
        }
        r.append(s, i, std::string::npos);
        return r;
    }

    std::vector<std::pair<std::string, std::string_view>> out;
    // Accepts the bare name and versioned forms such as "MSDASQL.1"; the dot in the prefix keeps
    // out longer names that merely begin the same way.
    if (EqualsNoCase(provider, "MSDASQL") || StartsNoCase(provider, "MSDASQL.")) {
        // The OLE DB provider for ODBC: its properties under their ODBC keywords.
        for (const Attribute& a : attributes) {
            if (!a.hasValue || EqualsNoCase(a.keyword, "Provider") ||
                EqualsNoCase(a.keyword, "Persist Security Info"))
                continue;
            // The default for a keyword without a translation below, which is passed on
            // upper-cased. "Provider=MSDASQL.1;Data Source=shop;User ID=u" gives "DSN=shop;UID=u".
            std::string keyword = UpperAscii(a.keyword);
            if (EqualsNoCase(a.keyword, "Data Source"))
                keyword = "DSN";
            else if (EqualsNoCase(a.keyword, "User ID"))
                keyword = "UID";
            else if (EqualsNoCase(a.keyword, "Password"))
                keyword = "PWD";
            else if (EqualsNoCase(a.keyword, "Initial Catalog"))
                keyword = "DATABASE";
            // Tested after the renaming, so a blank "Data Source" and a blank "DSN" both become
            // DEFAULT.
            const std::string_view value = keyword == "DSN" && Trim(a.value).empty() ? kDefaultDsn : a.value;
            out.emplace_back(std::move(keyword), value);
        }
        return Join(out);
    }

    if (StartsNoCase(provider, "Microsoft.ACE.OLEDB") || StartsNoCase(provider, "Microsoft.Jet.OLEDB")) {
        // The Access database engine: the same file through the Access ODBC driver.
        out.emplace_back("DRIVER", kAccessDriver);
        // Found in a pass of its own because the order of the attributes is free: the user's
        // Password may stand before the database password, and both map to PWD.
        bool databasePassword = false;
        for (const Attribute& a : attributes)
            databasePassword =
                databasePassword || (a.hasValue && EqualsNoCase(a.keyword, "Jet OLEDB:Database Password"));
        for (const Attribute& a : attributes) {
            if (!a.hasValue || EqualsNoCase(a.keyword, "Provider") ||
                EqualsNoCase(a.keyword, "Persist Security Info"))
                continue;
            if (EqualsNoCase(a.keyword, "Data Source"))
                out.emplace_back("DBQ", a.value);
            else if (EqualsNoCase(a.keyword, "Jet OLEDB:Database Password"))
                out.emplace_back("PWD", a.value);
            else if (EqualsNoCase(a.keyword, "User ID"))
                out.emplace_back("UID", a.value);
            else if (EqualsNoCase(a.keyword, "Password")) {
                // The database password takes the PWD place when both are given: "Password=a;Jet
                // OLEDB:Database Password=b" sends only "PWD=b".
                if (!databasePassword) out.emplace_back("PWD", a.value);
            } else if (StartsNoCase(a.keyword, "Jet OLEDB:") || EqualsNoCase(a.keyword, "Mode")) {
                // Engine settings with no ODBC counterpart.
            } else {
                out.emplace_back(UpperAscii(a.keyword), a.value);
            }
        }
        return Join(out);
    }

    // Also reached for an empty provider, as in "Provider=;", since having the keyword is enough
    // to leave the ODBC branch.
    throw DbError("Proveedor no disponible: " + provider);
}

// Returns copies, so the result does not depend on the input's lifetime. Order and repeated
// keywords are kept, and segments without "=" are left out.
std::vector<std::pair<std::string, std::string>> ConnectionAttributes(const std::string& connectionString) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Attribute& a : Parse(connectionString)) {
        if (!a.hasValue) continue;
        // Trimmed before the brace test, so an unbraced value loses its outer blanks while blanks
        // inside braces survive: " {a } " gives "a ".
        const std::string_view v = Trim(a.value);
        const bool braced = v.size() >= 2 && v.front() == '{' && v.back() == '}';
        out.emplace_back(UpperAscii(a.keyword), braced ? Unbraced(v) : std::string(v));
    }
    return out;
}

std::string ConnectionStringWithoutPassword(const std::string& connectionString) {
    const std::string& s = connectionString;
    std::string r;
    std::size_t i = 0;
    for (const Attribute& a : Parse(s)) {
        // Uses parsed attributes rather than a text search, so a braced password holding ";" is
        // cut whole and "PWD=" inside another braced value is left alone.
        if (!a.hasValue || !(EqualsNoCase(a.keyword, "PWD") || EqualsNoCase(a.keyword, "Password") ||
                             EqualsNoCase(a.keyword, "Jet OLEDB:Database Password")))
            continue;
        const std::size_t valueAt = static_cast<std::size_t>(a.value.data() - s.data());
        r.append(s, i, valueAt - i);
        // Skips only the value; the keyword and "=" were copied just before. "DSN=a;PWD=x;UID=u"
        // becomes "DSN=a;PWD=;UID=u".
        i = valueAt + a.value.size();
    }
    r.append(s, i, std::string::npos);
    return r;
}

std::string QuoteConnectionValue(const std::string& value) {
    // Braces are needed where Parse would split the value or read it as braced, and where Trim
    // would drop outer blanks. Other values, the empty one included, go back unchanged.
    const bool special = value.find_first_of(";{}") != std::string::npos ||
                         (!value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                             value.back() == ' ' || value.back() == '\t'));
    if (!special) return value;
    std::string r = "{";
    for (char c : value) {
        r += c;
        // A closing brace is doubled so it does not end the value early: "a;b}" becomes "{a;b}}}",
        // which Unbraced turns back into "a;b}".
        if (c == '}') r += '}';
    }
    r += '}';
    return r;
}

}  // namespace db
