// Completion in the window as the user meets it: the text typed with the cursor at "|", the
// key pressed, and the names the list offers once the catalogue's reads have brought them.
#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCompleter>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <ostream>

#include "app/ui/completar/Completador.h"
#include "app/ui/completar/NombresCatalogo.h"
#include "app/ui/editor/EditorSql.h"
#include "app/ui/ventana/Unit1.h"

namespace nombres {

inline QCompleter* Lista(TfrmMain& frm) {
    return static_cast<EditorSql*>(frm.memSQL)->Completar().Lista();
}

// Waits (the window's loop turning) until the connection's tables have been read.
inline bool TablasLeidas(TfrmMain& frm, int esperaMs = 20000) {
    return QTest::qWaitFor([&] { return frm.Nombres() && !frm.Nombres()->LeyendoTablas(); }, esperaMs);
}

// Puts `texto` in the editor with the cursor at its "|" and asks for names: Ctrl+Space, or
// with `punto` a "." typed there. The names the list shows once it shows (columns are read
// when first asked for, and the list opens when they arrive); empty when it stays closed.
inline QStringList Ofrecidos(TfrmMain& frm, QString texto, bool punto = false, int esperaMs = 10000) {
    const int cursor = static_cast<int>(texto.indexOf(u'|'));
    texto.remove(cursor, 1);
    QCompleter* lista = Lista(frm);
    lista->popup()->hide();
    frm.memSQL->setPlainText(texto);
    QTextCursor c = frm.memSQL->textCursor();
    c.setPosition(cursor);
    frm.memSQL->setTextCursor(c);
    if (punto)
        QTest::keyClick(frm.memSQL, Qt::Key_Period);
    else
        QTest::keyClick(frm.memSQL, Qt::Key_Space, Qt::ControlModifier);
    if (!QTest::qWaitFor([&] { return lista->popup()->isVisible(); }, esperaMs)) return {};
    QStringList nombres;
    const QAbstractItemModel* modelo = lista->completionModel();
    for (int fila = 0; fila < modelo->rowCount(); ++fila)
        nombres.push_back(modelo->index(fila, 0).data().toString());
    return nombres;
}

// Takes the offered name `nombre` with Enter; the editor's text afterwards.
inline QString Elegir(TfrmMain& frm, const QString& nombre) {
    QCompleter* lista = Lista(frm);
    const QAbstractItemModel* modelo = lista->completionModel();
    for (int fila = 0; fila < modelo->rowCount(); ++fila) {
        if (modelo->index(fila, 0).data().toString() == nombre) {
            lista->popup()->setCurrentIndex(modelo->index(fila, 0));
            QTest::keyClick(lista->popup(), Qt::Key_Return);
            break;
        }
    }
    return frm.memSQL->toPlainText();
}

}  // namespace nombres

// Names shown as text in the tests' messages.
inline void PrintTo(const QString& texto, std::ostream* salida) {
    *salida << '"' << texto.toStdString() << '"';
}
