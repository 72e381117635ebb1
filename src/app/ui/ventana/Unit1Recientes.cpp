// The five most recent databases, kept in a file beside the program and offered in the
// menu of the connect button.
#include <QAction>
#include <QDir>
#include <QMenu>

#include "app/ui/ventana/ArchivosTexto.h"
#include "app/ui/ventana/Unit1.h"
#include "connections/CadenasConexion.h"
#include "platform/db/Ado.h"

namespace {

constexpr std::size_t kMaximo = 5;

// A database file is recorded by its path; a connection string without the values of its
// password attributes, so no password is ever written.
std::string SinPassword(const std::string& entrada) {
    if (entrada.empty() || entrada.front() == '/') return entrada;
    return ado::ConnectionStringWithoutPassword(entrada);
}

// The server, database and user of an entry the server button recorded: a string exactly as
// that button builds it, its password left out. False for any other entry.
bool DatosDeServidor(const std::string& entrada, DatosServidor& datos) {
    std::string servidor, base, usuario;
    for (const auto& [clave, valor] : ado::ConnectionAttributes(entrada)) {
        if (clave == "SERVER") servidor = valor;
        if (clave == "DATABASE") base = valor;
        if (clave == "UID") usuario = valor;
    }
    if (CadenaServidor(servidor, base, usuario, {}) != entrada) return false;
    datos = {
        QString::fromStdString(servidor), QString::fromStdString(base), QString::fromStdString(usuario), {}};
    return true;
}

// An entry is one line of the file; one holding a line break would come back as two.
bool UnaLinea(const QString& entrada) {
    for (const QChar c : entrada)
        if (c == '\r' || c == '\n' || c == QChar::ParagraphSeparator) return false;
    return true;
}

}  // namespace

QString TfrmMain::RutaRecientes() const {
    return QDir(CarpetaPrograma()).filePath("TVRecientes.tvq");
}

void TfrmMain::agregarReciente(std::string entrada) {
    const QString registrada = QString::fromStdString(SinPassword(entrada));
    if (!UnaLinea(registrada)) return;  // it could not be read back as the same entry
    QStringList nueva{registrada};
    for (qsizetype i = 0; i < listaRecientes.size() && i < static_cast<qsizetype>(kMaximo) - 1; ++i)
        nueva.append(listaRecientes[i]);
    listaRecientes = nueva;
    int error = 0;
    if (!EscribirLineas(RutaRecientes(), listaRecientes, &error))
        throw std::runtime_error(("No se pudo escribir el archivo de bases recientes " +
                                  QDir::toNativeSeparators(RutaRecientes()) + ": " + MotivoError(error) + ".")
                                     .toStdString());
}

void TfrmMain::cargarRecientes() {
    if (auto lineas = LeerLineas(RutaRecientes())) listaRecientes = *lineas;
    recientes->clear();
    for (qsizetype i = 0; i < listaRecientes.size() && i < static_cast<qsizetype>(kMaximo); ++i) {
        const QString entrada = listaRecientes[i];
        // A menu reads "&" as the mark of a shortcut letter; a file name shows as it stands.
        QAction* item = recientes->addAction(QString(entrada).replace('&', QStringLiteral("&&")));
        item->setData(entrada);
        // Every item runs the one action CargoReciente, with its own entry.
        connect(item, &QAction::triggered, this, [this, entrada] {
            CargoReciente->setData(entrada);
            CargoReciente->trigger();
        });
    }
}

void TfrmMain::CargoRecienteExecute(const QString& entrada) {
    // Choosing an entry opens that database: a file asks for its password as ever; an entry
    // of the server button was recorded without its password, which the server dialog asks
    // for, filled with the entry's server, database and user; any other connection string
    // is tried as it stands.
    std::string texto = entrada.toStdString();
    const bool cadena = texto.rfind("Driver=", 0) == 0;
    DatosServidor datos;
    if (cadena && DatosDeServidor(texto, datos)) {
        if (!dialogos_->PedirDatosServidor(this, datos)) return;  // cancelled: no attempt
        texto = CadenaServidor(datos.servidor.toStdString(), datos.base.toStdString(),
                               datos.usuario.toStdString(), datos.password.toStdString());
    }
    if (Conectada()) {
        DesconectarBase();
        if (Conectada()) return;  // the open connection could not be closed
    }
    if (cadena)
        ConectarBase(texto, texto);
    else
        ConectarBase(texto, {});
}
