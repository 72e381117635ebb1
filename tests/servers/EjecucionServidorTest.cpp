// One run of a statement through the engine on PostgreSQL and MariaDB over ODBC: whether it
// gave rows is the engine's answer, not the statement's first word, and the statement runs
// once (a sequence's next value is taken once, an INSERT ... RETURNING inserts once).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Servidores.h"
#include "platform/db/Engine.h"

using MotorServidor = servidores::Motor;

namespace {

std::string Text(const db::Cell& cell) {
    return cell.null ? "<null>" : std::string(cell.data, cell.size);
}

struct Caso {
    const char* sql;
    bool filas;             // whether it gives a cursor
    const char* primero;    // a cursor's first value, or the rows it changed ("*": whatever)
    const char* comprobar;  // a query over what the statement left behind
    const char* esperado;   // its first value: the side effect happened once
};

class EjecucionServidor : public ::testing::TestWithParam<const MotorServidor*> {
protected:
    const MotorServidor& motor() const { return *GetParam(); }

    void SetUp() override {
        servidores::VaciarBase(motor());
        engine = db::Engine::Open(servidores::CadenaDirecta(motor(), servidores::BaseDePrueba()), 0);
    }

    std::string Primero(const std::string& sql) {
        auto cursor = engine->NewStatement()->Open(sql);
        return cursor->eof() ? "<none>" : Text(cursor->cells()[0]);
    }

    void Correr(const std::vector<Caso>& casos) {
        auto sentencia = engine->NewStatement();
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.sql);
            db::Outcome outcome;
            try {
                outcome = sentencia->Run(c.sql);
            } catch (const ado::DbError& e) {
                ADD_FAILURE() << e.what();
                continue;
            }
            ASSERT_EQ(outcome.cursor != nullptr, c.filas);
            if (c.filas) {
                ASSERT_FALSE(outcome.cursor->eof());
                EXPECT_EQ(Text(outcome.cursor->cells()[0]), c.primero);
            } else if (std::string(c.primero) != "*") {
                EXPECT_EQ(std::to_string(outcome.rowsAffected), c.primero);
            }
            outcome.cursor.reset();
            if (c.comprobar) {
                EXPECT_EQ(Primero(c.comprobar), c.esperado);
            }
        }
    }

    std::unique_ptr<db::Engine> engine;
};

TEST_P(EjecucionServidor, TheEngineSaysWhetherAStatementGaveRowsAndRunsItOnce) {
    const char* cuenta = "select concat(count(*), ':', coalesce(sum(n), 0)) from tv_corre";
    if (servidores::EsPostgres(motor())) {
        Correr({
            {"create table tv_corre (id serial primary key, n int)", false, "*", nullptr, nullptr},
            {"create sequence tv_corre_s", false, "*", nullptr, nullptr},
            {"select nextval('tv_corre_s')", true, "1", "select currval('tv_corre_s')", "1"},
            {"insert into tv_corre (n) values (1), (2)", false, "2", cuenta, "2:3"},
            {"insert into tv_corre (n) values (30) returning n * 10", true, "300", cuenta, "3:33"},
            {"values (7)", true, "7", nullptr, nullptr},
            {"table tv_corre", true, "1", nullptr, nullptr},
            {"with d as (delete from tv_corre where n = 1 returning n) select count(*) from d", true, "1",
             cuenta, "2:32"},
            {"with x as (select 5 as n) insert into tv_corre (n) select n from x", false, "1", cuenta,
             "3:37"},
            {"update tv_corre set n = n + 1", false, "3", cuenta, "3:40"},
            {"do $$ begin perform nextval('tv_corre_s'); end $$", false, "*", "select currval('tv_corre_s')",
             "2"},
            {"show standard_conforming_strings", true, "on", nullptr, nullptr},
            // Two statements in one text: the rows of the first; the second has run when the
            // cursor goes, and the statement is free for the next run.
            {"select 8; insert into tv_corre (n) values (100)", true, "8", cuenta, "4:140"},
            {"drop table tv_corre", false, "*", "select count(*) from pg_tables where tablename = 'tv_corre'",
             "0"},
        });
    } else {
        Correr({
            {"create table tv_corre (id int auto_increment primary key, n int)", false, "0", nullptr,
             nullptr},
            {"create sequence tv_corre_s", false, "*", nullptr, nullptr},
            {"select nextval(tv_corre_s)", true, "1", "select lastval(tv_corre_s)", "1"},
            {"insert into tv_corre (n) values (1), (2)", false, "2", cuenta, "2:3"},
            {"with x as (select 5 as n) select n + 1 from x", true, "6", nullptr, nullptr},
            {"show tables like 'tv_corre'", true, "tv_corre", nullptr, nullptr},
            {"(select n from tv_corre order by n desc limit 1)", true, "2", nullptr, nullptr},
            {"update tv_corre set n = n + 1", false, "2", cuenta, "2:5"},
            {"delete from tv_corre where n = 3", false, "1", cuenta, "1:2"},
            {"drop table tv_corre", false, "0",
             "select count(*) from information_schema.tables where table_schema = database() and table_name "
             "= "
             "'tv_corre'",
             "0"},
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Servidores, EjecucionServidor, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });

}  // namespace
