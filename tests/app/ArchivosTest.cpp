#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTextCursor>
#include <QToolButton>

#include "Apoyo.h"

using ArchivosTest = VentanaPrueba;

TEST_F(ArchivosTest, OpeningAQueryFileLoadsItAndAdvancesTheHistory) {
    QFile archivo(Ruta("informe.txt"));
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write("select *\r\nfrom ventas -- año\r\n");
    archivo.close();

    Escribir("texto previo");
    dialogos.consultas = {std::nullopt, Ruta("no-existe.sql"), Ruta("informe.txt"), Ruta("informe.txt")};
    frm->btnAbrir->click();  // cancelled
    frm->btnAbrir->click();  // a typed name of a missing file
    EXPECT_EQ(Editor(), "texto previo");
    EXPECT_EQ(frm->cantConsultas, 0);
    EXPECT_EQ(frm->posConsulta, 0);

    frm->btnAbrir->click();
    EXPECT_EQ(Editor(), "select *\nfrom ventas -- año");
    EXPECT_EQ(frm->cantConsultas, 1);
    EXPECT_EQ(frm->posConsulta, 1);
    frm->btnAbrir->click();  // twice: two slots without files
    EXPECT_EQ(frm->cantConsultas, 2);
    EXPECT_EQ(frm->posConsulta, 2);
    EXPECT_FALSE(QFile::exists(Ruta("Cons0.sql")));
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

TEST_F(ArchivosTest, SaveProposesConsultaSqlEveryTimeWritesTheTextAndShowsThePath) {
    Escribir("select 1\nfrom dual");
    dialogos.guardados = {Ruta("mia.sql"), std::nullopt};
    frm->btnGuardar->click();
    frm->btnGuardar->click();  // cancelled: nothing
    EXPECT_EQ(dialogos.propuestos, (std::vector<QString>{"consulta.sql", "consulta.sql"}));
    EXPECT_EQ(LeerArchivo(Ruta("mia.sql")), QByteArray("select 1\r\nfrom dual\r\n"));
    EXPECT_EQ(interfazPrueba.mensajes, (std::vector<std::string>{Ruta("mia.sql").toStdString()}));
    EXPECT_EQ(Editor(), "select 1\nfrom dual");
    EXPECT_EQ(frm->cantConsultas, 0);

    // A folder that cannot be written: the error is shown, the editor keeps its text.
    interfazPrueba.mensajes.clear();
    dialogos.guardados = {Ruta("no/hay/carpeta.sql")};
    frm->btnGuardar->click();
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    EXPECT_NE(interfazPrueba.mensajes[0].find("No se pudo guardar"), std::string::npos);
    EXPECT_EQ(Editor(), "select 1\nfrom dual");
}

TEST_F(ArchivosTest, CopyAndPasteTheWholeText) {
    QClipboard* portapapeles = QGuiApplication::clipboard();
    Escribir("select nombre\nfrom clientes");
    QTextCursor cursor = frm->memSQL->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(6, QTextCursor::KeepAnchor);  // a selection plays no part
    frm->memSQL->setTextCursor(cursor);
    frm->btnCopiar->click();
    EXPECT_EQ(portapapeles->text(), "select nombre\nfrom clientes");

    Escribir("");
    frm->btnCopiar->click();  // an empty editor leaves an empty text
    EXPECT_EQ(portapapeles->text(), "");

    portapapeles->setText("delete from t");
    Escribir("uno\ndos");
    cursor = frm->memSQL->textCursor();
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    frm->memSQL->setTextCursor(cursor);
    frm->btnPegar->click();
    EXPECT_EQ(Editor(), "delete from t");

    auto* imagen = new QMimeData;
    imagen->setImageData(QImage(4, 4, QImage::Format_RGB32));
    portapapeles->setMimeData(imagen);
    frm->btnPegar->click();  // only a picture: the editor keeps its text
    EXPECT_EQ(Editor(), "delete from t");
}
