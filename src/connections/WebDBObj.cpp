/*
 * Keeps one ADO connection and its four queries together from construction to release. Conectar
 * settles on a connection string, opens it and turns exceptions into false plus _errorConexion.
 * Desconectar closes and then frees everything, and that is final: nothing here makes a new
 * connection, so the object cannot connect again afterwards and its query pointers are null.
 */
#include "connections/WebDBObj.h"

AdoDBConn::AdoDBConn() : _conexionADO(std::make_unique<ado::TADOConnection>()) {
    _conexionADO->LoginPrompt = false;
    _query1 = std::make_unique<ado::TADOQuery>(*_conexionADO);
    _query2 = std::make_unique<ado::TADOQuery>(*_conexionADO);
    _query3 = std::make_unique<ado::TADOQuery>(*_conexionADO);
    _query4 = std::make_unique<ado::TADOQuery>(*_conexionADO);
}

AdoDBConn::~AdoDBConn() {
    Liberar();
}

// The destructor may run this after Desconectar already has, which is harmless because resetting a
// null pointer does nothing.
void AdoDBConn::Liberar() noexcept {
    _query4.reset();
    _query3.reset();
    _query2.reset();
    _query1.reset();
    _conexionADO.reset();
}

bool AdoDBConn::Conectar(const std::string& cadena) {
    // A given string wins over the fields. Without one the password decides: if it is set, user
    // and catalogue go in too; if it is empty, only the data source is named and _usuario and
    // _catalogo are ignored.
    if (!cadena.empty()) {
        _cadena = cadena;
    } else if (!_password.empty()) {
        // Each value is a value: one holding ";" or braces goes in braces, so that it cannot add
        // keywords of its own to the string.
        using ado::QuoteConnectionValue;
        _cadena = "Provider=MSDASQL.1;Password=" + QuoteConnectionValue(_password) +
                  ";Persist Security Info=True;User ID=" + QuoteConnectionValue(_usuario) +
                  ";Data Source=" + QuoteConnectionValue(_origenDatos) +
                  ";Initial Catalog=" + QuoteConnectionValue(_catalogo);
    } else {
        _cadena = "Provider=MSDASQL.1;Persist Security Info=False;Data Source=" +
                  ado::QuoteConnectionValue(_origenDatos);
    }
    _errorConexion.clear();
    if (!_conexionADO) return false;  // already released by Desconectar
    try {
        _conexionADO->SetConnectionString(_cadena);
        _conexionADO->Open();
        return true;
    } catch (const std::exception& error) {
        _errorConexion = error.what();
        return false;
    } catch (...) {
        // Something that is not a std::exception carries no text to read, so the result is false
        // with _errorConexion empty.
        return false;
    }
}

void AdoDBConn::Desconectar() {
    if (!_conexionADO) throw ado::DbError("La conexión ya fue liberada.");
    _conexionADO->Close();
    Liberar();
}

ado::Catalog AdoDBConn::Catalogo() const {
    return _conexionADO ? _conexionADO->GetCatalog() : ado::Catalog();
}
