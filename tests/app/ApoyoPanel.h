// Test helper for the schema panel's window tests on every engine: the tree's folders and
// objects, a table's detail waited for, a definition waited for in the cell viewer, and the
// rows of a catalogue query to hold them against.
#pragma once

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>
#include <string>
#include <vector>

#include "app/ui/esquema/PanelEsquema.h"
#include "platform/db/Ado.h"

namespace panel {

// Waits until the panel has read and shown the objects.
inline bool Leido(PanelEsquema& p, int milisegundos = 20000) {
    return QTest::qWaitFor([&] { return !p.Leyendo() && p.Modelo().rowCount() > 0; }, milisegundos);
}

// The texts of the objects under a folder (named by its first word), sorted; empty when
// there is no such folder.
inline QStringList Carpeta(PanelEsquema& p, const QString& nombre) {
    for (int i = 0; i < p.Modelo().rowCount(); ++i) {
        QStandardItem* c = p.Modelo().item(i);
        if (!c->text().startsWith(nombre + " (")) continue;
        QStringList textos;
        for (int j = 0; j < c->rowCount(); ++j) textos.push_back(c->child(j)->text());
        textos.sort();
        return textos;
    }
    return {};
}

// An object's place in the tree (the proxy's index), invalid when it is not shown.
inline QModelIndex Indice(PanelEsquema& p, const QString& nombre) {
    QStandardItem* item = p.ItemDe(nombre);
    return item ? p.Filtrado().mapFromSource(item->index()) : QModelIndex();
}

// Opens an object and waits for what is under it: its item, or nullptr when that did not come.
inline QStandardItem* Abierto(PanelEsquema& p, const QString& nombre) {
    const QModelIndex i = Indice(p, nombre);
    if (!i.isValid()) return nullptr;
    p.Arbol()->expand(i);
    QStandardItem* item = p.ItemDe(nombre);
    const bool llego = QTest::qWaitFor(
        [&] { return item->rowCount() > 0 && item->child(0)->text() != "Leyendo..."; }, 20000);
    return llego ? item : nullptr;
}

// "Ver definición" on an object: the text the cell viewer shows, the viewer closed again;
// empty when no viewer opened.
inline QString Definicion(PanelEsquema& p, const QString& nombre) {
    p.Arbol()->setCurrentIndex(Indice(p, nombre));
    p.accionVerDefinicion->trigger();
    QPlainTextEdit* texto = nullptr;
    const bool abierto = QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "visorCelda" && w->isVisible())
                    texto = w->findChild<QPlainTextEdit*>("textoCelda");
            return texto != nullptr;
        },
        20000);
    if (!abierto || !texto) return {};
    const QString leido = texto->toPlainText();
    texto->window()->close();
    return leido;
}

// The rows of a query on a connection string, each as its values' texts: what the engine's own
// catalogue says, for the tree to be held against.
inline std::vector<std::vector<std::string>> FilasDeConsulta(const std::string& cadena,
                                                             const std::string& sql) {
    ado::TADOConnection conexion;
    conexion.SetConnectionString(cadena);
    conexion.Open();
    ado::TADOQuery consulta(conexion);
    consulta.SQL.Add(sql);
    consulta.Open();
    std::vector<std::vector<std::string>> filas;
    for (; !consulta.Eof(); consulta.Next()) {
        std::vector<std::string> fila;
        for (int i = 0; i < consulta.FieldCount(); ++i) fila.push_back(consulta.Fields(i).AsString());
        filas.push_back(std::move(fila));
    }
    return filas;
}

}  // namespace panel
