// Running SQL on an ADO query in tests: a statement, an opened query, and all its rows.
#pragma once

#include <string>
#include <vector>

#include "platform/db/Ado.h"

namespace testdb {

inline void Exec(ado::TADOQuery& q, const std::string& sql) {
    q.SQL.Clear();
    q.SQL.Add(sql);
    q.ExecSQL();
}

inline void OpenSql(ado::TADOQuery& q, const std::string& sql) {
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(sql);
    q.Open();
}

// Every remaining row as texts, a NULL as "<null>".
inline std::vector<std::vector<std::string>> ReadAll(ado::TADOQuery& q) {
    std::vector<std::vector<std::string>> rows;
    while (!q.Eof()) {
        std::vector<std::string> row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row.push_back(q.Fields(i).IsNull() ? std::string("<null>") : q.Fields(i).AsString());
        rows.push_back(std::move(row));
        q.Next();
    }
    return rows;
}

}  // namespace testdb
