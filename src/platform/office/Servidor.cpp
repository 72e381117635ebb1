// The office's objects served to the automation layer: objects driven by member name with
// typed calls (the office's Invocation service for what no interface declares), structs with
// members set by name, and the service manager.
#include <algorithm>
#include <cctype>
#include <com/sun/star/beans/UnknownPropertyException.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XTypeProvider.hpp>
#include <com/sun/star/reflection/InvocationTargetException.hpp>
#include <com/sun/star/reflection/ParamMode.hpp>
#include <com/sun/star/reflection/XIdlField2.hpp>
#include <com/sun/star/reflection/XIdlMethod.hpp>
#include <com/sun/star/uno/Sequence.hxx>
#include <cppuhelper/exc_hlp.hxx>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/office/Office.h"
#include "platform/office/Puente.h"

namespace office {
namespace detalle {

using automation::Args;
using automation::AutomationError;
using automation::ObjectPtr;
using automation::Variant;
using css::uno::Sequence;
using css::uno::TypeClass;

namespace {

bool MismoNombre(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

Sequence<Any> Argumentos(const Args& args) {
    Sequence<Any> seq(static_cast<sal_Int32>(args.size()));
    Any* p = seq.getArray();
    for (std::size_t i = 0; i < args.size(); ++i) p[i] = AUno(args[i]);
    return seq;
}

// Which methods the objects of a kind have, asked once per kind and name. The kind is the
// interface type an object arrived as, or the service it was made as.
class Metodos {
public:
    std::optional<bool> Buscar(const std::string& clave) {
        std::lock_guard<std::mutex> guarda(mutex_);
        auto it = conocidos_.find(clave);
        if (it == conocidos_.end()) return std::nullopt;
        return it->second;
    }
    void Guardar(const std::string& clave, bool existe) {
        std::lock_guard<std::mutex> guarda(mutex_);
        conocidos_[clave] = existe;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, bool> conocidos_;
};

Metodos& metodos() {
    static Metodos* m = new Metodos;
    return *m;
}

enum class Acceso : char { Leer = 'g', Escribir = 's', Llamar = 'c' };

// How a member is reached with a typed call on the interface that declares it: a method, an
// interface attribute, or a property of the object's property set. Where none is found the
// member goes to the office's Invocation service.
struct Ruta {
    enum class Via { Metodo, Atributo, Propiedad, Invocacion };
    Via via = Via::Invocacion;
    // The interface the call is made on (XPropertySet for a property).
    css::uno::Type interfaz;
    Reference<css::reflection::XIdlMethod> metodo;
    Reference<css::reflection::XIdlField2> atributo;
    // The types the values passed are converted to: the method's parameters, or the one
    // type of the attribute or property.
    std::vector<css::uno::Type> tipos;
};
using RutaPtr = std::shared_ptr<const Ruta>;

css::uno::Type TipoDe(const Reference<css::reflection::XIdlClass>& clase) {
    return css::uno::Type(clase->getTypeClass(), clase->getName());
}

Reference<css::reflection::XIdlClass> ClaseDe(const css::uno::Type& tipo) {
    if (tipo.getTypeClass() != TypeClass::TypeClass_INTERFACE) return nullptr;
    try {
        return Reflexion()->forName(tipo.getTypeName());
    } catch (const css::uno::RuntimeException&) {
        return nullptr;
    }
}

// The route is made on the interface the member was found in: a member of a base interface
// found through a derived one is called through the derived one (the core reflection maps the
// object to the interface it got the member from).
RutaPtr RutaDeMetodo(const Reference<css::reflection::XIdlMethod>& metodo,
                     const Reference<css::reflection::XIdlClass>& clase) {
    // Out and in-out parameters have no place in a call by name here: Invocation serves those.
    for (const auto& info : metodo->getParameterInfos())
        if (info.aMode != css::reflection::ParamMode_IN) return nullptr;
    auto ruta = std::make_shared<Ruta>();
    ruta->via = Ruta::Via::Metodo;
    ruta->metodo = metodo;
    ruta->interfaz = TipoDe(clase);
    for (const auto& parametro : metodo->getParameterTypes()) ruta->tipos.push_back(TipoDe(parametro));
    return ruta;
}

// The member in one interface (its bases included), as Invocation reads it: a method by its
// name; a property as an attribute of that name, or its getter (get or, for a boolean, is +
// name) or setter (set + name).
RutaPtr EnInterfaz(const Reference<css::reflection::XIdlClass>& clase, Acceso acceso,
                   const rtl::OUString& nombre) {
    if (!clase.is()) return nullptr;
    if (acceso == Acceso::Llamar) {
        auto metodo = clase->getMethod(nombre);
        return metodo.is() ? RutaDeMetodo(metodo, clase) : nullptr;
    }
    Reference<css::reflection::XIdlField2> atributo(clase->getField(nombre), css::uno::UNO_QUERY);
    if (atributo.is()) {
        auto ruta = std::make_shared<Ruta>();
        ruta->via = Ruta::Via::Atributo;
        ruta->atributo = atributo;
        ruta->interfaz = TipoDe(clase);
        ruta->tipos.push_back(TipoDe(atributo->getType()));
        return ruta;
    }
    if (acceso == Acceso::Leer) {
        auto getter = clase->getMethod("get" + nombre);
        if (getter.is() && !getter->getParameterTypes().hasElements() &&
            getter->getReturnType()->getTypeClass() != TypeClass::TypeClass_VOID)
            return RutaDeMetodo(getter, clase);
        auto is = clase->getMethod("is" + nombre);
        if (is.is() && !is->getParameterTypes().hasElements() &&
            is->getReturnType()->getTypeClass() == TypeClass::TypeClass_BOOLEAN)
            return RutaDeMetodo(is, clase);
        return nullptr;
    }
    auto setter = clase->getMethod("set" + nombre);
    if (setter.is() && setter->getParameterTypes().getLength() == 1 &&
        setter->getReturnType()->getTypeClass() == TypeClass::TypeClass_VOID)
        return RutaDeMetodo(setter, clase);
    return nullptr;
}

// The routes found for the objects of a kind, by access and member name. A route found in
// the interface the objects arrive as holds for all of them; one found in another interface
// is tried on the next object of the kind when that object has the interface; a property
// is tried and, when the object does not take it, looked for again.
class Rutas {
public:
    RutaPtr Buscar(const std::string& clave) {
        std::lock_guard<std::mutex> guarda(mutex_);
        auto it = rutas_.find(clave);
        return it == rutas_.end() ? nullptr : it->second;
    }
    void Guardar(const std::string& clave, RutaPtr ruta) {
        std::lock_guard<std::mutex> guarda(mutex_);
        rutas_.emplace(clave, std::move(ruta));
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, RutaPtr> rutas_;
};

Rutas& rutas() {
    static Rutas* r = new Rutas;
    return *r;
}

const RutaPtr& RutaInvocacion() {
    static const RutaPtr* ruta = new RutaPtr(std::make_shared<Ruta>());
    return *ruta;
}

// A UNO object of the office. Its members are reached with typed calls on the interfaces
// that declare them (one call to the office each, plus one the first time the object is
// asked for an interface other than the one it arrived as); what no interface of the object
// declares goes to the office's Invocation service, whose adapter is made on first use.
class ObjetoUno : public automation::Object, public ValorUno {
public:
    // clase names the kind of object for remembering its members; empty when unknown.
    ObjetoUno(const Any& objeto, std::shared_ptr<Puente> puente, std::string clase)
        : puente_(std::move(puente)), clase_(std::move(clase)), r_(std::make_unique<Referencias>()) {
        r_->objeto = objeto;
    }
    ~ObjetoUno() override {
        if (Saliendo()) (void)r_.release();
    }

    Any Valor() const override { return r_->objeto; }

    Variant get(const std::string& member, const Args& args) override {
        if (!args.empty()) throw AutomationError("The property " + member + " takes no arguments");
        try {
            return AVariant(Acceder(Acceso::Leer, member, {}), puente_);
        } catch (const css::uno::Exception&) {
            LanzarError(member);
        }
    }

    void set(const std::string& member, const Args& args, const Variant& value) override {
        if (!args.empty()) throw AutomationError("The property " + member + " takes no arguments");
        try {
            Acceder(Acceso::Escribir, member, {value});
        } catch (const css::uno::Exception&) {
            LanzarError(member);
        }
    }

    Variant call(const std::string& member, const Args& args) override {
        try {
            return AVariant(Acceder(Acceso::Llamar, member, args), puente_);
        } catch (const css::uno::Exception&) {
            LanzarError(member);
        }
    }

private:
    Any Acceder(Acceso acceso, const std::string& miembro, const Args& valores) {
        std::string clave;
        RutaPtr ruta;
        if (!clase_.empty()) {
            clave = clase_ + '\n' + static_cast<char>(acceso) + miembro;
            ruta = rutas().Buscar(clave);
        }
        // A route of the kind not yet found on this object itself.
        bool prestada = ruta != nullptr;
        if (ruta && ruta->via != Ruta::Via::Invocacion && !ComoInterfaz(ruta->interfaz).hasValue())
            ruta = nullptr;  // this object lacks the interface its kind had
        if (!ruta) {
            ruta = Resolver(acceso, miembro);
            if (!prestada && !clave.empty()) rutas().Guardar(clave, ruta);
            prestada = false;
        }
        if (ruta->via != Ruta::Via::Propiedad || !prestada) return Usar(*ruta, acceso, miembro, valores);
        // A property learned from another object of the kind that this one does not take (or
        // not with that type) is looked for on this object itself.
        auto otraVez = [&]() -> Any {
            RutaPtr propia = Resolver(acceso, miembro);
            if (propia->via == Ruta::Via::Propiedad && propia->tipos == ruta->tipos) throw;
            return Usar(*propia, acceso, miembro, valores);
        };
        try {
            return Usar(*ruta, acceso, miembro, valores);
        } catch (const css::beans::UnknownPropertyException&) {
            return otraVez();
        } catch (const css::lang::IllegalArgumentException&) {
            return otraVez();
        }
    }

    // Where the member is for this object: in the interface it arrived as, in another
    // interface it has, in its property set, else in the office's Invocation.
    RutaPtr Resolver(Acceso acceso, const std::string& miembro) {
        rtl::OUString nombre = AOUString(miembro);
        if (auto ruta = EnInterfaz(ClaseDe(r_->objeto.getValueType()), acceso, nombre)) return ruta;
        Reference<css::lang::XTypeProvider> tipos;
        ComoInterfaz(cppu::UnoType<css::lang::XTypeProvider>::get()) >>= tipos;
        if (tipos.is())
            for (const auto& tipo : tipos->getTypes())
                if (auto ruta = EnInterfaz(ClaseDe(tipo), acceso, nombre)) return ruta;
        if (acceso != Acceso::Llamar) {
            Reference<css::beans::XPropertySet> propiedades;
            ComoInterfaz(cppu::UnoType<css::beans::XPropertySet>::get()) >>= propiedades;
            Reference<css::beans::XPropertySetInfo> info;
            if (propiedades.is()) info = propiedades->getPropertySetInfo();
            if (info.is()) {
                try {
                    css::beans::Property propiedad = info->getPropertyByName(nombre);
                    auto ruta = std::make_shared<Ruta>();
                    ruta->via = Ruta::Via::Propiedad;
                    ruta->interfaz = cppu::UnoType<css::beans::XPropertySet>::get();
                    ruta->tipos.push_back(propiedad.Type);
                    return ruta;
                } catch (const css::beans::UnknownPropertyException&) {
                }
            }
        }
        return RutaInvocacion();
    }

    Any Usar(const Ruta& ruta, Acceso acceso, const std::string& miembro, const Args& valores) {
        // A value of a type the member cannot take fails here, before anything is sent.
        auto convertir = [&](const Variant& valor, const css::uno::Type& tipo) {
            try {
                return AUnoDeTipo(valor, tipo);
            } catch (const AutomationError& e) {
                throw AutomationError(miembro + ": " + e.what());
            }
        };
        switch (ruta.via) {
            case Ruta::Via::Metodo: {
                Sequence<Any> argumentos(static_cast<sal_Int32>(valores.size()));
                Any* p = argumentos.getArray();
                for (std::size_t i = 0; i < valores.size(); ++i)
                    p[i] = i < ruta.tipos.size() ? convertir(valores[i], ruta.tipos[i]) : AUno(valores[i]);
                return ruta.metodo->invoke(ComoInterfaz(ruta.interfaz), argumentos);
            }
            case Ruta::Via::Atributo: {
                Any destino = ComoInterfaz(ruta.interfaz);
                if (acceso == Acceso::Leer) return ruta.atributo->get(destino);
                ruta.atributo->set(destino, convertir(valores.at(0), ruta.tipos.at(0)));
                return Any();
            }
            case Ruta::Via::Propiedad: {
                Reference<css::beans::XPropertySet> propiedades;
                ComoInterfaz(ruta.interfaz) >>= propiedades;
                if (acceso == Acceso::Leer) return propiedades->getPropertyValue(AOUString(miembro));
                propiedades->setPropertyValue(AOUString(miembro), convertir(valores.at(0), ruta.tipos.at(0)));
                return Any();
            }
            case Ruta::Via::Invocacion:
                break;
        }
        auto& adaptador = Adaptador();
        if (acceso == Acceso::Leer) return adaptador->getValue(AOUString(miembro));
        if (acceso == Acceso::Escribir) {
            adaptador->setValue(AOUString(miembro), AUno(valores.at(0)));
            return Any();
        }
        // Invocation answers an unknown method with an error its interface does not declare,
        // and the bridge ends on such an answer: ask first.
        if (!TieneMetodo(adaptador, miembro)) throw AutomationError(miembro + ": unknown method");
        Sequence<sal_Int16> indices;
        Sequence<Any> salida;
        return adaptador->invoke(AOUString(miembro), Argumentos(valores), indices, salida);
    }

    // The object as that interface, void when it has none such. Asked of the office once per
    // interface, unless the object arrived as that interface or one derived from it; the
    // answer is kept with the object.
    Any ComoInterfaz(const css::uno::Type& tipo) {
        if (tipo.isAssignableFrom(r_->objeto.getValueType())) return r_->objeto;
        std::string nombre = AString(tipo.getTypeName());
        auto it = r_->interfaces.find(nombre);
        if (it != r_->interfaces.end()) return it->second;
        Reference<css::uno::XInterface> objeto(
            *static_cast<css::uno::XInterface* const*>(r_->objeto.getValue()));
        Any respuesta = objeto->queryInterface(tipo);
        r_->interfaces.emplace(nombre, respuesta);
        return respuesta;
    }

    bool TieneMetodo(const Reference<css::script::XInvocation>& adaptador, const std::string& nombre) {
        std::string clave = clase_ + "|" + nombre;
        if (!clase_.empty())
            if (auto conocido = metodos().Buscar(clave)) return *conocido;
        bool existe = adaptador->hasMethod(AOUString(nombre));
        if (!clase_.empty()) metodos().Guardar(clave, existe);
        return existe;
    }

    const Reference<css::script::XInvocation>& Adaptador() {
        if (!r_->adaptador.is()) r_->adaptador = puente_->Adaptador(r_->objeto);
        return r_->adaptador;
    }

    struct Referencias {
        Any objeto;
        std::unordered_map<std::string, Any> interfaces;
        Reference<css::script::XInvocation> adaptador;
    };
    std::shared_ptr<Puente> puente_;
    std::string clase_;
    std::unique_ptr<Referencias> r_;
};

// A UNO struct held here; its members are read and written by name, the exact name first,
// then regardless of case.
class Estructura : public automation::Object, public ValorUno {
public:
    Estructura(const Any& valor, Reference<css::reflection::XIdlClass> clase, std::shared_ptr<Puente> puente)
        : puente_(std::move(puente)), r_(std::make_unique<Referencias>()) {
        r_->valor = valor;
        r_->clase = std::move(clase);
    }
    ~Estructura() override {
        if (Saliendo()) (void)r_.release();
    }

    Any Valor() const override { return r_->valor; }

    Variant get(const std::string& member, const Args& args) override {
        if (!args.empty()) throw AutomationError("The member " + member + " takes no arguments");
        auto campo = Campo(member);
        try {
            return AVariant(campo->get(r_->valor), puente_);
        } catch (const css::uno::Exception&) {
            LanzarError(member);
        }
    }

    void set(const std::string& member, const Args& args, const Variant& value) override {
        if (!args.empty()) throw AutomationError("The member " + member + " takes no arguments");
        auto campo = Campo(member);
        try {
            auto clase = campo->getType();
            campo->set(r_->valor, AUnoDeTipo(value, css::uno::Type(clase->getTypeClass(), clase->getName())));
        } catch (const css::uno::Exception&) {
            LanzarError(member);
        }
    }

    Variant call(const std::string& member, const Args&) override {
        throw AutomationError("Unknown member : " + member);
    }

private:
    Reference<css::reflection::XIdlField2> Campo(const std::string& nombre) {
        auto campos = r_->clase->getFields();
        Reference<css::reflection::XIdlField> hallado;
        for (const auto& campo : campos)
            if (AString(campo->getName()) == nombre) hallado = campo;
        for (const auto& campo : campos)
            if (!hallado.is() && MismoNombre(AString(campo->getName()), nombre)) hallado = campo;
        Reference<css::reflection::XIdlField2> resultado(hallado, css::uno::UNO_QUERY);
        if (!resultado.is()) throw AutomationError("Unknown member : " + nombre);
        return resultado;
    }

    struct Referencias {
        Any valor;
        Reference<css::reflection::XIdlClass> clase;
    };
    std::shared_ptr<Puente> puente_;
    std::unique_ptr<Referencias> r_;
};

// The office's service manager: services and structs by name, anything else through
// Invocation on the office's own service manager.
class ServiceManager : public ObjetoUno {
public:
    explicit ServiceManager(const std::shared_ptr<Puente>& puente)
        : ObjetoUno(Any(puente->Servicios()), puente, "service manager"), puente_(puente) {}

    Variant call(const std::string& member, const Args& args) override {
        if (member == "createInstance") {
            const std::string& nombre = Nombre(member, args);
            Reference<css::uno::XInterface> servicio;
            try {
                servicio =
                    puente_->Servicios()->createInstanceWithContext(AOUString(nombre), puente_->Contexto());
            } catch (const css::uno::Exception&) {
                LanzarError(member);
            }
            if (!servicio.is()) return Variant(ObjectPtr());
            return Variant(
                ObjectPtr(std::make_shared<ObjetoUno>(Any(servicio), puente_, "service " + nombre)));
        }
        if (member == "Bridge_GetStruct") {
            const std::string& nombre = Nombre(member, args);
            Reference<css::reflection::XIdlClass> clase;
            try {
                clase = Reflexion()->forName(AOUString(nombre));
            } catch (const css::uno::Exception&) {
            }
            if (!clase.is() || clase->getTypeClass() != TypeClass::TypeClass_STRUCT)
                return Variant(ObjectPtr());
            Any valor;
            clase->createObject(valor);
            return Variant(ObjectPtr(std::make_shared<Estructura>(valor, clase, puente_)));
        }
        return ObjetoUno::call(member, args);
    }

private:
    static const std::string& Nombre(const std::string& member, const Args& args) {
        if (args.size() != 1 || args[0].type() != Variant::Type::String)
            throw AutomationError(member + " takes one text argument");
        return args[0].toString();
    }

    std::shared_ptr<Puente> puente_;
};

}  // namespace

void LanzarError(const std::string& miembro) {
    Any caught = cppu::getCaughtException();
    css::reflection::InvocationTargetException destino;
    std::string mensaje;
    if ((caught >>= destino) && destino.TargetException.hasValue()) {
        css::uno::Exception interna;
        std::string tipo = AString(destino.TargetException.getValueTypeName());
        if ((destino.TargetException >>= interna) && interna.Message.getLength() > 0)
            mensaje = tipo + ": " + AString(interna.Message);
        else
            mensaje = tipo;
    } else {
        mensaje = MensajeDeExcepcion();
    }
    throw AutomationError(miembro + ": " + mensaje);
}

Any AUno(const Variant& valor) {
    switch (valor.type()) {
        case Variant::Type::Empty:
            return Any();
        case Variant::Type::Bool:
            return Any(valor.toBool());
        case Variant::Type::Int16:
            return Any(static_cast<sal_Int16>(valor.toInt()));
        case Variant::Type::Int32:
            return Any(static_cast<sal_Int32>(valor.toInt()));
        case Variant::Type::Double:
            return Any(valor.toDouble());
        case Variant::Type::String:
            return Any(AOUString(valor.toString()));
        case Variant::Type::Object: {
            ObjectPtr objeto = valor.toObject();
            if (!objeto) return Any(Reference<css::uno::XInterface>());
            if (auto* uno = dynamic_cast<const ValorUno*>(objeto.get())) return uno->Valor();
            throw AutomationError("Type mismatch: the object does not belong to the office");
        }
        case Variant::Type::Array: {
            const auto& elementos = valor.toArray();
            Sequence<Any> seq(static_cast<sal_Int32>(elementos.size()));
            Any* p = seq.getArray();
            for (std::size_t i = 0; i < elementos.size(); ++i) p[i] = AUno(elementos[i]);
            // Structs all of one type travel as a sequence of that type (property values).
            if (seq.getLength() > 0 && p[0].getValueTypeClass() == TypeClass::TypeClass_STRUCT &&
                std::all_of(seq.begin(), seq.end(),
                            [&](const Any& a) { return a.getValueType() == p[0].getValueType(); })) {
                css::uno::Type tipo(TypeClass::TypeClass_SEQUENCE, "[]" + p[0].getValueTypeName());
                try {
                    return Conversor()->convertTo(Any(seq), tipo);
                } catch (const css::uno::Exception&) {
                    throw AutomationError("Type mismatch: " + MensajeDeExcepcion());
                }
            }
            return Any(seq);
        }
    }
    return Any();
}

Any AUnoDeTipo(const Variant& valor, const css::uno::Type& tipo) {
    Any uno = AUno(valor);
    if (tipo.getTypeClass() == TypeClass::TypeClass_ANY || uno.getValueType() == tipo) return uno;
    try {
        return Conversor()->convertTo(uno, tipo);
    } catch (const css::uno::Exception&) {
        throw AutomationError("Type mismatch: " + valor.describe() + " is not " +
                              AString(tipo.getTypeName()));
    }
}

Variant AVariant(const Any& valor, const std::shared_ptr<Puente>& puente) {
    switch (valor.getValueTypeClass()) {
        case TypeClass::TypeClass_VOID:
            return Variant();
        case TypeClass::TypeClass_BOOLEAN:
            return Variant(*static_cast<const sal_Bool*>(valor.getValue()) != 0);
        case TypeClass::TypeClass_BYTE:
            return Variant(static_cast<std::int16_t>(*static_cast<const sal_Int8*>(valor.getValue())));
        case TypeClass::TypeClass_SHORT:
            return Variant(static_cast<std::int16_t>(*static_cast<const sal_Int16*>(valor.getValue())));
        case TypeClass::TypeClass_UNSIGNED_SHORT:
            return Variant(static_cast<std::int32_t>(*static_cast<const sal_uInt16*>(valor.getValue())));
        case TypeClass::TypeClass_LONG:
            return Variant(static_cast<std::int32_t>(*static_cast<const sal_Int32*>(valor.getValue())));
        case TypeClass::TypeClass_ENUM:
            return Variant(static_cast<std::int32_t>(*static_cast<const sal_Int32*>(valor.getValue())));
        case TypeClass::TypeClass_UNSIGNED_LONG: {
            sal_uInt32 n = *static_cast<const sal_uInt32*>(valor.getValue());
            if (n <= static_cast<sal_uInt32>(std::numeric_limits<std::int32_t>::max()))
                return Variant(static_cast<std::int32_t>(n));
            return Variant(static_cast<double>(n));
        }
        case TypeClass::TypeClass_HYPER: {
            sal_Int64 n = *static_cast<const sal_Int64*>(valor.getValue());
            if (n >= std::numeric_limits<std::int32_t>::min() &&
                n <= std::numeric_limits<std::int32_t>::max())
                return Variant(static_cast<std::int32_t>(n));
            return Variant(static_cast<double>(n));
        }
        case TypeClass::TypeClass_UNSIGNED_HYPER: {
            sal_uInt64 n = *static_cast<const sal_uInt64*>(valor.getValue());
            if (n <= static_cast<sal_uInt64>(std::numeric_limits<std::int32_t>::max()))
                return Variant(static_cast<std::int32_t>(n));
            return Variant(static_cast<double>(n));
        }
        case TypeClass::TypeClass_FLOAT:
            return Variant(static_cast<double>(*static_cast<const float*>(valor.getValue())));
        case TypeClass::TypeClass_DOUBLE:
            return Variant(*static_cast<const double*>(valor.getValue()));
        case TypeClass::TypeClass_CHAR:
            return Variant(AString(rtl::OUString(*static_cast<const sal_Unicode*>(valor.getValue()))));
        case TypeClass::TypeClass_STRING:
            return Variant(AString(*static_cast<const rtl::OUString*>(valor.getValue())));
        case TypeClass::TypeClass_TYPE:
            return Variant(AString(static_cast<const css::uno::Type*>(valor.getValue())->getTypeName()));
        case TypeClass::TypeClass_STRUCT:
        case TypeClass::TypeClass_EXCEPTION:
            return Variant(NuevaEstructura(valor, puente));
        case TypeClass::TypeClass_INTERFACE: {
            Reference<css::uno::XInterface> objeto(
                *static_cast<css::uno::XInterface* const*>(valor.getValue()));
            if (!objeto.is()) return Variant(ObjectPtr());
            return Variant(NuevoObjeto(valor, puente));
        }
        case TypeClass::TypeClass_SEQUENCE: {
            Sequence<Any> elementos;
            try {
                Conversor()->convertTo(valor, cppu::UnoType<Sequence<Any>>::get()) >>= elementos;
            } catch (const css::uno::Exception&) {
                throw AutomationError("Cannot convert " + AString(valor.getValueTypeName()));
            }
            std::vector<Variant> items;
            items.reserve(elementos.getLength());
            for (const Any& e : elementos) items.push_back(AVariant(e, puente));
            return Variant::Array(std::move(items));
        }
        default:
            throw AutomationError("Cannot convert " + AString(valor.getValueTypeName()));
    }
}

ObjectPtr NuevaEstructura(const Any& valor, const std::shared_ptr<Puente>& puente) {
    Reference<css::reflection::XIdlClass> clase = Reflexion()->forName(valor.getValueTypeName());
    if (!clase.is()) throw AutomationError("Cannot convert " + AString(valor.getValueTypeName()));
    return std::make_shared<Estructura>(valor, clase, puente);
}

ObjectPtr NuevoObjeto(const Any& objeto, const std::shared_ptr<Puente>& puente) {
    // An object known only as XInterface may be anything.
    std::string clase = AString(objeto.getValueTypeName());
    if (clase == "com.sun.star.uno.XInterface") clase.clear();
    return std::make_shared<ObjetoUno>(objeto, puente, std::move(clase));
}

}  // namespace detalle

automation::ObjectPtr CreateServiceManager() {
    auto puente = detalle::PuenteVivo();
    return std::make_shared<detalle::ServiceManager>(puente);
}

}  // namespace office
