// Running SQL on an ADO query in tests: a statement, an opened query, all its rows, and the
// error a failing one raises.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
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

// Opens (or executes) sql, which must fail, and gives the error it raised; a test failure and
// nothing when it ran.
inline std::optional<ado::DbError> ErrorAlCorrer(ado::TADOQuery& q, bool abrir, const std::string& sql) {
    q.SQL.Clear();
    q.SQL.Add(sql);
    try {
        abrir ? q.Open() : q.ExecSQL();
    } catch (const ado::DbError& e) {
        return e;
    }
    ADD_FAILURE() << "no error for: " << sql;
    return std::nullopt;
}

// Runs sql (open or execute) on another thread and, once it has run for `antes`, cancels it
// until it ends (a cancel only reaches a call inside the engine); gives the error it ended in
// (a test failure and nothing when it ran to its end) and how long it took.
struct Cancelada {
    std::optional<ado::DbError> error;
    std::chrono::steady_clock::duration tiempo{};
};
inline Cancelada CancelarAlCorrer(ado::TADOQuery& q, bool abrir, const std::string& sql,
                                  std::chrono::milliseconds antes = std::chrono::milliseconds(500)) {
    q.ResetCancel();
    q.SQL.Clear();
    q.SQL.Add(sql);
    Cancelada c;
    std::atomic<bool> terminada{false};
    const auto t0 = std::chrono::steady_clock::now();
    std::thread corrida([&] {
        try {
            abrir ? q.Open() : q.ExecSQL();
        } catch (const ado::DbError& e) {
            c.error = e;
        }
        terminada = true;
    });
    std::this_thread::sleep_for(antes);
    while (!terminada) {
        q.Cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    corrida.join();
    c.tiempo = std::chrono::steady_clock::now() - t0;
    q.Close();
    q.ResetCancel();
    if (!c.error) ADD_FAILURE() << "no error for the cancelled: " << sql;
    return c;
}

}  // namespace testdb
