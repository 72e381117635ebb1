// Each file the program writes, written on a full disk (DiscoLleno.h): the write is reported
// to the user, the old file keeps every byte, no temporary file is left, and the text stays in
// the editor; once there is room again the same write succeeds. Texts below and above 16 KiB
// (the size up to which a buffered writer keeps writes to itself and reports them as done),
// with no room at all and with 4 KiB left (a write cut part-way). Then the export: a workbook
// that cannot be written releases every descriptor it opened and leaves no scratch folder.
#include <dirent.h>

#include <QToolButton>
#include <random>

#include "app/Apoyo.h"
#include "app/ui/ventana/ArchivosTexto.h"
#include "disco/DiscoLleno.h"
#include "export/PlanillaCalculo.h"
#include "platform/automation/Automation.h"
#include "platform/excel/Excel.h"
#include "platform_excel/LeerXlsx.h"
#include "settings/Funciones.h"
#include "shared/AlmacenTextos.h"

namespace {

struct Caso {
    const char* nombre;
    std::size_t tamanio;  // bytes of the text written
    std::size_t libre;    // bytes the disk has left
};

const Caso kCasos[] = {
    {"100 bytes, no room", 100, 0},
    {"40 KiB, no room", 40 * 1024, 0},
    {"40 KiB, 4 KiB of room", 40 * 1024, 4096},
};

std::string Describir(const Caso& caso) {
    return caso.nombre;
}

// A text of at least `tamanio` bytes in lines of SQL (a comment after a select), with
// accented letters, so that it runs as a statement.
QString Texto(std::size_t tamanio, const char* marca) {
    QString texto = QString("select '%1'").arg(marca);
    for (int i = 0; static_cast<std::size_t>(texto.toUtf8().size()) < tamanio; ++i)
        texto += QString("\n-- línea %1 de relleno, con eñes y acentos: áéíóú").arg(i, 5, 10, QChar('0'));
    return texto;
}

QByteArray ComoArchivo(const QString& texto) {
    QByteArray bytes;
    for (const QString& linea : Lineas(texto)) bytes += linea.toUtf8() + "\r\n";
    return bytes;
}

std::vector<std::string> Sin(std::vector<std::string> nombres, const std::string& quitado) {
    std::erase(nombres, quitado);
    return nombres;
}

using V = std::vector<std::string>;

class DiscoLlenoVentana : public VentanaPrueba {
protected:
    std::optional<prueba::DiscoLleno> disco;
    void SetUp() override {
        VentanaPrueba::SetUp();
        disco.emplace();
    }
    void TearDown() override {
        VentanaPrueba::TearDown();
        disco.reset();
    }
    QString EnDisco(const std::string& nombre) const { return QString::fromStdString(*disco / nombre); }
    QString Disco() const { return QString::fromStdString(disco->Ruta().string()); }
};

}  // namespace

TEST_F(DiscoLlenoVentana, AQueryFileSavedOnAFullDiskKeepsItsOldContent) {
    for (const Caso& caso : kCasos) {
        SCOPED_TRACE(Describir(caso));
        const QString archivo = EnDisco("consulta.sql");
        prueba::EscribirTexto(archivo.toStdString(), "select 'viejo'\r\n");
        disco->Llenar(caso.libre);
        const QString texto = Texto(caso.tamanio, "nuevo");
        Escribir(texto);
        interfazPrueba.mensajes.clear();
        dialogos.guardados.push_back(archivo);
        frm->btnGuardar->click();
        ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
        EXPECT_EQ(interfazPrueba.mensajes[0].rfind(
                      "No se pudo guardar el archivo " + archivo.toStdString() + ": ", 0),
                  0u)
            << interfazPrueba.mensajes[0];
        EXPECT_EQ(LeerArchivo(archivo), QByteArray("select 'viejo'\r\n"));
        EXPECT_EQ(disco->Nombres(), V{"consulta.sql"});
        EXPECT_EQ(Editor(), texto);

        disco->Vaciar();
        dialogos.guardados.push_back(archivo);
        frm->btnGuardar->click();
        EXPECT_EQ(interfazPrueba.mensajes.back(), archivo.toStdString());
        EXPECT_EQ(LeerArchivo(archivo), ComoArchivo(texto));
    }
}

TEST_F(DiscoLlenoVentana, AHistorySlotWrittenOnAFullDiskKeepsTheOldQueryAndTheEditorItsText) {
    ConectarSqlite();  // the database lies outside the full disk
    frm->SetCarpetaPrograma(Disco());
    Escribir("select 'A'");
    frm->btnExec->click();
    ASSERT_EQ(LeerArchivo(EnDisco("Cons0.sql")), QByteArray("select 'A'\r\n"));
    for (const Caso& caso : kCasos) {
        SCOPED_TRACE(Describir(caso));
        interfazPrueba.mensajes.clear();
        disco->Llenar(caso.libre);
        // The recalled query, edited and run again: its slot is rewritten.
        frm->btnAnterior->click();
        ASSERT_EQ(Editor(), "select 'A'");
        const QString texto = Texto(caso.tamanio, "A2");
        Escribir(texto);
        frm->btnExec->click();
        EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
        EXPECT_EQ(interfazPrueba.mensajes, V{"No se pudo guardar archivo de historial."});
        EXPECT_EQ(LeerArchivo(EnDisco("Cons0.sql")), QByteArray("select 'A'\r\n"));
        EXPECT_EQ(Editor(), texto);
        // The editor's journal may be there (written whole before the run, when it fitted);
        // no temporary file of the failed write is left.
        EXPECT_EQ(Sin(Sin(disco->Nombres(), "TVRecientes.tvq"), "Diario.sql"),
                  (V{"Cons0.sql", "TVHistorial.lck"}));

        // A new slot on the full disk: counted, no file.
        frm->btnExec->click();
        EXPECT_EQ(frm->cantConsultas, 2);
        EXPECT_FALSE(QFile::exists(EnDisco("Cons1.sql")));
        EXPECT_EQ(Editor(), texto);

        disco->Vaciar();
        frm->btnExec->click();
        EXPECT_EQ(interfazPrueba.mensajes.size(), 2u);
        EXPECT_EQ(LeerArchivo(EnDisco("Cons2.sql")), ComoArchivo(texto));
        EXPECT_EQ(Editor(), "");
        frm->btnAnterior->click();
        EXPECT_EQ(Editor(), texto);
        // Back to one slot for the next case.
        QFile::remove(EnDisco("Cons2.sql"));
        frm->cantConsultas = frm->posConsulta = 1;
    }
}

TEST_F(DiscoLlenoVentana, TheRecentListWrittenOnAFullDiskKeepsItsEntries) {
    const QString base = Ruta("x.db");
    EjecutarEnSqlite(base, {"create table t (a integer)"});
    frm->SetCarpetaPrograma(Disco());
    for (const Caso& caso : kCasos) {
        SCOPED_TRACE(Describir(caso));
        // Four old entries, long enough for the new list to be about the text's size.
        QByteArray viejo;
        for (int i = 0; i < 4; ++i)
            viejo += "/datos/" + QByteArray(static_cast<qsizetype>(caso.tamanio / 4), 'a' + i) + ".db\r\n";
        prueba::EscribirTexto(EnDisco("TVRecientes.tvq").toStdString(), viejo.toStdString());
        frm->cargarRecientes();
        interfazPrueba.mensajes.clear();
        disco->Llenar(caso.libre);
        Conectar(base);
        EXPECT_EQ(frm->ImagenConexion(), 2);
        ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
        EXPECT_EQ(interfazPrueba.mensajes[0].rfind("No se pudo escribir el archivo de bases recientes ", 0),
                  0u)
            << interfazPrueba.mensajes[0];
        EXPECT_EQ(LeerArchivo(EnDisco("TVRecientes.tvq")), viejo);
        EXPECT_EQ(disco->Nombres(), V{"TVRecientes.tvq"});

        disco->Vaciar();
        frm->btnConn->click();  // disconnects
        Conectar(base);
        EXPECT_EQ(interfazPrueba.mensajes.size(), 1u);
        const QByteArray nuevo = LeerArchivo(EnDisco("TVRecientes.tvq"));
        EXPECT_TRUE(nuevo.startsWith(base.toUtf8() + "\r\n" + base.toUtf8() + "\r\n/datos/"))
            << nuevo.left(200).toStdString();
        frm->btnConn->click();
    }
}

TEST(DiscoLleno, ASettingWrittenOnAFullDiskShowsTheErrorBoxAndKeepsTheFile) {
    for (const Caso& caso : kCasos) {
        SCOPED_TRACE(Describir(caso));
        prueba::DiscoLleno disco;
        prueba::Mensajes mensajes;
        const std::string archivo = disco / "trevanta.ini";
        std::string viejo = "[PLANILLA]\r\nTIPO=0\r\n[RELLENO]\r\n";
        for (int i = 0; viejo.size() < caso.tamanio; ++i)
            viejo += "clave" + std::to_string(i) + "=valor con eñe\r\n";
        prueba::EscribirTexto(archivo, viejo);
        disco.Llenar(caso.libre);
        EscribirIni(archivo, "PLANILLA", "TIPO", "1");
        EXPECT_EQ(mensajes.errores,
                  V{"No se pudo escribir en " + archivo + "\rGrupo: PLANILLA\rClave: TIPO\rValor: 1"});
        EXPECT_EQ(prueba::LeerTexto(archivo), viejo);
        EXPECT_EQ(disco.Nombres(), V{"trevanta.ini"});
        EXPECT_EQ(LeerIni(archivo, "PLANILLA", "TIPO"), "0");

        disco.Vaciar();
        EscribirIni(archivo, "PLANILLA", "TIPO", "1");
        EXPECT_EQ(mensajes.errores.size(), 1u);
        EXPECT_EQ(LeerIni(archivo, "PLANILLA", "TIPO"), "1");
        EXPECT_EQ(LeerIni(archivo, "RELLENO", "clave0"), "valor con eñe");
    }
}

namespace {

// The descriptors the process has open.
std::size_t Descriptores() {
    std::size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n - 1;  // the listing's own
}

// Text that does not compress: the workbook on disk is about as big as its cells.
std::string Aleatorio(std::mt19937& azar, std::size_t n) {
    std::string s(n, ' ');
    for (char& c : s) c = static_cast<char>('a' + azar() % 26);
    return s;
}

// A new workbook on the writer, as the export adds one, and its first sheet.
automation::ObjectPtr HojaNueva(automation::Object& app) {
    using automation::Variant;
    app.get("Workbooks").toObject()->get("Add", {Variant(std::int16_t{-4167})});
    return app.get("Workbooks", {Variant(std::int32_t{1})})
        .toObject()
        ->get("Worksheets", {Variant(std::int32_t{1})})
        .toObject();
}

}  // namespace

TEST(DiscoLleno, AWorkbookWrittenOnAFullDiskIsReportedAndLeavesNothingBehind) {
    using automation::Variant;
    for (const Caso& caso : kCasos) {
        SCOPED_TRACE(Describir(caso));
        prueba::DiscoLleno disco;
        prueba::Variable tmpdir("TMPDIR", disco.Ruta().string());
        std::vector<std::string> abiertos;
        excel::FijarAbridor([&](const std::string& archivo) { abiertos.push_back(archivo); });
        auto app = excel::CrearAplicacion();
        auto hoja = HojaNueva(*app);
        std::mt19937 azar(7);
        const std::size_t porCelda = 100;
        for (std::size_t i = 0; i * porCelda < caso.tamanio; ++i)
            hoja->set("Cells", {Variant(std::int32_t(i / 10 + 1)), Variant(std::int32_t(i % 10 + 1))},
                      Variant(Aleatorio(azar, porCelda)));

        const std::size_t antes = Descriptores();
        disco.Llenar(caso.libre);
        std::string error;
        try {
            app->set("Visible", Variant(true));
        } catch (const automation::AutomationError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, "No hay espacio para la planilla en " + disco.Ruta().string() + ".");
        EXPECT_EQ(Descriptores(), antes);
        EXPECT_TRUE(disco.Nombres().empty()) << disco.Nombres().front();
        EXPECT_TRUE(abiertos.empty());

        disco.Vaciar();
        app->set("Visible", Variant(true));
        ASSERT_EQ(abiertos.size(), 1u);
        EXPECT_EQ(prueba::LeerHoja(abiertos[0])["A1"].valor.size(), porCelda);
        EXPECT_EQ(Descriptores(), antes);
        excel::FijarAbridor({});
    }
}

// A big sheet keeps its cells in a scratch file of the server's: a write that finds the disk
// full is refused in the user's words and changes nothing, what was written before stays, no
// name is left on the disk; once there is room the same write goes in and the workbook has
// every cell.
TEST(DiscoLleno, CellsWrittenOnAFullDiskAreRefusedAndTheSheetKeepsWhatItHad) {
    using automation::Variant;
    for (const std::size_t libre : {std::size_t{0}, std::size_t{4096}}) {
        SCOPED_TRACE(libre);
        prueba::DiscoLleno disco;
        prueba::Variable tmpdir("TMPDIR", disco.Ruta().string());
        std::vector<std::string> abiertos;
        excel::FijarAbridor([&](const std::string& archivo) { abiertos.push_back(archivo); });
        const std::size_t antes = Descriptores();
        {
            auto app = excel::CrearAplicacion();
            auto hoja = HojaNueva(*app);
            auto lugar = [](std::size_t i) {
                return automation::Args{Variant(std::int32_t(i + 1)), Variant(std::int32_t{1})};
            };
            auto valor = [&](std::size_t i) {
                const Variant v = hoja->get("Cells", lugar(i)).toObject()->get("Value");
                return v.isEmpty() ? std::string() : v.toString();
            };
            std::mt19937 azar(7);
            std::vector<std::string> textos;
            disco.Llenar(libre);
            std::string error;
            while (error.empty() && textos.size() < 10000) {
                textos.push_back(Aleatorio(azar, 100));
                try {
                    hoja->set("Cells", lugar(textos.size() - 1), Variant(textos.back()));
                } catch (const automation::AutomationError& e) {
                    error = e.what();
                }
            }
            EXPECT_EQ(error, "No hay espacio para la planilla en " + disco.Ruta().string() + ".");
            ASSERT_GT(textos.size(), 1u);
            EXPECT_EQ(valor(textos.size() - 1), "");
            EXPECT_EQ(valor(0), textos[0]);
            EXPECT_EQ(valor(textos.size() - 2), textos[textos.size() - 2]);
            EXPECT_TRUE(disco.Nombres().empty()) << disco.Nombres().front();

            disco.Vaciar();
            hoja->set("Cells", lugar(textos.size() - 1), Variant(textos.back()));
            app->set("Visible", Variant(true));
            ASSERT_EQ(abiertos.size(), 1u);
            const std::string xml = prueba::Miembro(abiertos[0], "xl/worksheets/sheet1.xml");
            for (std::size_t i = 0; i < textos.size(); ++i)
                ASSERT_NE(xml.find("<c r=\"A" + std::to_string(i + 1) + "\" t=\"inlineStr\"><is><t>" +
                                   textos[i] + "</t></is></c>"),
                          std::string::npos)
                    << i;
            std::filesystem::remove_all(std::filesystem::path(abiertos[0]).parent_path());
        }
        EXPECT_EQ(Descriptores(), antes);
        excel::FijarAbridor({});
    }
}

// The export command as the user meets it: four tries on a full disk, each told in Spanish,
// none keeping a descriptor or a folder; then one with room.
TEST_F(DiscoLlenoVentana, FailedExportsReleaseTheirFilesAndSayWhatFailed) {
    ConectarSqlite();
    Escribir("select id, nombre from clientes order by id");
    frm->btnBusca->click();
    VariableDeEntorno config("XDG_CONFIG_HOME", Ruta("config"));
    VariableDeEntorno tmpdir("TMPDIR", Disco());
    automation::Registry::global().clear();
    automation::Registry::global().add(
        kProgIdExcel, [] { return true; }, [] { return excel::CrearAplicacion(); });
    std::vector<std::string> abiertos;
    excel::FijarAbridor([&](const std::string& archivo) { abiertos.push_back(archivo); });

    interfazPrueba.mensajes.clear();
    const std::size_t antes = Descriptores();
    disco->Llenar();
    for (int i = 0; i < 4; ++i) frm->btnExcell->click();
    EXPECT_EQ(interfazPrueba.mensajes,
              V(4, "No hay espacio para la planilla en " + disco->Ruta().string() + "."));
    EXPECT_EQ(Descriptores(), antes);
    EXPECT_TRUE(disco->Nombres().empty());
    EXPECT_TRUE(abiertos.empty());
    EXPECT_EQ(interfazPrueba.cursor, interfaz::Cursor::Default);

    disco->Vaciar();
    frm->btnExcell->click();
    EXPECT_EQ(interfazPrueba.mensajes.size(), 4u);
    ASSERT_EQ(abiertos.size(), 1u);
    EXPECT_EQ(prueba::LeerHoja(abiertos[0])["B2"].valor, "Ana");
    excel::FijarAbridor({});
    automation::Registry::global().clear();
}

// A select whose rows outgrow the memory the list may keep them in, with the scratch disk
// full: the fill ends as a cut fill ends. The rows stored before it stay, each whole, panel 2
// says the list is incomplete, the reason is shown once, the editor keeps the query, and the
// window goes on (the next select lists its rows).
TEST_F(DiscoLlenoVentana, ASpillingSelectOnAFullScratchDiskKeepsTheRowsReadAndSaysTheListIsIncomplete) {
    const QString base = Ruta("filas.db");
    EjecutarEnSqlite(base,
                     {"create table filas (id integer, texto text)",
                      "with recursive s(i) as (select 1 union all select i + 1 from s where i < 100000) "
                      "insert into filas select i, 'fila ' || i || ' ' || hex(randomblob(30)) from s"});
    Conectar(base);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    VariableDeEntorno tmpdir("TMPDIR", Disco());
    // Past the first chunk of the list, every chunk spills.
    AlmacenTextos::PonerPresupuesto(1);
    disco->Llenar();
    const QString consulta = "select id, texto from filas order by id";
    Escribir(consulta);
    frm->btnBusca->click();
    AlmacenTextos::PonerPresupuesto(0);

    const TablaResultados& tabla = frm->Resultados().Tabla();
    const std::size_t filas = tabla.RowCount();
    ASSERT_GT(filas, 1000u);
    ASSERT_LT(filas, 100000u);
    EXPECT_EQ(static_cast<std::size_t>(frm->Resultados().rowCount()), filas);
    EXPECT_EQ(tabla.Cell(filas - 1, 0), std::to_string(filas));
    EXPECT_EQ(tabla.Cell(filas - 1, 1).substr(0, 6 + std::to_string(filas).size()),
              "fila " + std::to_string(filas) + " ");
    EXPECT_EQ(tabla.Cell(filas - 1, 1).size(), 6 + std::to_string(filas).size() + 60);
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    EXPECT_EQ(interfazPrueba.mensajes[0],
              "No hay espacio en " + disco->Ruta().string() +
                  " para guardar más filas del resultado; la lista no está completa.");
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    EXPECT_EQ(frm->PanelTexto(2), TextoLecturaInterrumpida(filas));
    EXPECT_EQ(Editor(), consulta);
    EXPECT_TRUE(disco->Nombres().empty());

    disco->Vaciar();
    interfazPrueba.mensajes.clear();
    Escribir("select count(*) from filas");
    frm->btnBusca->click();
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    EXPECT_EQ(Celda(0, 0), "100000");
}
