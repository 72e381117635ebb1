// Starting the office, bridging to it, and the unit's module state.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/reflection/theCoreReflection.hpp>
#include <com/sun/star/script/Converter.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/exc_hlp.hxx>
#include <cppuhelper/implbase1.hxx>
#include <cstdlib>
#include <mutex>
#include <osl/file.hxx>
#include <random>
#include <thread>

#include "platform/office/Office.h"
#include "platform/office/Proceso.h"
#include "platform/office/Puente.h"
#include "platform/office/Uno.h"

namespace office {
namespace detalle {
namespace {

const char* const kVariableArranque = "URE_BOOTSTRAP";
// How long an office that is shutting down is given to end by itself.
constexpr std::chrono::seconds kEsperaCierre{10};

std::atomic<bool> saliendo{false};
std::atomic<std::uint64_t> idasYVueltas{0};
std::atomic<std::uint64_t> mensajesEnviados{0};

std::uint32_t Leer32(const css::uno::Sequence<sal_Int8>& datos, sal_Int32 desde) {
    const auto* p = reinterpret_cast<const unsigned char*>(datos.getConstArray()) + desde;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Whether a urp message is a reply: its first byte has the long-header bit and not the
// request bit (a short header is always a request).
bool EsRespuesta(sal_Int8 primerByte) {
    auto b = static_cast<unsigned char>(primerByte);
    return (b & 0x80) != 0 && (b & 0x40) == 0;
}

// The pipe to the office as the bridge sees it, counting what passes: every reply that comes
// back is one call that went to the office and back; every block written is a message sent
// (one-way releases included). The bridge reads each block as its 8-byte header (size, number
// of messages) and then its body in one piece, and writes each block in one piece.
class ConexionContada : public cppu::WeakImplHelper1<css::connection::XConnection> {
public:
    explicit ConexionContada(Reference<css::connection::XConnection> real) : real_(std::move(real)) {}

    sal_Int32 SAL_CALL read(css::uno::Sequence<sal_Int8>& datos, sal_Int32 cuantos) override {
        sal_Int32 leidos = real_->read(datos, cuantos);
        if (leidos <= 0) return leidos;
        if (pendientes_ == 0) {
            if (leidos == 8) {
                pendientes_ = Leer32(datos, 0);
                inicioDeBloque_ = true;
            }
        } else {
            if (inicioDeBloque_ && EsRespuesta(datos[0])) ++idasYVueltas;
            inicioDeBloque_ = false;
            pendientes_ -= std::min<std::uint64_t>(pendientes_, static_cast<std::uint64_t>(leidos));
        }
        return leidos;
    }
    void SAL_CALL write(const css::uno::Sequence<sal_Int8>& datos) override {
        if (datos.getLength() > 8) mensajesEnviados += Leer32(datos, 4);
        real_->write(datos);
    }
    void SAL_CALL flush() override { real_->flush(); }
    void SAL_CALL close() override { real_->close(); }
    rtl::OUString SAL_CALL getDescription() override { return real_->getDescription(); }

private:
    Reference<css::connection::XConnection> real_;
    // Only the bridge's reader thread reads.
    std::uint64_t pendientes_ = 0;
    bool inicioDeBloque_ = false;
};

void MarcarSalida() {
    saliendo = true;
}

// The unit's state. Never destroyed: it holds UNO references, and releasing them while the
// process ends may run after the UNO runtime is gone.
struct Estado {
    std::recursive_mutex mutex;
    bool arrancado = false;
    bool variableNuestra = false;
    Reference<css::uno::XComponentContext> local;
    Reference<css::reflection::XIdlReflection> reflexion;
    Reference<css::script::XTypeConverter> conversor;
    // The bridge lives as long as objects served over it: when the last one is let go of,
    // the connection to the office ends (the office goes on running).
    std::weak_ptr<Puente> puente;
    Proceso proceso;
    // The pipe of the office we started; it may outlive our process when the launcher handed
    // the request to an office that was already running for the user.
    std::string tuberia;
    // Whether the office on the pipe is the one our launcher runs (it still ran when the
    // office first answered): when that launcher has ended, so has the office, or it is
    // closing (the user closed it) and must not be given a new document.
    bool propia = false;
    // Our office was found shutting down: it is not connected to again.
    bool cerrandose = false;
};

Estado& estado() {
    static Estado* e = new Estado;
    return *e;
}

// The local UNO runtime, made once.
void Arrancar(Estado& e) {
    if (e.arrancado) return;
    if (!std::getenv(kVariableArranque)) {
        setenv(kVariableArranque, "vnd.sun.star.pathname:" TV_LO_PROGRAM_DIR "/fundamentalrc", 1);
        e.variableNuestra = true;
    }
    try {
        e.local = cppu::defaultBootstrap_InitialComponentContext();
        e.reflexion = css::reflection::theCoreReflection::get(e.local);
        e.conversor = css::script::Converter::create(e.local);
    } catch (const css::uno::Exception&) {
        e.local.clear();
        e.reflexion.clear();
        e.conversor.clear();
        throw automation::AutomationError("OpenOffice connection is impossible");
    }
    // A pipe whose office has died must raise an error in the call, not end this process.
    struct sigaction actual {};
    if (sigaction(SIGPIPE, nullptr, &actual) == 0 && actual.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    e.arrancado = true;
}

// Connects to the office answering on the pipe; null when none answers there.
std::shared_ptr<Puente> Conectar(Estado& e, const std::string& tuberia) {
    Reference<css::connection::XConnection> conexion;
    try {
        auto conector = css::connection::Connector::create(e.local);
        conexion = new ConexionContada(conector->connect(AOUString("pipe,name=" + tuberia)));
    } catch (const css::connection::NoConnectException&) {
        return nullptr;
    }
    try {
        auto fabrica = css::bridge::BridgeFactory::create(e.local);
        auto puente = fabrica->createBridge(rtl::OUString(), "urp", conexion, nullptr);
        Reference<css::uno::XComponentContext> contexto(puente->getInstance("StarOffice.ComponentContext"),
                                                        css::uno::UNO_QUERY);
        if (!contexto.is()) {
            Reference<css::lang::XComponent>(puente, css::uno::UNO_QUERY_THROW)->dispose();
            return nullptr;
        }
        auto resultado = std::make_shared<Puente>(puente, contexto);
        VigilarSalida();
        return resultado;
    } catch (const css::uno::Exception&) {
        return nullptr;
    }
}

std::string NuevaTuberia() {
    static std::mt19937_64 azar{std::random_device{}()};
    char texto[64];
    std::snprintf(texto, sizeof texto, "trevanta_%d_%016llx", static_cast<int>(getpid()),
                  static_cast<unsigned long long>(azar()));
    return texto;
}

std::string UrlDeCarpeta(const std::string& carpeta) {
    if (carpeta.rfind("file:", 0) == 0) return carpeta;
    std::string absoluta = carpeta;
    if (absoluta.empty() || absoluta[0] != '/') {
        char actual[4096];
        if (getcwd(actual, sizeof actual)) absoluta = std::string(actual) + "/" + carpeta;
    }
    rtl::OUString url;
    osl::FileBase::getFileURLFromSystemPath(AOUString(absoluta), url);
    return AString(url);
}

// Starts an office of our own on a new pipe and waits, within the configured bound, until
// it answers there. Whatever was started is ended again on failure.
std::shared_ptr<Puente> IniciarOffice(Estado& e) {
    const Ajustes& ajustes = Configuracion();
    std::string tuberia = NuevaTuberia();
    std::vector<std::string> argumentos = {"--accept=pipe,name=" + tuberia + ";urp;", "--norestore",
                                           "--nologo"};
    if (ajustes.oculto) {
        argumentos.push_back("--headless");
        argumentos.push_back("--invisible");
    }
    if (!ajustes.perfil.empty())
        argumentos.push_back("-env:UserInstallation=" + UrlDeCarpeta(ajustes.perfil));
    std::vector<std::string> quitar;
    if (e.variableNuestra) quitar.push_back(kVariableArranque);
    if (e.proceso.Id() != 0) e.proceso.Terminar();
    bool iniciado = false;
    if (ajustes.terminarConEsteProceso) {
        // A shell in the office's process group watches this process and ends the group when
        // it is gone; the shell itself becomes the office's launcher.
        std::vector<std::string> conGuardia = {
            "-c",
            "( while kill -0 " + std::to_string(getpid()) +
                " 2>/dev/null; do sleep 1; done; kill -TERM 0 ) >/dev/null 2>&1 &\nexec \"$@\"",
            "sh", ajustes.programa};
        conGuardia.insert(conGuardia.end(), argumentos.begin(), argumentos.end());
        iniciado = SofficeInstalado() && e.proceso.Iniciar("/bin/sh", conGuardia, quitar);
    } else {
        iniciado = e.proceso.Iniciar(ajustes.programa, argumentos, quitar);
    }
    if (!iniciado) return nullptr;

    auto fin = std::chrono::steady_clock::now() + ajustes.espera;
    while (true) {
        if (auto puente = Conectar(e, tuberia)) {
            e.tuberia = tuberia;
            e.propia = e.proceso.Corre();
            return puente;
        }
        // The launcher ends at once with success when it hands the request to an office that
        // already runs; that office then answers on the pipe. A failure ends the wait.
        if (!e.proceso.Corre() && e.proceso.Fallo()) break;
        if (std::chrono::steady_clock::now() >= fin) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    e.proceso.Terminar();
    return nullptr;
}

}  // namespace

bool Saliendo() {
    return saliendo;
}

void VigilarSalida() {
    // Handlers run in the reverse order of registration: registered after the runtime's own
    // objects were made, this one runs before they are destroyed.
    std::atexit(MarcarSalida);
}

// The local runtime is started on first use, also when no office has been reached yet.
Reference<css::uno::XComponentContext> ContextoLocal() {
    Estado& e = estado();
    std::lock_guard<std::recursive_mutex> guarda(e.mutex);
    Arrancar(e);
    return e.local;
}
Reference<css::reflection::XIdlReflection> Reflexion() {
    Estado& e = estado();
    std::lock_guard<std::recursive_mutex> guarda(e.mutex);
    Arrancar(e);
    return e.reflexion;
}
Reference<css::script::XTypeConverter> Conversor() {
    Estado& e = estado();
    std::lock_guard<std::recursive_mutex> guarda(e.mutex);
    Arrancar(e);
    return e.conversor;
}

rtl::OUString AOUString(const std::string& texto) {
    return rtl::OUString(texto.data(), static_cast<sal_Int32>(texto.size()), RTL_TEXTENCODING_UTF8);
}

std::string AString(const rtl::OUString& texto) {
    rtl::OString o = rtl::OUStringToOString(texto, RTL_TEXTENCODING_UTF8);
    return std::string(o.getStr(), o.getLength());
}

Puente::Puente(Reference<css::bridge::XBridge> puente, Reference<css::uno::XComponentContext> contexto)
    : r_(std::make_unique<Referencias>()) {
    r_->puente = std::move(puente);
    r_->contexto = std::move(contexto);
    r_->servicios = r_->contexto->getServiceManager();
    if (!r_->servicios.is()) throw css::uno::RuntimeException("no service manager");
}

Puente::~Puente() {
    if (Saliendo()) {
        (void)r_.release();
        return;
    }
    Cerrar();
}

bool Puente::Responde() {
    try {
        return r_->contexto->getServiceManager().is();
    } catch (const css::uno::Exception&) {
        return false;
    }
}

void Puente::Cerrar() {
    try {
        if (r_->puente.is())
            Reference<css::lang::XComponent>(r_->puente, css::uno::UNO_QUERY_THROW)->dispose();
    } catch (const css::uno::Exception&) {
    }
}

Reference<css::script::XInvocation> Puente::Adaptador(const Any& objeto) {
    // The office's Invocation factory is made when first needed.
    if (!r_->invocacion.is())
        r_->invocacion.set(
            r_->servicios->createInstanceWithContext("com.sun.star.script.Invocation", r_->contexto),
            css::uno::UNO_QUERY_THROW);
    css::uno::Sequence<Any> argumentos(1);
    argumentos.getArray()[0] = objeto;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Reference<css::uno::XInterface> adaptador = r_->invocacion->createInstanceWithArguments(argumentos);
#pragma GCC diagnostic pop
    return Reference<css::script::XInvocation>(adaptador, css::uno::UNO_QUERY_THROW);
}

std::string MensajeDeExcepcion() {
    Any caught = cppu::getCaughtException();
    css::uno::Exception e;
    if (caught >>= e) {
        std::string tipo = AString(caught.getValueTypeName());
        std::string mensaje = AString(e.Message);
        return mensaje.empty() ? tipo : tipo + ": " + mensaje;
    }
    return AString(caught.getValueTypeName());
}

}  // namespace detalle

using namespace detalle;

Ajustes& Configuracion() {
    static Ajustes ajustes;
    return ajustes;
}

bool SofficeInstalado() {
    const std::string& programa = Configuracion().programa;
    auto ejecutable = [](const std::string& ruta) {
        struct stat s {};
        return stat(ruta.c_str(), &s) == 0 && S_ISREG(s.st_mode) && access(ruta.c_str(), X_OK) == 0;
    };
    if (programa.empty()) return false;
    if (programa.find('/') != std::string::npos) return ejecutable(programa);
    const char* path = std::getenv("PATH");
    std::string carpetas = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t inicio = 0;
    while (inicio <= carpetas.size()) {
        std::size_t fin = carpetas.find(':', inicio);
        if (fin == std::string::npos) fin = carpetas.size();
        std::string carpeta = carpetas.substr(inicio, fin - inicio);
        if (carpeta.empty()) carpeta = ".";
        if (ejecutable(carpeta + "/" + programa)) return true;
        inicio = fin + 1;
    }
    return false;
}

namespace detalle {

// The bridge to our office: the one held when it answers, else a new one to the office on
// our pipe, else to an office started now.
std::shared_ptr<Puente> PuenteVivo() {
    Estado& e = estado();
    std::lock_guard<std::recursive_mutex> guarda(e.mutex);
    Arrancar(e);
    if (e.cerrandose) {
        // An office that was shutting down is given a few seconds to end by itself; what is
        // left of it then is ended, and a new one is started below.
        e.cerrandose = false;
        const auto fin = std::chrono::steady_clock::now() + kEsperaCierre;
        while (e.proceso.Id() != 0 && e.proceso.Corre() && std::chrono::steady_clock::now() < fin)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        e.tuberia.clear();
        e.propia = false;
        e.proceso.Terminar();
    }
    if (!e.tuberia.empty() && e.propia && !e.proceso.Corre()) {
        // Our office was closed (by the user, or it died): what is left of it goes, and a new
        // one is started below. Its pipe is not tried: an office on its way out may still
        // answer there for a moment, and a document made in it is taken away at once.
        if (auto puente = e.puente.lock()) puente->Cerrar();
        e.puente.reset();
        e.tuberia.clear();
        e.propia = false;
        e.proceso.Terminar();
    }
    if (auto puente = e.puente.lock()) {
        if (puente->Responde()) return puente;
        puente->Cerrar();
    }
    e.puente.reset();
    if (!e.tuberia.empty()) {
        if (auto puente = Conectar(e, e.tuberia)) {
            e.puente = puente;
            return puente;
        }
        // Our office no longer answers: whatever is left of it goes.
        e.tuberia.clear();
        if (e.proceso.Id() != 0) e.proceso.Terminar();
    }
    if (auto puente = IniciarOffice(e)) {
        e.puente = puente;
        return puente;
    }
    throw automation::AutomationError("OpenOffice connection is impossible");
}

}  // namespace detalle

ConexionUno::ConexionUno() : puente_(PuenteVivo()) {}

Reference<css::uno::XComponentContext> ConexionUno::Contexto() const {
    return static_cast<Puente*>(puente_.get())->Contexto();
}

int ProcesoIniciado() {
    Estado& e = estado();
    std::lock_guard<std::recursive_mutex> guarda(e.mutex);
    if (e.proceso.Id() == 0) return 0;
    e.proceso.Corre();
    return e.proceso.GrupoVivo() ? static_cast<int>(e.proceso.Id()) : 0;
}

void TerminarProceso() {
    Estado& e = estado();
    std::lock_guard<std::recursive_mutex> guarda(e.mutex);
    // An office that still answers is asked to end itself first, so that it cleans up after
    // itself (its pipes); the process group is ended in any case.
    if (e.proceso.Id() != 0 && e.proceso.Corre() && e.arrancado) {
        std::shared_ptr<Puente> puente = e.puente.lock();
        if (!puente && !e.tuberia.empty()) puente = Conectar(e, e.tuberia);
        try {
            if (puente) css::frame::Desktop::create(puente->Contexto())->terminate();
        } catch (const css::uno::Exception&) {
        }
        for (int i = 0; i < 250 && e.proceso.GrupoVivo(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Liberar();
    e.tuberia.clear();
    e.propia = false;
    e.proceso.Terminar();
}

void DejarOfficeQueSeCierra() {
    Estado& e = estado();
    std::lock_guard<std::recursive_mutex> guarda(e.mutex);
    if (auto puente = e.puente.lock()) puente->Cerrar();
    e.puente.reset();
    if (!e.tuberia.empty() || e.proceso.Id() != 0) e.cerrandose = true;
}

void Liberar() {
    Estado& e = estado();
    std::lock_guard<std::recursive_mutex> guarda(e.mutex);
    if (auto puente = e.puente.lock()) puente->Cerrar();
    e.puente.reset();
}

std::uint64_t IdasYVueltas() {
    return idasYVueltas;
}

std::uint64_t MensajesEnviados() {
    return mensajesEnviados;
}

}  // namespace office
