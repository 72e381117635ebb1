/*
 * Opens the database behind an alias, makes five queries on it and works out which engine it is.
 * The caller fills _usuario, _password and _alias before Conectar, which connects, builds the
 * queries and then sets _motor from the alias's driver name. When connecting fails,
 * _loginRechazado and _errorConexion hold the reason. The queries are built on *_baseDatos, so
 * they must never outlive it.
 */
#include "connections/DBobj.h"

#include <cctype>

#include "platform/db/AliasLogin.h"
#include "sql/Motor.h"

std::string MotorDeDriver(const std::string& driver, std::string actual) {
    switch (MotorDeNombre(driver)) {
        case Motor::Access:
            return "ACCESS";
        case Motor::MySql:
            return "MYSQL";
        case Motor::Firebird:
            return "INTERBASE";
        case Motor::Sybase:
            return "SYBASE";
        case Motor::SqlServer:
            return "SQLSERVER";
        case Motor::Paradox:
            return "PARADOX";
        case Motor::Oracle:
            return "ORACLE";
        // These kinds have no engine name here, so they leave the switch and the caller's value
        // comes back: a driver classed as Sqlite with `actual` "ACCESS" still gives "ACCESS".
        case Motor::Desconocido:
        case Motor::PostgreSql:
        case Motor::Sqlite:
            break;
    }
    return actual;
}

std::string UsuarioDeAlias(const std::string& alias) {
    try {
        return bde::GetAliasUserName(alias);
    } catch (const std::exception&) {
        return {};
    }
}

DBConn::~DBConn() noexcept {
    // The queries go before the database they run on.
    _query5.reset();
    _query4.reset();
    _query3.reset();
    _query2.reset();
    _query1.reset();
    _baseDatos.reset();
}

bool DBConn::Conectar(const std::string& nombreBase) {
    try {
        _baseDatos = std::make_unique<bde::TDatabase>();
    } catch (const std::exception&) {
        return false;
    }
    _baseDatos->Params.clear();
    _baseDatos->LoginPrompt = false;
    _baseDatos->Params.push_back("USER NAME=" + _usuario);
    _baseDatos->Params.push_back("PASSWORD=" + _password);
    _baseDatos->SessionName = "Default";
    _baseDatos->AliasName = _alias;
    const std::string nombre = nombreBase.empty() ? "_" + _alias : nombreBase;
    _baseDatos->DatabaseName = nombre;
    _baseDatos->Name = nombre;
    // Both are reset before connecting, so a successful retry does not keep the reason of an
    // earlier failure.
    _loginRechazado = false;
    _errorConexion.clear();
    try {
        _baseDatos->SetConnected(true);
    } catch (const ado::DbError& e) {
        // Only an ado::DbError can be asked whether the login was refused. Other exceptions leave
        // _loginRechazado false, which lets a caller tell a bad password from other failures.
        _loginRechazado = bde::IsLoginRefused(e);
        _errorConexion = e.what();
        return false;
    } catch (const std::exception& e) {
        _errorConexion = e.what();
        return false;
    }
    _query1 = std::make_unique<bde::TQuery>(*_baseDatos);
    _query2 = std::make_unique<bde::TQuery>(*_baseDatos);
    _query3 = std::make_unique<bde::TQuery>(*_baseDatos);
    _query4 = std::make_unique<bde::TQuery>(*_baseDatos);
    _query5 = std::make_unique<bde::TQuery>(*_baseDatos);

    std::string driver = bde::TSession::Default().GetAliasDriverName(_baseDatos->AliasName);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 can be. The search for "ADAPTIVE" below relies on the upper case.
    for (char& c : driver) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The present _motor goes in as the fallback, so an unrecognised driver keeps what was there
    // before.
    _motor = MotorDeDriver(driver, _motor);
    if (driver.find("ADAPTIVE") != std::string::npos) {
        // This kind of server is opened again without user name and password.
        _baseDatos->SetConnected(false);
        _baseDatos->Params.clear();
        _baseDatos->SetConnected(true);
    }
    return true;
}

void DBConn::Desconectar() {
    // Closes only: the database object and its queries stay allocated until the destructor or
    // another Conectar. Without a database it does nothing.
    if (_baseDatos) _baseDatos->SetConnected(false);
}

ado::Catalog DBConn::Catalogo() const {
    return _baseDatos ? _baseDatos->Connection().GetCatalog() : ado::Catalog();
}
