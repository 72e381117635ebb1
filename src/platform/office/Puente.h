// Inside the office unit: the bridge to one running office and the helpers the served
// objects share. Compiled against the UNO API; not for the program's code.
#pragma once

#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/lang/XSingleServiceFactory.hpp>
#include <com/sun/star/reflection/XIdlReflection.hpp>
#include <com/sun/star/script/XInvocation.hpp>
#include <com/sun/star/script/XTypeConverter.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <memory>
#include <string>

#include "platform/automation/Automation.h"

namespace office::detalle {

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;

// Texts travel as UTF-8 on our side.
rtl::OUString AOUString(const std::string& texto);
std::string AString(const rtl::OUString& texto);

// One urp connection to a running office and the remote objects every call needs.
class Puente {
public:
    Puente(Reference<css::bridge::XBridge> puente, Reference<css::uno::XComponentContext> contexto);
    ~Puente();
    Puente(const Puente&) = delete;
    Puente& operator=(const Puente&) = delete;

    // Whether the office still answers a call.
    bool Responde();
    // Ends the connection; calls on its objects fail from then on.
    void Cerrar();

    const Reference<css::uno::XComponentContext>& Contexto() const { return r_->contexto; }
    const Reference<css::lang::XMultiComponentFactory>& Servicios() const { return r_->servicios; }
    // An Invocation adapter of the office for the object (two calls to the office), for the
    // members no interface of the object declares.
    Reference<css::script::XInvocation> Adaptador(const Any& objeto);

private:
    struct Referencias {
        Reference<css::bridge::XBridge> puente;
        Reference<css::uno::XComponentContext> contexto;
        Reference<css::lang::XMultiComponentFactory> servicios;
        Reference<css::lang::XSingleServiceFactory> invocacion;
    };
    std::unique_ptr<Referencias> r_;
};

// The bridge to our office: the one held when it still answers, else a new one, starting
// the office when none of ours answers. AutomationError when that fails.
std::shared_ptr<Puente> PuenteVivo();

// The local UNO runtime, started on first use: its context, its core reflection and its
// type converter. AutomationError when it cannot start.
Reference<css::uno::XComponentContext> ContextoLocal();
Reference<css::reflection::XIdlReflection> Reflexion();
Reference<css::script::XTypeConverter> Conversor();

// True once the process has begun to end: UNO references still held then are let go of
// without releasing them, since the UNO runtime may already be gone.
bool Saliendo();
// Makes sure the flag above is raised at exit before anything created so far is destroyed.
void VigilarSalida();

// The message of the UNO exception being handled, for the user.
std::string MensajeDeExcepcion();
// Raises an AutomationError for the UNO exception being handled, naming the member.
[[noreturn]] void LanzarError(const std::string& miembro);

// Conversions between automation variants and UNO values.
Any AUno(const automation::Variant& valor);
Any AUnoDeTipo(const automation::Variant& valor, const css::uno::Type& tipo);
automation::Variant AVariant(const Any& valor, const std::shared_ptr<Puente>& puente);

// A served object or struct: what it stands for as a UNO value.
class ValorUno {
public:
    virtual ~ValorUno() = default;
    virtual Any Valor() const = 0;
};

// A UNO struct made or received here, its members read and written by name.
automation::ObjectPtr NuevaEstructura(const Any& valor, const std::shared_ptr<Puente>& puente);
// A UNO object of the office, driven by member name: typed calls on the interfaces that
// declare the members, the office's Invocation for the rest (reached through the bridge,
// which may be null for an object of this process that needs no Invocation).
automation::ObjectPtr NuevoObjeto(const Any& objeto, const std::shared_ptr<Puente>& puente);

}  // namespace office::detalle
