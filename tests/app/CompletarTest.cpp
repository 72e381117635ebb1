// Name completion in the editor, on a provider of names standing in for the connection's
// catalogue: which names are offered where (aliases resolved, quoted names), and the list
// that Ctrl+Space and a "." open and that Enter takes a name from.
#include <QAbstractItemView>
#include <QCompleter>
#include <QTest>
#include <QToolButton>

#include "Apoyo.h"
#include "app/ui/Completador.h"
#include "app/ui/EditorSql.h"

namespace {

class ProveedorDePrueba : public ProveedorNombres {
public:
    QStringList Tablas() override { return {"clientes", "ventas", "Mis Datos"}; }
    QStringList Columnas(const QString& tabla) override {
        ++preguntas;
        if (tabla.compare("clientes", Qt::CaseInsensitive) == 0) return {"id", "nombre", "alta"};
        if (tabla.compare("ventas", Qt::CaseInsensitive) == 0) return {"id", "cliente_id", "total"};
        if (tabla == "Mis Datos") return {"dato"};
        return {};
    }
    int preguntas = 0;
};

// The names offered with the cursor at the "|" of `texto`.
QStringList Ofrecidos(const QString& texto) {
    ProveedorDePrueba p;
    QString t = texto;
    const int cursor = static_cast<int>(t.indexOf(u'|'));
    t.remove(cursor, 1);
    return Candidatos(p, t, ContextoEn(t, cursor));
}

}  // namespace

TEST(Completar, NamesOfferedByWhereTheCursorIs) {
    struct Caso {
        const char* texto;
        QStringList esperados;
    };
    const Caso casos[] = {
        {"select * from cl|", {"clientes"}},
        {"select * from |", {"clientes", "Mis Datos", "ventas"}},
        // After "x." the columns of the table x names, through its alias.
        {"select v.| from ventas v", {"cliente_id", "id", "total"}},
        {"select c.n| from clientes as c join ventas v on v.cliente_id = c.id", {"nombre"}},
        {"select v.t| from clientes c join ventas v on v.cliente_id = c.id", {"total"}},
        {"select clientes.| from clientes", {"alta", "id", "nombre"}},
        {"select \"Mis Datos\".| from \"Mis Datos\"", {"dato"}},
        {"select m.| from \"Mis Datos\" m", {"dato"}},
        {"select x.| from clientes c", {}},  // no such table or alias
        // Without a qualifier: the tables and the columns of the tables the statement names.
        {"select a| from clientes where", {"alta"}},
        {"update ventas set to| = 1", {"total"}},
        {"SELECT N| FROM CLIENTES", {"nombre"}},
    };
    for (const Caso& c : casos) EXPECT_EQ(Ofrecidos(c.texto), c.esperados) << c.texto;
}

TEST_F(VentanaPrueba, CtrlSpaceAndADotOfferNamesAndEnterTakesOne) {
    ProveedorDePrueba proveedor;
    auto* editor = static_cast<EditorSql*>(frm->memSQL);
    QCompleter* lista = editor->Completar().Lista();

    // Without a provider nothing is offered.
    Escribir("select * from cl");
    frm->memSQL->moveCursor(QTextCursor::End);
    QTest::keyClick(frm->memSQL, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(lista->popup()->isVisible());

    frm->SetProveedorNombres(&proveedor);
    QTest::keyClick(frm->memSQL, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(lista->popup()->isVisible());
    EXPECT_EQ(lista->completionModel()->rowCount(), 1);
    QTest::keyClick(lista->popup(), Qt::Key_Return);
    EXPECT_EQ(Editor(), "select * from clientes");

    // A "." after an alias offers the table's columns; typing narrows the list.
    Escribir(" from ventas v");
    frm->memSQL->moveCursor(QTextCursor::Start);
    QTest::keyClicks(frm->memSQL, "select v");
    QTest::keyClick(frm->memSQL, Qt::Key_Period, Qt::NoModifier);
    ASSERT_TRUE(lista->popup()->isVisible());
    EXPECT_EQ(lista->completionModel()->rowCount(), 3);
    QTest::keyClick(frm->memSQL, Qt::Key_T);
    EXPECT_EQ(lista->completionModel()->rowCount(), 1);
    QTest::keyClick(lista->popup(), Qt::Key_Return);
    EXPECT_EQ(Editor(), "select v.total from ventas v");

    // A name that is not a plain word goes in quoted.
    Escribir("select * from Mis");
    frm->memSQL->moveCursor(QTextCursor::End);
    QTest::keyClick(frm->memSQL, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(lista->popup()->isVisible());
    QTest::keyClick(lista->popup(), Qt::Key_Return);
    EXPECT_EQ(Editor(), "select * from \"Mis Datos\"");
    frm->SetProveedorNombres(nullptr);
}
