// What the ODBC layer meets in the servers' own drivers.
#include "Servidores.h"

using MotorServidor = servidores::Motor;

namespace {

class Controlador : public ::testing::TestWithParam<const MotorServidor*> {
protected:
    // Both tests create tables under fixed names, so the database is emptied before each one.
    void SetUp() override { servidores::VaciarBase(*GetParam()); }
    servidores::Sesion Sesion() const { return servidores::Sesion(*GetParam(), servidores::BaseDePrueba()); }
};

}  // namespace

TEST_P(Controlador, ARoutineBodyWithSemicolonsAndSelectsRunsAsOneStatement) {
    auto s = Sesion();
    s.Exec("create table cuenta (id int, saldo int)");
    s.Exec("create table movimiento (cuenta_id int, importe int, nota varchar(60))");
    s.Exec("insert into cuenta values (1, 0)");
    // MariaDB's driver takes such a trigger for a batch of statements and crashed when asked
    // for its further results.
    if (servidores::EsPostgres(*GetParam())) {
        // PostgreSQL needs a function for the trigger to call. The $$ quotes make the body one
        // string, semicolons included, and returning new is what stores the changed nota.
        s.Exec(
            "create function marcar() returns trigger language plpgsql as $$ begin "
            "update cuenta set saldo = saldo + new.importe where id = new.cuenta_id; "
            "if (select saldo from cuenta where id = new.cuenta_id) < 0 then new.nota := 'negativo'; end if; "
            "return new; end $$");
        s.Exec("create trigger marca before insert on movimiento for each row execute function marcar()");
    } else {
        // MariaDB holds the body in the trigger itself. A trigger may not return rows, so its last
        // select goes into a variable.
        s.Exec(
            "create trigger marca before insert on movimiento for each row begin "
            "update cuenta set saldo = saldo + new.importe where id = new.cuenta_id; "
            "if (select saldo from cuenta where id = new.cuenta_id) < 0 then set new.nota = 'negativo'; end "
            "if; "
            "select 1 into @hecho; end");
    }
    // The balance goes from 0 to 0 + (-5) = -5, which is below zero, so the null nota is stored as
    // 'negativo'. That value shows the whole body was kept and ran.
    s.Exec("insert into movimiento values (1, -5, null)");
    EXPECT_EQ(s.Filas("select nota from movimiento"), (std::vector<std::vector<std::string>>{{"negativo"}}));
}

TEST_P(Controlador, AnErrorInALaterStatementOfABatchIsRaised) {
    auto s = Sesion();
    s.Exec("create table t (id int)");
    bool error = false;
    try {
        // The first insert is valid and only the second names a missing table, so checking the
        // first statement's outcome alone would miss the error.
        s.Exec("insert into t values (1); insert into no_existe values (2)");
    } catch (const ado::DbError& e) {
        error = true;
        EXPECT_NE(std::string(e.what()).find("no_existe"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(error);
}

// The engine's nombre becomes part of the test name, so it must be unique and hold only characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Servidores, Controlador, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });
