// The alias prompt offers the data sources unixODBC knows, the user's and the system's, each
// with its driver; the list narrows as the user types, and a name the list does not hold is
// still taken as typed. The program's ODBC configuration is a private one made before
// anything asks the driver manager.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>

#include "app/ui/ventana/Dialogos.h"
#include "connections/ui/FormPass.h"

namespace {

void Escribir(const QString& ruta, const std::string& texto) {
    std::ofstream(ruta.toStdString(), std::ios::binary) << texto;
}

// The texts the prompt's list shows (what matches what is typed).
QStringList Ofrecidas(TfrmPass& f) {
    QStringList textos;
    QAbstractItemModel* m = f.Fuentes()->completionModel();
    for (int i = 0; i < m->rowCount(); ++i) textos.push_back(m->index(i, 0).data().toString());
    return textos;
}

}  // namespace

TEST(FuentesDatos, TheAliasPromptListsTheDataSourcesAndNarrowsAsTheUserTypes) {
    TfrmPass f;
    f.ModoAlias();
    ASSERT_NE(f.Fuentes(), nullptr);
    f.show();
    // Shown at once, before anything is typed: the system's and the user's, with their driver.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Fuentes()->popup()->isVisible(); }, 5000));
    QStringList todas = Ofrecidas(f);
    todas.sort();
    EXPECT_EQ(todas,
              QStringList({"TV_SISTEMA_VENTAS (Trevanta Prueba)", "TV_USUARIO_COMPRAS (Trevanta Prueba)"}));
    // The prompt's own texts stay.
    EXPECT_EQ(f.windowTitle(), "Password");
    EXPECT_EQ(f.Label1->text(), "Alias: ");

    QTest::keyClicks(f.edtAlias, "compras");  // any part of the name, letter case ignored
    EXPECT_EQ(Ofrecidas(f), QStringList({"TV_USUARIO_COMPRAS (Trevanta Prueba)"}));
    EXPECT_EQ(f.edtAlias->text(), "compras");  // nothing is put in for the user
    // Picking it from the list puts its bare name in, and Enter takes it.
    QAbstractItemView* lista = f.Fuentes()->popup();
    ASSERT_TRUE(lista->isVisible());
    lista->setCurrentIndex(f.Fuentes()->completionModel()->index(0, 0));
    QTest::keyClick(lista, Qt::Key_Return);
    EXPECT_EQ(f.edtAlias->text(), "TV_USUARIO_COMPRAS");
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

TEST(FuentesDatos, ANameTheListDoesNotHoldIsTakenAsTyped) {
    DialogosQt dialogos;
    QTimer::singleShot(0, [] {
        auto* f = qobject_cast<TfrmPass*>(QApplication::activeModalWidget());
        ASSERT_TRUE(f);
        QTest::keyClicks(f->edtAlias, "OTRA_FUENTE");
        EXPECT_TRUE(Ofrecidas(*f).isEmpty());
        QTest::keyClick(f->edtAlias, Qt::Key_Return);
    });
    EXPECT_EQ(dialogos.PedirAlias(nullptr), "OTRA_FUENTE");
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir dir;
    // The driver manager's system folder and the user's file, both the test's own.
    Escribir(dir.filePath("odbcinst.ini"), "[Trevanta Prueba]\nDriver=libsqlite3odbc.so\n");
    Escribir(dir.filePath("odbc.ini"),
             "[TV_SISTEMA_VENTAS]\nDriver=Trevanta Prueba\nDatabase=/nonexistent/v.db\n");
    Escribir(dir.filePath("usuario.ini"),
             "[TV_USUARIO_COMPRAS]\nDriver=Trevanta Prueba\nDatabase=/nonexistent/c.db\n");
    setenv("ODBCSYSINI", dir.path().toLocal8Bit().constData(), 1);
    setenv("ODBCINI", dir.filePath("usuario.ini").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
