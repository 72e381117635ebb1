// The five most recent databases, kept in a file beside the program and offered in the
// menu of the connect button.
#include <QAction>
#include <QDir>
#include <QMenu>

#include "app/ui/ArchivosTexto.h"
#include "app/ui/Unit1.h"

namespace {

constexpr std::size_t kMaximo = 5;
const std::string kFinPassword = ";Language=us_english;AutoTranslate=No;";

// A server connection string is recorded without what stands between "Pwd=" and the
// attributes that close it, so no password is ever written.
std::string SinPassword(std::string entrada) {
    const auto inicio = entrada.find("Pwd=");
    if (inicio == std::string::npos) return entrada;
    const auto desde = inicio + 4;
    // The closing attributes end the string: the last ones found are those, whatever a
    // password holds.
    const auto fin = entrada.rfind(kFinPassword);
    if (fin == std::string::npos || fin < desde) return entrada;
    entrada.erase(desde, fin - desde);
    return entrada;
}

}  // namespace

QString TfrmMain::RutaRecientes() const { return QDir(CarpetaPrograma()).filePath("TVRecientes.tvq"); }

void TfrmMain::agregarReciente(std::string entrada) {
    QStringList nueva{QString::fromStdString(SinPassword(std::move(entrada)))};
    for (qsizetype i = 0; i < listaRecientes.size() && i < static_cast<qsizetype>(kMaximo) - 1; ++i)
        nueva.append(listaRecientes[i]);
    listaRecientes = nueva;
    if (!EscribirLineas(RutaRecientes(), listaRecientes))
        throw std::runtime_error("No se pudo escribir el archivo de bases recientes " +
                                 QDir::toNativeSeparators(RutaRecientes()).toStdString());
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
    if (ImagenConexion() == 2) {
        DesconectarBase();
        if (ImagenConexion() == 2) return;  // the open connection could not be closed
    }
    const std::string texto = entrada.toStdString();
    if (texto.rfind("Driver=", 0) == 0)
        ConectarBase(texto, texto);
    else
        ConectarBase(texto, {});
}
