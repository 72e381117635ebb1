// Shared pieces of the window tests: a recording message handler, scripted dialogs, a
// window on a temporary program folder, and SQLite databases made through ODBC.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/ventana/Unit1.h"
#include "comun/Entorno.h"
#include "comun/Fixtures.h"
#include "comun/Mensajes.h"
#include "platform/db/Ado.h"
#include "shared/Interfaz.h"

// What the toolkit shows of a text: it reads a text as markup when told to, or when left to
// decide (labels' automatic format, tool tips) and the text looks like markup.
inline QString TextoVisto(const QString& texto, Qt::TextFormat formato = Qt::AutoText) {
    const bool marcado = formato == Qt::RichText || formato == Qt::MarkdownText ||
                         (formato == Qt::AutoText && Qt::mightBeRichText(texto));
    if (!marcado) return texto;
    QTextDocument documento;
    if (formato == Qt::MarkdownText)
        documento.setMarkdown(texto);
    else
        documento.setHtml(texto);
    return documento.toPlainText();
}
inline QString TextoVisto(const QLabel* etiqueta) {
    return TextoVisto(etiqueta->text(), etiqueta->textFormat());
}

// Panel 2's count of `filas` rows listed after a select, in the locale's digit grouping, with
// the time reading them took when it shows at the tenth of a second ("12,345 filas en 1.5 s").
inline bool EsRecuentoDeFilas(const QString& texto, long long filas) {
    const QLocale locale;
    const QString cuenta = locale.toString(filas) + (filas == 1 ? " fila" : " filas");
    if (texto == cuenta) return true;
    return QRegularExpression("^" + QRegularExpression::escape(cuenta + " en ") + "\\d+" +
                              QRegularExpression::escape(locale.decimalPoint()) + "\\d s$")
        .match(texto)
        .hasMatch();
}

// Records what the window would show; VentanaPrueba installs it.
using InterfazPrueba = comun::RegistroMensajes;

// Answers the window's dialogs from queues; an unexpected question fails the test.
class DialogosPrueba : public Dialogos {
public:
    std::deque<std::optional<QString>> archivos;  // nullopt = the user cancels
    std::deque<QString> passwords;
    std::deque<std::optional<std::int32_t>> programas;    // nullopt = closed without OK
    std::deque<std::optional<QString>> consultas;         // open dialog for query files
    std::deque<std::optional<QString>> guardados;         // save dialog
    std::vector<QString> propuestos;                      // names the save dialog proposed
    std::deque<std::optional<DatosServidor>> servidores;  // server dialog; nullopt = cancelled
    std::vector<DatosServidor> servidoresOfrecidos;       // what the server dialog was filled with
    std::deque<QString> aliases;                          // the alias prompt
    // The password prompt of a data source's own user: the password and whether to keep it;
    // nullopt = cancelled. Each question's data source and user are noted.
    struct PasswordServidor {
        QString password;
        bool guardar = false;
    };
    std::deque<std::optional<PasswordServidor>> passwordsServidor;
    std::vector<std::pair<QString, QString>> preguntasServidor;
    int preguntasPassword = 0;
    // The question about an open transaction: the answers, and whether each question was
    // about a transaction in error.
    std::deque<RespuestaTransaccion> transacciones;
    std::vector<bool> preguntasTransaccion;
    // The question about a big query file: the answers, and the questions asked.
    std::deque<RespuestaArchivoGrande> archivosGrandes;
    std::vector<QString> preguntasArchivo;

    // Takes the next answer of a queue: false when it is a cancel, or when no answer was
    // expected (which fails the test).
    template <typename T>
    static bool Responder(std::deque<std::optional<T>>& cola, T& valor, const char* que) {
        if (cola.empty()) {
            ADD_FAILURE() << "unexpected " << que;
            return false;
        }
        auto respuesta = cola.front();
        cola.pop_front();
        if (!respuesta) return false;
        valor = *respuesta;
        return true;
    }

    bool AbrirBase(QWidget*, const QString&, QString& archivo) override {
        return Responder(archivos, archivo, "open dialog");
    }
    QString PedirAlias(QWidget*) override {
        if (aliases.empty()) {
            ADD_FAILURE() << "unexpected alias prompt";
            return {};
        }
        QString alias = aliases.front();
        aliases.pop_front();
        return alias;
    }
    bool PedirDatosServidor(QWidget*, DatosServidor& datos) override {
        servidoresOfrecidos.push_back(datos);
        return Responder(servidores, datos, "server dialog");
    }
    bool PedirPasswordServidor(QWidget*, const QString& alias, const QString& usuario, QString& password,
                               bool& guardar) override {
        preguntasServidor.emplace_back(alias, usuario);
        PasswordServidor respuesta;
        if (!Responder(passwordsServidor, respuesta, "server password prompt")) return false;
        password = respuesta.password;
        guardar = respuesta.guardar;
        return true;
    }
    bool AbrirConsulta(QWidget*, const QString&, QString& archivo) override {
        return Responder(consultas, archivo, "query open dialog");
    }
    bool GuardarConsulta(QWidget*, const QString&, const QString& propuesto, QString& archivo) override {
        propuestos.push_back(propuesto);
        return Responder(guardados, archivo, "save dialog");
    }
    QString PedirPassword(QWidget*) override {
        ++preguntasPassword;
        if (passwords.empty()) return {};
        QString p = passwords.front();
        passwords.pop_front();
        return p;
    }
    bool SeleccionarPrograma(QWidget*, const ListaProgramas&, std::int32_t& programa) override {
        return Responder(programas, programa, "program choice");
    }
    std::function<void()> alPreguntarArchivo;  // runs when the question is asked
    RespuestaArchivoGrande PreguntarArchivoGrande(QWidget*, const QString& pregunta) override {
        preguntasArchivo.push_back(pregunta);
        if (alPreguntarArchivo) alPreguntarArchivo();
        if (archivosGrandes.empty()) {
            ADD_FAILURE() << "unexpected question about a big file: " << pregunta.toStdString();
            return RespuestaArchivoGrande::Cancelar;
        }
        const RespuestaArchivoGrande respuesta = archivosGrandes.front();
        archivosGrandes.pop_front();
        return respuesta;
    }
    RespuestaTransaccion PreguntarTransaccion(QWidget*, bool conError) override {
        preguntasTransaccion.push_back(conError);
        if (transacciones.empty()) {
            ADD_FAILURE() << "unexpected transaction question";
            return RespuestaTransaccion::Cancelar;
        }
        const RespuestaTransaccion respuesta = transacciones.front();
        transacciones.pop_front();
        return respuesta;
    }
};

// Runs SQL on a SQLite file (the file is made when missing).
inline void EjecutarEnSqlite(const QString& archivo, const std::vector<std::string>& sentencias) {
    ado::TADOConnection conexion;
    conexion.SetConnectionString(comun::CadenaSqlite(archivo.toStdString()));
    conexion.Open();
    ado::TADOQuery consulta(conexion);
    for (const std::string& sql : sentencias) {
        consulta.SQL.Clear();
        consulta.SQL.Add(sql);
        consulta.ExecSQL();
    }
    consulta.Close();
    conexion.Close();
}

inline std::string FixtureAccess(const std::string& nombre) {
    const std::string carpeta = comun::CarpetaFixtures("access");
    if (carpeta.empty()) return {};
    const std::string ruta = carpeta + "/" + nombre;
    return QFile::exists(QString::fromStdString(ruta))
               ? QDir(QString::fromStdString(ruta)).absolutePath().toStdString()
               : std::string();
}

inline QByteArray LeerArchivo(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

// Sets an environment variable while it lives, then puts back what was there (or unsets it).
class VariableDeEntorno : public comun::VariableDeEntorno {
public:
    VariableDeEntorno(const char* nombre, const QString& valor)
        : comun::VariableDeEntorno(nombre, valor.toStdString()) {}
};

class VentanaPrueba : public ::testing::Test {
protected:
    QTemporaryDir carpeta;
    InterfazPrueba interfazPrueba;
    DialogosPrueba dialogos;
    std::unique_ptr<TfrmMain> frm;
    interfaz::Manejador* previo = nullptr;

    void SetUp() override {
        ASSERT_TRUE(carpeta.isValid());
        previo = interfaz::Instalar(&interfazPrueba);
        frm = std::make_unique<TfrmMain>();
        frm->SetCarpetaPrograma(carpeta.path());
        frm->SetDialogos(&dialogos);
    }
    void TearDown() override {
        frm.reset();
        interfaz::Instalar(previo);
    }

    QString Ruta(const QString& nombre) const { return carpeta.filePath(nombre); }

    // Once `cuando` holds (looked at every 20 ms while the window waits), runs `accion`, once.
    void Cuando(std::function<bool()> cuando, std::function<void()> accion) {
        auto* reloj = new QTimer(frm.get());
        reloj->setInterval(20);
        QObject::connect(reloj, &QTimer::timeout, reloj, [reloj, cuando, accion] {
            if (!cuando()) return;
            reloj->stop();
            reloj->deleteLater();
            accion();
        });
        reloj->start();
    }

    // Connects through the connect button to a file with a password.
    void Conectar(const QString& archivo, const QString& password = {}) {
        dialogos.archivos.push_back(archivo);
        dialogos.passwords.push_back(password);
        frm->btnConn->click();
    }
    // A SQLite database with a few rows, connected.
    QString ConectarSqlite() {
        const QString base = Ruta("prueba.db");
        EjecutarEnSqlite(
            base, {"create table clientes (id integer, nombre text, Fecha_alta text, descripción text)",
                   "insert into clientes values (1, 'Ana', '2024-01-05', 'primera')",
                   "insert into clientes values (2, 'José', NULL, 'acción')",
                   "insert into clientes values (3, NULL, '2024-03-01', NULL)"});
        Conectar(base);
        EXPECT_EQ(frm->ImagenConexion(), 2);
        return base;
    }
    void Escribir(const QString& texto) { frm->memSQL->setPlainText(texto); }
    QString Editor() const { return frm->memSQL->toPlainText(); }
    std::string Celda(std::size_t fila, int columna) const {
        return std::string(frm->Resultados().Tabla().Cell(fila, columna));
    }
    // The label of status panel i, as the bar shows it.
    QLabel* Panel(int i) const { return frm->sb->findChild<QLabel*>(QString("sbPanel%1").arg(i)); }
    std::vector<std::string> Encabezados() const {
        std::vector<std::string> v;
        const TablaResultados& t = frm->Resultados().Tabla();
        for (int c = 0; c < t.ColumnCount(); ++c) v.push_back(t.Column(c).caption);
        return v;
    }
};
