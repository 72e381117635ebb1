#include "platform/db/AccessQuery.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace accessquery {

namespace {

// The parts of a query, by their number in MSysQueries.
enum Attribute {
    kType = 1,     // Flag: 1 select, 6 crosstab, 9 union, others action queries
    kOptions = 3,  // Flag: 2 DISTINCT, 8 DISTINCTROW, 16 TOP (Name1 how many), 32 PERCENT
    kInput = 5,    // Name1 a table or query, Name2 its alias; Expression a union's select
    kColumn = 6,   // Expression, Name1 its alias; in a crosstab Flag 1 the pivot, 2 a row heading
    kJoin = 7,     // Expression the condition, Flag 1 inner, 2 left, 3 right; Name1, Name2 the two sides
    kWhere = 8,
    kGroupBy = 9,
    kHaving = 10,
    kOrderBy = 11,  // Name1 "D" when descending
};

struct Part {
    int attribute = 0;
    std::string expression, name1, name2;
    int flag = 0;
};

// A table's name as Access reads it in a statement: in brackets unless a plain word.
std::string Name(const std::string& name) {
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (const char c : name)
        plain =
            plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    return plain ? name : "[" + name + "]";
}

std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
    return out;
}

// The FROM clause: the joins nested as Access writes them, then the inputs no join names.
std::string From(const std::vector<Part>& inputs, const std::vector<Part>& joins) {
    const auto source = [&inputs](const std::string& name) {
        for (const Part& p : inputs)
            if ((p.name2.empty() ? p.name1 : p.name2) == name)
                return p.name2.empty() ? Name(p.name1) : Name(p.name1) + " AS " + Name(p.name2);
        return Name(name);
    };
    std::string joined;
    std::set<std::string> in;
    const Part* last = nullptr;
    for (const Part& j : joins) {
        const bool left = j.flag == 2, right = j.flag == 3;
        if (joined.empty()) {
            joined = source(j.name1) +
                     (left    ? " LEFT JOIN "
                      : right ? " RIGHT JOIN "
                              : " INNER JOIN ") +
                     source(j.name2) + " ON " + j.expression;
        } else if (in.count(j.name1) && in.count(j.name2) && last && last->name1 == j.name1 &&
                   last->name2 == j.name2) {
            joined += " AND " + j.expression;  // a join on several columns
        } else {
            // The side not yet joined comes in; a left join seen from the other side is a right one.
            const bool first = !in.count(j.name1);
            const bool l = first ? right : left, r = first ? left : right;
            joined = "(" + joined + ")" +
                     (l   ? " LEFT JOIN "
                      : r ? " RIGHT JOIN "
                          : " INNER JOIN ") +
                     source(first ? j.name1 : j.name2) + " ON " + j.expression;
        }
        in.insert(j.name1);
        in.insert(j.name2);
        last = &j;
    }
    std::vector<std::string> items;
    if (!joined.empty()) items.push_back(joined);
    for (const Part& p : inputs)
        if (!in.count(p.name2.empty() ? p.name1 : p.name2))
            items.push_back(source(p.name2.empty() ? p.name1 : p.name2));
    return Joined(items, ", ");
}

}  // namespace

std::string Text(const std::vector<std::vector<std::string>>& rows) {
    std::vector<Part> parts;
    for (const auto& row : rows) {
        if (row.size() < 5) continue;
        parts.push_back({std::atoi(row[0].c_str()), row[1], row[3], row[4], std::atoi(row[2].c_str())});
    }
    const auto all = [&parts](int attribute) {
        std::vector<Part> out;
        for (const Part& p : parts)
            if (p.attribute == attribute) out.push_back(p);
        return out;
    };
    const auto expressions = [&all](int attribute) {
        std::vector<std::string> out;
        for (const Part& p : all(attribute)) out.push_back(p.expression);
        return out;
    };
    // A query saved without its kind is a select.
    const std::vector<Part> type = all(kType);
    const int kind = type.empty() ? 1 : type.front().flag;
    const std::vector<Part> inputs = all(kInput), columns = all(kColumn);
    std::string order;
    for (const Part& p : all(kOrderBy))
        order += (order.empty() ? "\nORDER BY " : ", ") + p.expression + (p.name1 == "D" ? " DESC" : "");

    if (kind == 9) {
        std::vector<std::string> selects;
        for (const Part& p : inputs)
            if (!p.expression.empty()) selects.push_back(p.expression);
        if (selects.empty()) return {};
        return Joined(selects, "\nUNION ") + order + ";";
    }
    if (kind != 1 && kind != 6) return {};

    std::string options;
    if (const std::vector<Part> o = all(kOptions); !o.empty()) {
        const int flag = o.front().flag;
        if (flag & 8)
            options += "DISTINCTROW ";
        else if (flag & 2)
            options += "DISTINCT ";
        if (flag & 16) options += "TOP " + o.front().name1 + (flag & 32 ? " PERCENT " : " ");
    }
    std::vector<std::string> selected;
    std::string transform, pivot;
    for (const Part& p : columns) {
        const std::string item = p.expression + (p.name1.empty() ? "" : " AS " + Name(p.name1));
        if (kind == 6 && p.flag == 0)
            transform = p.expression;
        else if (kind == 6 && p.flag == 1)
            pivot = p.expression;
        else
            selected.push_back(item);
    }
    std::string text = kind == 6 ? "TRANSFORM " + transform + "\n" : std::string();
    text += "SELECT " + options + (selected.empty() ? "*" : Joined(selected, ", "));
    text += "\nFROM " + From(inputs, all(kJoin));
    if (const auto where = expressions(kWhere); !where.empty()) text += "\nWHERE " + where.front();
    if (const auto group = expressions(kGroupBy); !group.empty()) text += "\nGROUP BY " + Joined(group, ", ");
    if (const auto having = expressions(kHaving); !having.empty()) text += "\nHAVING " + having.front();
    text += order;
    if (kind == 6) text += "\nPIVOT " + pivot;
    return text + ";";
}

}  // namespace accessquery
