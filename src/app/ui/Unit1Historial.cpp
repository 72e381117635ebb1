// The query history: every run is stored in a numbered slot file beside the program;
// the history buttons step through the slots; closing the window deletes them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSaveFile>

#include "app/Interfaz.h"
#include "app/ui/Unit1.h"

namespace {

// Lines of a text: CR LF, a lone CR and a lone LF each end a line; a break at the very end
// adds no empty line.
QStringList Lineas(const QString& texto) {
    QStringList lineas;
    qsizetype inicio = 0;
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texto[i];
        if (c == '\r' || c == '\n' || c == QChar::ParagraphSeparator) {
            lineas.append(texto.mid(inicio, i - inicio));
            if (c == '\r' && i + 1 < n && texto[i + 1] == '\n') ++i;
            inicio = i + 1;
        }
    }
    if (inicio < n) lineas.append(texto.mid(inicio));
    return lineas;
}

// The whole content of a slot file as editor text, or nothing when it cannot be read.
std::optional<QString> LeerSlot(const QString& ruta) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = archivo.readAll();
    if (archivo.error() != QFileDevice::NoError) return std::nullopt;
    return Lineas(QString::fromUtf8(bytes)).join('\n');
}

}  // namespace

QString TfrmMain::RutaHistorial(std::int32_t slot) const {
    return QDir(CarpetaPrograma()).filePath(QString("Cons%1.sql").arg(slot));
}

std::vector<std::string> TfrmMain::LineasEditor() const {
    std::vector<std::string> lineas;
    for (const QString& linea : Lineas(memSQL->toPlainText())) lineas.push_back(linea.toStdString());
    return lineas;
}

void TfrmMain::guardarHistorial() {
    listaHistorial = Lineas(memSQL->toPlainText());
    const QString ruta = RutaHistorial(posConsulta);
    if (!QFileInfo::exists(ruta)) ++cantConsultas;

    QByteArray contenido;
    for (const QString& linea : listaHistorial) contenido += linea.toUtf8() + "\r\n";
    QSaveFile archivo(ruta);
    const bool guardado = archivo.open(QIODevice::WriteOnly) &&
                          archivo.write(contenido) == contenido.size() && archivo.commit();
    if (guardado) {
        memSQL->clear();
    } else {
        // The text is stored nowhere else, so the editor keeps it.
        interfaz::Actual().ShowMessage("No se pudo guardar archivo de historial.");
    }
    posConsulta = cantConsultas;
}

void TfrmMain::btnAnteriorClick() {
    posConsulta = std::max(posConsulta - 1, 0);
    if (auto texto = LeerSlot(RutaHistorial(posConsulta))) memSQL->setPlainText(*texto);
}

void TfrmMain::btnSiguienteClick() {
    ++posConsulta;
    if (auto texto = LeerSlot(RutaHistorial(posConsulta))) {
        memSQL->setPlainText(*texto);
    } else {
        memSQL->clear();
        posConsulta = cantConsultas;
    }
}

void TfrmMain::avanzarHistorial() {
    ++cantConsultas;
    posConsulta = cantConsultas;
}

void TfrmMain::borrarHistorial() {
    for (std::int32_t slot = 0; slot < cantConsultas; ++slot) QFile::remove(RutaHistorial(slot));
}
