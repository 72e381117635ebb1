// What a schema view shows of a database: its objects (tables, views, routines, sequences,
// triggers), a table's columns with their types, whether they take NULL and which form the
// primary key, its indexes, and an object's definition as the engine keeps it. Each engine
// reads these from its own catalogue; an engine that has no notion of an object kind simply
// lists none of it.
#pragma once

#include <string>
#include <vector>

namespace db {

enum class ObjectKind { Table, View, Routine, Sequence, Trigger };

// The kind an engine's catalogue query names by one letter: 'v' view, 'r' routine, 's'
// sequence, 'g' trigger, anything else a table.
inline ObjectKind KindOfLetter(char letter) {
    switch (letter) {
        case 'v':
            return ObjectKind::View;
        case 'r':
            return ObjectKind::Routine;
        case 's':
            return ObjectKind::Sequence;
        case 'g':
            return ObjectKind::Trigger;
        default:
            return ObjectKind::Table;
    }
}

// One object of the catalogue. `table` is the table a trigger belongs to (empty otherwise);
// `id` tells apart objects that share a name (PostgreSQL's overloaded functions: their
// signature, an Access query's number) and is what a definition is asked by; empty where the
// name is enough.
struct SchemaObject {
    std::string schema;  // empty where the engine has none
    std::string name;
    ObjectKind kind = ObjectKind::Table;
    std::string table;
    std::string id;
    // Whether a select of the object reads its rows: not where the engine's driver cannot run
    // the object (an Access file's saved queries, through MDB Tools).
    bool rowsReadable = true;
};

// A column of a table or view, in the table's order. `key`: its place in the primary key,
// from 1; 0 when it is not part of it.
struct SchemaColumn {
    std::string name;
    std::string type;  // as the engine writes it, with length and precision ("numeric(10,2)")
    bool nullable = true;
    int key = 0;
};

// An index of a table: its columns (or expressions) in order.
struct SchemaIndex {
    std::string name;
    bool unique = false;
    std::vector<std::string> columns;
};

struct TableDetail {
    std::vector<SchemaColumn> columns;
    std::vector<SchemaIndex> indexes;
};

// A CREATE TABLE text made from a table's columns and indexes, for engines that keep no text
// of their own for a table: the columns with their types and NOT NULL, the primary key, then
// one CREATE INDEX per index. `quote` wraps a name as the engine needs.
std::string DefinitionFromDetail(const std::string& schema, const std::string& table,
                                 const TableDetail& detail, std::string (*quote)(const std::string&));

// A name in double quotes, its quotes doubled (the standard's quoted identifier).
std::string DoubleQuoted(const std::string& name);

}  // namespace db
