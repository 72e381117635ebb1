// The run keys on PostgreSQL and MariaDB through the alias button: a statement run with a key
// that fails puts the cursor where the server's text says the error is, counted from where
// the statement starts in the editor; rows and no rows from the statement under the cursor.
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include "Servidores.h"
#include "app/Apoyo.h"
#include "app/ui/editor/ColoresSql.h"
#include "app/ui/editor/EditorSql.h"

namespace {

class TeclasServidor : public servidores::VentanaServidor {
protected:
    void SetUp() override {
        servidores::VentanaServidor::SetUp();
        Conectar();
    }
    void CtrlEnterEn(const QString& trozo) {
        QTextCursor c = frm->memSQL->textCursor();
        c.setPosition(static_cast<int>(Editor().indexOf(trozo)));
        frm->memSQL->setTextCursor(c);
        QTest::keyClick(frm->memSQL, Qt::Key_Return, Qt::ControlModifier);
    }
};

}  // namespace

TEST_P(TeclasServidor, TheCursorGoesWhereTheServerSaysTheErrorIs) {
    auto* editor = static_cast<EditorSql*>(frm->memSQL);
    // A syntax error on the second line of the second statement.
    Escribir("select 1;\nselect 1 as a,\n  2 fro tabla_mala;\nselect 3");
    CtrlEnterEn("fro");
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    const std::string error = interfazPrueba.mensajes[0];
    std::printf("%s error text: %s\n", motor().nombre, error.c_str());
    EXPECT_TRUE(editor->HayMarcaError()) << error;
    EXPECT_EQ(frm->memSQL->textCursor().position(), Editor().indexOf("tabla_mala")) << error;

    // A statement that gives no rows, failing: reported in the status bar, and marked.
    interfazPrueba.mensajes.clear();
    Escribir(
        "create table t_teclas (id int);\ninsert into t_teclas values (1);\ninsert into t_teclas valuez (2)");
    CtrlEnterEn("create");
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    CtrlEnterEn("values (1)");
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    CtrlEnterEn("valuez");
    std::printf("%s error text: %s\n", motor().nombre, frm->PanelTexto(0).toStdString().c_str());
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    EXPECT_EQ(frm->memSQL->textCursor().position(), Editor().indexOf("valuez"))
        << frm->PanelTexto(0).toStdString();

    // The rows the statements left, through the statement under the cursor.
    Escribir("select id from t_teclas;\ndrop table t_teclas");
    CtrlEnterEn("id from");
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "1");
    CtrlEnterEn("drop");
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    EXPECT_FALSE(editor->HayMarcaError());
}

// The editor reads '...' literals as the session now does: after SET standard_conforming_strings
// = off (run by the execute command) a backslash escapes the quote after it, and after RESET
// (run with a key) it no longer does.
TEST_P(TeclasServidor, TheEditorReadsLiteralsAsTheSessionDoes) {
    if (!servidores::EsPostgres(motor())) GTEST_SKIP() << "standard_conforming_strings is PostgreSQL's";
    const auto claseDeB = [&] {
        Escribir("select 'a\\'; b' as x");
        return ColoresSql::ClaseEn(frm->memSQL->document()->firstBlock(),
                                   static_cast<int>(Editor().indexOf(" b'")) + 1);
    };
    EXPECT_EQ(claseDeB(), ColoresSql::Texto);  // the literal ended at the quote after the backslash

    Escribir("set standard_conforming_strings = off");
    frm->btnExec->click();
    ASSERT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    EXPECT_EQ(claseDeB(), ColoresSql::Literal);  // the backslash escapes: the literal goes on

    Escribir("reset standard_conforming_strings");
    CtrlEnterEn("reset");
    ASSERT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    EXPECT_EQ(claseDeB(), ColoresSql::Texto);
}

INSTANTIATE_TEST_SUITE_P(Servidores, TeclasServidor, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });
