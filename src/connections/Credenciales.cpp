#include "connections/Credenciales.h"

#include <sys/stat.h>

#include <string_view>

#include "platform/secrets/SecretStore.h"
#include "settings/Funciones.h"
#include "shared/Interfaz.h"

namespace {

constexpr const char* kPasswordAliasPorDefecto = "plumbtide";
constexpr const char* kOculta = "********";

// Where one password lives: its key in the secret store, its place in the settings file, and
// the label the secret store shows the user.
struct Lugar {
    secrets::Key llave;
    std::string seccion;
    std::string clave;
    std::string etiqueta;
};

// In the secret store a password belongs to the settings file it would otherwise be in: a
// program run with another settings file (another name, another configuration folder) keeps
// its passwords apart, as it keeps its settings apart.
Lugar DelAjuste() {
    return {{{{"setting", "ALIAS/PASSWORD"}, {"settings-file", ArchivoIniSistema()}}},
            "ALIAS",
            "PASSWORD",
            "Trevanta: password de los alias"};
}

Lugar DeFuente(const std::string& alias) {
    return {{{{"dsn", alias}, {"settings-file", ArchivoIniSistema()}}},
            "PASSWORDS",
            alias,
            "Trevanta: password de " + alias};
}

// Passes every call on to the handler installed before it, with the password masked in the
// error boxes, and notes whether one was shown (a settings write that failed).
class ManejadorSinPassword : public interfaz::Manejador {
public:
    explicit ManejadorSinPassword(std::string password)
        : password_(std::move(password)), siguiente_(interfaz::Actual()), previo_(interfaz::Instalar(this)) {}
    ~ManejadorSinPassword() override { interfaz::Instalar(previo_); }
    ManejadorSinPassword(const ManejadorSinPassword&) = delete;
    ManejadorSinPassword& operator=(const ManejadorSinPassword&) = delete;

    void ShowMessage(const std::string& text) override {
        siguiente_.ShowMessage(SinPassword(text, password_));
    }
    void MostrarError(const std::string& text) override {
        fallo = true;
        siguiente_.MostrarError(SinPassword(text, password_));
    }
    interfaz::Cursor CursorActual() override { return siguiente_.CursorActual(); }
    void PonerCursor(interfaz::Cursor cursor) override { siguiente_.PonerCursor(cursor); }
    void ProcessMessages() override { siguiente_.ProcessMessages(); }

    bool fallo = false;

private:
    std::string password_;
    interfaz::Manejador& siguiente_;
    interfaz::Manejador* previo_;
};

// Writes a password (or the empty text) into the settings file: the file is made readable by
// its owner only before the write (so the writer keeps that mode) and after it (whatever mode
// the writer gave a new file). Only the file's mode: a folder in its place keeps its own, and
// the write then fails. True when written.
bool EscribirPasswordEnAjustes(const Lugar& lugar, const std::string& password) {
    HacerPrivadoIni("");  // a missing file is made by the write below
    bool escrito = false;
    {
        ManejadorSinPassword oculto(password);
        EscribirIni("", lugar.seccion, lugar.clave, password);
        escrito = !oculto.fallo;
    }
    if (escrito && !HacerPrivadoIni("")) escrito = password.empty();
    return escrito;
}

std::string Leer(const Lugar& lugar) {
    const std::string enArchivo = LeerIni("", lugar.seccion, lugar.clave);
    if (!secrets::Available()) return enArchivo;
    if (!enArchivo.empty()) {
        // Written into the settings file by the user, or kept there while no store ran: it
        // goes to the store, and the file keeps no copy.
        if (secrets::Store(lugar.llave, lugar.etiqueta, enArchivo)) EscribirPasswordEnAjustes(lugar, "");
        return enArchivo;
    }
    return secrets::Lookup(lugar.llave).value_or(std::string());
}

bool Guardar(const Lugar& lugar, const std::string& password) {
    if (!secrets::Available()) return EscribirPasswordEnAjustes(lugar, password);
    // A running store that refuses (a keyring left locked) does not send the password to the
    // settings file in its place.
    if (!secrets::Store(lugar.llave, lugar.etiqueta, password)) {
        interfaz::Actual().MostrarError(
            "No se pudo guardar la contraseña en el depósito de contraseñas del escritorio.");
        return false;
    }
    if (!LeerIni("", lugar.seccion, lugar.clave).empty()) EscribirPasswordEnAjustes(lugar, "");
    return true;
}

}  // namespace

std::string SinPassword(std::string texto, const std::string& password) {
    if (password.empty()) return texto;
    for (std::size_t i = texto.find(password); i != std::string::npos; i = texto.find(password, i)) {
        texto.replace(i, password.size(), kOculta);
        i += std::string_view(kOculta).size();
    }
    return texto;
}

std::string PasswordAlias() {
    const std::string guardada = Leer(DelAjuste());
    return guardada.empty() ? kPasswordAliasPorDefecto : guardada;
}

std::string PasswordGuardada(const std::string& alias) {
    if (alias.empty()) return {};
    return Leer(DeFuente(alias));
}

bool GuardarPassword(const std::string& alias, const std::string& password) {
    if (alias.empty() || password.empty()) return false;
    return Guardar(DeFuente(alias), password);
}
