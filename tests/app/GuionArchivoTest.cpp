// A query file too big for the editor: "Abrir Consulta" asks before it reads the file, and
// "Ejecutar desde el disco" runs it as the script command runs the editor's text, a piece at
// a time. On SQLite through its own library, the editor's run beside the file's.
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "Apoyo.h"
#include "app/ui/editor/EditorSql.h"
#include "app/ui/ventana/ArchivosTexto.h"
#include "app/ui/ventana/CarpetaHistorial.h"
#include "execution/ArchivoGuion.h"
#include "platform/db/Ado.h"
#include "platform_db/TestDb.h"
#include "settings/Funciones.h"

namespace {

const char* const kPregunta = " MB. ¿Abrirlo en el editor o ejecutarlo desde el disco?";

// A script in Windows-1252 with CR LF line breaks, as a Windows tool writes it: triggers whose
// bodies hold semicolons, comments and literals holding them, a failing statement, a
// transaction, a text with an "ñ" (a byte that is no UTF-8).
std::string GuionWindows() {
    std::string guion =
        "-- Esquema; los comentarios llevan punto y coma\r\n"
        "CREATE TABLE actor (id INTEGER PRIMARY KEY, nombre TEXT NOT NULL);\r\n"
        "CREATE TABLE bitacora (actor_id INTEGER, nota TEXT);\r\n"
        "/* Bit\xe1"
        "cora; una fila por alta */\r\n"
        "CREATE TRIGGER actor_alta AFTER INSERT ON actor\r\n"
        "BEGIN\r\n"
        "  INSERT INTO bitacora VALUES (new.id,\r\n"
        "    CASE WHEN new.nombre LIKE 'A%' THEN 'empieza por A; bien' ELSE 'otra' END);\r\n"
        "END;\r\n"
        "BEGIN TRANSACTION;\r\n"
        "INSERT INTO actor (id, nombre) VALUES (1, 'Ana');\r\n"
        "INSERT INTO actor (id, nombre) VALUES (2, 'Nu\xf1"
        "ez; hijo');\r\n"
        "COMMIT;\r\n"
        "INSERT INTO actor (id, nombre) VALUES (2, 'repetido');\r\n"
        "INSERT INTO actor (id, nombre) VALUES (3, 'multi\r\nl\xednea');\r\n";
    // Statements past the limit the test sets (a kilobyte).
    for (int i = 0; i < 40; ++i)
        guion += "INSERT INTO bitacora VALUES (" + std::to_string(i) + ", 'relleno " + std::to_string(i) +
                 "');\r\n";
    return guion + "SELECT 'sin punto y coma al final'\r\n\r\n";
}
constexpr int kSentenciasWindows = 9 + 40 + 1;

// A statement that keeps SQLite busy for minutes.
const char* const kLarga =
    "create table larga as with recursive c(x) as (select 1 union all select x + 1 from c where x < "
    "1000000000) select count(*) as n from c";

std::string Volcado(const QString& base) {
    testdb::ScratchDir dir;
    const std::string salida = dir.file("volcado.sql");
    EXPECT_EQ(std::system(("sqlite3 '" + base.toStdString() + "' .dump > '" + salida + "'").c_str()), 0);
    std::ifstream f(salida, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

class GuionArchivo : public VentanaPrueba {
protected:
    std::optional<VariableDeEntorno> config;
    void SetUp() override {
        config.emplace("XDG_CONFIG_HOME", Ruta("config"));
        QDir().mkpath(Ruta("config"));
        // Files of more than a kilobyte ask.
        std::ofstream(ArchivoIniSistema()) << "[CONSULTAS]\nLIMITE_EDITOR=0.001\n";
        VentanaPrueba::SetUp();
    }
    void TearDown() override {
        VentanaPrueba::TearDown();
        config.reset();
    }
    QString Archivo(const QString& nombre, const std::string& contenido) {
        const QString ruta = Ruta(nombre);
        std::ofstream(ruta.toStdString(), std::ios::binary) << contenido;
        return ruta;
    }
    // "Abrir Consulta" on `ruta`, answering the question about its size with `respuesta`.
    void Abrir(const QString& ruta, std::optional<RespuestaArchivoGrande> respuesta) {
        dialogos.consultas.push_back(ruta);
        if (respuesta) dialogos.archivosGrandes.push_back(*respuesta);
        frm->btnAbrir->click();
        EXPECT_TRUE(dialogos.archivosGrandes.empty());
    }
    std::vector<std::vector<std::string>> Filas() const {
        std::vector<std::vector<std::string>> filas;
        for (int f = 0; f < frm->Resultados().rowCount(); ++f) {
            const auto fila = static_cast<std::size_t>(f);
            // The time of a success may differ between two runs; an error's text may not.
            filas.push_back(
                {Celda(fila, 0), Celda(fila, 0) == "Error" ? Celda(fila, 1) : "", Celda(fila, 2)});
        }
        return filas;
    }
};

TEST_F(GuionArchivo, AboveTheLimitItAsksBeforeReadingAndEachAnswerDoesWhatItSays) {
    const QString pequenio = Archivo("pequenio.sql", "select 1;\n");
    const QString grande = Archivo("grande.sql", GuionWindows());
    const auto bytes = std::filesystem::file_size(grande.toStdString());

    // Below the limit: no question, into the editor as ever.
    Abrir(pequenio, std::nullopt);
    EXPECT_EQ(Editor(), "select 1;");
    EXPECT_TRUE(dialogos.preguntasArchivo.empty());
    EXPECT_EQ(frm->cantConsultas, 1);

    // Cancelar: nothing changes.
    Escribir("texto del usuario");
    Abrir(grande, RespuestaArchivoGrande::Cancelar);
    ASSERT_EQ(dialogos.preguntasArchivo.size(), 1u);
    const QString pregunta = dialogos.preguntasArchivo[0];
    EXPECT_TRUE(pregunta.startsWith("El archivo ocupa ") && pregunta.endsWith(kPregunta))
        << pregunta.toStdString();
    // The size, in megabytes to the tenth (a few kilobytes read as 0,1).
    const QString megas = pregunta.mid(17, pregunta.size() - 17 - QString(kPregunta).size());
    EXPECT_EQ(QLocale().toDouble(megas), 0.1) << megas.toStdString() << " for " << bytes << " bytes";
    EXPECT_EQ(Editor(), "texto del usuario");
    EXPECT_EQ(frm->cantConsultas, 1);

    // Ejecutar desde el disco without a connection: said in panel 0; nothing else changes.
    Abrir(grande, RespuestaArchivoGrande::Disco);
    EXPECT_EQ(frm->PanelTexto(0), kTextoSinConexion);
    EXPECT_EQ(Editor(), "texto del usuario");
    EXPECT_EQ(frm->cantConsultas, 1);

    // Abrir en el editor: as a small file opens.
    Abrir(grande, RespuestaArchivoGrande::Editor);
    EXPECT_TRUE(Editor().startsWith("-- Esquema; los comentarios llevan punto y coma\nCREATE TABLE actor"));
    EXPECT_TRUE(Editor().contains(QString::fromUtf8("'Nuñez; hijo'")));
    EXPECT_EQ(frm->cantConsultas, 2);
    EXPECT_EQ(dialogos.preguntasArchivo.size(), 3u);
}

// The same file run from the disk on one database and from the editor on another: the same
// outcome rows, the same content after; the editor keeps its text, and the history keeps a
// comment naming the file.
TEST_F(GuionArchivo, AFileRunGivesTheRowsAndEffectsOfTheEditorsScriptRun) {
    const QString grande = Archivo("grande.sql", GuionWindows());
    const auto bytes = static_cast<long long>(std::filesystem::file_size(grande.toStdString()));
    const QString disco = Ruta("disco.db"), editor = Ruta("editor.db");
    EjecutarEnSqlite(disco, {});
    EjecutarEnSqlite(editor, {});

    Conectar(disco);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    Escribir("texto del usuario");
    const int antes = frm->cantConsultas;
    Abrir(grande, RespuestaArchivoGrande::Disco);
    EXPECT_TRUE(interfazPrueba.mensajes.empty()) << interfazPrueba.mensajes.front();
    const auto filasDisco = Filas();
    const QString recuento = frm->PanelTexto(2);
    EXPECT_EQ(Editor(), "texto del usuario");
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"Resultado", "Mensaje", "Sentencia"}));
    // The history's slot: one comment line with the file's path and size.
    ASSERT_EQ(frm->cantConsultas, antes + 1);
    const QString slot = QString::fromUtf8(LeerArchivo(frm->RutaHistorial(antes)));
    EXPECT_TRUE(slot.startsWith("-- ") && slot.endsWith("\r\n") && slot.count('\n') == 1)
        << slot.toStdString();
    EXPECT_TRUE(slot.contains(grande)) << slot.toStdString();
    EXPECT_TRUE(slot.contains(QLocale().toString(bytes) + " bytes") ||
                slot.contains(QString::number(bytes) + " bytes"))
        << slot.toStdString();
    EXPECT_FALSE(QFile::exists(frm->Historial().RutaEnCurso()));

    frm->btnConn->click();  // disconnects
    Conectar(editor);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    Abrir(grande, RespuestaArchivoGrande::Editor);
    frm->ToolButton2->click();
    const auto filasEditor = Filas();

    ASSERT_EQ(filasDisco.size(), static_cast<std::size_t>(kSentenciasWindows));
    EXPECT_EQ(filasDisco, filasEditor);
    EXPECT_EQ(recuento, frm->PanelTexto(2));
    EXPECT_EQ(recuento.toStdString(), std::to_string(kSentenciasWindows) + " sentencias, 1 con error");
    // The failing statement, and the line a statement of the file starts on.
    EXPECT_EQ(filasDisco[7][0], "Error");
    EXPECT_EQ(filasDisco[8][2], "15: INSERT INTO actor (id, nombre) VALUES (3, 'multi");
    const std::string volcado = Volcado(disco);
    EXPECT_NE(volcado.find("Nuñez; hijo"), std::string::npos);
    EXPECT_NE(volcado.find("empieza por A; bien"), std::string::npos);
    EXPECT_EQ(volcado, Volcado(editor));
}

TEST_F(GuionArchivo, EscStopsAFileRunWhosePanelShowsHowFarItHasGot) {
    const QString base = ConectarSqlite();
    std::string guion = "create table t (x integer);\ninsert into t values (1);\n" + std::string(kLarga) +
                        ";\ninsert into t values (2);\n";
    guion += "-- " + std::string(2000, '=') + "\n";
    const QString ruta = Archivo("larga.sql", guion);
    Escribir("texto del usuario");
    QString progreso;
    static const QRegularExpression kProgreso("^3 sentencias, 0\\D1 de 0\\D1 MB$");
    Cuando([&] { return kProgreso.match(frm->PanelTexto(2)).hasMatch(); },
           [&] {
               progreso = frm->PanelTexto(2);
               QTest::keyClick(frm.get(), Qt::Key_Escape);
           });
    Abrir(ruta, RespuestaArchivoGrande::Disco);
    EXPECT_FALSE(progreso.isEmpty());
    ASSERT_EQ(frm->Resultados().rowCount(), 3);
    EXPECT_EQ(Celda(2, 0), "Error");
    EXPECT_EQ(Celda(2, 1), ado::kCancelledText);
    EXPECT_EQ(Editor(), "texto del usuario");
    ado::TADOConnection conexion;
    conexion.SetConnectionString(comun::CadenaSqlite(base.toStdString()));
    conexion.Open();
    ado::TADOQuery q(conexion);
    q.SQL.Add("select count(*) from t");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), "1");
}

// A file gone between the question and the run: a message says so, the program goes on.
TEST_F(GuionArchivo, AFileThatCannotBeReadEndsInAMessage) {
    ConectarSqlite();
    const QString ruta = Archivo("se_va.sql", GuionWindows());
    Escribir("texto del usuario");
    dialogos.alPreguntarArchivo = [&] { QFile::remove(ruta); };
    Abrir(ruta, RespuestaArchivoGrande::Disco);
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    EXPECT_EQ(interfazPrueba.mensajes[0],
              "No se pudo leer el archivo " + ruta.toStdString() + ": el archivo ya no existe.");
    EXPECT_EQ(Editor(), "texto del usuario");
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "Error");
    // The window goes on.
    Escribir("select 2");
    frm->btnBusca->click();
    EXPECT_EQ(Celda(0, 0), "2");
}

// A line break in the file's name stays out of the history's comment line: stepping back to
// that slot and running it must not send the rest of the name as a statement.
TEST_F(GuionArchivo, TheHistorysCommentIsOneLineWhateverTheFilesName) {
    ConectarSqlite();
    const QString ruta = Archivo("uno\ndrop table clientes.sql", GuionWindows());
    const int antes = frm->cantConsultas;
    Abrir(ruta, RespuestaArchivoGrande::Disco);
    ASSERT_EQ(frm->cantConsultas, antes + 1);
    const QString slot = QString::fromUtf8(LeerArchivo(frm->RutaHistorial(antes)));
    EXPECT_EQ(slot.count('\n'), 1) << slot.toStdString();
    EXPECT_TRUE(slot.startsWith("-- ") && slot.contains("uno?drop table clientes.sql")) << slot.toStdString();
}

// What a file run sends is the text the editor holds after opening the file and its script
// command then runs: the same decoding, line breaks and ends, whatever the pieces.
TEST_F(VentanaPrueba, AFileReadFromTheDiskIsTheEditorsTextOfIt) {
    const std::string contenidos[] = {
        "select 1;\nselect 2;\n",
        "\xEF\xBB\xBFselect 'bom';\r\nselect 2\r\n\r\n\r\n",
        "a\rb\r\n\r\nc\n\n\n\n",
        "l\xC3\xADnea\xE2\x80\xA8otra\xE2\x80\xA9"
        "fin\xE2\x80\xA9",
        "caf\xe9;\r\n\x80\x9f\xff\r",  // Windows-1252
        "\xEF\xBB\xBF"
        "caf\xe9",                                        // a mark, then no UTF-8: every byte is a character
        "ok \xF0\x9F\x98\x80 \xEF\xBF\xBE \xE2\x82\xAC",  // four bytes, a noncharacter, the euro
        "\xC0\xAF overlong",
        "\xED\xA0\x80 surrogate",
        "\xF4\x90\x80\x80 past U+10FFFF",
        "\xE2\x80",
        "",
        "\n",
        "\r\n\r\n",
    };
    for (const std::string& contenido : contenidos) {
        const QString ruta = Ruta("texto.sql");
        std::ofstream(ruta.toStdString(), std::ios::binary | std::ios::trunc) << contenido;
        dialogos.consultas.push_back(ruta);
        frm->btnAbrir->click();
        const std::string esperado = LineasUnidasUtf8(frm->Editor()->TextoCrudo());
        for (std::size_t pieza : {1, 2, 3, 4096}) {
            ejecucion::ArchivoGuion archivo(ruta.toStdString(), pieza);
            std::string leido, parte;
            while (archivo.Leer(parte)) leido += parte;
            EXPECT_EQ(leido, esperado) << "pieces of " << pieza << " [" << contenido << ']';
            EXPECT_EQ(archivo.Leidos(), contenido.size());
        }
    }
}

TEST(ArchivoGuion, AFileCutShortWhileItRunsIsAnErrorNotACutStatement) {
    testdb::ScratchDir dir;
    const std::string ruta = dir.file("corto.sql");
    std::ofstream(ruta, std::ios::binary) << "insert into t values ('" << std::string(100, 'x') << "');\n";
    ejecucion::ArchivoGuion archivo(ruta, 16);
    std::string parte;
    ASSERT_TRUE(archivo.Leer(parte));
    std::filesystem::resize_file(ruta, 40);
    try {
        while (archivo.Leer(parte)) {
        }
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "No se pudo leer el archivo " + ruta + ": el archivo se acortó mientras se ejecutaba.");
    }
    // A folder is no file.
    ejecucion::ArchivoGuion carpeta(dir.path().string());
    EXPECT_THROW(carpeta.Leer(parte), std::runtime_error);
}
