// The five most recent databases, kept in a file beside the program and offered in the
// menu of the connect button.
#include <QAction>
#include <QDir>
#include <QMenu>

#include "app/ui/ArchivosTexto.h"
#include "app/ui/Unit1.h"
#include "platform/db/Ado.h"

namespace {

constexpr std::size_t kMaximo = 5;

// A database file is recorded by its path; a connection string without the values of its
// password attributes, so no password is ever written.
std::string SinPassword(const std::string& entrada) {
    if (entrada.empty() || entrada.front() == '/') return entrada;
    return ado::ConnectionStringWithoutPassword(entrada);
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
    // Choosing an entry opens that database: a file asks for its password as ever; a
    // server string was recorded without its password and is tried as it stands.
    if (Conectada()) {
        DesconectarBase();
        if (Conectada()) return;  // the open connection could not be closed
    }
    const std::string texto = entrada.toStdString();
    if (texto.rfind("Driver=", 0) == 0)
        ConectarBase(texto, texto);
    else
        ConectarBase(texto, {});
}
