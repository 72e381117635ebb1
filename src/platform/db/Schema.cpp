/*
 * Builds CREATE TABLE text from catalogue data and gives callers a guarded way into an engine's
 * catalogue. Objects, Detail and Definition check the connection under a shared lock, then hand
 * over to the Read methods, which an engine may override. The defaults here rest on ReadTables and
 * ReadColumns alone, and ReadDefinition goes through ReadDetail, so a richer ReadDetail also
 * improves the text.
 */
#include "platform/db/Schema.h"

#include <mutex>

#include "platform/db/DbError.h"
#include "platform/db/Engine.h"

namespace db {

std::string DoubleQuoted(const std::string& name) {
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

std::string DefinitionFromDetail(const std::string& schema, const std::string& table,
                                 const TableDetail& detail, std::string (*quote)(const std::string&)) {
    const std::string name = schema.empty() ? quote(table) : quote(schema) + "." + quote(table);
    std::string out = "CREATE TABLE " + name + " (";
    // Slots by key place, since key order may differ from table order: a with key 2 and b with key
    // 1 give PRIMARY KEY (b, a).
    std::vector<const SchemaColumn*> key;
    for (std::size_t i = 0; i < detail.columns.size(); ++i) {
        const SchemaColumn& c = detail.columns[i];
        out += i == 0 ? "\n    " : ",\n    ";
        out += quote(c.name);
        if (!c.type.empty()) out += " " + c.type;
        if (!c.nullable) out += " NOT NULL";
        if (c.key > 0) {
            if (key.size() < static_cast<std::size_t>(c.key))
                key.resize(static_cast<std::size_t>(c.key), nullptr);
            key[static_cast<std::size_t>(c.key) - 1] = &c;
        }
    }
    if (!key.empty()) {
        out += ",\n    PRIMARY KEY (";
        bool first = true;
        for (const SchemaColumn* c : key) {
            // A gap in the key numbers leaves a null slot.
            if (!c) continue;
            if (!first) out += ", ";
            out += quote(c->name);
            first = false;
        }
        out += ")";
    }
    out += "\n);";
    for (const SchemaIndex& index : detail.indexes) {
        out += "\nCREATE ";
        if (index.unique) out += "UNIQUE ";
        out += "INDEX " + quote(index.name) + " ON " + name + " (";
        // Written unquoted, because an entry may be an expression.
        for (std::size_t i = 0; i < index.columns.size(); ++i) out += (i ? ", " : "") + index.columns[i];
        out += ");";
    }
    return out;
}

std::vector<SchemaObject> Engine::Objects() {
    // Held until ReadObjects returns, so an exclusive holder of closing_ cannot come between the
    // check and the read.
    const std::shared_lock lock(closing_);
    if (!connected_) throw DbError("La conexión no está abierta.");
    return ReadObjects();
}

TableDetail Engine::Detail(const std::string& schema, const std::string& table) {
    const std::shared_lock lock(closing_);
    if (!connected_) throw DbError("La conexión no está abierta.");
    return ReadDetail(schema, table);
}

std::string Engine::Definition(const SchemaObject& object) {
    const std::shared_lock lock(closing_);
    if (!connected_) throw DbError("La conexión no está abierta.");
    return ReadDefinition(object);
}

std::vector<SchemaObject> Engine::ReadObjects() {
    std::vector<SchemaObject> objects;
    for (CatalogTable& t : ReadTables())
        objects.push_back(
            {std::move(t.schema), std::move(t.name), t.view ? ObjectKind::View : ObjectKind::Table, {}, {}});
    return objects;
}

TableDetail Engine::ReadDetail(const std::string& schema, const std::string& table) {
    TableDetail detail;
    // ReadColumns tells neither nullability nor key, so a definition made from this has no NOT
    // NULL or PRIMARY KEY.
    for (CatalogColumn& c : ReadColumns(schema, table))
        detail.columns.push_back({std::move(c.name), std::move(c.type), true, 0});
    return detail;
}

std::string Engine::ReadDefinition(const SchemaObject& object) {
    if (object.kind != ObjectKind::Table) throw DbError("El motor no da la definición de este objeto.");
    const TableDetail detail = ReadDetail(object.schema, object.name);
    // No columns is taken as no such table; otherwise the result would be a CREATE TABLE with an
    // empty list.
    if (detail.columns.empty()) throw DbError("No existe la tabla " + object.name + ".");
    return DefinitionFromDetail(object.schema, object.name, detail, DoubleQuoted);
}

}  // namespace db
