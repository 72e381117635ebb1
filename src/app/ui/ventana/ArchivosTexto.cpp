#include "app/ui/ventana/ArchivosTexto.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <stdexcept>

#include "platform/files/SafeFile.h"

namespace {

QString DesdeCp1252(const QByteArray& bytes) {
    QString texto(bytes.size(), Qt::Uninitialized);
    QChar* destino = texto.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *destino++ = QChar(ejecucion::CaracterCp1252(b));
    }
    return texto;
}

}  // namespace

QString TextoDeArchivo(const QByteArray& bytes) {
    // The decoder drops a byte-order mark at the start by itself.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8.decode(bytes);
    return utf8.hasError() ? DesdeCp1252(bytes) : texto;
}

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

std::optional<QStringList> LeerLineas(const QString& ruta) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = archivo.readAll();
    if (archivo.error() != QFileDevice::NoError) return std::nullopt;
    return Lineas(TextoDeArchivo(bytes));
}

namespace {

// The editor's reading of a file: its lines joined, so one break at the end goes, and U+2028
// stays a character within a line.
ejecucion::OpcionesArchivo OpcionesDelEditor() {
    ejecucion::OpcionesArchivo opciones;
    opciones.pieza = static_cast<std::size_t>(LectorTexto::kBytesPorPieza);
    opciones.saltosFinales = 1;
    opciones.separadorDeLinea = false;
    opciones.contarLineas = true;
    return opciones;
}

}  // namespace

LectorTexto::LectorTexto(const QString& ruta)
    : archivo_(QFile::encodeName(ruta).toStdString(), OpcionesDelEditor()) {}

LectorTexto::~LectorTexto() = default;

bool LectorTexto::Examinar(const std::atomic<bool>& parar) {
    try {
        return archivo_.Examinar(parar);
    } catch (const std::runtime_error&) {
        return false;
    }
}

std::optional<QString> LectorTexto::Siguiente() {
    if (terminado_) return QString();
    try {
        archivo_.Leer(pieza_);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    QString texto =
        decodificador_.decode(QByteArrayView(pieza_.data(), static_cast<qsizetype>(pieza_.size())));
    if (archivo_.Terminado()) {
        terminado_ = true;
        texto += decodificador_.decode(QByteArrayView());
    }
    return texto;
}

namespace {

// Whether the text's only line breaks are line feeds, as the editor's text has them: two
// vectorised searches.
bool SoloSaltosLf(const QString& texto) {
    return !texto.contains(u'\r') && !texto.contains(QChar::ParagraphSeparator);
}

}  // namespace

std::string LineasUnidasUtf8(const QString& texto) {
    QString general;
    QStringView unido(texto);
    if (SoloSaltosLf(texto)) {
        if (unido.endsWith(u'\n')) unido.chop(1);
    } else {
        general = UnirLineas(texto, u"\n");
        unido = general;
    }
    // Qt's own conversion, so that a stray half of a surrogate pair becomes '?' as it does in
    // every other text the program sends.
    const QByteArray bytes = unido.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString UnirLineas(const QString& texto, QStringView salto) {
    // Text with only line feeds is taken as it is (shared, not copied) or has its feeds
    // replaced in one go.
    if (SoloSaltosLf(texto)) {
        QString unido = texto.endsWith(u'\n') ? texto.chopped(1) : texto;
        if (salto != u"\n") unido.replace(u'\n', salto.toString());
        return unido;
    }
    QString unido;
    unido.reserve(texto.size() + (salto.size() > 1 ? texto.size() / 16 : 0));
    const QChar* p = texto.constData();
    const qsizetype n = texto.size();
    qsizetype inicio = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = p[i];
        if (c != u'\r' && c != u'\n' && c != QChar::ParagraphSeparator) continue;
        unido.append(p + inicio, i - inicio);
        if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n') ++i;
        inicio = i + 1;
        // A line follows (the empty text after a last break is none).
        if (inicio < n) unido.append(salto);
    }
    if (inicio < n) unido.append(p + inicio, n - inicio);
    return unido;
}

namespace {

// The bytes of a file of lines: a text that begins with the character of a byte-order mark
// gets a mark of its own before it, as the reader drops one mark at the start; then `unidas`
// (the lines joined by CR LF) and the CR LF that ends the last line.
bool EscribirUnidas(const QString& ruta, bool hayLineas, const QString& unidas, int* error) {
    QByteArray contenido;
    if (hayLineas) {
        if (unidas.startsWith(QChar::ByteOrderMark)) contenido = "\xEF\xBB\xBF";
        contenido += unidas.toUtf8();
        contenido += "\r\n";
    }
    const files::Result resultado = files::ReplaceFile(
        QFile::encodeName(ruta).toStdString(),
        std::string_view(contenido.constData(), static_cast<std::size_t>(contenido.size())));
    if (error) *error = resultado;
    return resultado == 0;
}

}  // namespace

bool EscribirLineas(const QString& ruta, const QStringList& lineas, int* error) {
    // Joined before the one conversion to UTF-8: the CR LF between two lines keeps each
    // line's characters apart, so the bytes are those of each line converted on its own.
    return EscribirUnidas(ruta, !lineas.isEmpty(), lineas.join(QStringLiteral("\r\n")), error);
}

bool EscribirTexto(const QString& ruta, const QString& texto, int* error) {
    return EscribirUnidas(ruta, !texto.isEmpty(), UnirLineas(texto, u"\r\n"), error);
}

QString MotivoError(int error) {
    return QString::fromStdString(files::ErrorText(error));
}

namespace {

// /usr and /opt hold installed programs and are not written while they run, whoever may
// write them (root can): a program there keeps its files in the state folder.
bool CarpetaDelSistema(const QString& carpeta) {
    const QString limpia = QDir::cleanPath(carpeta);
    for (const char* raiz : {"/usr", "/opt"})
        if (limpia == raiz || limpia.startsWith(QString(raiz) + '/')) return true;
    return false;
}

}  // namespace

QString CarpetaDeArchivos(const QString& carpetaPrograma) {
    const QByteArray carpeta = QFile::encodeName(carpetaPrograma);
    if (!CarpetaDelSistema(carpetaPrograma) &&
        (::access(carpeta.constData(), F_OK) != 0 || ::access(carpeta.constData(), W_OK | X_OK) == 0))
        return carpetaPrograma;
    QString estado = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(estado)) estado = QDir::homePath() + "/.local/state";
    estado = QDir::cleanPath(estado + "/trevanta");
    if (!QFileInfo::exists(estado) && QDir().mkpath(estado))
        QFile::setPermissions(estado,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return estado;
}
