#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

#include "Apoyo.h"
#include "app/ui/editor/ColoresSql.h"
#include "app/ui/ventana/ArchivosTexto.h"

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

// Query files from the 8-bit code page and from UTF-8 editors: each reads with every
// character, and a save writes UTF-8 that reads back as the same text.
TEST_F(ArchivosTest, QueryFilesInWindows1252OrUtf8KeepEveryCharacterThroughOpenAndSave) {
    struct Caso {
        QByteArray bytes;
        QString texto;
    } casos[] = {
        {"select 'a\xF1o'\r\n", QString::fromUtf8("select 'año'")},
        {"select 'a\xC3\xB1o'\r\n", QString::fromUtf8("select 'año'")},  // valid UTF-8
        {"\xEF\xBB\xBFselect 1\r\n", "select 1"},                        // UTF-8 with its mark
        {"\x80 \x93x\x94 \x81\x9F\r\nfin", QString::fromUtf8("€ “x” \u0081Ÿ\nfin")},
        {"a\xC3", QString::fromUtf8("aÃ")},  // UTF-8 cut short is not UTF-8
    };
    int n = 0;
    for (const Caso& c : casos) {
        const QString origen = Ruta(QString("origen%1.sql").arg(n));
        const QString copia = Ruta(QString("copia%1.sql").arg(n++));
        QFile archivo(origen);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write(c.bytes);
        archivo.close();

        dialogos.consultas = {origen};
        frm->btnAbrir->click();
        EXPECT_EQ(Editor(), c.texto) << c.bytes.toHex().toStdString();

        dialogos.guardados = {copia};
        frm->btnGuardar->click();
        EXPECT_EQ(LeerArchivo(copia), (c.texto.split('\n').join("\r\n") + "\r\n").toUtf8());
        Escribir("");
        dialogos.consultas = {copia};
        frm->btnAbrir->click();
        EXPECT_EQ(Editor(), c.texto) << c.bytes.toHex().toStdString();
    }
    EXPECT_EQ(interfazPrueba.mensajes.size(), std::size(casos));  // the saved paths only
}

TEST_F(ArchivosTest, AFileThatCannotBeReadLeavesTheEditorAndHistoryAsTheyWere) {
    // Exists as a regular file, and every read of it fails (also for root).
    const QString ilegible = "/proc/self/mem";
    Escribir("select 'lo tecleado'");
    dialogos.consultas = {ilegible};
    frm->btnAbrir->click();
    EXPECT_EQ(Editor(), "select 'lo tecleado'");
    EXPECT_EQ(frm->cantConsultas, 0);
    EXPECT_EQ(frm->posConsulta, 0);
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    EXPECT_EQ(interfazPrueba.mensajes[0], "No se pudo leer el archivo " + ilegible.toStdString());
}

// A program folder that cannot be written: the history and the recent list go to the user's
// state folder ($XDG_STATE_HOME/trevanta), with no message; a writable one keeps them.
TEST_F(ArchivosTest, HistoryAndRecentListLiveInTheStateFolderWhenTheProgramFolderIsReadOnly) {
    const VariableDeEntorno estadoXdg("XDG_STATE_HOME", Ruta("estado"));
    const QString estado = Ruta("estado/trevanta");

    EXPECT_EQ(frm->CarpetaPrograma(), carpeta.path());  // writable: as ever
    // Where programs are installed the files never go, even for a user who may write there.
    for (const char* instalada : {"/usr/bin", "/usr/local/bin", "/opt/trevanta/bin", "/usr/bin/"}) {
        frm->SetCarpetaPrograma(instalada);
        EXPECT_EQ(frm->CarpetaPrograma(), estado) << instalada;
    }
    frm->SetCarpetaPrograma("/proc/1");  // a folder that exists and nobody may write, root neither
    EXPECT_EQ(frm->CarpetaPrograma(), estado);
    const QString base = ConectarSqlite();
    Escribir("select count(*) from clientes");
    frm->btnBusca->click();
    EXPECT_EQ(Celda(0, 0), "3");
    EXPECT_EQ(LeerArchivo(estado + "/Cons0.sql"), "select count(*) from clientes\r\n");
    EXPECT_EQ(LeerArchivo(estado + "/TVRecientes.tvq"), (base + "\r\n").toUtf8());
    EXPECT_EQ(QFile::permissions(estado) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    frm->close();
    EXPECT_FALSE(QFile::exists(estado + "/Cons0.sql"));
}

using IconoTest = VentanaPrueba;

// The window carries the program's icon, the one the desktop entry names.
TEST_F(IconoTest, TheWindowShowsTheProgramIcon) {
    const QIcon icono = frm->windowIcon();
    ASSERT_FALSE(icono.isNull());
    const QImage imagen = icono.pixmap(48, 48).toImage();
    ASSERT_EQ(imagen.size(), QSize(48, 48));
    EXPECT_GT(qAlpha(imagen.pixel(20, 24)), 200);  // the drawing, not an empty picture
    EXPECT_EQ(qAlpha(imagen.pixel(47, 0)), 0);     // its transparent corner
}

// The one-pass join and write give what the line list gives, for every kind of break, a
// break at the end or not, a byte-order mark in front, and a character split across lines.
TEST(TextoEnLineas, JoiningAndWritingInOnePassMatchTheLineByLineForms) {
    const QChar alta(0xD83D), baja(0xDE00);  // the two halves of one emoji
    const QString casos[] = {
        QString(),
        QStringLiteral("\n"),
        QStringLiteral("\r"),
        QStringLiteral("a"),
        QStringLiteral("a\n"),
        QStringLiteral("a\n\n"),
        QStringLiteral("a\r\nb\rc\nd\r\n\r\ne"),
        QStringLiteral("\r\n\r\n"),
        QStringLiteral("uno") + QChar::ParagraphSeparator + QStringLiteral("dos") + QChar::LineSeparator,
        QString(QChar::ByteOrderMark) + QStringLiteral("select 'eñe'\n;"),
        QStringLiteral("x") + alta + QStringLiteral("\n") + baja + QStringLiteral("y"),
    };
    QTemporaryDir carpeta;
    const QString uno = carpeta.filePath("uno.sql"), otro = carpeta.filePath("otro.sql");
    for (const QString& texto : casos) {
        SCOPED_TRACE(texto.toStdString());
        const QStringList lineas = Lineas(texto);
        EXPECT_EQ(UnirLineas(texto, u"\n"), lineas.join('\n'));
        EXPECT_EQ(LineasUnidasUtf8(texto), lineas.join('\n').toStdString());
        // The file as each line converted on its own gives it.
        QByteArray esperado;
        if (!lineas.isEmpty() && lineas.first().startsWith(QChar::ByteOrderMark)) esperado = "\xEF\xBB\xBF";
        for (const QString& linea : lineas) esperado += linea.toUtf8() + "\r\n";
        ASSERT_TRUE(EscribirTexto(uno, texto));
        ASSERT_TRUE(EscribirLineas(otro, lineas));
        EXPECT_EQ(LeerArchivo(uno), esperado);
        EXPECT_EQ(LeerArchivo(otro), esperado);
    }
}

// The file read a piece at a time gives the text the whole read gives, also where a piece
// ends inside a CR LF, inside a character's bytes, or right after a last line break.
TEST_F(ArchivosTest, AFileReadInPiecesGivesTheTextOfTheWholeRead) {
    const QByteArray relleno(LectorTexto::kBytesPorPieza - 1, 'a');
    const QByteArray casos[] = {
        relleno + "\r\nb\r\n",
        relleno + "\xC3\xB1o\n\n",  // a UTF-8 character cut by the piece's end
        relleno + "\xF1o\rc\r",     // Windows-1252, lone CRs
        relleno + "a\n",            // the break is the piece's last byte
        relleno +
            "a\xE2\x80\xA9"
            "b\xEF\xBB\xBF"
            "c",  // a paragraph separator; a mark inside
        "\xEF\xBB\xBFuno\r\ndos",
        "",
        "\n",
        relleno + relleno + "\r",
    };
    int n = 0;
    for (const QByteArray& bytes : casos) {
        const QString ruta = Ruta(QString("piezas%1.sql").arg(n++));
        QFile archivo(ruta);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write(bytes);
        archivo.close();
        LectorTexto lector(ruta);
        const std::atomic<bool> seguir{false};
        ASSERT_TRUE(lector.Examinar(seguir));
        QString texto;
        while (!lector.Terminado()) {
            const auto pieza = lector.Siguiente();
            ASSERT_TRUE(pieza.has_value());
            texto += *pieza;
        }
        const QStringList lineas = *LeerLineas(ruta);
        EXPECT_TRUE(texto == lineas.join('\n')) << n;
        // (A paragraph separator is not counted: the count is the editor's guess for its margin.)
        if (!bytes.contains("\xE2\x80\xA9")) {
            EXPECT_EQ(lector.Lineas(), std::max<qsizetype>(1, lineas.size())) << n;
        }
    }
}

// The reader drops the file's own byte-order mark only: a second one right after it is a
// character of the text, as the whole read keeps it. A file cut short after its first pass
// fails the read instead of giving a cut text as the whole.
TEST_F(ArchivosTest, AReadInPiecesKeepsASecondMarkAndFailsOnAFileCutShort) {
    const QString ruta = Ruta("marcas.sql");
    const auto escribir = [&](const QByteArray& bytes) {
        QFile archivo(ruta);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        archivo.write(bytes);
    };
    escribir(
        "\xEF\xBB\xBF\xEF\xBB\xBFuno\xE2\x80\xA8"
        "dos\n");
    {
        LectorTexto lector(ruta);
        const std::atomic<bool> seguir{false};
        ASSERT_TRUE(lector.Examinar(seguir));
        QString texto;
        while (!lector.Terminado()) texto += lector.Siguiente().value_or(QString("<fallo>"));
        EXPECT_TRUE(texto == LeerLineas(ruta)->join('\n'));
        EXPECT_TRUE(texto == QString(QChar::ByteOrderMark) + QString::fromUtf16(u"uno\u2028dos"))
            << texto.toStdString();
    }
    escribir(QByteArray(3 * LectorTexto::kBytesPorPieza, 'a'));
    LectorTexto lector(ruta);
    const std::atomic<bool> seguir{false};
    ASSERT_TRUE(lector.Examinar(seguir));
    ASSERT_TRUE(lector.Siguiente().has_value());
    ASSERT_TRUE(QFile::resize(ruta, LectorTexto::kBytesPorPieza + 10));
    bool fallo = false;
    for (int i = 0; i < 4 && !fallo && !lector.Terminado(); ++i) fallo = !lector.Siguiente().has_value();
    EXPECT_TRUE(fallo);
}

// A long file: its text as the whole read gives it, coloured where it is seen (a comment
// opened 2,500 lines before the line shown included), one step that Ctrl+Z takes back.
TEST_F(ArchivosTest, ALongFileLoadsWholeIsColouredWhereItIsSeenAndCtrlZTakesItBack) {
    QByteArray bytes = "/* abre\r\n";
    for (int i = 1; i < 2500; ++i) bytes += "dentro " + QByteArray::number(i) + " a\xC3\xB1o\n";
    bytes += "cierra */ select 'x' from t;\r";
    const QByteArray largo(900, 'x');
    for (int i = 0; i < 3000; ++i)
        bytes += "insert into t values (" + QByteArray::number(i) + ", '" + largo + "');\r\n";
    const QString ruta = Ruta("largo.sql");
    QFile archivo(ruta);
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write(bytes);
    archivo.close();

    frm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    Escribir("select 'lo tecleado'");
    dialogos.consultas = {ruta};
    frm->btnAbrir->click();
    const QString esperado = LeerLineas(ruta)->join('\n');
    EXPECT_TRUE(Editor() == esperado);
    EXPECT_EQ(frm->memSQL->document()->blockCount(), 5501);
    EXPECT_EQ(frm->cantConsultas, 1);
    EXPECT_TRUE(interfazPrueba.mensajes.empty());

    auto* editor = frm->memSQL;
    const auto verLinea = [&](int linea) {
        QTextCursor cursor(editor->document()->findBlockByNumber(linea));
        editor->setTextCursor(cursor);
        editor->centerCursor();
        editor->viewport()->repaint();
    };
    const auto clase = [&](int linea, int columna) {
        return ColoresSql::ClaseEn(editor->document()->findBlockByNumber(linea), columna);
    };
    verLinea(0);
    EXPECT_EQ(clase(0, 0), ColoresSql::Comentario);
    verLinea(2500);
    EXPECT_EQ(clase(2500, 0), ColoresSql::Comentario);
    EXPECT_EQ(clase(2500, 10), ColoresSql::Clave);    // select
    EXPECT_EQ(clase(2500, 17), ColoresSql::Literal);  // 'x'
    verLinea(5500);
    EXPECT_EQ(clase(5500, 0), ColoresSql::Clave);  // insert
    EXPECT_EQ(clase(5500, 30), ColoresSql::Literal);
    // Lines read on the way to the end and never seen are coloured once they show.
    verLinea(4000);
    EXPECT_EQ(clase(4000, 0), ColoresSql::Clave);

    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Editor(), "select 'lo tecleado'");
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(Editor() == esperado);
}

// Esc while a big file loads stops it: the editor keeps its text, nothing is left to redo,
// the history is not advanced, and the status bar says again what it said.
TEST_F(ArchivosTest, EscStopsALoadAndLeavesTheEditorAsItWas) {
    const QString ruta = Ruta("enorme.sql");
    {
        QFile archivo(ruta);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        const QByteArray linea = "insert into t values (1, 'una fila de un volcado grande');\n";
        QByteArray bloque;
        while (bloque.size() < (1 << 20)) bloque += linea;
        for (int i = 0; i < 48; ++i) archivo.write(bloque);
    }
    frm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    Escribir("select 'lo tecleado'");
    const QString panel0 = frm->PanelTexto(0);
    QString avance;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (frm->PanelTexto(0) != "Abriendo archivo... (Esc para cancelar)") return;
        avance = frm->PanelTexto(2);
        vigia.stop();
        QTest::keyClick(frm->memSQL, Qt::Key_Escape);
    });
    vigia.start(5);
    // Past the editor's limit the window asks first: the user chooses the editor.
    dialogos.consultas = {ruta};
    dialogos.archivosGrandes = {RespuestaArchivoGrande::Editor};
    frm->btnAbrir->click();
    EXPECT_TRUE(dialogos.archivosGrandes.empty());
    EXPECT_FALSE(vigia.isActive());  // Esc was pressed during the load
    const QString megas = QString::number((QFileInfo(ruta).size() + (1 << 20) - 1) >> 20);
    EXPECT_TRUE(QRegularExpression("^\\d+ de " + megas + " MB$").match(avance).hasMatch())
        << avance.toStdString();
    EXPECT_EQ(Editor(), "select 'lo tecleado'");
    EXPECT_FALSE(frm->memSQL->document()->isRedoAvailable());
    EXPECT_EQ(frm->cantConsultas, 0);
    EXPECT_EQ(frm->PanelTexto(0), panel0);
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    // The window goes on: the same file opens whole when left alone.
    dialogos.consultas = {ruta};
    dialogos.archivosGrandes = {RespuestaArchivoGrande::Editor};
    frm->btnAbrir->click();
    EXPECT_EQ(frm->memSQL->document()->blockCount(), 48 * ((1 << 20) / 59 + 1));
    EXPECT_EQ(frm->cantConsultas, 1);
}
